#!/bin/bash
# The main command with a display: a virtual X server (Xvfb) started here, outside
# the demo's network namespace; X11 reaches in through its socket file.
#  1. The scripted walk on the xcb platform prints every step and exits 0.
#  2. The window run prints its opening line; once the demo program has caught
#     SIGTERM, SIGTERM to it closes its window like the close button; then
#     "demo: stopped", status 0, and no camera or demo process is left.
#   demo_window_xvfb.sh <repository> <build directory>
# Exit 77 (skipped) without Xvfb or a private network namespace.
set -u
repo=$1
build=$(readlink -f "$2")
command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb); skipped"; exit 77; }
if ! { [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; } && ! unshare -rn true 2>/dev/null; then
  echo "no private network namespace (needs root or user namespaces); skipped"
  exit 77
fi

work=$(mktemp -d)
xvfb=
demo=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: Xvfb writes it to the descriptor given by -displayfd.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
# In sanitizer builds: the system D-Bus library's allocations under xcb are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$repo/demo/tests/lsan_xcb.supp"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
echo "Xvfb on $DISPLAY"

# 1. The walk on xcb.
KXDEMO_HEADLESS=1 KXDEMO_WALK_PLATFORM=xcb bash "$repo/scripts/run-demo.sh" "$build" >"$work/walk.txt" 2>&1
rc=$?
cat "$work/walk.txt"
[ $rc -eq 0 ] || { echo "the walk on xcb ended with status $rc"; exit 1; }
for line in 'walk: search found 4 cameras: 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5' \
            'walk: web service: /get_device_status answered for 4 cameras'; do
  grep -qxF "$line" "$work/walk.txt" || { echo "missing: $line"; exit 1; }
done
grep -qE '^walk: screenshots in .*demo-walk$' "$work/walk.txt" || { echo "missing: the screenshot line"; exit 1; }

# The processes below pid (children first, then theirs).
descendants() {
  local p c
  for p in $(cat /proc/[0-9]*/stat 2>/dev/null | awk -v parent="$1" '$4 == parent {print $1}'); do
    echo "$p"
    descendants "$p"
  done
}

# 2. The window.
bash "$repo/scripts/run-demo.sh" "$build" >"$work/window.txt" 2>&1 &
demo=$!
program=
for _ in $(seq 600); do
  for p in $(descendants "$demo"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$build/demo/kxBaylaneTest" ] && program=$p
  done
  if [ -n "$program" ]; then
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$program/status" 2>/dev/null)
    [ -n "$mask" ] && [ $(( 0x$mask >> 14 & 1 )) -eq 1 ] && break
  fi
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.1
done
left=$(descendants "$demo")
if [ -z "$program" ]; then
  echo "the demo program never came up:"; cat "$work/window.txt"; exit 1
fi
sleep 1  # the window is shown
kill -TERM "$program"
for _ in $(seq 600); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$demo" 2>/dev/null; then
  echo "run-demo.sh did not end after the window closed:"; cat "$work/window.txt"; exit 1
fi
wait "$demo"
rc=$?
demo=
cat "$work/window.txt"
[ $rc -eq 0 ] || { echo "run-demo.sh ended with status $rc"; exit 1; }
for line in 'demo: opening the demo window; close it to stop the cameras' 'demo: stopped'; do
  grep -qxF "$line" "$work/window.txt" || { echo "missing: $line"; exit 1; }
done
[ "$(tail -n 1 "$work/window.txt")" = 'demo: stopped' ] || { echo "'demo: stopped' is not the last line"; exit 1; }
for p in $left; do
  if kill -0 "$p" 2>/dev/null; then echo "left running: $p $(tr '\0' ' ' <"/proc/$p/cmdline")"; exit 1; fi
done
echo "the window opened on $DISPLAY and closed; cameras and demo stopped"
exit 0
