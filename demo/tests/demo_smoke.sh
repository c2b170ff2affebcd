#!/bin/sh
# The demo program with the real library, started with no argument on the
# offscreen platform inside a network namespace of its own: once it has caught
# SIGTERM (its signal mask in /proc says so), SIGTERM closes its window, and it
# exits 0 after the four closing lines.
#   demo_smoke.sh <kxBaylaneTest>
# Exit 77 (skipped) when no private network namespace can be made.
set -u
program=$(readlink -f "$1")

if [ "${KX_DEMO_SMOKE_INNER:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
    echo "demo smoke test: no private network namespace (needs root and unshare -n); skipped"
    exit 77
  fi
  KX_DEMO_SMOKE_INNER=1 exec unshare -n sh -c \
    'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
QT_QPA_PLATFORM=offscreen "$program" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!

# Wait until the program catches SIGTERM (bit 15 of SigCgt), at most 60 s.
caught=no
i=0
while [ $i -lt 600 ]; do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  if [ -n "$mask" ] && [ $(( 0x$mask >> 14 & 1 )) -eq 1 ]; then caught=yes; break; fi
  sleep 0.1
  i=$((i + 1))
done
if [ "$caught" != yes ]; then
  echo "the program never caught SIGTERM"
  kill -KILL "$pid" 2>/dev/null
  cat "$work/out.txt" "$work/err.txt"
  exit 1
fi

kill -TERM "$pid"
# At most 60 s for the close sequence.
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then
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
