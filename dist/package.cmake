# What is installed beside the program, and the Debian package made of it all (cpack -G DEB in
# the build tree, or make deb).

# The man page, with the version and date of the build in its title line, gzipped as Debian
# wants it (-n: no name or time stamp in the gzip header, so the package is reproducible).
configure_file(${PROJECT_SOURCE_DIR}/quorvax.1.in ${PROJECT_BINARY_DIR}/quorvax.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/quorvax.1.gz
  COMMAND ${GZIP_PROGRAM} -n -9 -c quorvax.1 > quorvax.1.gz
  DEPENDS ${PROJECT_BINARY_DIR}/quorvax.1
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)

set(CPACK_PACKAGE_CONTACT "Quorvax developers <${QUORVAX_BUG_ADDRESS}>")

# The package's changelog, gzipped the same way; the copyright file in Debian's machine-readable
# form.
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -n -9 -c changelog > changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/dist/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
add_custom_target(quorvax_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/quorvax.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/quorvax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/quorvax.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvax)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvax)
set(CPACK_PACKAGE_VENDOR "Quorvax developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvax edits track files: tables of 16 entries, each a Track String, a Reply
String and a one-byte number, kept in families of links named BASE.!01,
BASE.!02 and so on. It shows one link on a fixed 80 x 25 screen of code page
437 glyphs in 16 colours, lets you move over the grid, edit any cell in place,
save, switch to another link and open other families.
.
Every byte that is not edited survives a load and a save, including the bytes
after a field's end and anything after the table in a longer file.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
