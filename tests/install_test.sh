#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Installs the build in $1 into a fresh prefix, plain and with --strip; the
# installed ziri must print version $2 and carry no .comment section. A
# plain install (what a packager's tools run, which strip by themselves and
# keep the symbols apart) leaves the binary as built, symbol table and all;
# --strip must remove the symbol table, whatever strip program the build
# uses, since cmake --install does not stop when strip fails. The man page
# and the changelog are in place as they are (the packages carry them
# compressed), the copyright file and the examples beside them, and the man
# page's NAME line is found by apropos under "bulletin board" and "BBS".
#
# Usage: install_test.sh [--emulator WORDS] BUILD VERSION
#   --emulator  the words that run a cross build's binary, put before it
set -euo pipefail
emulator=()
if [ "${1:-}" = --emulator ]; then
  read -r -a emulator <<<"$2"
  shift 2
fi
build=$1 version=$2
source=$(dirname "$(realpath "$(dirname "$0")")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
strip_program=$(sed -n 's/^CMAKE_STRIP:[A-Z]*=//p' "$build/CMakeCache.txt")
for how in plain strip; do
  prefix=$work/$how
  flags=()
  [ "$how" = strip ] && flags=(--strip)
  cmake --install "$build" --prefix "$prefix" "${flags[@]}" >"$work/$how.log" 2>&1 ||
    fail "$how: cmake --install failed: $(cat "$work/$how.log")"
  test -f "$prefix/share/man/man1/ziri.1" || fail "$how: no man page"
  test ! -e "$prefix/share/man/man1/ziri.1.gz" || fail "$how: a ziri.1.gz"
  docs=$prefix/share/doc/ziri
  cmp -s "$docs/changelog" "$source/packaging/changelog" ||
    fail "$how: the installed changelog is not packaging/changelog"
  grep -q '^License: Expat$' "$docs/copyright" ||
    fail "$how: no copyright file with the licence"
  # Every file under examples/, a mailer's in a directory of its own.
  for example in $(cd "$source/examples" && find . -type f | LC_ALL=C sort); do
    example=${example#./}
    cmp -s "$docs/examples/$example" "$source/examples/$example" ||
      fail "$how: examples/$example is not installed as it is"
  done
  said=$("${emulator[@]}" "$prefix/bin/ziri" --version)
  said=${said%%$'\n'*}  # The first line; the copyright follows.
  [ "$said" = "ziri $version" ] ||
    fail "$how: installed ziri --version said '$said', expected 'ziri $version'"
  if command -v readelf >/dev/null; then
    sections=$(readelf -SW "$prefix/bin/ziri")
    if grep -qF ' .comment ' <<<"$sections"; then
      fail "$how: the installed ziri has a .comment section"
    fi
    if [ "$how" = strip ] && grep -qF ' .symtab ' <<<"$sections"; then
      fail "strip: the installed ziri has a symbol table (strip: $strip_program)"
    fi
  fi
  if [ "$how" = plain ]; then
    cmp -s "$prefix/bin/ziri" "$build/ziri" ||
      fail "plain: the installed ziri is not the one built (stripped?)"
  fi
done

# What apropos and whatis show is the NAME line as lexgrog reads it.
if command -v lexgrog >/dev/null; then
  whatis=$(lexgrog "$work/plain/share/man/man1/ziri.1")
  for word in "bulletin board" BBS; do
    grep -qF "$word" <<<"$whatis" || fail "apropos '$word' misses: $whatis"
  done
else
  echo "not checked: the man page's NAME line (no lexgrog)"
fi
echo "installed ziri $version, its man page, changelog, copyright file and"
echo "examples, plain and stripped"
