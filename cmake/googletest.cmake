# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# GoogleTest for the tests. A native build takes the installed one; a cross
# build has none for its target (libgtest-dev installs the build machine's
# libraries) and builds it from the sources libgtest-dev ships, with the
# target's compiler and this build's flags, installing nothing.
set(ZIRI_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target in a cross build")

# ziri_find_gtest(QUIET|REQUIRED): sets GTest_FOUND and makes GTest::gtest
# and GTest::gtest_main.
macro(ziri_find_gtest mode)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest ${mode})
  elseif(TARGET GTest::gtest)
    set(GTest_FOUND TRUE)
  else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND
       AND EXISTS ${ZIRI_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(${ZIRI_GOOGLETEST_SOURCE}/googletest
                       ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      # GCC 12 warns falsely (-Wrestrict) in GoogleTest's own string code
      # for a 32-bit target; the warning is not ours to mend.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(gtest PRIVATE -Wno-restrict)
      endif()
      # Its own build names them GTest::gtest and GTest::gtest_main too.
      if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
      endif()
      set(GTest_FOUND TRUE)
      message(STATUS "GoogleTest built for ${CMAKE_SYSTEM_PROCESSOR} from "
                     "${ZIRI_GOOGLETEST_SOURCE}")
    endif()
    if(NOT GTest_FOUND AND "${mode}" STREQUAL "REQUIRED")
      message(FATAL_ERROR "No GoogleTest for the target: neither installed "
                          "for it nor its sources in ZIRI_GOOGLETEST_SOURCE "
                          "(${ZIRI_GOOGLETEST_SOURCE}, from libgtest-dev)")
    endif()
  endif()
endmacro()
