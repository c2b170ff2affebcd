#!/bin/sh
# Runs the search benchmark inside a fresh network namespace (lo up, a route for
# 224.0.0.0/4 on lo), so none of its datagrams can leave the machine. Needs root.
#   bench/run-search-bench.sh [BUILD_DIR] [search_bench options...]
# BUILD_DIR defaults to build/normal (the one scripts/test.sh makes).
set -eu
cd "$(dirname "$0")/.."
. bench/bench-lib.sh
bench_find search_bench "${1:-}"
[ $# -gt 0 ] && shift
# The simulator sends from one socket per camera address (a bounded cache of
# them): give the process all the descriptors it may have.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 &&
  exec "$0" "$@"' "$bench" "$@"
