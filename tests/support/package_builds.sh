# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# Shell functions for the package and source-release tests, sourced by
# tests/package_test.sh and tests/dist_test.sh: a build made again from
# other sources with the first build's settings, its packages, and the
# checks of file times and owners in them. Expects $build (the first build,
# a real path), $source (its sources, a real path) and $work.

fail() {  # MESSAGE: says it and ends the test as failed
  echo "$*"
  exit 1
}

# shellcheck source=copy_sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/copy_sources.sh"

cached() {  # NAME: its value in the first build's CMake cache
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

# The first build's C++ compiler: in its cache, or where a toolchain file
# named it, as CMake found it.
compiler_of_build() {
  local named
  named=$(cached CMAKE_CXX_COMPILER)
  [ -n "$named" ] ||
    named=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' \
      "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  echo "$named"
}

# The first build's settings, for a build of the sources at $1 in $2: its
# compilers, flags, strip program, options and toolchain file, each value with the first
# source path (and build path) replaced by the new ones, as a packager's
# -ffile-prefix-map=SOURCE=. names the sources where they are. Into the
# array settings.
settings_for() {
  local to_source=$1 to_build=$2 name value
  settings=()
  for name in CMAKE_BUILD_TYPE CMAKE_C_COMPILER CMAKE_CXX_COMPILER \
    CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_STRIP \
    CMAKE_INSTALL_PREFIX ZIRI_STATIC ZIRI_MAINTAINER CMAKE_TOOLCHAIN_FILE; do
    value=$(cached "$name")
    # A native build names no toolchain file; a cross build's names the
    # compilers, which are then not in the cache.
    case $name in
      CMAKE_TOOLCHAIN_FILE | CMAKE_C_COMPILER | CMAKE_CXX_COMPILER)
        [ -n "$value" ] || continue
        ;;
    esac
    value=${value//"$build"/"$to_build"}
    value=${value//"$source"/"$to_source"}
    settings+=("-D$name=$value")
  done
}

# Whether the first build's objects name its source path: debug
# information (-g, in its flags or its build type's) without a
# -ffile-prefix-map or -fdebug-prefix-map of the sources, as a packager's
# flags have. Such a build differs from one at another path in its build
# ID, even stripped, so it cannot be compared byte for byte.
records_source_paths() {
  local type flags
  type=$(cached CMAKE_BUILD_TYPE | tr '[:lower:]' '[:upper:]')
  flags=" $(cached CMAKE_C_FLAGS) $(cached CMAKE_CXX_FLAGS)"
  [ -z "$type" ] || flags+=" $(cached "CMAKE_CXX_FLAGS_$type")"
  [[ "$flags " =~ \ -g[0-9a-z-]*\  ]] || return 1
  [[ "$flags" != *"-ffile-prefix-map=$source="* &&
    "$flags" != *"-fdebug-prefix-map=$source="* ]]
}

# Where a build of the sources at $1 goes: inside them where the first build
# is inside its sources (obj-ARCH, as debhelper puts it, or build/PRESET),
# but under another name, which must change nothing in the packages; else
# in $2.
build_dir_for() {
  case $build/ in
    "$source"/*) echo "$1/${build#"$source"/}-renamed" ;;
    *) echo "$2" ;;
  esac
}

# Configures and builds the sources at $1 in $2 with the first build's
# settings, under umask 077 (CPack and the repacking must not depend on
# it), the output in $3.
build_again() {
  settings_for "$1" "$2"
  if ! (
    umask 077
    cmake -S "$1" -B "$2" -DZIRI_TESTS=OFF "${settings[@]}" &&
      cmake --build "$2" -j 4
  ) >"$3" 2>&1; then
    cat "$3"
    fail "the build of $1 in $2 failed"
  fi
}

# The packages of the build directory $1, made into $2 by cpack with the
# generators $3. File times come from packaging/changelog, as where
# SOURCE_DATE_EPOCH is not given.
make_packages() {
  if ! (umask 077 && env -u SOURCE_DATE_EPOCH cpack -G "$3" -B "$2" \
    --config "$1/CPackConfig.cmake") >"$2.log" 2>&1; then
    cat "$2.log"
    fail "cpack failed for the build in $1"
  fi
}

# The date of the newest entry of packaging/changelog in $source, read
# apart from the build: by dpkg-parsechangelog where it is installed, else
# by Python's mail date parser.
changelog_epoch() {
  if command -v dpkg-parsechangelog >/dev/null; then
    dpkg-parsechangelog -l "$source/packaging/changelog" -STimestamp
  else
    python3 - "$source/packaging/changelog" <<'EOF'
import email.utils
import sys

for line in open(sys.argv[1]):
    if line.startswith(" -- "):
        print(int(email.utils.parsedate_to_datetime(
            line.split(">  ", 1)[1]).timestamp()))
        break
EOF
  fi
}

# Every member of the .deb files and .tar.gz files named after the epoch $1
# has that time and root as owner.
check_times() {
  python3 - "$@" <<'EOF' || fail "file times or owners: see above"
import io
import sys
import tarfile

epoch = int(sys.argv[1])
wrong = []


def check_tar(where, data):
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for member in tar:
            if member.mtime != epoch:
                wrong.append(f"{where}: {member.name} time {member.mtime}")
            if (member.uid, member.gid, member.uname, member.gname) != (
                    0, 0, "root", "root"):
                wrong.append(f"{where}: {member.name} owner {member.uname}")


for package in sys.argv[2:]:
    with open(package, "rb") as f:
        blob = f.read()
    if not package.endswith(".deb"):
        check_tar(package, blob)
        continue
    at = 8  # after "!<arch>\n"
    while at < len(blob):
        header = blob[at:at + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58])
        if int(header[16:28]) != epoch:
            wrong.append(f"{package}: {name} time {int(header[16:28])}")
        if name.endswith((".tar.gz", ".tar.xz", ".tar.zst", ".tar")):
            check_tar(f"{package}: {name}", blob[at + 60:at + 60 + size])
        at += 60 + size + size % 2
for line in wrong:
    print(f"not the changelog's time {epoch} or not root's:", line)
sys.exit(1 if wrong else 0)
EOF
}
