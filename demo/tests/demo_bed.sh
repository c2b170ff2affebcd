#!/bin/bash
# The bed of the demo's end-to-end tests: runs COMMAND in a private network
# namespace beside the four cameras of the main command (kxcamsim --multicast
# --scene on 127.0.0.2 to 127.0.0.5, port 80; 127.0.0.3 login kind 1, the others
# kind 2; 127.0.0.2 named "中文"), in a fresh working folder that holds a copy of
# the demo's "web_root". The exit status is COMMAND's.
#   demo_bed.sh <build directory> [--expect-push] -- COMMAND [ARGS...]
# --expect-push: once COMMAND has passed and the cameras have stopped, their
# request lists must show a node write ("set_server") to 127.0.0.2 and none to
# 127.0.0.4.
# Exit 77 (skipped) when no private network namespace can be made.
set -u
if [ "${KXDEMO_BED_INNER:-}" != 1 ]; then
  inner=(env KXDEMO_BED_INNER=1 bash "$(readlink -f "$0")" "$@")
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n "${inner[@]}"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "${inner[@]}"
  fi
  echo "no private network namespace (needs root or user namespaces); skipped"
  exit 77
fi

build=$(readlink -f "$1"); shift
expect_push=0
if [ "${1:-}" = --expect-push ]; then expect_push=1; shift; fi
[ "${1:-}" = -- ] && shift

ip link set lo up
ip route add 224.0.0.0/4 dev lo src 127.0.0.1

cameras=(127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5)
work=$(mktemp -d)
logs=$(mktemp -d)
pids=()
stop_cameras() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap 'stop_cameras; rm -rf "$work" "$logs"' EXIT

for ip in "${cameras[@]}"; do
  kind=2; name="camera-${ip##*.}"
  [ "$ip" = 127.0.0.3 ] && kind=1
  [ "$ip" = 127.0.0.2 ] && name="中文"
  "$build/simulator/kxcamsim" --host "$ip" --port 80 --kind "$kind" --multicast --scene \
    --name "$name" --log-requests >"$logs/sim-$ip.log" 2>&1 &
  pids+=($!)
done
for ip in "${cameras[@]}"; do
  for _ in $(seq 100); do
    grep -q 'listening on' "$logs/sim-$ip.log" && break
    sleep 0.05
  done
  grep -q 'listening on' "$logs/sim-$ip.log" || {
    echo "the camera $ip did not start:"; cat "$logs/sim-$ip.log"; exit 1; }
done

cp -r "$build/demo/web_root" "$work/web_root"
rc=0
(cd "$work" && "$@") || rc=$?
stop_cameras
[ $rc -eq 0 ] || exit $rc
if [ $expect_push = 1 ]; then
  grep -q '^request: .* set_server$' "$logs/sim-127.0.0.2.log" ||
    { echo "127.0.0.2 never received a node write"; exit 1; }
  if grep '^request: .* set_server$' "$logs/sim-127.0.0.4.log"; then
    echo "127.0.0.4 received a node write"; exit 1
  fi
  echo "node writes: 127.0.0.2 received one, 127.0.0.4 none"
fi
exit 0
