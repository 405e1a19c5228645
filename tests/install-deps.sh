#!/usr/bin/env bash
# Installs, as root on Debian, everything that the build, the whole test
# suite and the CI steps need (the fuzz targets' clang, clang-format). The
# list lives here only: .ci/run calls this script.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "run as root: sudo bash $0" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake make g++ binutils git python3 libgtest-dev libbenchmark-dev \
  strace util-linux mount e2fsprogs fuse fusefat dosfstools dosbox lintian \
  clang libclang-rt-14-dev clang-format
