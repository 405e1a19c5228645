#!/usr/bin/env bash
# Makes the .deb of the build in $1 with cpack and checks it as dpkg sees it:
# the files, the control fields, and a static, stripped binary that runs and
# prints version $2. Only for a static build ($3 = static); a dynamic one
# declares its shared libraries instead. Exit status 77: skipped.
set -euo pipefail
build=$1 version=$2 linking=$3
man_page=$(dirname "$0")/../man/ziri.1
if [ "$linking" != static ]; then
  echo "skipped: ziri is not linked statically here"
  exit 77
fi
for tool in dpkg dpkg-deb readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

if ! cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" \
  >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
fi
deb=$(echo "$work"/*.deb)
[ -f "$deb" ] || fail "cpack made no single .deb: $deb"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
expected=$'./usr/bin/ziri\n./usr/share/man/man1/ziri.1.gz'
[ "$files" = "$expected" ] || fail $'files in the package:\n'"$files"

check_field() {  # FIELD EXPECTED
  local value
  value=$(dpkg-deb -f "$deb" "$1")
  [ "$value" = "$2" ] || fail "control field $1 is '$value', expected '$2'"
}
check_field Package ziri
check_field Version "$version"
check_field Architecture "$(dpkg --print-architecture)"
check_field Section utils
check_field Depends ""
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer field"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description field"

root=$work/root
dpkg -x "$deb" "$root"
binary=$root/usr/bin/ziri
if readelf -lW "$binary" | grep -q INTERP; then
  fail "the packaged ziri asks for a program interpreter"
fi
if readelf -SW "$binary" | grep -q '\.symtab'; then
  fail "the packaged ziri is not stripped"
fi
gzip -dc "$root/usr/share/man/man1/ziri.1.gz" | cmp -s - "$man_page" ||
  fail "the packaged man page is not man/ziri.1"
said=$("$binary" --version)
[ "$said" = "ziri $version" ] ||
  fail "packaged ziri --version said '$said', expected 'ziri $version'"
echo "the .deb holds a static, stripped ziri $version and its man page"
