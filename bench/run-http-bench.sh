#!/bin/sh
# Runs the HTTP benchmark (round trip and simulator) inside a fresh network
# namespace (lo up), so none of its traffic can leave the machine. Needs root.
# Every exchange opens a new connection: TIME_WAIT sockets may be reused and the
# whole ephemeral port range is open, which only this namespace sees.
#   bench/run-http-bench.sh [BUILD_DIR] [http_bench options...]
# BUILD_DIR defaults to build/normal (the one scripts/test.sh makes).
set -eu
cd "$(dirname "$0")/.."
. bench/bench-lib.sh
bench_find http_bench "${1:-}"
[ $# -gt 0 ] && shift
exec unshare -n sh -c 'ip link set lo up &&
  echo 1 > /proc/sys/net/ipv4/tcp_tw_reuse &&
  echo "1024 65535" > /proc/sys/net/ipv4/ip_local_port_range &&
  exec "$0" "$@"' "$bench" "$@"
