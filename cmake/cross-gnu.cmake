# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# What the toolchain files share: a GNU cross toolchain named by its triple
# (ZIRI_CROSS_TRIPLE), its binutils, its sysroot for libraries and headers,
# and the user-mode emulator (ZIRI_CROSS_EMULATOR) that CTest and the test
# scripts put in front of the target's programs. A packager without the
# emulator still builds; the tests then cannot run here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZIRI_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZIRI_CROSS_TRIPLE}-g++)

# The target's binutils, never the build machine's: the post-link objcopy,
# cmake --install --strip and cpack's strip use these.
foreach(tool objcopy strip ar ranlib nm objdump readelf)
  string(TOUPPER ${tool} variable)
  find_program(CMAKE_${variable} NAMES ${ZIRI_CROSS_TRIPLE}-${tool})
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${ZIRI_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator alone, without -L: with a prefix qemu looks every absolute
# path up under it first, which changes what ziri's own lookups find. So
# what runs under it is static (cmake/emulator.cmake).
find_program(ZIRI_EMULATOR_PATH NAMES ${ZIRI_CROSS_EMULATOR})
if(ZIRI_EMULATOR_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIRI_EMULATOR_PATH})
endif()
