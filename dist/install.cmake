# What is installed beside the program: the man page, the bash completion and the copyright
# file. The Debian package (debian/) installs the same files through this.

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
add_custom_target(quorvax_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/quorvax.1.gz)

install(FILES ${PROJECT_BINARY_DIR}/quorvax.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/quorvax.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvax)
# The licence in Debian's machine-readable form, the one copy the Debian package ships too.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
