# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# The source release: ziri-VERSION.tar.gz of the commit checked out, made by
# git archive (the tracked files only, under ziri-VERSION/, with the
# commit's time) and gzip -9n (no name or time in its header), so that one
# commit always gives the same tarball. Run by the dist and package_source
# targets as
#   cmake -DZIRI_SOURCE_DIR=... -DZIRI_VERSION=... -DZIRI_OUTPUT_DIR=...
#         -P packaging/dist.cmake
# Without git, or in sources that are not a git checkout of their own (an
# unpacked tarball), it stops with a message: the tarball is made from a
# clone.
foreach(name ZIRI_SOURCE_DIR ZIRI_VERSION ZIRI_OUTPUT_DIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "packaging/dist.cmake needs -D${name}=...")
  endif()
endforeach()
set(tarball ${ZIRI_OUTPUT_DIR}/ziri-${ZIRI_VERSION}.tar.gz)

find_program(ZIRI_GIT git)
if(NOT ZIRI_GIT)
  message(FATAL_ERROR "No source tarball: git is missing, and the tarball "
                      "is made from a git clone with git archive")
endif()
execute_process(COMMAND ${ZIRI_GIT} -C ${ZIRI_SOURCE_DIR} rev-parse
                        --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
file(REAL_PATH "${ZIRI_SOURCE_DIR}" source)
if(NOT failed AND top)
  file(REAL_PATH "${top}" top)
endif()
if(failed OR NOT top STREQUAL source)
  message(FATAL_ERROR "No source tarball: ${ZIRI_SOURCE_DIR} is not a git "
                      "clone of ziri (an unpacked tarball is one already); "
                      "make it in a clone")
endif()

execute_process(
  COMMAND ${ZIRI_GIT} -C ${source} archive --format=tar
          --prefix=ziri-${ZIRI_VERSION}/ HEAD
  COMMAND gzip -9n
  OUTPUT_FILE ${tarball}.part
  RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE ${tarball}.part)
  message(FATAL_ERROR "git archive | gzip failed (${statuses})")
endif()
file(RENAME ${tarball}.part ${tarball})
execute_process(COMMAND ${ZIRI_GIT} -C ${source} rev-parse --short HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "Made ${tarball} of commit ${commit}")
execute_process(COMMAND ${ZIRI_GIT} -C ${source} status --porcelain
                        --untracked-files=no
                OUTPUT_VARIABLE changed)
if(changed)
  message(STATUS "The tarball holds the commit: the changes not committed "
                 "are not in it")
endif()

