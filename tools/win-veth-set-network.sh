#!/bin/sh
# The set-network command of the Windows build under Wine, sent from every local
# address: a fresh network namespace with lo and two veth links (169.254.1.1/24,
# 169.254.2.1/24), each leading to a child namespace (held by a process) with a
# simulated camera of the Linux build at 169.254.N.2, plus a listener on lo
# (127.0.0.5); a wineserver of its own runs inside, on a copy of the caller's Wine
# prefix. The probe sends the command once; each camera must then have received
# exactly two datagrams from its link's address and port 23456, big-endian first.
# The lo listener must get two from 127.0.0.1 for each loopback address among those
# the probe sends from (it prints them: the host name's addresses), and nothing
# else: 32-bit Wine lists none, 64-bit Wine its loopback stand-in 127.12.34.56 for
# the multicast route on lo, which it binds as 127.0.0.1. Nothing here can reach
# beyond these namespaces. Needs root and WINEPREFIX (as
# tools/wine-ctest.sh sets it); exits 77 (skipped) otherwise.
#   win-veth-set-network.sh PROBE CAMERA EMULATOR [ARGS...]
set -u
probe=$1; camera=$2; shift 2
if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
  echo "skipped: needs root and unshare -n"
  exit 77
fi
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "skipped: no Wine prefix (run through tools/wine-ctest.sh)"
  exit 77
fi
if [ ! -x "$camera" ]; then
  echo "no camera program ('$camera')"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cp -al "$WINEPREFIX" "$prefix"
for reg in "$prefix"/*.reg; do  # written by the wineserver: not shared
  [ -e "$reg" ] && cp --remove-destination "$WINEPREFIX/${reg##*/}" "$reg"
done

WINEPREFIX=$prefix KX_WORK=$work KX_CAMERA=$camera unshare -n sh -c '
  ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 || exit 99
  PIDS=
  stop() { for p in $PIDS; do kill "$p" 2>/dev/null; done; for p in $PIDS; do wait "$p" 2>/dev/null; done; }
  for i in 1 2; do
    unshare -n sleep 600 &
    P=$!
    PIDS="$PIDS $P"
    while [ "$(readlink /proc/$P/ns/net)" = "$(readlink /proc/self/ns/net)" ]; do sleep 0.01; done
    ip link add vh$i type veth peer name vc$i
    ip link set vc$i netns "$P"
    ip addr add 169.254.$i.1/24 dev vh$i
    ip link set vh$i up
    nsenter -t "$P" -n sh -c "ip link set lo up; ip addr add 169.254.$i.2/24 dev vc$i; \
      ip link set vc$i up; ip route add 224.0.0.0/4 dev vc$i src 169.254.$i.2"
    nsenter -t "$P" -n "$KX_CAMERA" --address 169.254.$i.2 --for 60 \
      --record "$KX_WORK/camera$i" > "$KX_WORK/camera$i.out" &
    PIDS="$PIDS $!"
  done
  "$KX_CAMERA" --address 127.0.0.5 --for 60 --record "$KX_WORK/lo" > "$KX_WORK/lo.out" &
  PIDS="$PIDS $!"
  for f in camera1 camera2 lo; do
    n=0
    while ! grep -q ready "$KX_WORK/$f.out" 2>/dev/null && [ $n -lt 500 ]; do
      sleep 0.01; n=$((n + 1))
    done
  done
  wineserver -p
  "$@" >"$KX_WORK/probe.out" 2>&1; rc=$?
  cat "$KX_WORK/probe.out"
  sleep 0.5
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  stop
  exit $rc' sh "$@" "$probe"
rc=$?
failures=0
[ "$rc" -eq 0 ] || { echo "FAILED: the probe ended with status $rc"; failures=1; }
be="00 00 12 34 00 00 ab cd 64 01 a8 c0 01 01 a8 c0 00 ff ff ff"
le="34 12 00 00 cd ab 00 00 c0 a8 01 64 c0 a8 01 01 ff ff ff 00"
for i in 1 2; do
  expected=$(printf '169.254.%s.1:23456 %s\n169.254.%s.1:23456 %s' "$i" "$be" "$i" "$le")
  got=$(cat "$work/camera$i" 2>/dev/null)
  if [ "$got" = "$expected" ]; then
    echo "ok: camera $i got two copies from its link's address, big-endian first"
  else
    echo "FAILED: camera $i got:"; printf '%s\n' "$got"
    failures=$((failures + 1))
  fi
done
loopbacks=$(tr -d '\r' <"$work/probe.out" | grep -c '^phe h_addr_list 127\.')
expected=
for _ in $(seq "$loopbacks"); do
  expected=$(printf '%s127.0.0.1:23456 %s\n127.0.0.1:23456 %s\n' "$expected" "$be" "$le")
done
got=$(cat "$work/lo" 2>/dev/null)
if [ "$got" = "$(printf '%s' "$expected")" ]; then
  echo "ok: lo got $((2 * loopbacks)) datagrams, two for each of the $loopbacks loopback addresses sent from"
else
  echo "FAILED: lo should have got two datagrams for each of the $loopbacks loopback addresses sent from, got:"
  printf '%s\n' "$got"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
