#!/bin/sh
# The demo program with the real library, started with no argument on the
# offscreen platform inside a network namespace of its own: once it has caught
# SIGTERM (its signal mask in /proc says so), SIGTERM closes its window, and it
# exits 0 after the four closing lines.
#   demo_smoke.sh <kxBaylaneTest>
# Exit 77 (skipped) when no private network namespace can be made.
set -u
program=$(readlink -f "$1")

. "$(dirname "$0")/demo_process.sh"
in_private_namespace KX_DEMO_SMOKE_INNER "demo smoke test" "$0" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
QT_QPA_PLATFORM=offscreen "$program" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

# Wait until the program catches SIGTERM, at most 60 s.
if ! wait_caught_sigterm "$pid"; then
  echo "the program never caught SIGTERM"
  kill -KILL "$pid" 2>/dev/null
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi

kill -TERM "$pid"
# At most 60 s for the close sequence.
if ! wait_ended "$pid"; then
  echo "the program did not end after SIGTERM"
  kill -KILL "$pid"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi
wait "$pid"
rc=$?
if [ $rc -ne 0 ]; then
  echo "exit status $rc"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi
printf 'On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n' >"$work/expected.txt"
grep -x -A3 'On Closing' "$work/out.txt" | head -n 4 >"$work/got.txt"
if ! cmp -s "$work/expected.txt" "$work/got.txt"; then
  echo "closing lines missing; standard output was:"
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi
echo "kxBaylaneTest closed on SIGTERM with exit status 0"
exit 0
