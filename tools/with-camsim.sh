#!/bin/sh
# Starts two camera simulators of the Linux build on loopback (login kind 1 and
# kind 2, on free ports), runs a command with their ports in
# KXSDK_TEST_CAMSIM_PORT_KIND1 and KXSDK_TEST_CAMSIM_PORT_KIND2, and stops them.
# The Windows test programs under Wine reach them over 127.0.0.1. Without a
# simulator program ("" or a missing file) the command runs alone.
#   with-camsim.sh SIMULATOR COMMAND [ARGS...]
sim=$1; shift
if [ -z "$sim" ] || [ ! -x "$sim" ]; then
  echo "with-camsim: no simulator program ('$sim'); tests that need a camera will fail" >&2
  exec "$@"
fi
work=$(mktemp -d)
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
for kind in 1 2; do
  "$sim" --host 127.0.0.1 --port 0 --kind "$kind" --for 600 >"$work/sim$kind.log" 2>&1 &
  pids="$pids $!"
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim$kind.log")
    [ -n "$port" ] && break
    sleep 0.02
  done
  if [ -z "$port" ]; then
    echo "with-camsim: the kind-$kind simulator did not start:" >&2
    cat "$work/sim$kind.log" >&2
    exit 1
  fi
  eval "KXSDK_TEST_CAMSIM_PORT_KIND$kind=$port"
done
export KXSDK_TEST_CAMSIM_PORT_KIND1 KXSDK_TEST_CAMSIM_PORT_KIND2
"$@"
rc=$?
exit $rc
