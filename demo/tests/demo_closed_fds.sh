#!/bin/sh
# The demo program started with standard descriptors closed (as `kxBaylaneTest
# >&-` from a launcher or a service manager): on the offscreen platform, inside a
# network namespace of its own, once its window is up (it has caught SIGTERM),
# each descriptor that was closed holds /dev/null, so that nothing the program
# makes later takes its number; SIGTERM then closes it with exit status 0. Run
# twice: with descriptor 1 closed, and with 0, 1 and 2 closed.
#   demo_closed_fds.sh <kxBaylaneTest>
# Exit 77 (skipped) when no private network namespace can be made.
set -u
program=$(readlink -f "$1")

if [ "${KX_DEMO_FDS_INNER:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
    echo "closed descriptors test: no private network namespace (needs root and unshare -n); skipped"
    exit 77
  fi
  KX_DEMO_FDS_INNER=1 exec unshare -n sh -c \
    'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0

# run <closed descriptors> <how to start>
run() {
  closed=$1
  shift
  QT_QPA_PLATFORM=offscreen "$@" &
  pid=$!
  caught=no
  i=0
  while [ $i -lt 600 ]; do
    kill -0 "$pid" 2>/dev/null || break
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    if [ -n "$mask" ] && [ $(( 0x$mask >> 14 & 1 )) -eq 1 ]; then caught=yes; break; fi
    sleep 0.1
    i=$((i + 1))
  done
  if [ "$caught" != yes ]; then
    echo "closed $closed: the program never caught SIGTERM"
    kill -KILL "$pid" 2>/dev/null
    failed=1
    return
  fi
  for fd in $closed; do
    target=$(readlink "/proc/$pid/fd/$fd")
    echo "closed $closed: descriptor $fd is ${target:-closed}"
    [ "$target" = /dev/null ] || failed=1
  done
  kill -TERM "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    echo "closed $closed: the program did not end after SIGTERM"
    kill -KILL "$pid"
    failed=1
  fi
  wait "$pid"
  rc=$?
  echo "closed $closed: exit status $rc"
  [ $rc -eq 0 ] || failed=1
}

run "1" sh -c 'exec "$0" >&-' "$program" 2>"$work/err1.txt"
run "0 1 2" sh -c 'exec "$0" <&- >&- 2>&-' "$program"
if [ $failed -ne 0 ]; then
  cat "$work/err1.txt"
  exit 1
fi
echo "kxBaylaneTest started with closed standard descriptors holds /dev/null there"
exit 0
