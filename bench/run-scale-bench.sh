#!/bin/sh
# Runs the scale benchmark inside a fresh network namespace (lo up), at 100,
# 1,000 and 10,000 open sessions unless sizes are given. Every session's requests
# open a new loopback connection: the namespace gets the widest port range and
# reuse of closed connections' ports, so tens of thousands of them fit. Needs root.
#   bench/run-scale-bench.sh [BUILD_DIR] [SESSIONS...]
# BUILD_DIR defaults to build/normal. KX_SCALE_SECONDS sets the monitor's
# measuring time (default 10). KX_SCALE_EMULATOR runs the program through an
# emulator (e.g. qemu-i386-static for an i386 build on a 64-bit-only kernel).
set -eu
cd "$(dirname "$0")/.."
. bench/bench-lib.sh
bench_find scale_bench "${1:-}"
[ $# -gt 0 ] && shift
sizes=${*:-100 1000 10000}
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec unshare -n sh -c '
  ip link set lo up
  sysctl -qw net.ipv4.ip_local_port_range="1024 65000" net.ipv4.tcp_tw_reuse=1
  bench=$1; shift
  for n in "$@"; do
    ${KX_SCALE_EMULATOR:-} "$bench" --sessions "$n" --seconds "${KX_SCALE_SECONDS:-10}" || exit $?
  done' sh "$bench" $sizes
