#!/usr/bin/env bash
# Runs the demo program kxBaylaneTest against four simulated cameras, all inside
# one private network namespace (nothing reaches or comes from the network):
# 127.0.0.2 to 127.0.0.5 on port 80, each answering searches, with a plate result
# every 5 s. 127.0.0.3 speaks login kind 1, the others kind 2; 127.0.0.2 is named
# "中文".
#   scripts/run-demo.sh [BUILD_DIR]
# With a display (DISPLAY or WAYLAND_DISPLAY) the demo window opens; closing it
# stops the cameras. Without one (or with KXDEMO_HEADLESS=1) the demo runs
# offscreen with a scripted walk (kxBaylaneTest --walk BUILD_DIR/demo-walk, where
# its screenshots go) and the exit status is the walk's.
# The namespace: "unshare -n" as root, else "unshare -rn" (user namespaces), else
# sudo.
set -euo pipefail
build=$(readlink -f "${1:-build/normal}")
program="$build/demo/kxBaylaneTest"
sim="$build/simulator/kxcamsim"
cameras=(127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5)

if [ "${KXDEMO_IN_NAMESPACE:-}" != 1 ]; then
  for f in "$program" "$sim"; do
    [ -x "$f" ] || { echo "demo: $f is missing; build it first (scripts/demo.sh)" >&2; exit 1; }
  done
  inner=(env KXDEMO_IN_NAMESPACE=1 KXDEMO_WALK_BASE="$PWD" bash "$(readlink -f "$0")" "$build")
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n "${inner[@]}"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "${inner[@]}"
  elif command -v sudo >/dev/null; then
    # The display variables survive sudo; the X socket is a file, so X11 reaches in.
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR unshare -n "${inner[@]}"
  fi
  echo "demo: cannot make a private network namespace (needs root, user namespaces or sudo)" >&2
  exit 1
fi

# Inside the namespace: loopback up, multicast routed over it.
ip link set lo up
ip route add 224.0.0.0/4 dev lo src 127.0.0.1

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ip in "${cameras[@]}"; do
  kind=2; name="camera-${ip##*.}"
  [ "$ip" = 127.0.0.3 ] && kind=1
  [ "$ip" = 127.0.0.2 ] && name="中文"
  "$sim" --host "$ip" --port 80 --kind "$kind" --multicast --scene --name "$name" \
    >"$work/sim-$ip.log" 2>&1 &
  pids+=($!)
done
for ip in "${cameras[@]}"; do
  for _ in $(seq 100); do
    grep -q 'listening on' "$work/sim-$ip.log" && break
    sleep 0.05
  done
  grep -q 'listening on' "$work/sim-$ip.log" || {
    echo "demo: the camera $ip did not start:" >&2; cat "$work/sim-$ip.log" >&2; exit 1; }
done
echo "demo: 4 simulated cameras in a private network namespace: ${cameras[*]} (port 80)"

# Paths in the walk's lines are relative to where the command was started.
export KXDEMO_WALK_BASE=${KXDEMO_WALK_BASE:-$PWD}
# The demo works in its own folder: "web_root", "config.txt", "img", "clipimg".
cd "$build/demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${KXDEMO_HEADLESS:-}" != 1 ]; then
  echo "demo: opening the demo window; close it to stop the cameras"
  rc=0
  "$program" || rc=$?
  cleanup
  trap - EXIT
  echo "demo: stopped"
  exit $rc
fi
echo "demo: no display; running the demo offscreen with a scripted walk"
rc=0
# The walk saves its screenshots into build/.../demo-walk. KXDEMO_WALK_PLATFORM
# (tests: xcb under a virtual display) replaces the offscreen platform.
QT_QPA_PLATFORM=${KXDEMO_WALK_PLATFORM:-offscreen} "$program" --walk "$build/demo-walk" || rc=$?
exit $rc
