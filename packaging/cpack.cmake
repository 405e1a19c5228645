# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# Read by cpack for each package generator, after CPackConfig.cmake. (The
# source package is the dist target's tarball, not cpack's.)

# The file times in the packages are SOURCE_DATE_EPOCH where it is given,
# else the date of packaging/changelog's newest entry (as dpkg-buildpackage
# takes it), so that two builds of one release give the same packages byte
# for byte, from a clone or from the source tarball.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZIRI_CHANGELOG_EPOCH})
endif()

# The .deb also carries what only Debian reads: the lintian override. The
# .tar.gz unpacks into a directory of its own, named as the file.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_COMPONENTS_ALL ${CPACK_ZIRI_DEB_COMPONENTS})
else()
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
list(APPEND CPACK_POST_BUILD_SCRIPTS
     ${CPACK_ZIRI_SOURCE_DIR}/packaging/repack.cmake)
