# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# What the Debian package says about itself beyond its files: the
# maintainer, the copyright file in Debian's machine-readable format and,
# for a static ziri, the Built-Using field. Included from CMakeLists.txt.

# The copyright file's Upstream-Contact is upstream's whoever packages it;
# ZIRI_MAINTAINER names the package's maintainer only (Maintainer field).
set(ziri_upstream_contact "ziri developers <ziri@example.org>")
set(ZIRI_MAINTAINER "${ziri_upstream_contact}" CACHE STRING
    "Maintainer of the Debian package: a name and an <address>")

# The changelog's newest entry is the version being packaged, and so is
# the first entry of NEWS. Its date is the file times in the packages where
# SOURCE_DATE_EPOCH is not given, as dpkg-buildpackage takes it.
include(packaging/changelog.cmake)
ziri_changelog_top(packaging/changelog ziri_changelog_version
                   CPACK_ZIRI_CHANGELOG_EPOCH)
if(NOT ziri_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is version "
                      "${ziri_changelog_version}, not ${PROJECT_VERSION}")
endif()
file(STRINGS NEWS ziri_news_top LIMIT_COUNT 1)
string(FIND "${ziri_news_top}" "ziri ${PROJECT_VERSION} " ziri_at)
if(NOT ziri_at EQUAL 0)
  message(FATAL_ERROR "NEWS begins with '${ziri_news_top}', not "
                      "'ziri ${PROJECT_VERSION} (DATE)'")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  message(STATUS "File times in the packages: SOURCE_DATE_EPOCH as cpack "
                 "finds it (now $ENV{SOURCE_DATE_EPOCH})")
else()
  message(STATUS "File times in the packages: ${CPACK_ZIRI_CHANGELOG_EPOCH}, "
                 "the date of packaging/changelog's newest entry "
                 "(SOURCE_DATE_EPOCH, where cpack finds it, wins)")
endif()

# The architecture as dpkg names it (the .deb's own), for the .tar.gz too.
# A cross build's is the target's: dpkg-architecture's name for the GNU
# type the compiler builds for (arm64 for aarch64-linux-gnu, armhf for
# arm-linux-gnueabihf), never the build machine's.
find_program(ZIRI_DPKG dpkg)
set(ziri_architecture "")
if(CMAKE_CROSSCOMPILING)
  find_program(ZIRI_DPKG_ARCHITECTURE dpkg-architecture)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE ziri_target_type
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(ZIRI_DPKG_ARCHITECTURE AND ziri_target_type)
    execute_process(COMMAND ${ZIRI_DPKG_ARCHITECTURE} -t ${ziri_target_type}
                            -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE ziri_architecture
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(ziri_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ziri_architecture})
  else()
    message(WARNING "No dpkg-architecture (dpkg-dev) to name the target's "
                    "architecture: the .deb would be the build machine's")
  endif()
elseif(ZIRI_DPKG)
  execute_process(COMMAND ${ZIRI_DPKG} --print-architecture
                  OUTPUT_VARIABLE ziri_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT ziri_architecture)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ziri_architecture)
  message(STATUS "No dpkg: the .tar.gz is named by the processor, "
                 "${ziri_architecture}")
endif()

# The copyright file: ziri's own files under the licence in LICENSE and, in
# a static build, a header comment that names the C library and the C++
# runtime the binary holds, with their licences' paragraphs (the first
# paragraph of packaging/copyright-static is that comment, the rest the
# licences). The licence text is LICENSE's, as a paragraph body: each line
# indented by a blank, an empty line as " .".
file(READ LICENSE ziri_licence)
string(FIND "${ziri_licence}" "Permission is hereby granted" ziri_at)
string(SUBSTRING "${ziri_licence}" ${ziri_at} -1 ziri_expat_text)
string(STRIP "${ziri_expat_text}" ziri_expat_text)
string(REPLACE "\n\n" "\n.\n" ziri_expat_text "${ziri_expat_text}")
string(REPLACE "\n" "\n " ziri_expat_text " ${ziri_expat_text}")
set(ziri_static_comment "")
set(ziri_static_licences "")
if(ZIRI_STATIC)
  file(READ packaging/copyright-static ziri_static)
  string(FIND "${ziri_static}" "\n\n" ziri_at)
  string(SUBSTRING "${ziri_static}" 0 ${ziri_at} ziri_static_comment)
  string(SUBSTRING "${ziri_static}" ${ziri_at} -1 ziri_static_licences)
  string(STRIP "${ziri_static_licences}" ziri_static_licences)
  set(ziri_static_comment "\n${ziri_static_comment}")
  set(ziri_static_licences "\n\n${ziri_static_licences}")
endif()
configure_file(packaging/copyright.in copyright @ONLY)

# Built-Using: the Debian source packages, with their versions, of the C
# library and the C++ runtime that a static ziri holds, found through the
# archives the compiler links. Left out, with a message, where dpkg-query
# is missing or does not know an archive.
set(CPACK_ZIRI_BUILT_USING "")
if(ZIRI_STATIC)
  find_program(ZIRI_DPKG_QUERY dpkg-query)
  set(ziri_built_using)
  set(ziri_unknown)
  foreach(archive libc.a libstdc++.a libgcc.a)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
      OUTPUT_VARIABLE ziri_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ziri_source "")
    if(ZIRI_DPKG_QUERY AND IS_ABSOLUTE "${ziri_path}")
      file(REAL_PATH "${ziri_path}" ziri_path)
      execute_process(
        COMMAND ${ZIRI_DPKG_QUERY} -S ${ziri_path}
        OUTPUT_VARIABLE ziri_owner RESULT_VARIABLE ziri_failed ERROR_QUIET)
      # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
      string(REGEX REPLACE ": .*" "" ziri_owner "${ziri_owner}")
      if(NOT ziri_failed)
        execute_process(
          COMMAND ${ZIRI_DPKG_QUERY} -W
                  "-f=\${source:Package} (= \${source:Version})" ${ziri_owner}
          OUTPUT_VARIABLE ziri_source ERROR_QUIET)
      endif()
    endif()
    if(ziri_source)
      list(APPEND ziri_built_using "${ziri_source}")
    else()
      list(APPEND ziri_unknown ${archive})
    endif()
  endforeach()
  if(ziri_unknown)
    list(JOIN ziri_unknown ", " ziri_unknown)
    message(STATUS "The .deb has no Built-Using field: dpkg-query does not "
                   "name the source package of ${ziri_unknown}")
  else()
    list(REMOVE_DUPLICATES ziri_built_using)
    list(JOIN ziri_built_using ", " CPACK_ZIRI_BUILT_USING)
    message(STATUS "Built-Using: ${CPACK_ZIRI_BUILT_USING}")
  endif()
endif()
