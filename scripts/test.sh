#!/usr/bin/env bash
# Builds the SDK and its tests six ways (seven where 32-bit programs cannot run)
# and runs them:
#   build/normal   every test
#   build/asan     every test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan     the concurrency tests under ThreadSanitizer (it builds only
#                  their programs, and checks that it has as many such tests as
#                  build/normal)
#   build/fuzz     every fuzz target for a bounded time that depends on the number
#                  of cores (see fuzz_seconds below)
#   build/i386     the i386 Linux library (-m32) and every test, run natively
#   build/windows  kxBaylineSdk.dll for 32-bit Windows (mingw-w64) and the tests
#                  written for both builds and the Windows build's own, run under
#                  32-bit Wine beside the normal build's camera simulators (HTTP and
#                  multicast), plus checks of its export table
#   build/windows64  the same sources and tests for 64-bit Windows, run under 64-bit
#                  Wine, only where 32-bit Wine cannot run (below)
# Tests run inside a private network namespace when the system allows one, so that
# nothing they send can leave the machine; the Windows tests' wineserver starts
# inside it too, with a fresh Wine prefix every run.
#
# Where the kernel cannot run i386 programs (a tiny i386 program decides;
# KX_FORCE_NO_I386=1 forces that answer), both 32-bit legs are cut short:
# - build/i386 still builds everything and runs its tests under user-mode qemu
#   (scripts/install-deps.sh i386-emulation installs it and, as root, registers it
#   with binfmt_misc; otherwise qemu-i386 is given to CMake as the emulator), all
#   but those labelled "multicast", which need socket options qemu does not
#   translate; without qemu no test of the leg runs;
# - build/windows builds the DLL, its import library and every test program, and
#   runs only the checks that need no execution (label "noexec": the export table
#   read with objdump); 32-bit Wine needs the same kernel support. In its place
#   build/windows64 builds the same sources and every Windows test program for
#   64-bit Windows and runs them under 64-bit Wine ("windows64 under 64-bit Wine";
#   scripts/install-deps.sh windows64 installs what it needs), so that the Windows
#   layer (Winsock, the thread emulation, code pages, adapters, multicast) is tested
#   on every machine; the 32-bit DLL stays the product.
# Each leg cut short says so in the summary and in the closing line
# "total: N passed, M failed, K skipped", where K counts every test not run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Seconds per leg, printed at the end; with KX_TIMINGS=1 also the part of each leg
# spent configuring and building (configure_and_build) and the rest, its tests.
timings=()
leg_start=$SECONDS
leg_build=0
leg_done() {
  local total=$((SECONDS - leg_start)) line
  line="$1: $total s"
  if [ "${KX_TIMINGS:-0}" = 1 ] && [ "$leg_build" -gt 0 ]; then
    line="$line (build $leg_build s, tests $((total - leg_build)) s)"
  fi
  timings+=("$line")
  leg_start=$SECONDS
  leg_build=0
}

# shellcheck source=scripts/test-lib.sh
source scripts/test-lib.sh

# The Windows builds' static libcurl and jsoncpp are built here rather than by
# install-deps.sh: both architectures at once, each starting as soon as its
# compilers are installed. Most of each build is curl's configuration, one long
# series of compiler checks that keeps a single core busy.
export KX_WINDOWS_LIBS=later
deps_pids=()
scripts/install-deps.sh all
bash scripts/windows-deps.sh i686 & deps_pids+=($!)
mkdir -p build
i386=$(i386_support build)
i386_emulator=
if [ "$i386" = none ]; then
  scripts/install-deps.sh i386-emulation
  # A forced answer never uses a handler registered for the whole machine.
  [ "${KX_FORCE_NO_I386:-0}" = 1 ] || i386=$(i386_support build)
  if [ "$i386" = none ]; then
    i386_emulator=$(command -v qemu-i386-static || command -v qemu-i386 || true)
  fi
fi
if [ "$i386" != native ]; then
  scripts/install-deps.sh windows64
  bash scripts/windows-deps.sh x86_64 & deps_pids+=($!)
fi
for pid in "${deps_pids[@]}"; do wait "$pid"; done
unset KX_WINDOWS_LIBS
case "$i386" in
  native) echo "i386 programs: run natively" ;;
  binfmt) echo "i386 programs: this kernel cannot run 32-bit programs; run through binfmt_misc ($(i386_binfmt_handler))" ;;
  none) echo "i386 programs: this kernel cannot run 32-bit programs; emulator: ${i386_emulator:-none}" ;;
esac
leg_done "install (packages, Windows libraries)"

jobs=$(nproc)
# Tests at a time in the normal and AddressSanitizer legs: twice the cores. Most
# of those tests wait (for time-outs, slow cameras, child processes) far more than
# they compute: at one test per core the cores were busy about a quarter of the
# time in the normal leg, three quarters in the AddressSanitizer leg at twice.
# The other legs keep one test per core: ThreadSanitizer's, the fuzzers and the
# emulated ones keep their cores busy.
test_jobs=${KX_TEST_JOBS:-$((2 * jobs))}
# Fuzz time per target: every target runs, the whole-reply target three times as
# long as each of the others. By default the leg aims at about
# KX_FUZZ_WALL_SECONDS (240) of fuzzing with $jobs targets at a time: each target
# gets 240 * jobs / (targets + 2) s, at least 20 s and at most 60 s (60 s and 180 s
# from 8 cores up, 24 s and 72 s on 2 cores). KX_FUZZ_SECONDS and
# KX_REPLY_FUZZ_SECONDS set the two figures outright.
fuzz_targets=$(find fuzz -maxdepth 1 -name '*_fuzz.cpp' | wc -l)
fuzz_seconds=$(( ${KX_FUZZ_WALL_SECONDS:-240} * jobs / (fuzz_targets + 2) ))
[ "$fuzz_seconds" -ge 20 ] || fuzz_seconds=20
[ "$fuzz_seconds" -le 60 ] || fuzz_seconds=60
fuzz_seconds=${KX_FUZZ_SECONDS:-$fuzz_seconds}
reply_fuzz_seconds=${KX_REPLY_FUZZ_SECONDS:-$((3 * fuzz_seconds))}
summary=()  # one line per leg for the summary
counts=()   # "PASSED FAILED SKIPPED [why the leg was cut short]" per leg
no_i386="this kernel cannot run 32-bit programs"

# Configures DIR with Ninja and builds it. Debug information is line tables only
# (-g1): enough for the sanitizers' and debuggers' stack traces with file and line,
# and much less for the compiler and linker to write. --target builds only the
# targets named (default: all), --opt sets the optimization level (default -O2); the
# test programs' own code compiles at -O0 (KX_TEST_PROGRAM_OPT), which spares much
# of its compile time, while the library, the simulator and the demo's code keep
# the level. A build folder that an earlier run made with another generator is made
# anew.
#   configure_and_build [--target T]... [--opt -On] DIR [CMAKE_ARGS...]
configure_and_build() {
  local start=$SECONDS targets=() opt=-O2 dir flags
  while :; do
    case $1 in
      --target) targets+=(--target "$2"); shift 2 ;;
      --opt) opt=$2; shift 2 ;;
      *) break ;;
    esac
  done
  dir=$1; shift
  flags="$opt -g1 -DNDEBUG"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DKX_TEST_PROGRAM_OPT=-O0 "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j"$jobs" "${targets[@]}"
  leg_build=$((leg_build + SECONDS - start))
}

in_namespace() {
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$@"' sh "$@"
  else
    echo "note: no private network namespace available; running on the host's loopback" >&2
    "$@"
  fi
}

# Records a leg's counts from its ctest log. NOT_RUN tests were left out on
# purpose (WHY says why); they count as skipped, never as passed.
#   record_leg DIR LOG [NOT_RUN WHY]
# LEG_NAME, when set, names the leg in the summary beside DIR.
record_leg() {
  local dir=$1 log=$2 not_run=${3:-0} why=${4:-}
  local p f s line name=$1
  [ -z "${LEG_NAME:-}" ] || name="$dir ($LEG_NAME)"
  read -r p f s < <(ctest_counts "$log")
  line="$name: $p passed, $f failed, $s skipped"
  if ! grep -qE 'tests passed' "$log"; then
    f=1
    line="$name: no ctest summary (counted as 1 failed)"
  fi
  if [ "$not_run" -gt 0 ]; then
    s=$((s + not_run))
    line="$line; cut short: $not_run tests not run ($why)"
    counts+=("$p $f $s $dir: $not_run not run, $why")
  else
    counts+=("$p $f $s")
  fi
  summary+=("$line")
}

# Runs ctest in DIR (inside the namespace) and records the leg; further arguments
# go to ctest. NOT_RUN and WHY as for record_leg, given through the environment;
# CTEST_JOBS, tests at a time (default: one per core).
run_ctest() {
  local dir=$1; shift
  local log="$dir.ctest.log"
  set +e
  in_namespace ctest --test-dir "$dir" --output-on-failure -j"${CTEST_JOBS:-$jobs}" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  record_leg "$dir" "$log" "${NOT_RUN:-0}" "${WHY:-}"
  return "$rc"
}

# The same under Wine (tools/wine-ctest.sh: fresh prefix, wineserver started and
# stopped inside the namespace); 32-bit Wine, or 64-bit Wine with WINE_OPTION
# --win64.
run_wine_ctest() {
  local dir=$1; shift
  local log="$dir.ctest.log"
  set +e
  in_namespace bash tools/wine-ctest.sh ${WINE_OPTION:-} "$dir" -j"$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  record_leg "$dir" "$log"
  return "$rc"
}

# How many tests of DIR ctest selects with ARGS, without running any.
count_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: \([0-9]*\)$/\1/p'
}

# The Linux builds link their programs with lld, which is much quicker than the
# default linker on a hundred test programs; the shared library links as always.
program_linker=(-DKX_PROGRAM_LINKER=lld)
configure_and_build build/normal "${program_linker[@]}"
CTEST_JOBS=$test_jobs run_ctest build/normal || true
leg_done "build/normal"

# -O1, as AddressSanitizer's own documentation advises: it finds the same faults,
# and the instrumented code compiles much faster than at -O2.
configure_and_build --opt -O1 build/asan -DKX_SANITIZE_ADDRESS=ON -DKX_BUILD_BENCH=OFF \
  "${program_linker[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CTEST_JOBS=$test_jobs run_ctest build/asan || true
leg_done "build/asan"

configure_and_build --target kx_concurrency_tests build/tsan -DKX_SANITIZE_THREAD=ON \
  "${program_linker[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
run_ctest build/tsan -L concurrency || true
# A program whose tests carry the label but which kx_concurrency_tests leaves out
# would go unbuilt here, and its tests unseen: build/normal, which builds
# everything, has the full count.
tsan_expected=$(count_tests build/normal -L concurrency)
tsan_found=$(count_tests build/tsan -L concurrency)
if [ "${tsan_found:-0}" -lt "${tsan_expected:-0}" ]; then
  missing=$((tsan_expected - ${tsan_found:-0}))
  summary+=("build/tsan: $missing concurrency tests of build/normal not built here (counted as failed; see kx_concurrency_tests in CMakeLists.txt)")
  counts+=("0 $missing 0")
fi
leg_done "build/tsan"

CC=clang CXX=clang++ configure_and_build build/fuzz -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF \
  -DKX_FUZZ_SECONDS="$fuzz_seconds" -DKX_REPLY_FUZZ_SECONDS="$reply_fuzz_seconds"
run_ctest build/fuzz -L fuzz || true
leg_done "build/fuzz"

# The i386 leg: natively, or under emulation without the "multicast" tests. The
# emulator prefix (no binfmt_misc handler) is handed to CMake: test discovery and
# ctest run the programs through it, the test scripts take it from the tests'
# environment. Test programs always take the fresh configuration (the cache may
# hold an emulator from an earlier run).
i386_args=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$i386_emulator"
  -DKX_BUILD_BENCH=OFF "${program_linker[@]}")
if [ "$i386" = none ] && [ -z "$i386_emulator" ]; then
  # Nothing can run the programs: build them all, discovering their tests later.
  configure_and_build build/i386 "${i386_args[@]}" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
  programs=$(find build/i386/tests -maxdepth 1 -type f -name '*_test' | wc -l)
  summary+=("build/i386: cut short: no test run, neither the $programs test programs nor the other tests ($no_i386, and no emulator is installed: run scripts/install-deps.sh i386-emulation as root)")
  counts+=("0 0 $programs build/i386: all $programs test programs not run, $no_i386, and no emulator is installed")
else
  configure_and_build build/i386 "${i386_args[@]}" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=POST_BUILD
  if [ "$i386" = native ]; then
    run_ctest build/i386 || true
  else
    NOT_RUN=$(count_tests build/i386 -L multicast) \
      WHY="$no_i386, and under qemu these lack the multicast socket options they need" \
      run_ctest build/i386 -LE multicast || true
  fi
fi
leg_done "build/i386"

windows_args=(-DGTEST_SRC=/usr/src/googletest
  -DKX_HOST_CAMSIM="$PWD/build/normal/simulator/kxcamsim"
  -DKX_HOST_MULTICAST_CAMERA="$PWD/build/normal/tests/kx_multicast_camera")
configure_and_build build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DMINGW_DEPS_PREFIX="$PWD/build/deps/mingw-i686" "${windows_args[@]}"
if [ "$i386" = native ]; then
  run_wine_ctest build/windows || true
else
  # 32-bit Wine needs the kernel's 32-bit support too: only the checks that run
  # no Windows program.
  NOT_RUN=$(( $(count_tests build/windows) - $(count_tests build/windows -L noexec) )) \
    WHY="the Wine run: $no_i386" run_ctest build/windows -L noexec || true
fi
leg_done "build/windows"

# Where 32-bit Wine cannot run: the same sources and tests for 64-bit Windows,
# under 64-bit Wine.
if [ "$i386" != native ]; then
  configure_and_build build/windows64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DMINGW_DEPS_PREFIX="$PWD/build/deps/mingw-x86_64" "${windows_args[@]}"
  LEG_NAME="windows64 under 64-bit Wine" WINE_OPTION=--win64 \
    run_wine_ctest build/windows64 || true
  leg_done "build/windows64 (windows64 under 64-bit Wine)"
fi

# Each failed test by name, with the end of its output, just before the summary.
for log in build/*.ctest.log; do
  [ -f "$log" ] || continue
  excerpt=$(failed_excerpts "$log")
  [ -z "$excerpt" ] || printf 'failed in %s:\n%s\n' "${log%.ctest.log}" "$excerpt"
done
printf 'time %s\n' "${timings[@]}"
printf '%s\n' "${summary[@]}"
# One closing line over all runs.
printf '%s\n' "${counts[@]}" | total_line
failed=$(printf '%s\n' "${counts[@]}" | awk '{ f += $2 } END { print f + 0 }')
[ "$failed" -eq 0 ]
