#!/usr/bin/env bash
# Installs the build in $1 into a fresh prefix; the installed ziri must print
# version $2 and the man page must be in place as it is (the packages carry
# it compressed).
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -f "$prefix/share/man/man1/ziri.1"
test ! -e "$prefix/share/man/man1/ziri.1.gz"
version=$("$prefix/bin/ziri" --version)
if [ "$version" != "ziri $2" ]; then
  echo "installed ziri --version said '$version', expected 'ziri $2'"
  exit 1
fi
echo "installed ziri $2 and its man page"
