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

. "$(dirname "$0")/demo_process.sh"
in_private_namespace KX_DEMO_FDS_INNER "closed descriptors test" "$0" "$@"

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
  if ! wait_caught_sigterm "$pid"; then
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
  if ! wait_ended "$pid"; then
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
