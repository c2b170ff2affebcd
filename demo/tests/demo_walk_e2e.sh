#!/bin/sh
# The main command's headless path end to end: scripts/run-demo.sh starts four
# simulated cameras in a private network namespace and the demo program's
# scripted walk on the real library; every step's line must appear and the walk
# must end with status 0.
#   demo_walk_e2e.sh <repository> <build directory>
# Exit 77 (skipped) when no private network namespace can be made.
set -u
repo=$1
build=$2
if ! unshare -n true 2>/dev/null && ! unshare -rn true 2>/dev/null; then
  echo "no private network namespace (needs root or user namespaces); skipped"
  exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
KXDEMO_HEADLESS=1 bash "$repo/scripts/run-demo.sh" "$build" >"$out" 2>&1
rc=$?
cat "$out"
[ $rc -eq 0 ] || { echo "run-demo.sh ended with status $rc"; exit 1; }
for line in \
  'demo: 4 simulated cameras in a private network namespace: 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 (port 80)' \
  'demo: no display; running the demo offscreen with a scripted walk' \
  'walk: search found 4 cameras: 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5' \
  'walk: web service: /get_device_status answered for 4 cameras'; do
  grep -qxF "$line" "$out" || { echo "missing: $line"; exit 1; }
done
grep -qE '^walk: logged into 127\.0\.0\.2 \(login kind 2\); plate (京A12345|沪B54321|粤C11111) 占用$' "$out" ||
  { echo "missing: the login and plate line"; exit 1; }
grep -qE '^walk: batch snapshot: 4 files in .*clipimg$' "$out" || { echo "missing: the snapshot line"; exit 1; }
grep -qE '^walk: screenshots in .*demo-walk$' "$out" || { echo "missing: the screenshot line"; exit 1; }
for shot in id102 id137 id103; do
  [ -s "$build/demo-walk/$shot.png" ] || { echo "missing: $build/demo-walk/$shot.png"; exit 1; }
done
exit 0
