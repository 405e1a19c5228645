#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# What a sysop's event script does once the mailer has handed a caller on:
# run ziri to write the launch batch into the board's directory, then start
# DOSBox (headless) on that directory to run the batch, which starts the
# board. With the stand-in board of this example (WILDCAT.BAT), it prints
# the arguments the board received.
#
# Usage: examples/dosbox/run.sh [BBSDIR]
#   BBSDIR       the board's directory, mounted as C: (default: a temporary
#                copy of this example, removed afterwards)
# Environment, all optional:
#   ZIRI         the ziri binary (default: build/plain/ziri or
#                build/default/ziri of this repository, else ziri on PATH)
#   KEYWORD      the mailer keyword (default IM)
#   RATEMODE     the rate mode (default 3)
#   SUFFIX       the batch suffix (default none)
#   HANDOFF_DIR  where the mailer left its hand-off file (default: BBSDIR)
#   DOSBOX       the DOSBox binary (default dosbox)
#   DOSBOX_LOG   a file that keeps DOSBox's own output
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The ziri program: ZIRI as given (a path, or a name on the PATH), else this
# repository's build, else ziri on the PATH. One that is missing is named
# before anything else is done.
if [ -n "${ZIRI:-}" ]; then
  case $ZIRI in
    */*) ziri=$ZIRI ;;
    *) ziri=$(command -v -- "$ZIRI") || ziri=$ZIRI ;;
  esac
  if [ ! -f "$ziri" ] || [ ! -x "$ziri" ]; then
    echo "run.sh: ZIRI=$ZIRI is not the ziri program (no such executable file)" >&2
    exit 2
  fi
else
  ziri=
  for build in plain default; do
    if [ -z "$ziri" ] && [ -x "$here/../../build/$build/ziri" ]; then
      ziri=$here/../../build/$build/ziri
    fi
  done
  if [ -z "$ziri" ]; then
    ziri=$(command -v ziri) || {
      echo "run.sh: no ziri program: build it (build/plain/ziri) or set ZIRI" >&2
      exit 2
    }
  fi
fi
case $ziri in
  */*) ziri=$(cd "$(dirname "$ziri")" && pwd)/$(basename "$ziri") ;;
esac
# A directory that is missing is named before anything else is done.
missing_directory() {  # WHAT DIRECTORY
  echo "run.sh: $1 $2 is missing (or no directory)" >&2
  exit 2
}
if [ $# -gt 0 ] && [ ! -d "$1" ]; then
  missing_directory "the board's directory" "$1"
fi
if [ -n "${HANDOFF_DIR:-}" ] && [ ! -d "$HANDOFF_DIR" ]; then
  missing_directory HANDOFF_DIR "$HANDOFF_DIR"
fi
if [ $# -gt 0 ]; then
  bbs=$(cd "$1" && pwd)
else
  bbs=$work/bbs
  mkdir "$bbs"
  cp "$here/dobbs.bat" "$here/WILDCAT.BAT" "$bbs"
fi
handoff=${HANDOFF_DIR:-$bbs}
suffix=${SUFFIX:-}

# The launch batch. ziri reports its own errors; its status is ours.
rm -f "$bbs/BOARD.TXT"
(cd "$handoff" && "$ziri" "$bbs" "${KEYWORD:-IM}" "${RATEMODE-3}" "$suffix")

# The DOS side: DOSBox runs the batch from the board's directory and exits.
home=$work/home  # DOSBox writes its own settings file under $HOME.
mkdir "$home"
cat >"$home/dosbox.conf" <<CONF
[sdl]
output=surface
[mixer]
nosound=true
[cpu]
cycles=fixed 10000
[autoexec]
mount c "$bbs"
c:
CALL ZIRI$suffix.BAT
exit
CONF
log=${DOSBOX_LOG:-$work/dosbox.log}
if ! HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
  "${DOSBOX:-dosbox}" -conf "$home/dosbox.conf" -noconsole -exit \
  >"$log" 2>&1; then
  echo "DOSBox failed:" >&2
  cat "$log" >&2
  exit 1
fi

if [ -f "$bbs/BOARD.TXT" ]; then
  echo "the board received: $(tr -d '\r' <"$bbs/BOARD.TXT")"
else
  echo "the board left no BOARD.TXT"
fi
