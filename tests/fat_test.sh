#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Writes the launch batch onto a FAT image mounted through FUSE (fusefat), a
# file system that keeps no Unix modes or owners: the batch is created,
# replaced and replaced again, each time whole and with nothing else left in
# the directory; on the full image the run stops at a write step with that
# write's error number (fusefat reports a full image as EPERM: 75; ENOSPC
# would be 61), the old batch kept. The image is mounted in a mount
# namespace of the test's own (unshare --mount --propagation private, in a
# user namespace too where the test does not run as root), so no other
# test sees it, and unmounted whatever happens. Skipped (77) where
# fusefat, mkfs.vfat or /dev/fuse is missing, no such namespace can be
# made or the mount fails.
#
# Usage: fat_test.sh [--emulator WORDS] ZIRI_BINARY
#   --emulator  the words that run a cross build's binary, put before it
set -u

skip() {
  echo "$1: skipped"
  exit 77
}

emulator=()
if [ "${1:-}" = --emulator ] && [ $# -ge 2 ]; then
  read -r -a emulator <<<"$2"
  shift 2
fi
[ $# -eq 1 ] || {
  echo "usage: fat_test.sh [--emulator WORDS] ZIRI_BINARY"
  exit 2
}
ziri=$(realpath "$1")
command -v fusefat >/dev/null || skip "fusefat is not installed"
command -v mkfs.vfat >/dev/null || skip "mkfs.vfat is not installed"
[ -c /dev/fuse ] || skip "/dev/fuse is missing"

# Once more, in a mount namespace of its own.
if [ "${ZIRI_FAT_OWN_NAMESPACE:-}" != 1 ]; then
  own=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || own=(unshare --user --map-root-user --mount
    --propagation private)
  command -v unshare >/dev/null || skip "unshare is not installed"
  "${own[@]}" true 2>/dev/null ||
    skip "no mount namespace of the test's own can be made here"
  ZIRI_FAT_OWN_NAMESPACE=1 exec "${own[@]}" bash "$0" \
    ${emulator[@]:+--emulator "${emulator[*]}"} "$ziri"
fi

work=$(mktemp -d)
mnt=$work/mnt
unmount() {
  for _ in 1 2 3 4 5; do
    mountpoint -q "$mnt" || return 0
    fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null ||
      sleep 0.2
  done
  ! mountpoint -q "$mnt"
}
cleanup() {
  if unmount; then
    rm -rf "$work"
  else
    echo "FAIL could not unmount $mnt"
    exit 1
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkfs.vfat -C "$work/fat.img" 16384 >/dev/null 2>&1 || skip "mkfs.vfat failed"
mkdir "$mnt" "$work/hand"
fusefat -o rw+ "$work/fat.img" "$mnt" >"$work/fusefat.log" 2>&1 ||
  skip "fusefat could not mount the image"
for _ in $(seq 50); do
  mountpoint -q "$mnt" && break
  sleep 0.1
done
mountpoint -q "$mnt" || skip "the image did not get mounted"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The batch that hand-off rate $1 gives with IM 3 (pass-through 7).
expect() {
  printf '@ECHO OFF\r\nWILDCAT /B %s 7\r\n' "$1"
  printf 'REM  ===================================== \r\n'
  printf 'REM    WILDCAT launch batch made by ZIRI   \r\n'
  printf 'REM    ZIRI - mailer hand-off translator   \r\n'
  printf 'REM  ===================================== \r\n'
}

# Runs ziri IM 3 on a hand-off line with rate $1; sets status and err.
run() {
  printf 'x %s y 7 /\r\n' "$1" >"$work/hand/dobbs.bat"
  (cd "$work/hand" && timeout 10 "${emulator[@]}" "$ziri" ../mnt IM 3) 2>"$work/err"
  status=$?
  err=$(cat "$work/err")
}

# The directory must hold exactly the names given.
check_listing() {
  local left
  left=$(ls -A "$mnt" | sort | tr '\n' ' ')
  [ "$left" = "$* " ] || fail "$label: the directory holds: $left"
}

# Create, replace, replace again: each run's own batch, whole.
for step in "create:2400" "replace:9600" "replace again:14400"; do
  label=${step%%:*}
  rate=${step##*:}
  run "$rate"
  if [ "$status" -ne 0 ] || [ -n "$err" ]; then
    fail "$label: status $status, standard error '$err'"
  fi
  expect "$rate" >"$work/expected"
  cmp -s "$work/expected" "$mnt/ZIRI.BAT" || fail "$label: the batch differs"
  check_listing ZIRI.BAT
done

# Fill the image, then try to replace the batch once more.
label="full image"
dd if=/dev/zero of="$mnt/FILL" bs=64k status=none 2>/dev/null
run 2400
location=$(sed -n 's/^Error [0-9]* at pgm-ctr: \(6[1-6][12]\)$/\1/p' \
  "$work/err")
# The report, then the line that says which write failed on the batch.
cause=$(sed -n 3p "$work/err")
printf '\nError %s at pgm-ctr: %s\n%s\n' "$status" "$location" "$cause" \
  >"$work/expected"
if [ "$status" -ne 61 ] && [ "$status" -ne 75 ]; then
  fail "$label: status $status, expected 61 or 75; standard error '$err'"
elif [ -z "$location" ] || ! cmp -s "$work/expected" "$work/err" ||
  ! [[ $cause =~ ^ziri:\ writing\ .*\ \(.*ZIRI\.BAT\):\ .+$ ]]; then
  fail "$label: standard error '$err', expected error $status at a write step"
else
  echo "full image: error $status at pgm-ctr: $location"
fi
expect 14400 >"$work/expected"
cmp -s "$work/expected" "$mnt/ZIRI.BAT" ||
  fail "$label: the batch of the last run changed"
check_listing FILL ZIRI.BAT

echo "FAT image: 4 runs, $failures failed"
[ "$failures" -eq 0 ]
