# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# The command that runs the target's programs in a cross build: the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR, which CTest puts in front of
# the test programs. The tests that start ziri themselves put it in front
# of ziri: the C++ tests get it as ZIRI_EMULATOR, the scripts as
# --emulator WORDS (ziri_emulator_args). Nothing runs through binfmt_misc.
# Empty in a native build.
set(ziri_emulator "")
set(ziri_emulator_args)
if(CMAKE_CROSSCOMPILING)
  # The emulator runs static programs only (the toolchain files give it no
  # -L, see cmake/cross-gnu.cmake): the test programs made after this
  # point are linked statically, and so must ziri be.
  add_link_options(-static)
  if(NOT ZIRI_STATIC)
    message(WARNING "A cross build's tests run ziri under the emulator, "
                    "which finds no dynamic loader: ZIRI_STATIC=ON for them")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " ziri_emulator)
    set(ziri_emulator_args --emulator "${ziri_emulator}")
    message(STATUS "Tests run under ${ziri_emulator}")
    # Where the kernel itself starts the target's programs (qemu-user-static
    # registers binfmt_misc handlers on a systemd host), a run that missed
    # the emulator would pass unseen; without them it fails with ENOEXEC.
    file(GLOB ziri_binfmt /proc/sys/fs/binfmt_misc/qemu-*)
    if(ziri_binfmt)
      message(STATUS "binfmt_misc handlers are registered here "
                     "(${ziri_binfmt}): the tests name the emulator all the "
                     "same, but one that did not would not fail")
    endif()
  else()
    message(STATUS "A cross build without CMAKE_CROSSCOMPILING_EMULATOR: "
                   "its tests cannot run here")
  endif()
endif()

# The test scripts run on the build machine: CMake would put the emulator
# in front of the imported python3 too.
if(TARGET Python3::Interpreter)
  set_property(TARGET Python3::Interpreter PROPERTY CROSSCOMPILING_EMULATOR "")
endif()
