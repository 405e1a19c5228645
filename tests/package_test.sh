#!/usr/bin/env bash
# Makes the .deb and the .tar.gz of the build in $1 with cpack and checks
# them: the files and control fields of the .deb as dpkg sees it, a static,
# stripped binary that runs and prints version $2, the copyright file and
# the changelog; that a second build of the same sources in another build
# directory, under another umask, gives both packages byte for byte, with
# the last commit's file times, root as owner and no path of the build; and
# lintian's verdict: no error, no warning that lintian_allowed_warnings
# beside this script does not name, no override but the static link's.
# Only for a static build ($3 = static); a dynamic one declares its shared
# libraries instead. Exit status 77: skipped (where only lintian is
# missing, after the other checks).
set -euo pipefail
build=$(realpath "$1") version=$2 linking=$3
here=$(realpath "$(dirname "$0")")
source=$(dirname "$here")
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

# The packages of the build directory $1, made into $2. File times come
# from the last commit, as where SOURCE_DATE_EPOCH is not given.
make_packages() {
  if ! env -u SOURCE_DATE_EPOCH cpack -G 'DEB;TGZ' -B "$2" \
    --config "$1/CPackConfig.cmake" >"$2.log" 2>&1; then
    cat "$2.log"
    fail "cpack failed for the build in $1"
  fi
}
make_packages "$build" "$work/one"
deb=$(echo "$work"/one/*.deb)
tgz=$(echo "$work"/one/*.tar.gz)
[ -f "$deb" ] || fail "cpack made no single .deb: $deb"
[ -f "$tgz" ] || fail "cpack made no single .tar.gz: $tgz"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
expected="./usr/bin/ziri
./usr/share/doc/ziri/changelog.gz
./usr/share/doc/ziri/copyright
./usr/share/lintian/overrides/ziri
./usr/share/man/man1/ziri.1.gz"
[ "$files" = "$expected" ] || fail $'files in the .deb:\n'"$files"
files=$(tar -tzf "$tgz" | grep -v '/$' | sort)
expected="bin/ziri
share/doc/ziri/changelog.gz
share/doc/ziri/copyright
share/man/man1/ziri.1.gz"
[ "$files" = "$expected" ] || fail $'files in the .tar.gz:\n'"$files"

cached() {  # NAME: its value in the build's CMake cache
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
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
check_field Maintainer "$(cached ZIRI_MAINTAINER)"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description field"
# Built-Using names the sources of the C library and of the C++ runtime of
# the gcc-N that it names, at the versions installed here.
if source_version=$(dpkg-query -W -f='${source:Version}' libc6-dev 2>/dev/null)
then
  built_using=$(dpkg-deb -f "$deb" Built-Using)
  form='^glibc \(= ([^)]+)\), (gcc-([0-9]+)) \(= ([^)]+)\)$'
  [[ "$built_using" =~ $form ]] || fail "Built-Using is '$built_using'"
  [ "${BASH_REMATCH[1]}" = "$source_version" ] ||
    fail "Built-Using: glibc ${BASH_REMATCH[1]}, libc6-dev is $source_version"
  runtime="${BASH_REMATCH[2]} ${BASH_REMATCH[4]}"
  dev=libstdc++-${BASH_REMATCH[3]}-dev
  installed=$(dpkg-query -W -f='${source:Package} ${source:Version}' \
    "$dev" 2>/dev/null || true)
  [ "$runtime" = "$installed" ] ||
    fail "Built-Using: $runtime, $dev is from '$installed'"
else
  echo "not checked: Built-Using (no libc6-dev known to dpkg)"
fi

root=$work/root
dpkg -x "$deb" "$root"
binary=$root/usr/bin/ziri
if readelf -lW "$binary" | grep -q INTERP; then
  fail "the packaged ziri asks for a program interpreter"
fi
sections=$(readelf -SW "$binary")
for section in .symtab .comment; do
  if grep -qF " $section " <<<"$sections"; then
    fail "the packaged ziri has a $section section"
  fi
done
docs=$root/usr/share/doc/ziri
gzip -dc "$root/usr/share/man/man1/ziri.1.gz" | cmp -s - "$source/man/ziri.1" ||
  fail "the packaged man page is not man/ziri.1"
gzip -dc "$docs/changelog.gz" | cmp -s - "$source/packaging/changelog" ||
  fail "the packaged changelog is not packaging/changelog"
said=$("$binary" --version)
[ "$said" = "ziri $version" ] ||
  fail "packaged ziri --version said '$said', expected 'ziri $version'"

# The copyright file in Debian's machine-readable format: every licence
# that a Files paragraph names has its text in a License paragraph; the
# Expat text is LICENSE's; the binary also carries the licences of the C
# library and the C++ runtime.
python3 - "$docs/copyright" "$source/LICENSE" <<'EOF' || fail "copyright file: see above"
import re
import sys

text = open(sys.argv[1]).read()
paragraphs = [p.split("\n") for p in text.strip("\n").split("\n\n")]
problems = []
# A line of blanks may end a paragraph: an empty line of a text is " .".
if re.search(r"^[ \t]+$", text, re.MULTILINE):
    problems.append("a line of only blanks")
if not paragraphs[0][0].startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
    problems.append("no Format line first")
texts = {}  # licence name: its text
used = {}  # file pattern: the licence names of its paragraph
for lines in paragraphs[1:]:
    fields = {}
    for line in lines:
        if not line.startswith(" "):
            name, _, value = line.partition(": ")
            fields[name] = [value]
        else:
            fields[name].append(line)
    licence = fields["License"]
    if "Files" in fields:
        names = re.split(r" and | or ", licence[0])
        used[fields["Files"][0]] = names
    if len(licence) > 1:
        texts[licence[0]] = "\n".join(
            "" if line == " ." else line[1:] for line in licence[1:])
for pattern, names in used.items():
    for name in names:
        if name not in texts:
            problems.append(f"Files: {pattern} names {name}, which has no text")
licence = open(sys.argv[2]).read()
expat = texts.get("Expat", "")
if not expat or licence[licence.find("Permission"):].strip() != expat:
    problems.append("the Expat text is not LICENSE's")
static = {"Expat", "LGPL-2.1+", "GPL-3+ with GCC-Runtime-3.1 exception"}
if set(used.get("usr/bin/ziri", [])) != static:
    problems.append(f"usr/bin/ziri is under {used.get('usr/bin/ziri')}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
EOF

# A second build in a build directory elsewhere, with the same settings
# but another umask: no path of the sources or of either build directory in
# any packed file, the same packages byte for byte, and every file time the
# last commit's and every owner root.
other=$work/two/a/longer/path/build
settings=()
for name in CMAKE_BUILD_TYPE CMAKE_C_COMPILER CMAKE_CXX_COMPILER \
  CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS ZIRI_STATIC ZIRI_MAINTAINER; do
  settings+=("-D$name=$(cached "$name")")
done
(
  umask 077
  if ! { cmake -S "$source" -B "$other" -DZIRI_TESTS=OFF "${settings[@]}" &&
    cmake --build "$other" -j 4; } >"$work/two.log" 2>&1; then
    cat "$work/two.log"
    fail "the second build failed"
  fi
  make_packages "$other" "$work/two"
)
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
dpkg-deb -e "$deb" "$work/control"
for path in "$build" "$other" "$source"; do
  if found=$(grep -rlF "$path" "$root" "$work/tgz" "$work/control"); then
    fail $'the directory '"$path"$' is named in:\n'"$found"
  fi
done
for package in "$deb" "$tgz"; do
  name=$(basename "$package")
  cmp -s "$package" "$work/two/$name" ||
    fail "the two builds made different $name files"
done
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)
[ -n "$epoch" ] || echo "not checked: the file times (no git log of the sources)"
python3 - "$deb" "$tgz" "$epoch" <<'EOF' || fail "file times or owners: see above"
import io
import sys
import tarfile

deb, tgz = sys.argv[1], sys.argv[2]
epoch = int(sys.argv[3]) if sys.argv[3] else None  # None: not checked
wrong = []


def check_tar(where, data):
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for member in tar:
            if epoch is not None and member.mtime != epoch:
                wrong.append(f"{where}: {member.name} time {member.mtime}")
            if (member.uid, member.gid, member.uname, member.gname) != (
                    0, 0, "root", "root"):
                wrong.append(f"{where}: {member.name} owner {member.uname}")


with open(deb, "rb") as f:
    blob = f.read()
at = 8  # after "!<arch>\n"
while at < len(blob):
    header = blob[at:at + 60]
    name = header[:16].decode().strip().rstrip("/")
    size = int(header[48:58])
    if epoch is not None and int(header[16:28]) != epoch:
        wrong.append(f"{deb}: {name} time {int(header[16:28])}")
    if name.endswith((".tar.gz", ".tar.xz", ".tar.zst", ".tar")):
        check_tar(name, blob[at + 60:at + 60 + size])
    at += 60 + size + size % 2
with open(tgz, "rb") as f:
    check_tar(tgz, f.read())
for line in wrong:
    print(f"not the last commit's time {epoch} or not root's:", line)
sys.exit(1 if wrong else 0)
EOF

if ! command -v lintian >/dev/null; then
  echo "the other checks passed; skipped: lintian is missing"
  exit 77
fi
# Errors and warnings fail, but for the warnings named in the allowlist; of
# the overrides only the static link's may be used.
# lintian leaves temporary files of its own: in $work, they go with it.
TMPDIR=$work lintian --fail-on none --show-overrides "$deb" \
  >"$work/lintian.log" 2>&1 ||
  fail "lintian could not check the package: $(cat "$work/lintian.log")"
allowed=$(sed -n 's/^\([a-z0-9][a-z0-9+.-]*\)$/\1/p' \
  "$here/lintian_allowed_warnings")
verdict=$(awk -v allowed="$allowed" '
  BEGIN { n = split(allowed, list, "\n"); for (i = 1; i <= n; ++i) ok[list[i]] = 1 }
  /^E: / { print; next }
  /^W: / && !($3 in ok) { print; next }
  /^O: / && $0 != "O: ziri: statically-linked-binary [usr/bin/ziri]" { print }
' "$work/lintian.log")
if [ -n "$verdict" ]; then
  cat "$work/lintian.log"
  fail $'lintian:\n'"$verdict"
fi
grep -qx 'O: ziri: statically-linked-binary \[usr/bin/ziri\]' \
  "$work/lintian.log" || fail "the static-link override went unused"
echo "the .deb holds a static, stripped ziri $version, its man page, copyright"
echo "and changelog; two builds gave the same packages; lintian accepts it"
