#!/usr/bin/env bash
# Installs the build in $1 into a fresh prefix, plain and with --strip; the
# installed ziri must print version $2 and carry no .comment section (and,
# stripped, no symbol table), the man page must be in place as it is (the
# packages carry it compressed) and the copyright file beside it.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
for how in plain strip; do
  prefix=$work/$how
  flags=()
  [ "$how" = strip ] && flags=(--strip)
  cmake --install "$1" --prefix "$prefix" "${flags[@]}" >/dev/null
  test -f "$prefix/share/man/man1/ziri.1" || fail "$how: no man page"
  test ! -e "$prefix/share/man/man1/ziri.1.gz" || fail "$how: a ziri.1.gz"
  grep -q '^License: Expat$' "$prefix/share/doc/ziri/copyright" ||
    fail "$how: no copyright file with the licence"
  version=$("$prefix/bin/ziri" --version)
  [ "$version" = "ziri $2" ] ||
    fail "$how: installed ziri --version said '$version', expected 'ziri $2'"
  if command -v readelf >/dev/null; then
    sections=$(readelf -SW "$prefix/bin/ziri")
    if grep -qF ' .comment ' <<<"$sections"; then
      fail "$how: the installed ziri has a .comment section"
    fi
    if [ "$how" = strip ] && grep -qF ' .symtab ' <<<"$sections"; then
      fail "strip: the installed ziri has a symbol table"
    fi
  fi
done
echo "installed ziri $2, its man page and copyright file, plain and stripped"
