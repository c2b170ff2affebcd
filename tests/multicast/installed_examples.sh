#!/usr/bin/env bash
# The installed SDK as its users meet it: installs the build into a staging prefix,
# checks what landed there, builds every example of examples/ twice against it
# (a small CMake project with find_package(kxBaylineSdk 1 CONFIG), and the compiler
# with `pkg-config --cflags --libs kxBaylineSdk`), checks that
# find_package(kxBaylineSdk 2 CONFIG) is refused, and runs both builds of every
# example against simulated cameras on port 80: a JSON-login camera at 127.0.0.2
# that answers searches, announces itself, publishes plate results with images and
# takes firmware uploads, and a form-login camera at 127.0.0.3.
#
# Everything runs in a network namespace of its own (lo only, multicast routed to
# lo), so the search and the cameras reach nothing beyond it: as root with
# `unshare -n`, else with a user namespace (`unshare -rn`); exits 77 (skipped) when
# neither is possible.
#   installed_examples.sh BUILD_DIR SOURCE_DIR KXCAMSIM C_COMPILER C_FLAGS LINK_FLAGS [TOOLCHAIN_FILE]
# C_FLAGS go to the pkg-config build (the CMake project takes the toolchain file);
# LINK_FLAGS (the sanitizers of the build) go to both. KX_TEST_EMULATOR, when set,
# runs the programs.
set -euo pipefail
if [ -z "${KX_EXAMPLES_INNER:-}" ]; then
  if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec env KX_EXAMPLES_INNER=1 unshare -n bash "$0" "$@"
  elif unshare -rn true 2>/dev/null; then
    exec env KX_EXAMPLES_INNER=1 unshare -rn bash "$0" "$@"
  fi
  echo "skipped: needs a network namespace of its own (root, or user namespaces)"
  exit 77
fi

build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) camsim=$3
cc=$4 c_flags=$5 link_flags=$6 toolchain=${7:-}
stage=$build/examples-staging
work=$build/examples-test
run=${KX_TEST_EMULATOR:-}
user=${KXSDK_DEFAULT_USER:-admin}
password=${KXSDK_DEFAULT_PASSWORD:-qelvo}

ip link set lo up
ip route add 224.0.0.0/4 dev lo src 127.0.0.1
if ip -o link show | grep -qv ': lo:'; then
  echo "refusing to run: this namespace has interfaces other than lo"; exit 1
fi

rm -rf "$stage" "$work"
mkdir -p "$work"
pids=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The cameras start first: the builds below give them time to join the group.
start_camera() {
  local log=$work/camera-$1.log
  shift
  $run "$camsim" --host "$@" --port 80 --for 600 >"$log" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 200); do
    grep -q 'listening on' "$log" && return 0
    sleep 0.05
  done
  echo "a simulated camera did not start:"; cat "$log"; exit 1
}
# The firmware example runs before further examples on 127.0.0.2: its camera takes
# the file without a reboot, so they never find it down.
start_camera kind2 127.0.0.2 --kind 2 --multicast --scene --reboot-ms 0
start_camera kind1 127.0.0.3 --kind 1

fail=0
failed() { echo "FAILED: $*"; fail=1; }

# --- the installation ---------------------------------------------------------
cmake --install "$build" --prefix "$stage" >"$work/install.log"
pc=$(find "$stage" -name kxBaylineSdk.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || { cat "$work/install.log"; echo "no kxBaylineSdk.pc installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
[ -f "$stage/include/kxBaylineSdk.h" ] || failed "header not installed"
[ "$(readlink "$libdir/libkxBaylineSdk.so")" = libkxBaylineSdk.so.1 ] ||
  failed "libkxBaylineSdk.so does not link to libkxBaylineSdk.so.1"
[ "$(readlink "$libdir/libkxBaylineSdk.so.1")" = libkxBaylineSdk.so.1.0.0 ] ||
  failed "libkxBaylineSdk.so.1 does not link to libkxBaylineSdk.so.1.0.0"
for f in kxBaylineSdkConfig.cmake kxBaylineSdkConfigVersion.cmake kxBaylineSdkTargets.cmake; do
  [ -f "$libdir/cmake/kxBaylineSdk/$f" ] || failed "$f not installed"
done
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion kxBaylineSdk)" = 1.0.0 ] || failed "pkg-config version"

# --- the examples, built twice ------------------------------------------------
examples=()
for f in "$source"/examples/*.c; do examples+=("$(basename "$f" .c)"); done
echo "examples: ${examples[*]}"

cmake_args=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_C_FLAGS="$link_flags")
[ -z "$toolchain" ] || cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

# A project that asks for VERSION and builds the examples with the imported target.
make_project() {
  mkdir -p "$work/$1"
  cat >"$work/$1/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.18)
project(kx_installed_examples C)
find_package(kxBaylineSdk $2 CONFIG REQUIRED)
foreach(example ${examples[*]})
  add_executable(\${example} "$source/examples/\${example}.c")
  target_link_libraries(\${example} PRIVATE kxBaylineSdk::kxBaylineSdk)
  set_target_properties(\${example} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
endforeach()
EOF
}
make_project by-find-package 1
if cmake -S "$work/by-find-package" -B "$work/by-find-package/build" "${cmake_args[@]}" \
     >"$work/find-package.log" 2>&1 &&
   cmake --build "$work/by-find-package/build" >>"$work/find-package.log" 2>&1; then
  echo "built through find_package(kxBaylineSdk 1 CONFIG)"
else
  cat "$work/find-package.log"; failed "the build through find_package"
fi

make_project wrong-major 2
if cmake -S "$work/wrong-major" -B "$work/wrong-major/build" "${cmake_args[@]}" \
     >"$work/wrong-major.log" 2>&1; then
  failed "find_package(kxBaylineSdk 2 CONFIG) was accepted"
elif grep -q 'version: 1.0.0' "$work/wrong-major.log"; then
  echo "find_package(kxBaylineSdk 2 CONFIG) refused version 1.0.0"
else
  cat "$work/wrong-major.log"; failed "find_package(kxBaylineSdk 2 CONFIG) failed for another reason"
fi

mkdir -p "$work/by-pkg-config"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs kxBaylineSdk)"
read -r -a extra <<<"$c_flags $link_flags"
for example in "${examples[@]}"; do
  "$cc" "${extra[@]}" -std=c11 -o "$work/by-pkg-config/$example" \
    "$source/examples/$example.c" "${pc_flags[@]}" || failed "the pkg-config build of $example"
done
echo "built through pkg-config --cflags --libs kxBaylineSdk (${pc_flags[*]})"

# --- the examples against the cameras -----------------------------------------
printf '\377firmware image\000end\n' >"$work/firmware.bin"
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# Runs one example of one build; its output is kept for the checks after it.
example() {
  local dir=$1 name=$2; shift 2
  echo "--- $(basename "$dir")/$name $*"
  if $run "$dir/$name" "$@" >"$work/out" 2>&1; then
    cat "$work/out"
  else
    cat "$work/out"; failed "$(basename "$dir")/$name $* (exit status not 0)"
  fi
}
# Each build writes other qualities, so every run changes the setting.
qualities=(60 90 40 70)
for dir in "$work/by-find-package/build" "$work/by-pkg-config"; do
  images=$work/images-$(basename "$dir")
  mkdir -p "$images"
  example "$dir" open_and_send 127.0.0.2 80 "$user" "$password"
  example "$dir" read_write_setting 127.0.0.2 80 "$user" "$password" "${qualities[0]}"
  example "$dir" read_write_setting 127.0.0.3 80 "$user" "$password" "${qualities[1]}"
  qualities=("${qualities[@]:2}")
  example "$dir" search 10 127.0.0.2
  example "$dir" connection_monitor 127.0.0.2 80 "$user" "$password"
  example "$dir" plate_result 127.0.0.2 80 "$user" "$password" "$images"
  [ -s "$images/scene.jpg" ] && [ -s "$images/plate1.jpg" ] ||
    failed "$(basename "$dir")/plate_result saved no scene or plate image"
  example "$dir" firmware_upload 127.0.0.2 "$work/firmware.bin"
done

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "every example built both ways and ran against the simulated cameras"
