#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# reuse lint on the files that git tracks in the sources $1 (outside a git
# clone, the tree less .git and its build directories): each carries its
# copyright and licence tags, or .reuse/dep5 covers it, and every licence
# named has its text in LICENSES/. Skipped (77) where reuse is missing.
#
# Usage: reuse_test.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
if ! command -v reuse >/dev/null; then
  echo "skipped: reuse is missing (Debian: apt-get install reuse)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=support/copy_sources.sh
. "$(dirname "$0")/support/copy_sources.sh"
copy_sources "$source" "$work/tree" tracked
if ! reuse --root "$work/tree" lint >"$work/lint.log" 2>&1; then
  cat "$work/lint.log"
  echo "reuse lint: the files above lack their copyright or licence"
  exit 1
fi
grep "^\* Files with" "$work/lint.log"
