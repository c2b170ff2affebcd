#!/usr/bin/env bash
# The folder check on small trees: it passes on folders that depend one way and
# fails, naming the files, on two folders that include each other and on three in
# a circle; an include counts by the file it really names.
#   tools/check-layers-test.sh [CHECK]   (CHECK: tools/check-layers.py)
set -uo pipefail
check=${1:-$(dirname "$0")/check-layers.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# put TREE FILE [INCLUDE...]: FILE below TREE, including each INCLUDE.
put() {
  local tree=$1 file=$2
  shift 2
  mkdir -p "$(dirname "$tree/$file")"
  : >"$tree/$file"
  for include in "$@"; do printf '#include "%s"\n' "$include" >>"$tree/$file"; done
}

# expect NAME CODE PATTERN... -- ARGS: runs the check with ARGS; the exit code must
# be CODE and the output must hold each PATTERN (fixed text).
expect() {
  local name=$1 code=$2
  shift 2
  local patterns=()
  while [ "$1" != "--" ]; do patterns+=("$1"); shift; done
  shift
  local out rc
  out=$(python3 "$check" "$@" 2>&1)
  rc=$?
  local ok=1
  [ "$rc" = "$code" ] || ok=0
  for p in "${patterns[@]}"; do grep -qF -- "$p" <<<"$out" || ok=0; done
  if [ "$ok" = 1 ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name (exit $rc, expected $code)"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
  fi
}

# One way: app on device and core, device on core; plain includes in one folder.
t=$work/oneway
put "$t" core/clock.h
put "$t" core/clock.cpp clock.h
put "$t" device/window.h core/clock.h
put "$t" device/window.cpp window.h
put "$t" app/main.cpp device/window.h core/clock.h
expect "one way passes" 0 "app -> device: 1" "device -> core: 1" "the folders depend one way" -- --tree "$t"

# Two folders that include each other.
t=$work/pair
put "$t" batch/jobs.h
put "$t" batch/dialog.cpp device/logic.h
put "$t" device/logic.h
put "$t" device/logic.cpp logic.h batch/jobs.h
expect "a pair fails" 1 "batch and device include each other" \
  'batch/dialog.cpp: "device/logic.h" -> device/logic.h' \
  'device/logic.cpp: "batch/jobs.h" -> batch/jobs.h' -- --tree "$t"

# Three folders in a circle, none of them a pair.
t=$work/circle
put "$t" app/a.h web/w.h
put "$t" web/w.h batch/b.h
put "$t" batch/b.h app/a.h
put "$t" core/c.h
put "$t" app/a.cpp core/c.h
expect "a circle of three fails" 1 "app, batch, web stand in a circle" \
  'app/a.h: "web/w.h" -> web/w.h' 'web/w.h: "batch/b.h" -> batch/b.h' \
  'batch/b.h: "app/a.h" -> app/a.h' -- --tree "$t"
# The one-way include into core is not part of the circle.
out=$(python3 "$check" --tree "$t" 2>&1)
if grep -q 'app/a.cpp' <<<"$(sed -n '/FAIL/,$p' <<<"$out")"; then
  echo "FAIL: the circle lists an include outside it"; failed=1
else
  echo "ok: the circle lists only its own includes"
fi

# "device/md5.h" from the demo's app/ is the library's (an include folder outside
# the tree), not the tree's device/: no circle with device -> app.
lib=$work/lib
put "$lib" device/md5.h
t=$work/resolve
put "$t" device/view.cpp app/model.h
put "$t" app/model.h
put "$t" app/model.cpp device/md5.h
expect "an include outside the tree does not count" 0 "device -> app: 1" "the folders depend one way" \
  -- --tree "$t" --include "$lib"
# With the file in the tree itself the same include closes the pair.
put "$t" device/md5.h
expect "the same include inside the tree counts" 1 "app and device include each other" \
  'app/model.cpp: "device/md5.h" -> device/md5.h' -- --tree "$t" --include "$lib"
# A plain include names the file beside the including one first.
t=$work/plain
put "$t" app/util.h
put "$t" app/main.cpp util.h
put "$t" core/util.h
put "$t" core/x.cpp app/util.h
expect "a plain include is its own folder's file" 0 "core -> app: 1" "the folders depend one way" \
  -- --tree "$t" --include "$t/core"

exit "$failed"
