#!/bin/sh
# Runs the HTTP benchmark (round trip and simulator) inside a fresh network
# namespace (lo up), so none of its traffic can leave the machine. Needs root.
# Every exchange opens a new connection: TIME_WAIT sockets may be reused and the
# whole ephemeral port range is open, which only this namespace sees.
#   bench/run-http-bench.sh [BUILD_DIR] [http_bench options...]
# BUILD_DIR defaults to build/normal (the one scripts/test.sh makes).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/normal}
[ $# -gt 0 ] && shift
bench="$build/bench/http_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build first (cmake -S . -B $build && cmake --build $build)" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root for unshare -n" >&2
  exit 2
fi
exec unshare -n sh -c 'ip link set lo up &&
  echo 1 > /proc/sys/net/ipv4/tcp_tw_reuse &&
  echo "1024 65535" > /proc/sys/net/ipv4/ip_local_port_range &&
  exec "$0" "$@"' "$bench" "$@"
