#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
# Runs tests/install-deps.sh against a stand-in apt-get (and id) that answers
# the simulation with a given plan and records every call: the script must
# stop, naming them, before it installs anything where a package would be
# removed; refuse a user who is not root with the command to run; install
# with --no-upgrade and show what it installs and upgrades; and change
# nothing in a dry run. Then, where apt-get is installed, the real plan of
# this machine for the script's list must remove nothing.
#
# Usage: install_deps_test.sh SOURCE_DIR
set -euo pipefail
script=$1/tests/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 runs=0

mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
case " $* " in
  *" -s "*) cat "$FAKE_PLAN" ;;
esac
EOF
cat >"$work/bin/id" <<'EOF'
#!/usr/bin/env bash
echo "$FAKE_UID"
EOF
chmod +x "$work/bin/apt-get" "$work/bin/id"

# NAME UID STATUS OUTPUT_PATTERN CALLS -- PLAN_LINES... [-- ARGS...]
# STATUS: the script's exit status; OUTPUT_PATTERN: an extended regular
# expression that its output (both streams) must match; CALLS: the apt-get
# verbs called, in order (u: update, s: install -s, i: install).
check() {
  local name=$1 uid=$2 status=$3 pattern=$4 calls=$5
  shift 6
  local plan=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    plan+=("$1")
    shift
  done
  [ $# -eq 0 ] || { shift; args=("$@"); }
  runs=$((runs + 1))
  local dir=$work/$name
  mkdir "$dir"
  printf '%s\n' ${plan[@]+"${plan[@]}"} >"$dir/plan"
  : >"$dir/calls"
  local got_status=0
  FAKE_LOG=$dir/calls FAKE_PLAN=$dir/plan FAKE_UID=$uid PATH=$work/bin:$PATH \
    bash "$script" ${args[@]+"${args[@]}"} >"$dir/out" 2>&1 </dev/null ||
    got_status=$?
  local got_calls
  got_calls=$(awk '{ if ($2 == "update") v = "u"; else if ($3 == "-s") v = "s";
                     else v = "i"; printf "%s", v }' "$dir/calls")
  local problems=()
  [ "$got_status" = "$status" ] ||
    problems+=("exit status $got_status, expected $status")
  grep -Eq -- "$pattern" "$dir/out" || problems+=("output does not match /$pattern/")
  [ "$got_calls" = "$calls" ] ||
    problems+=("apt-get calls '$got_calls', expected '$calls'")
  # Every install, simulated or not, keeps what is installed as it is.
  if grep -q ' install ' "$dir/calls" &&
    grep ' install ' "$dir/calls" | grep -vq -- '--no-upgrade'; then
    problems+=("an install without --no-upgrade")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAIL $name: ${problems[*]}"
    sed 's/^/    out: /' "$dir/out"
    sed 's/^/    call: /' "$dir/calls"
  fi
}

removal=(
  "Inst fuse (2.9.9-6+b1 Debian:12 [amd64])"
  "Remv fuse3 [3.14.0-4] [fusefat:amd64 ]"
  "Remv libfuse3-3 [3.14.0-4]"
)
installs=(
  "Inst lintian (2.116.3 Debian:12 [all])"
  "Inst perl [5.36.0-7+deb12u2] (5.36.0-7+deb12u4 Debian-Security:12 [amd64])"
  "Conf lintian (2.116.3 Debian:12 [all])"
)
check not-root 1000 1 '^run as root: bash tests/install-deps.sh$' '' --
check a-removal 0 1 'would remove: fuse3 libfuse3-3$' us -- "${removal[@]}"
check a-removal-in-a-dry-run 1000 1 'would remove: fuse3 libfuse3-3$' s \
  -- "${removal[@]}" -- --dry-run
check installs 0 0 '^to install: lintian$' usi -- "${installs[@]}"
check upgrades-named 0 0 '^to upgrade, as what is installed needs: perl$' \
  usi -- "${installs[@]}"
check all-installed 0 0 '^all of it is installed: ' us --
check dry-run-as-a-user 1000 0 '^to install: lintian$' s \
  -- "${installs[@]}" -- --dry-run
check unknown-option 0 2 '^usage: ' '' -- -- --yes

# This machine: what the real apt-get would do with the script's list.
if command -v apt-get >/dev/null; then
  runs=$((runs + 1))
  if ! bash "$script" --dry-run >"$work/real" 2>&1 </dev/null; then
    failures=$((failures + 1))
    echo "FAIL this-machine: installing the list would remove a package"
    sed 's/^/    /' "$work/real"
  fi
else
  echo "skipped this-machine: no apt-get"
fi

echo "$((runs - failures)) passed, $failures failed"
[ "$failures" = 0 ]
