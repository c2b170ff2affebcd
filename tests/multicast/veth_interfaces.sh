#!/bin/sh
# Discovery across several interfaces: a fresh network namespace with lo and two
# veth links (169.254.1.1/24, 169.254.2.1/24), each leading to a child namespace
# (held by a process, so it vanishes with the test) with one simulated camera at
# 169.254.N.2, which records the set-network datagrams it gets in a file under
# KX_VETH_RECORD_DIR. The probe program then searches and sends the set-network
# command from the outer namespace. Nothing
# here can reach beyond these namespaces. Needs root; exits 77 (skipped) otherwise.
#   veth_interfaces.sh PROBE CAMERA
# KX_TEST_EMULATOR, when set, runs both programs.
set -eu
probe=$1
camera=$2
if [ -z "${KX_VETH_INNER:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
    echo "skipped: needs root and unshare -n"
    exit 77
  fi
  exec env KX_VETH_INNER=1 unshare -n sh "$0" "$@"
fi

ip link set lo up
ip route add 224.0.0.0/4 dev lo src 127.0.0.1
PIDS=
KX_VETH_RECORD_DIR=$(mktemp -d)
export KX_VETH_RECORD_DIR
cleanup() {
  for p in $PIDS; do kill "$p" 2>/dev/null || true; done
  rm -rf "$KX_VETH_RECORD_DIR"
}
trap cleanup EXIT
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
  nsenter -t "$P" -n ${KX_TEST_EMULATOR:-} "$camera" --address 169.254.$i.2 --serial-high $i \
    --serial-low 7 --announce-ms 100 --for 60 --record "$KX_VETH_RECORD_DIR/camera$i" &
  PIDS="$PIDS $!"
done
${KX_TEST_EMULATOR:-} "$probe"
