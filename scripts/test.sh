#!/usr/bin/env bash
# Builds the SDK and its tests six ways and runs them:
#   build/normal   every test
#   build/asan     every test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan     the concurrency tests under ThreadSanitizer
#   build/fuzz     every fuzz target for a bounded time (KX_FUZZ_SECONDS, default 60)
#   build/i386     the i386 Linux library (-m32) and every test, run natively
#   build/windows  kxBaylineSdk.dll for 32-bit Windows (mingw-w64) and the tests
#                  written for both builds and the Windows build's own, run under
#                  32-bit Wine beside the normal build's camera simulators (HTTP and
#                  multicast), plus checks of its export table
# Tests run inside a private network namespace when the system allows one, so that
# nothing they send can leave the machine; the Windows tests' wineserver starts
# inside it too, with a fresh Wine prefix every run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Seconds per leg, printed at the end.
timings=()
leg_start=$SECONDS
leg_done() {
  timings+=("$1: $((SECONDS - leg_start)) s")
  leg_start=$SECONDS
}

scripts/install-deps.sh all
leg_done "install (packages, Windows libraries)"

jobs=$(nproc)
fuzz_seconds=${KX_FUZZ_SECONDS:-60}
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

# The same under 32-bit Wine (tools/wine-ctest.sh: fresh prefix, wineserver
# started and stopped inside the namespace).
run_wine_ctest() {
  local dir=$1; shift
  local log="$dir.ctest.log"
  set +e
  in_namespace bash tools/wine-ctest.sh "$dir" -j"$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  summary+=("$dir: $(grep -E 'tests passed' "$log" | tail -n 1)")
  return "$rc"
}

mkdir -p build
configure_and_build build/normal
run_ctest build/normal
leg_done "build/normal"

configure_and_build build/asan -DKX_SANITIZE_ADDRESS=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/asan
leg_done "build/asan"

configure_and_build build/tsan -DKX_SANITIZE_THREAD=ON
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
run_ctest build/tsan -L concurrency
leg_done "build/tsan"

CC=clang CXX=clang++ configure_and_build build/fuzz -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF \
  -DKX_FUZZ_SECONDS="$fuzz_seconds"
run_ctest build/fuzz -L fuzz
leg_done "build/fuzz"

configure_and_build build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
run_ctest build/i386
leg_done "build/i386"

configure_and_build build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DMINGW_DEPS_PREFIX="$PWD/build/deps/mingw-i686" -DGTEST_SRC=/usr/src/googletest \
  -DKX_HOST_CAMSIM="$PWD/build/normal/simulator/kxcamsim" \
  -DKX_HOST_MULTICAST_CAMERA="$PWD/build/normal/tests/kx_multicast_camera"
run_wine_ctest build/windows
leg_done "build/windows"

printf 'time %s\n' "${timings[@]}"
printf '%s\n' "${summary[@]}"
# One closing line over all six runs.
printf '%s\n' "${summary[@]}" | awk '/tests failed out of/ {
    for (i = 1; i <= NF; i++) { if ($i == "failed") f += $(i-2); if ($i == "of") t += $(i+1) }
  } END { printf "all builds: %d passed, %d failed\n", t - f, f }'
