#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Configures the sources in $1 with each ZIRI_TESTS mode and checks what the
# build then holds: AUTO builds the tests where GoogleTest is found and says
# once that they are off where it is not, ON makes a missing GoogleTest an
# error, and the micro-benchmark is built only when ZIRI_BENCH asks for it;
# and that every build that counts what runs (coverage, profiling; its
# flags anywhere) keeps the library's heap and exit(), whose handlers write
# its counts, while a sanitizer's runs the program's own; and which
# strip program an install or a package uses: GNU strip unless one is named,
# and a cross build's own objcopy and strip (with its toolchain file, or
# with only its compilers named).
# CMAKE_DISABLE_FIND_PACKAGE_GTest stands in for a machine without it.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_gtest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
failures=0 runs=0

# NAME CONFIGURES TESTS OFF_MESSAGES BENCH -- CMAKE_ARGS...
# CONFIGURES: yes or no; TESTS: some or none; OFF_MESSAGES: how many
# "Tests off" lines; BENCH: whether the ziri_micro_bench target exists.
check() {
  local name=$1 configures=$2 tests=$3 messages=$4 bench=$5
  shift 6
  local dir=$work/$name got_configures=yes got_tests=none got_bench=no
  runs=$((runs + 1))
  cmake -S "$source" -B "$dir" "$@" >"$dir.log" 2>&1 || got_configures=no
  local got_messages
  got_messages=$(grep -c '^-- Tests off: ' "$dir.log" || true)
  if [ "$got_configures" = yes ]; then
    if ! (cd "$dir" && ctest -N) | grep -x 'Total Tests: 0' >/dev/null; then
      got_tests=some
    fi
    if cmake --build "$dir" --target help |
      grep -x '\.\.\. ziri_micro_bench' >/dev/null; then
      got_bench=yes
    fi
  fi
  local want="configures=$configures tests=$tests off-messages=$messages"
  want+=" bench=$bench"
  local got="configures=$got_configures tests=$got_tests"
  got+=" off-messages=$got_messages bench=$got_bench"
  if [ "$got" != "$want" ]; then
    failures=$((failures + 1))
    echo "FAIL $name ($*): $got, expected $want"
    sed 's/^/    /' "$dir.log"
  fi
}

check auto-without-gtest yes none 1 no -- -DZIRI_TESTS=AUTO "$no_gtest"
check auto-is-the-default yes some 0 no --
check on-without-gtest no none 0 no -- -DZIRI_TESTS=ON "$no_gtest"
check off yes none 0 no -- -DZIRI_TESTS=OFF
check not-a-mode no none 0 no -- -DZIRI_TESTS=maybe
check bench-when-asked yes none 0 yes -- -DZIRI_TESTS=OFF -DZIRI_BENCH=ON

# NAME LIBRARY_RUNTIME -- CMAKE_ARGS...
# LIBRARY_RUNTIME: yes when the configure says the build keeps the
# library's heap and exit().
runtime() {
  local name=$1 want=$2
  shift 3
  local dir=$work/runtime-$name got=no
  runs=$((runs + 1))
  if ! cmake -S "$source" -B "$dir" -DZIRI_TESTS=OFF -DZIRI_STATIC=OFF "$@" \
    >"$dir.log" 2>&1; then
    got=fails
  elif grep -qx -- "-- Instrumented build: the library's heap and exit()" \
    "$dir.log"; then
    got=yes
  fi
  if [ "$got" != "$want" ]; then
    failures=$((failures + 1))
    echo "FAIL runtime $name ($*): $got, expected $want"
    sed 's/^/    /' "$dir.log"
  fi
}

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
runtime plain no --
runtime profile-use no -- -DCMAKE_CXX_FLAGS=-fprofile-use
runtime no-sanitize no -- -DCMAKE_CXX_FLAGS=-fno-sanitize=all
runtime sanitizer no -- "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=address"
runtime sanitizer-at-link no -- -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
runtime sanitizer-and-gcov yes -- \
  "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=address --coverage"
runtime gcov yes -- -DCMAKE_CXX_FLAGS=--coverage
runtime arcs yes -- "-DCMAKE_CXX_FLAGS=-fprofile-arcs -ftest-coverage"
runtime profile-generate yes -- -DCMAKE_CXX_FLAGS=-fprofile-generate
runtime gprof yes -- -DCMAKE_CXX_FLAGS=-pg
runtime gprof-at-link yes -- -DCMAKE_EXE_LINKER_FLAGS=-pg
runtime in-build-type yes -- -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 --coverage"
runtime asked yes -- -DZIRI_LIBRARY_RUNTIME=ON
if command -v clang++ >/dev/null; then
  runtime clang-coverage yes -- "${clang[@]}" \
    "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping"
else
  echo "skipped runtime clang-coverage: no clang++"
fi

# NAME EXPECTED -- CMAKE_ARGS...
# EXPECTED: the strip program that cmake --install --strip and cpack use.
# GNU strip by default, with clang too (llvm-strip fails on a static
# binary, and cmake --install does not stop for it); a named one wins, also
# when the build directory is configured again.
strip_program() {
  local name=$1 want=$2
  shift 3
  local dir=$work/strip-$name got
  runs=$((runs + 1))
  if cmake -S "$source" -B "$dir" -DZIRI_TESTS=OFF "$@" >"$dir.log" 2>&1 &&
    cmake "$dir" >>"$dir.log" 2>&1; then
    got=$(sed -n 's/^CMAKE_STRIP:[A-Z]*=//p' "$dir/CMakeCache.txt")
    grep -qF "execute_process(COMMAND \"$got\"" "$dir/cmake_install.cmake" ||
      got="$got (not the one that cmake_install.cmake runs)"
  else
    got=fails
  fi
  if [ "$got" != "$want" ]; then
    failures=$((failures + 1))
    echo "FAIL strip $name ($*): $got, expected $want"
    sed 's/^/    /' "$dir.log"
  fi
}
if gnu_strip=$(command -v strip) && strip --version | grep -q '^GNU strip'; then
  strip_program default "$gnu_strip" --
  strip_program named /bin/true -- -DCMAKE_STRIP=/bin/true
  if command -v clang++ >/dev/null && command -v llvm-strip >/dev/null; then
    strip_program clang "$gnu_strip" -- "${clang[@]}"
    strip_program clang-named "$(command -v llvm-strip)" -- "${clang[@]}" \
      "-DCMAKE_STRIP=$(command -v llvm-strip)"
  else
    echo "skipped strip clang: no clang++ or llvm-strip"
  fi
else
  echo "skipped strip rows: no GNU strip"
fi

# NAME TRIPLE -- CMAKE_ARGS...
# A cross build names the target's binutils in every build step: the
# objcopy that drops .comment after the link (the build machine's does not
# know the target's format) and the strip of cmake --install --strip and
# cpack; so does a packager's configure that names only the compilers.
cross_binutils() {
  local name=$1 triple=$2
  shift 3
  local dir=$work/cross-$name got=
  runs=$((runs + 1))
  if cmake -S "$source" -B "$dir" -DZIRI_TESTS=OFF "$@" >"$dir.log" 2>&1; then
    local strip objcopy
    strip=$(sed -n 's/^CMAKE_STRIP:[A-Z]*=//p' "$dir/CMakeCache.txt")
    objcopy=$(grep -ho "[^[:space:]]*objcopy --remove-section=.comment" \
      "$dir/CMakeFiles/ziri.dir/build.make" | sed 's/ .*//')
    [ "$strip" = "/usr/bin/$triple-strip" ] || got+=" strip $strip"
    [ "$objcopy" = "/usr/bin/$triple-objcopy" ] ||
      got+=" objcopy '$objcopy' after the link"
  else
    got=" configure fails"
  fi
  if [ -n "$got" ]; then
    failures=$((failures + 1))
    echo "FAIL cross $name ($*):$got, expected /usr/bin/$triple-*"
    sed 's/^/    /' "$dir.log"
  fi
}
for cross in aarch64-linux-gnu:aarch64 arm-linux-gnueabihf:arm; do
  triple=${cross%:*} processor=${cross#*:}
  if command -v "$triple-g++" >/dev/null; then
    cross_binutils "$triple-toolchain" "$triple" -- \
      "-DCMAKE_TOOLCHAIN_FILE=$source/cmake/toolchain-$triple.cmake"
    cross_binutils "$triple-compilers" "$triple" -- -DCMAKE_SYSTEM_NAME=Linux \
      "-DCMAKE_SYSTEM_PROCESSOR=$processor" "-DCMAKE_C_COMPILER=$triple-gcc" \
      "-DCMAKE_CXX_COMPILER=$triple-g++"
  else
    echo "skipped cross $triple: no $triple-g++"
  fi
done
# A packager's ZIRI_MAINTAINER is the package's Maintainer; the copyright
# file's Upstream-Contact stays upstream's.
runs=$((runs + 1))
dir=$work/maintainer
packager='New Packager <np@example.org>'
upstream=$(sed -n 's/^set(ziri_upstream_contact "\(.*\)")$/\1/p' \
  "$source/packaging/debian.cmake")
if ! cmake -S "$source" -B "$dir" -DZIRI_TESTS=OFF \
  "-DZIRI_MAINTAINER=$packager" >"$dir.log" 2>&1; then
  failures=$((failures + 1))
  echo "FAIL maintainer: the configure failed"
  sed 's/^/    /' "$dir.log"
elif [ -z "$upstream" ] ||
  ! grep -qxF "Upstream-Contact: $upstream" "$dir/copyright" ||
  ! grep -qF "set(CPACK_PACKAGE_CONTACT \"$packager\")" \
    "$dir/CPackConfig.cmake"; then
  failures=$((failures + 1))
  echo "FAIL maintainer: Upstream-Contact or Maintainer is not as set:"
  grep -F 'Upstream-Contact' "$dir/copyright" | sed 's/^/    /'
fi

echo "$((runs - failures)) passed, $failures failed"
[ "$failures" = 0 ]
