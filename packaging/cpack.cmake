# Read by cpack for each package generator, after CPackConfig.cmake.

# The file times in the packages are SOURCE_DATE_EPOCH where it is given,
# else the time of the last commit, so that two builds of one commit give
# the same packages byte for byte.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_ZIRI_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE ziri_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE ziri_failed ERROR_QUIET)
  if(ziri_failed EQUAL 0 AND ziri_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${ziri_epoch})
  else()
    message(STATUS "No SOURCE_DATE_EPOCH and no git log: the files in the "
                   "package get the times of this build")
  endif()
endif()

# The .deb also carries what only Debian reads: the lintian override.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_COMPONENTS_ALL ${CPACK_ZIRI_DEB_COMPONENTS})
endif()
list(APPEND CPACK_POST_BUILD_SCRIPTS
     ${CPACK_ZIRI_SOURCE_DIR}/packaging/repack.cmake)
