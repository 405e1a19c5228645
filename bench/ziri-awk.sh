#!/bin/sh
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# The job as a shell wrapper around an awk script.
# Usage: ziri-awk.sh OUTDIR KEYWORD RATEMODE [SUFFIX]
exec awk -v outdir="$1" -v keyword="$2" -v ratemode="$3" -v suffix="$4" \
  -f "$(dirname "$0")/ziri.awk"
