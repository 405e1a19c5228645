#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Makes the .deb and the .tar.gz of the build in $1 with cpack and checks
# them: the files and control fields of the .deb as dpkg sees it, a
# stripped binary that runs and prints version $2, the man page, the
# changelog, the examples and the copyright file; that a second build, from
# a copy of the sources at another path in a build directory at the same
# place in them, with the first build's settings (its source path replaced
# by the copy's) and under another umask, gives both packages byte for
# byte, with the changelog's date as every file time, root as owner and no
# path of either build; and lintian's verdict: no error, no warning that
# lintian_allowed_warnings beside this script does not name, no override
# but the static link's.
# $3 is how ziri is linked: static (no dependencies, Built-Using, the
# static link's override and the runtime licences in the copyright file) or
# dynamic (Depends as dpkg-shlibdeps finds it, none of the rest);
# instrumented builds (a sanitizer, coverage) are not packaged: skipped.
# A cross build's packages are the target's (Architecture as
# dpkg-architecture names the compiler's GNU type); its ziri runs under the
# emulator given by --emulator WORDS.
# Exit status 77: skipped (where only lintian is missing, after the other
# checks).
#
# Usage: package_test.sh [--emulator WORDS] BUILD VERSION LINKING
set -euo pipefail
emulator=()
if [ "${1:-}" = --emulator ]; then
  read -r -a emulator <<<"$2"
  shift 2
fi
build=$(realpath "$1") version=$2 linking=$3
here=$(realpath "$(dirname "$0")")
source=$(dirname "$here")
case $linking in
  static | dynamic) ;;
  instrumented)
    echo "skipped: an instrumented build is not packaged"
    exit 77
    ;;
  *)
    echo "usage: package_test.sh [--emulator WORDS] BUILD VERSION" \
      "static|dynamic|instrumented"
    exit 2
    ;;
esac
for tool in dpkg dpkg-deb readelf cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=support/package_builds.sh
. "$here/support/package_builds.sh"

# The target's architecture: the build machine's, or a cross build's.
target_type=$("$(compiler_of_build)" -dumpmachine)
arch=$(dpkg --print-architecture)
native_type=$(dpkg-architecture -qDEB_HOST_GNU_TYPE 2>/dev/null || true)
cross=
if [ "$target_type" != "$native_type" ] &&
  [ -n "$(cached CMAKE_TOOLCHAIN_FILE)" ]; then
  cross=$target_type
  arch=$(dpkg-architecture -t "$target_type" -qDEB_HOST_ARCH)
fi
if [ -n "$cross" ] && [ "$linking" = dynamic ]; then
  echo "skipped: a dynamic cross build (its Depends would need the target's"
  echo "libraries and loader here)"
  exit 77
fi
make_packages "$build" "$work/one" 'DEB;TGZ'
deb=$work/one/ziri_${version}_$arch.deb
tgz=$work/one/ziri-$version-$arch.tar.gz
made=$(cd "$work/one" && ls -- *.deb *.tar.gz | xargs)
[ "$made" = "$(basename "$tgz") $(basename "$deb")" ] ||
  fail "cpack made '$made', expected $(basename "$deb") and $(basename "$tgz")"

# Every file under examples/, as the install takes them.
examples=$(cd "$source" && find examples -type f | LC_ALL=C sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
expected="./usr/bin/ziri
./usr/share/doc/ziri/changelog.gz
./usr/share/doc/ziri/copyright
$(sed 's|^|./usr/share/doc/ziri/|' <<<"$examples")"
[ "$linking" = static ] && expected+=$'\n'./usr/share/lintian/overrides/ziri
expected+=$'\n'./usr/share/man/man1/ziri.1.gz
[ "$files" = "$expected" ] || fail $'files in the .deb:\n'"$files"
# The .tar.gz: everything in one directory named as the file.
top=ziri-$version-$arch
outside=$(tar -tzf "$tgz" | grep -v "^$top/" || true)
[ -z "$outside" ] || fail $'entries of the .tar.gz outside '"$top/:"$'\n'"$outside"
files=$(tar -tzf "$tgz" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf '%s\n' bin/ziri share/doc/ziri/changelog.gz \
  share/doc/ziri/copyright $(sed 's|^|share/doc/ziri/|' <<<"$examples") \
  share/man/man1/ziri.1.gz | sed "s|^|$top/|" | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail $'files in the .tar.gz:\n'"$files"

check_field() {  # FIELD EXPECTED
  local value
  value=$(dpkg-deb -f "$deb" "$1")
  [ "$value" = "$2" ] || fail "control field $1 is '$value', expected '$2'"
}
check_field Package ziri
check_field Version "$version"
check_field Architecture "$arch"
check_field Section utils
check_field Maintainer "$(cached ZIRI_MAINTAINER)"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description field"

root=$work/root
dpkg -x "$deb" "$root"
binary=$root/usr/bin/ziri
if [ "$linking" = static ]; then
  check_field Depends ""
  # Built-Using names the sources of the C library and of the C++ runtime
  # of the gcc-N that it names, at the versions installed here: glibc and
  # gcc-N, or for a cross build the cross toolchain's packages of them
  # (cross-toolchain-base and gcc-N-cross, as Debian builds
  # libc6-dev-ARCH-cross and libstdc++-N-dev-ARCH-cross).
  libc_dev=libc6-dev libc_source=glibc suffix= gcc_suffix=
  if [ -n "$cross" ]; then
    libc_dev=libc6-dev-$arch-cross libc_source=cross-toolchain-base
    suffix=-$arch-cross gcc_suffix=-cross
  fi
  if source_version=$(dpkg-query -W -f='${source:Version}' "$libc_dev" \
    2>/dev/null); then
    built_using=$(dpkg-deb -f "$deb" Built-Using)
    form="^$libc_source \\(= ([^)]+)\\), (gcc-([0-9]+)$gcc_suffix) \\(= ([^)]+)\\)\$"
    [[ "$built_using" =~ $form ]] || fail "Built-Using is '$built_using'"
    [ "${BASH_REMATCH[1]}" = "$source_version" ] ||
      fail "Built-Using: $libc_source ${BASH_REMATCH[1]}," \
        "$libc_dev is $source_version"
    runtime="${BASH_REMATCH[2]} ${BASH_REMATCH[4]}"
    dev=libstdc++-${BASH_REMATCH[3]}-dev$suffix
    installed=$(dpkg-query -W -f='${source:Package} ${source:Version}' \
      "$dev" 2>/dev/null || true)
    [ "$runtime" = "$installed" ] ||
      fail "Built-Using: $runtime, $dev is from '$installed'"
  else
    echo "not checked: Built-Using (no $libc_dev known to dpkg)"
  fi
  if readelf -lW "$binary" | grep -q INTERP; then
    fail "the packaged ziri asks for a program interpreter"
  fi
else
  check_field Built-Using ""
  readelf -lW "$binary" | grep -q INTERP ||
    fail "the packaged ziri is static, yet the build says dynamic"
  # Depends names, each with a version, exactly the packages that hold the
  # shared libraries that the binary needs.
  depends=$(dpkg-deb -f "$deb" Depends)
  named=$(tr ',' '\n' <<<"$depends" |
    sed -n 's/^ *\([a-z0-9][a-z0-9+.-]*\) (>= [^)]*) *$/\1/p' | sort -u)
  [ "$(tr ',' '\n' <<<"$depends" | wc -l)" = "$(wc -l <<<"$named")" ] ||
    fail "Depends: '$depends', not PACKAGE (>= VERSION) each"
  needed=$(ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' |
    while read -r library; do
      # As the library is named, or where its links lead (a merged /usr).
      { dpkg -S "$library" 2>/dev/null ||
        dpkg -S "$(realpath "$library")" 2>/dev/null ||
        echo "(no package holds $library)"; } | sed 's/[:,].*//'
    done | sort -u)
  [ -n "$needed" ] || fail "ldd names no shared library of the packaged ziri"
  [ "$named" = "$needed" ] ||
    fail "Depends: '$depends'; the libraries are in: $(xargs <<<"$needed")"
fi
# The binary is the architecture's that the package names.
machine=$(readelf -hW "$binary" | sed -n 's/^ *Machine: *//p')
case $arch in
  amd64) want="Advanced Micro Devices X86-64" ;;
  arm64) want=AArch64 ;;
  armhf) want=ARM ;;
  *) want=$machine ;;
esac
[ "$machine" = "$want" ] ||
  fail "the $arch package holds a binary for $machine"
sections=$(readelf -SW "$binary")
for section in .symtab .comment; do
  if grep -qF " $section " <<<"$sections"; then
    fail "the packaged ziri has a $section section (strip: $(cached CMAKE_STRIP))"
  fi
done
docs=$root/usr/share/doc/ziri
gzip -dc "$root/usr/share/man/man1/ziri.1.gz" | cmp -s - "$build/ziri.1" ||
  fail "the packaged man page is not the build's ziri.1"
gzip -dc "$docs/changelog.gz" | cmp -s - "$source/packaging/changelog" ||
  fail "the packaged changelog is not packaging/changelog"
while read -r example; do
  cmp -s "$docs/$example" "$source/$example" ||
    fail "the packaged $example is not the source's"
  [ "$(stat -c %a "$docs/$example")" = 644 ] ||
    fail "the packaged $example has mode $(stat -c %a "$docs/$example")"
done <<<"$examples"
said=$("${emulator[@]}" "$binary" --version)
said=${said%%$'\n'*}  # The first line; the copyright follows.
[ "$said" = "ziri $version" ] ||
  fail "packaged ziri --version said '$said', expected 'ziri $version'"

# The copyright file in Debian's machine-readable format: a header with the
# upstream contact (and no Source that nobody gave); Files paragraphs of
# source paths; every licence that a Files paragraph names has its text in
# a License paragraph; the Expat text is LICENSE's. A static build's header
# comment names the C library and the C++ runtime that the binary holds,
# whose licences are given; a dynamic one has neither.
upstream=$(sed -n 's/^set(ziri_upstream_contact "\(.*\)")$/\1/p' \
  "$source/packaging/debian.cmake")
python3 - "$docs/copyright" "$source/LICENSE" "$linking" \
  "$upstream" <<'EOF' || fail "copyright file: see above"
import re
import sys

text = open(sys.argv[1]).read()
linking, maintainer = sys.argv[3], sys.argv[4]
paragraphs = [p.split("\n") for p in text.strip("\n").split("\n\n")]
problems = []
# A line of blanks may end a paragraph: an empty line of a text is " .".
if re.search(r"^[ \t]+$", text, re.MULTILINE):
    problems.append("a line of only blanks")


def fields_of(lines):
    fields = {}
    for line in lines:
        if not line.startswith(" "):
            name, _, value = line.partition(": ")
            fields[name] = [value]
        else:
            fields[name].append(line)
    return fields


header = fields_of(paragraphs[0])
if header.get("Format") != [
        "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"]:
    problems.append(f"Format is {header.get('Format')}")
if header.get("Upstream-Contact") != [maintainer]:
    problems.append(f"Upstream-Contact is {header.get('Upstream-Contact')}")
for name in "Source", "Files", "License":
    if name in header:
        problems.append(f"a {name} field in the header")
texts = {}  # licence name: its text
used = {}  # file pattern: the licence names of its paragraph
for lines in paragraphs[1:]:
    fields = fields_of(lines)
    licence = fields.get("License")
    if not licence:
        problems.append(f"a paragraph without a License: {lines[0]}")
        continue
    if "Files" in fields:
        pattern = fields["Files"][0]
        if pattern.startswith(("usr/", "/")):
            problems.append(f"Files: {pattern}, an installed path")
        used[pattern] = re.split(r" and | or ", licence[0])
    if len(licence) > 1:
        texts[licence[0]] = "\n".join(
            "" if line == " ." else line[1:] for line in licence[1:])
for pattern, names in used.items():
    for name in names:
        if name not in texts:
            problems.append(f"Files: {pattern} names {name}, which has no text")
if list(used) != ["*"] or used["*"] != ["Expat"]:
    problems.append(f"Files paragraphs: {used}")
licence = open(sys.argv[2]).read()
expat = texts.get("Expat", "")
if not expat or licence[licence.find("Permission"):].strip() != expat:
    problems.append("the Expat text is not LICENSE's")
runtime = {"LGPL-2.1+", "GPL-3+ with GCC-Runtime-3.1 exception"}
comment = " ".join(header.get("Comment", []))
if linking == "static":
    for name in ["GNU C Library", "libstdc++", "libgcc", *runtime]:
        if name not in comment:
            problems.append(f"the header's Comment does not name {name}")
    if set(texts) != {"Expat"} | runtime:
        problems.append(f"licence texts: {sorted(texts)}")
else:
    if comment:
        problems.append(f"a dynamic build's header Comment: {comment}")
    if set(texts) != {"Expat"}:
        problems.append(f"licence texts: {sorted(texts)}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
EOF

# A second build from a copy of the sources (the files git tracks, or the
# tree less its build directories) at another, longer path.
copy=$work/two/a/longer/path/ziri
mkdir -p "$copy"
copy_sources "$source" "$copy" work-tree
if found=$(find "$copy" -name CMakeCache.txt | grep .); then
  fail $'the copy of the sources holds a build directory:\n'"$found"
fi
other=$(build_dir_for "$copy" "$work/two/build")
build_again "$copy" "$other" "$work/two.log"
make_packages "$other" "$work/two" 'DEB;TGZ'

mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
dpkg-deb -e "$deb" "$work/control"
for path in "$build" "$other" "$source" "$copy"; do
  if found=$(grep -rlF "$path" "$root" "$work/tgz" "$work/control"); then
    fail $'the directory '"$path"$' is named in:\n'"$found"
  fi
done
same="gave the same packages"
if records_source_paths; then
  same="was built and packaged (not compared)"
  echo "not compared: the two builds' packages (the flags have -g and no"
  echo "-ffile-prefix-map of the sources, so the build ID names the path)"
else
  for package in "$deb" "$tgz"; do
    name=$(basename "$package")
    cmp -s "$package" "$work/two/$name" ||
      fail "the two builds made different $name files"
  done
fi
epoch=$(changelog_epoch)
[[ "$epoch" =~ ^[0-9]+$ ]] || fail "no date read from packaging/changelog"
check_times "$epoch" "$deb" "$tgz"

if ! command -v lintian >/dev/null; then
  echo "the other checks passed; skipped: lintian is missing"
  exit 77
fi
# Errors and warnings fail, but for the warnings named in the allowlist; of
# the overrides only the static link's may be used, and only by a static
# build.
# lintian leaves temporary files of its own: in $work, they go with it.
TMPDIR=$work lintian --fail-on none --show-overrides "$deb" \
  >"$work/lintian.log" 2>&1 ||
  fail "lintian could not check the package: $(cat "$work/lintian.log")"
allowed=$(sed -n 's/^\([a-z0-9][a-z0-9+.-]*\)$/\1/p' \
  "$here/lintian_allowed_warnings")
override=
[ "$linking" = static ] && override="O: ziri: statically-linked-binary [usr/bin/ziri]"
verdict=$(awk -v allowed="$allowed" -v override="$override" '
  BEGIN { n = split(allowed, list, "\n"); for (i = 1; i <= n; ++i) ok[list[i]] = 1 }
  /^E: / { print; next }
  /^W: / && !($3 in ok) { print; next }
  /^O: / && $0 != override { print }
' "$work/lintian.log")
if [ -n "$verdict" ]; then
  cat "$work/lintian.log"
  fail $'lintian:\n'"$verdict"
fi
if [ -n "$override" ]; then
  grep -qxF "$override" "$work/lintian.log" ||
    fail "the static-link override went unused"
fi
echo "the .deb holds a $linking, stripped ziri $version, its man page,"
echo "copyright, changelog and examples; a build from a copy of the sources"
echo "$same; lintian accepts it"
