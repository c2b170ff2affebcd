#!/usr/bin/env bash
# Builds the SDK and its tests four ways and runs them:
#   build/normal  every test
#   build/asan    every test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan    the concurrency tests under ThreadSanitizer
#   build/fuzz    every fuzz target for a bounded time (KX_FUZZ_SECONDS, default 20)
# Tests run inside a private network namespace when the system allows one, so that
# nothing they send can leave the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${KX_FUZZ_SECONDS:-20}
summary=()

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j"$jobs"
}

in_namespace() {
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$@"' sh "$@"
  else
    echo "note: no private network namespace available; running on the host's loopback" >&2
    "$@"
  fi
}

run_ctest() {
  local dir=$1; shift
  local log="$dir.ctest.log"
  set +e
  in_namespace ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  summary+=("$dir: $(grep -E 'tests passed' "$log" | tail -n 1)")
  return "$rc"
}

mkdir -p build
configure_and_build build/normal
run_ctest build/normal

configure_and_build build/asan -DKX_SANITIZE_ADDRESS=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/asan

configure_and_build build/tsan -DKX_SANITIZE_THREAD=ON
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
run_ctest build/tsan -L concurrency

CC=clang CXX=clang++ configure_and_build build/fuzz -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF \
  -DKX_FUZZ_SECONDS="$fuzz_seconds"
run_ctest build/fuzz -L fuzz

printf '%s\n' "${summary[@]}"
# One closing line over all four runs.
printf '%s\n' "${summary[@]}" | awk '/tests failed out of/ {
    for (i = 1; i <= NF; i++) { if ($i == "failed") f += $(i-2); if ($i == "of") t += $(i+1) }
  } END { printf "all builds: %d passed, %d failed\n", t - f, f }'
