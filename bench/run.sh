#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Measures ziri on the typical job (IM, rate mode 3, a 30-byte hand-off line)
# and on a 32,750-byte hand-off line, against a static C program doing the
# same job with plain system calls (the floor), /bin/true and the job as a sh
# + awk script. Instructions come from callgrind (repeatable), wall times
# from rounds that run each command once in turn, peak memory from GNU time.
# Then the same under an empty environment, the system calls of one run
# (strace, where installed) and the typical job in a current directory of
# 100,000 entries.
# Usage: bench/run.sh [ROUNDS]    (needs gcc, valgrind, awk, /usr/bin/time)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-500}
ziri=$root/build/default/ziri
if [ ! -x "$ziri" ]; then
  (cd "$root" && cmake --preset default >/dev/null &&
    cmake --build --preset default --target ziri >/dev/null)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -static -o "$work/floor" "$root/bench/floor.c"
gcc -O2 -o "$work/pairs" "$root/bench/pairs.c"
awk_job=$root/bench/ziri-awk.sh

mkdir -p "$work"/typical/{floor,ziri,awk} "$work"/big/{floor,ziri,awk}
printf 'CONNECT 14400 60 1 /ARQ/V42BIS\r\n' > "$work/typical/dobbs.bat"
{ printf 'X 14400 '; head -c 739 /dev/zero | tr '\0' t; printf ' ';
  head -c 32000 /dev/zero | tr '\0' p; printf ' /\r\n'; } > "$work/big/dobbs.bat"

# All three must write the same bytes.
for job in typical big; do
  (cd "$work/$job" && "$work/floor" floor IM 3 && "$ziri" ziri IM 3 &&
    "$awk_job" awk IM 3)
  cmp "$work/$job/floor/ZIRI.BAT" "$work/$job/ziri/ZIRI.BAT"
  cmp "$work/$job/ziri/ZIRI.BAT" "$work/$job/awk/ZIRI.BAT"
done

instructions() {  # DIR COMMAND... -> user-space instructions, all processes
  (cd "$1" && shift && valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file="$work/cg.%p" "$@" 2>&1 >/dev/null) |
    awk '/Collected :/ { sum += $NF } END { print sum }'
}
memory() {  # DIR COMMAND... -> peak resident KiB
  (cd "$1" && shift && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
}
t=$work/typical
b=$work/big
# One set of rounds for every wall time, so that the column and the ratios
# below come from the same runs.
read -r floor_us ziri_us awk_us floor_big_us big_us < <(
  "$work/pairs" "$rounds" -- "$t" "$work/floor" floor IM 3 \
    -- "$t" "$ziri" ziri IM 3 -- "$t" "$awk_job" awk IM 3 \
    -- "$b" "$work/floor" floor IM 3 -- "$b" "$ziri" ziri IM 3)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b / a }'; }

printf '| program | job | instructions | median wall (us) | peak RSS (KiB) |\n'
printf '|---|---|---:|---:|---:|\n'
printf '| floor (static C) | typical | %s | %s | %s |\n' \
  "$(instructions "$t" "$work/floor" floor IM 3)" "$floor_us" "$(memory "$t" "$work/floor" floor IM 3)"
printf '| /bin/true | nothing | %s | - | %s |\n' \
  "$(instructions "$t" /bin/true)" "$(memory "$t" /bin/true)"
printf '| ziri | typical | %s | %s | %s |\n' \
  "$(instructions "$t" "$ziri" ziri IM 3)" "$ziri_us" "$(memory "$t" "$ziri" ziri IM 3)"
printf '| sh + awk | typical | %s | %s | %s |\n' \
  "$(instructions "$t" "$awk_job" awk IM 3)" "$awk_us" "$(memory "$t" "$awk_job" awk IM 3)"
printf '| floor (static C) | 32,750-byte line | %s | %s | %s |\n' \
  "$(instructions "$b" "$work/floor" floor IM 3)" "$floor_big_us" "$(memory "$b" "$work/floor" floor IM 3)"
printf '| ziri | 32,750-byte line | %s | %s | %s |\n' \
  "$(instructions "$b" "$ziri" ziri IM 3)" "$big_us" "$(memory "$b" "$ziri" ziri IM 3)"
printf '\nwall-time ratios (of the medians above, %s rounds of the five runs):\n' "$rounds"
printf '  ziri / floor, typical job:        %s\n' "$(ratio "$floor_us" "$ziri_us")"
printf '  sh + awk / ziri, typical job:     %s\n' "$(ratio "$ziri_us" "$awk_us")"
printf '  ziri 32,750-byte line / typical:  %s\n' "$(ratio "$ziri_us" "$big_us")"

# Under an empty environment: the C library's start-up, which both programs
# pay, reads the environment, and the difference is then ziri's own.
bare() {  # DIR COMMAND... -> user-space instructions under env -i
  (cd "$1" && shift && env -i "$(command -v valgrind)" --tool=callgrind \
    --callgrind-out-file="$work/cg.bare" "$@" 2>&1 >/dev/null) |
    awk '/Collected :/ { print $NF }'
}
floor_bare=$(bare "$t" "$work/floor" floor IM 3)
ziri_bare=$(bare "$t" "$ziri" ziri IM 3)
printf '\nuser-space instructions under env -i, typical job: floor %s, ziri %s (%s above the floor)\n' \
  "$floor_bare" "$ziri_bare" "$((ziri_bare - floor_bare))"

# System calls of one typical run, from the last execve on (a wrapper's own
# calls before it are not counted), execve included and the exit not: the
# calls that return. Counted from the trace itself, as strace -c leaves out
# the calls it has no name for (getxattrat, in strace 6.1).
calls() {  # DIR COMMAND... -> system calls of the command
  (cd "$1" && shift && strace -f -o "$work/calls" "$@" >/dev/null 2>&1)
  awk '$2 ~ /^execve\(/ && $NF == "0" { n = 0 }
       $2 !~ /^(\+\+\+|---|exit_group\()/ { n++ }
       END { print n }' "$work/calls"
}
if command -v strace >/dev/null; then
  printf 'system calls, typical job: floor %s, ziri %s' \
    "$(calls "$t" "$work/floor" floor IM 3)" "$(calls "$t" "$ziri" ziri IM 3)"
  # As on a kernel before getxattrat: the access ACLs read by the fallback.
  if gcc -O2 -o "$work/no_getxattrat" "$root/bench/no_getxattrat.c" 2>/dev/null; then
    printf ', ziri without getxattrat %s' \
      "$(calls "$t" "$work/no_getxattrat" "$ziri" ziri IM 3)"
  fi
  printf '\n'
fi

# A current directory of 100,000 entries with lower-case names, where the
# hand-off file and OUTDIR are spelt lower-case too: each lookup lists it.
d=$work/crowded
mkdir -p "$d/ziri"
cp "$t/dobbs.bat" "$d/dobbs.bat"
(cd "$d" && seq -f 'entry%06g.txt' 1 100000 | xargs touch)
per_run=$(cd "$d" && "$work/pairs" 20 -- "$d" "$ziri" ziri IM 3 | awk '{ print $1 }')
printf '\na current directory of 100,000 entries, typical job:\n'
printf '  median wall per run: %s us; peak RSS: %s KiB' "$per_run" \
  "$(memory "$d" "$ziri" ziri IM 3)"
if command -v strace >/dev/null; then
  (cd "$d" && strace -f -c -o "$work/calls" -e trace=getdents64 "$ziri" ziri IM 3)
  printf '; getdents64 calls: %s' \
    "$(awk '$NF == "getdents64" { print $(NF-1) }' "$work/calls")"
fi
printf '\n'
