# The one home of the version is project() in CMakeLists.txt. This file turns it, with the
# copyright line and the date of the sources, into build/generated/version.h (for --version
# and the status line) and into the man page's title line.

# The date is that of SOURCE_DATE_EPOCH when it is set, otherwise that of the last commit, so
# that building the same sources twice gives the same man page and package. Outside a git
# checkout it is the day of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
string(TIMESTAMP QUORVAX_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUORVAX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${PROJECT_SOURCE_DIR}/dist/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h
               @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
