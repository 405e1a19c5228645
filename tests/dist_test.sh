#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# The source release of the build in $1 (version $2): the dist target and
# the package_source target make the same ziri-VERSION.tar.gz, which holds
# under ziri-VERSION/ exactly the files of the commit checked out (no build
# directory, nothing untracked) and no name or time in its gzip header; a
# build from the unpacked tarball (no .git, no SOURCE_DATE_EPOCH) and one
# from a clone of the commit, each with the first build's settings, give the
# same .deb, its file times the changelog's date; and the dist script stops
# with a message in sources that are no git clone and where git is missing.
# $3, instrumented, skips it: such a build is not packaged. Skipped (77)
# too where git, dpkg-deb or cpack is missing or the sources are not a git
# clone.
set -euo pipefail
build=$(realpath "$1") version=$2 linking=${3:-}
if [ "$linking" = instrumented ]; then
  echo "skipped: an instrumented build is not packaged"
  exit 77
fi
here=$(realpath "$(dirname "$0")")
source=$(dirname "$here")
for tool in git dpkg dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing"
    exit 77
  fi
done
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$source" ]
then
  echo "skipped: the sources are not a git clone"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=support/package_builds.sh
. "$here/support/package_builds.sh"

name=ziri-$version
tarball=$build/$name.tar.gz
rm -f "$tarball"
cmake --build "$build" --target dist >"$work/dist.log" 2>&1 ||
  fail "the dist target failed: $(cat "$work/dist.log")"
[ -f "$tarball" ] || fail "the dist target made no $tarball"
mv "$tarball" "$work/dist.tar.gz"
# The entries: the commit's files under ziri-VERSION/, and no others.
files=$(tar -tzf "$work/dist.tar.gz" | grep -v '/$' | LC_ALL=C sort)
expected=$(git -C "$source" ls-tree -r --name-only HEAD | sed "s|^|$name/|" |
  LC_ALL=C sort)
if [ "$files" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$files") | sed 's/^/    /' || true
  fail "the tarball does not hold exactly the files of HEAD (< missing, > extra)"
fi
outside=$(tar -tzf "$work/dist.tar.gz" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "entries outside $name/: $outside"
# gzip -n: the header's flags name no file and its time is zero.
read -r flags mtime < <(od -An -tu1 -j3 -N5 "$work/dist.tar.gz" |
  awk '{ print $1, $2 + $3 + $4 + $5 }')
[ "$flags" = 0 ] && [ "$mtime" = 0 ] ||
  fail "the gzip header has flags $flags and time $mtime (not gzip -n)"

# package_source makes the same, and nothing beside it.
rm -rf "${build:?}/$name"*
before=$(LC_ALL=C ls -A "$build")
cmake --build "$build" --target package_source >"$work/source-package.log" 2>&1 ||
  fail "package_source failed: $(cat "$work/source-package.log")"
added=$(LC_ALL=C comm -13 <(echo "$before") <(LC_ALL=C ls -A "$build") | xargs)
[ "$added" = "$name.tar.gz" ] ||
  fail "package_source added '$added' to the build directory, expected $name.tar.gz alone"
mv "$tarball" "$work/package_source.tar.gz"
cmp -s "$work/dist.tar.gz" "$work/package_source.tar.gz" ||
  fail "package_source made another tarball than dist"

# The same .deb from the tarball as from a clone of the commit.
mkdir "$work/from-tarball" "$work/from-clone"
tar -xzf "$work/dist.tar.gz" -C "$work/from-tarball"
unpacked=$work/from-tarball/$name
git clone -q --no-hardlinks "$source" "$work/from-clone/$name"
clone=$work/from-clone/$name
for tree in "$unpacked" "$clone"; do
  dir=$(build_dir_for "$tree" "$tree.build")
  build_again "$tree" "$dir" "$tree.log"
  make_packages "$dir" "$tree.packages" DEB
done
# The build's architecture: the build machine's, or a cross build's target.
deb=$(cd "$clone.packages" && ls -- ziri_"${version}"_*.deb)
same="the .deb is the same"
if records_source_paths; then
  same="each was packaged (not compared)"
  echo "not compared: the .deb of the tarball and of the clone (the flags"
  echo "have -g and no -ffile-prefix-map of the sources)"
else
  cmp -s "$unpacked.packages/$deb" "$clone.packages/$deb" ||
    fail "the tarball and the clone made different $deb files"
fi
check_times "$(changelog_epoch)" "$unpacked.packages/$deb"

# Where there is no clone to archive, or no git, dist says so and fails.
cmake=$(command -v cmake)
for row in "no-clone|$unpacked|$PATH|is not a git" \
  "no-git|$source|$work/empty|git is missing"; do
  IFS='|' read -r what dir path message <<<"$row"
  mkdir -p "$work/empty"
  if PATH=$path "$cmake" -DZIRI_SOURCE_DIR="$dir" -DZIRI_VERSION="$version" \
    -DZIRI_OUTPUT_DIR="$work" -P "$source/packaging/dist.cmake" \
    >"$work/$what.log" 2>&1; then
    fail "$what: dist succeeded"
  fi
  # CMake wraps a message's lines where a long path makes them long: the
  # words are looked for with the lines joined.
  tr -s ' \n' '  ' <"$work/$what.log" | grep -q "$message" ||
    fail "$what: no message '$message': $(cat "$work/$what.log")"
  [ ! -e "$work/$name.tar.gz" ] || fail "$what: a tarball was left"
done
echo "dist and package_source made the same tarball of HEAD; built from it"
echo "and from a clone, $same"
