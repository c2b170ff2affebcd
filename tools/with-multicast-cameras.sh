#!/bin/sh
# Starts three simulated cameras of the Linux build (kx_multicast_camera) on
# loopback, runs a command while they answer searches on group 228.5.6.2 port 23100
# and announce themselves to port 22100 every 100 ms, and stops them. The Windows
# multicast tests under Wine find them there. Run it only inside the test run's
# network namespace: the cameras' own isolation guard refuses anything else.
#
# The cameras, in the order of KXSDK_TEST_MULTICAST_CAMERAS ("ADDRESS:HIGH:LOW"
# each, the serial number's parts as decimal numbers):
#   127.0.0.5  serial 0x105-00000001  named "中文" in UTF-8 (GB2312 D6 D0 CE C4)
#   127.0.0.6  serial 0x106-00000002  named "camera 127.0.0.6"
#   127.0.0.7  serial 0x107-00000003  named "camera 127.0.0.7"
# Their replies carry sn "SN ADDRESS" and mac "mac ADDRESS".
#   with-multicast-cameras.sh CAMERA_PROGRAM COMMAND [ARGS...]
camera=$1; shift
if [ -z "$camera" ] || [ ! -x "$camera" ]; then
  echo "with-multicast-cameras: no camera program ('$camera')" >&2
  exit 1
fi
work=$(mktemp -d)
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

list=
for i in 5 6 7; do
  address=127.0.0.$i
  high=$((0x100 + i)); low=$((i - 4))
  if [ "$i" -eq 5 ]; then
    name=$(printf '\344\270\255\346\226\207')
  else
    name="camera $address"
  fi
  "$camera" --address "$address" --serial-high "$high" --serial-low "$low" \
    --announce-ms 100 --for 300 --name "$name" >"$work/camera$i.log" 2>&1 &
  pids="$pids $!"
  list="$list $address:$high:$low"
done
for i in 5 6 7; do
  ready=
  for _ in $(seq 250); do
    grep -q "^camera 127.0.0.$i ready" "$work/camera$i.log" && { ready=1; break; }
    sleep 0.02
  done
  if [ -z "$ready" ]; then
    echo "with-multicast-cameras: camera 127.0.0.$i did not start:" >&2
    cat "$work/camera$i.log" >&2
    exit 1
  fi
done
KXSDK_TEST_MULTICAST_CAMERAS=${list# }
export KXSDK_TEST_MULTICAST_CAMERAS
"$@"
rc=$?
exit $rc
