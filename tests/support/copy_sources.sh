# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

# Sourced by the tests that work on a copy of the sources.

# copy_sources SOURCE DEST WHICH: copies the sources at SOURCE to DEST.
# In a git clone, WHICH tracked takes the files git tracks, work-tree also
# those it would track (untracked and not ignored), each as it is in the
# work tree; outside a git clone (an unpacked tarball) both take the tree
# less .git and every build directory.
copy_sources() {
  local from=$1 to=$2 which=$3 others=()
  [ "$which" = work-tree ] && others=(--others --exclude-standard)
  mkdir -p "$to"
  if [ "$(git -C "$from" rev-parse --show-toplevel 2>/dev/null)" = "$from" ]
  then
    (cd "$from" && git ls-files -z --cached "${others[@]}" |
      xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
      tar -cf - --null -T -) | tar -xf - -C "$to"
  else
    (cd "$from" && find . -type d -exec test -e '{}/CMakeCache.txt' ';' \
      -prune -o -path ./.git -prune -o -type f -print0 |
      tar -cf - --null -T -) | tar -xf - -C "$to"
  fi
}
