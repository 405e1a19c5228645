#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Installs, as root on Debian, everything that the build, the whole test
# suite and the CI steps need (the fuzz targets' clang, clang-format, reuse,
# the ARM cross compilers and emulators).
# The list lives here only: .ci/run calls this script.
#
# It first asks apt-get what the installation would do, shows the packages
# it installs (and those it must upgrade for them), and stops, naming them,
# where any package would be removed: nothing installed here is worth
# losing one of the machine's. Packages already installed are not upgraded.
#
# Usage: bash tests/install-deps.sh [--dry-run]
#   --dry-run  only show what would be installed or removed (no root needed,
#              no apt-get update: the package lists as they are)
set -euo pipefail
packages=(
  cmake make g++ binutils git python3 libgtest-dev libbenchmark-dev
  strace util-linux mount e2fsprogs acl fuse3 fusefat dosfstools dosbox
  dpkg-dev file man-db lintian reuse clang libclang-rt-14-dev clang-format
)
# The arm64 and armhf builds: Debian's cross compilers (with the target's C
# library and libstdc++; GoogleTest is built for the target from
# libgtest-dev's sources) and the user-mode emulators qemu-aarch64-static
# and qemu-arm-static, which the tests name in front of each program they
# run. On a systemd host qemu-user-static also registers binfmt_misc
# handlers, so that the kernel itself would start ARM programs under them:
# no test relies on that.
packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static)
dry_run=no
case ${1:-} in
  --dry-run) dry_run=yes ;;
  "") ;;
  *)
    echo "usage: bash tests/install-deps.sh [--dry-run]" >&2
    exit 2
    ;;
esac
if [ "$dry_run" = no ] && [ "$(id -u)" != 0 ]; then
  echo "run as root: bash tests/install-deps.sh" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
options=(--no-upgrade --no-install-recommends)
[ "$dry_run" = yes ] || apt-get update

# "Inst NAME (VERSION ...)" installs NAME, "Inst NAME [OLD] (NEW ...)"
# upgrades it, "Remv NAME [VERSION]" removes it.
plan=$(apt-get install -s "${options[@]}" "${packages[@]}")
new=$(awk '$1 == "Inst" && $3 !~ /^\[/ { print $2 }' <<<"$plan" | xargs)
upgraded=$(awk '$1 == "Inst" && $3 ~ /^\[/ { print $2 }' <<<"$plan" | xargs)
removed=$(awk '$1 == "Remv" { print $2 }' <<<"$plan" | xargs)
if [ -n "$removed" ]; then
  echo "stopped: installing what the tests need would remove: $removed" >&2
  echo "nothing was installed or removed" >&2
  exit 1
fi
if [ -z "$new" ] && [ -z "$upgraded" ]; then
  echo "all of it is installed: ${packages[*]}"
  exit 0
fi
[ -z "$new" ] || echo "to install: $new"
[ -z "$upgraded" ] || echo "to upgrade, as what is installed needs: $upgraded"
[ "$dry_run" = no ] || exit 0
apt-get install -y "${options[@]}" "${packages[@]}"
