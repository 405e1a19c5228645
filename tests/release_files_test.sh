#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# The release's own files as configure reads them: the date of a Debian
# changelog's newest entry, read by packaging/changelog.cmake, must be what
# dpkg-parsechangelog -STimestamp (and GNU date) make of it, for each row of
# dates below; and configure stops, naming the file, where NEWS or
# packaging/changelog names another version than the project's or the
# changelog's top entry has no date, and says which date the packages get.
#
# Usage: release_files_test.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 runs=0
failed() {
  failures=$((failures + 1))
  echo "FAIL $*"
}

# A changelog of one entry dated $1, with an older entry after it.
changelog() {
  printf 'ziri (2.0.0) unstable; urgency=medium\n\n  * Newer.\n\n'
  printf ' -- A Person <a@example.org>  %s\n\n' "$1"
  printf 'ziri (1.0.0) unstable; urgency=low\n\n  * Older.\n\n'
  printf ' -- A Person <a@example.org>  Thu, 01 Jan 2015 00:00:00 +0000\n'
}
dates=(
  "Sun, 20 Dec 2026 02:02:47 +0000"
  "Thu, 01 Jan 1970 00:00:00 +0000"
  "Thu, 29 Feb 2024 23:59:59 +0100"
  "Wed, 01 Mar 2100 00:00:00 -0530"
  "Fri, 31 Dec 1999 23:59:59 -1200"
  "Sat, 09 Aug 2008 08:09:09 +0800"
  "Mon, 1 Jan 2001 12:00:00 +1400"
  "Tue, 28 Feb 2023 12:34:56 +0000"
  "Mon, 19 Jan 2038 03:14:08 +0000"
)
for date in "${dates[@]}"; do
  runs=$((runs + 1))
  changelog "$date" >"$work/changelog"
  got=$(cmake -DZIRI_CHANGELOG="$work/changelog" \
    -P "$source/packaging/changelog.cmake" 2>&1) || true
  want="2.0.0 $(date -d "$date" +%s)"
  if command -v dpkg-parsechangelog >/dev/null; then
    by_dpkg="2.0.0 $(dpkg-parsechangelog -l "$work/changelog" -STimestamp)"
    [ "$by_dpkg" = "$want" ] || want="$want (dpkg: $by_dpkg)"
  fi
  [ "$got" = "$want" ] || failed "date '$date': '$got', expected '$want'"
done

# Configure in a copy of the sources with one file changed by a sed
# expression: NAME FILE SED STATUS PATTERN (STATUS: fails or configures;
# PATTERN: an extended regular expression that configure's output matches).
# shellcheck source=support/copy_sources.sh
. "$(dirname "$0")/support/copy_sources.sh"
copy_sources "$source" "$work/pristine" tracked
configure() {
  local name=$1 file=$2 expression=$3 status=$4 pattern=$5
  runs=$((runs + 1))
  local tree=$work/$name got=configures
  cp -a "$work/pristine" "$tree"
  sed -i -e "$expression" "$tree/$file"
  env -u SOURCE_DATE_EPOCH cmake -S "$tree" -B "$tree/build" \
    -DZIRI_TESTS=OFF -DZIRI_STATIC=OFF >"$tree.log" 2>&1 || got=fails
  if [ "$got" != "$status" ] || ! grep -Eq -- "$pattern" "$tree.log"; then
    failed "configure $name: $got, expected $status and /$pattern/"
    sed 's/^/    /' "$tree.log"
  fi
}
epoch=$(date -d "$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" |
  head -1)" +%s)
configure as-shipped NEWS '' configures \
  "^-- File times in the packages: $epoch, the date of packaging/changelog"
configure news-other-version NEWS '1s/^ziri [^ ]*/ziri 9.9.9/' fails \
  "NEWS begins with 'ziri 9.9.9"
configure news-no-version NEWS '1s/.*/Release notes/' fails \
  "NEWS begins with 'Release notes'"
configure changelog-other-version packaging/changelog \
  '1s/(\([^)]*\))/(9.9.9)/' fails \
  "packaging/changelog's newest entry is version 9.9.9"
configure changelog-no-date packaging/changelog '/^ -- /d' fails \
  "has no trailer line with a"
configure changelog-no-month packaging/changelog \
  '0,/^ -- /s/ [A-Z][a-z][a-z] \([0-9]\{4\}\)/ Foo \1/' fails \
  "names no month"

echo "$((runs - failures)) passed, $failures failed"
[ "$failures" = 0 ]
