#!/usr/bin/env bash
# Starts a simulated camera of each login kind on loopback and runs the example
# program against it: open, print the login kind, pass one request through, close.
#   scripts/run-example.sh [BUILD_DIR]
# KX_TEST_EMULATOR, when set, runs both programs (e.g. qemu-i386 for an i386 build).
set -euo pipefail
build=${1:-build/normal}
sim="$build/simulator/kxcamsim"
example="$build/kx_open_and_send"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

for kind in 2 1; do
  log="$work/sim$kind.log"
  ${KX_TEST_EMULATOR:-} "$sim" --host 127.0.0.1 --port 0 --kind "$kind" --for 60 >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    sleep 0.05
  done
  cat "$log"
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
  [ -n "$port" ] || { echo "the simulator did not start" >&2; exit 1; }
  ${KX_TEST_EMULATOR:-} "$example" 127.0.0.1 "$port" "${KXSDK_DEFAULT_USER:-admin}" "${KXSDK_DEFAULT_PASSWORD:-qelvo}"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo
done
echo "example ran against both login kinds"
