#!/usr/bin/env bash
# Installs every Debian package the build, the simulator and the tests need.
#   scripts/install-deps.sh          the Linux x86-64 build
#   scripts/install-deps.sh all      also the i386 Linux build (the :i386 development
#                                    packages of Debian's multiarch) and the 32-bit
#                                    Windows build (mingw-w64 i686 compilers with
#                                    POSIX threads, 32-bit Wine, GoogleTest's sources),
#                                    and builds the Windows build's static libcurl
#                                    and jsoncpp (scripts/windows-deps.sh)
# Running it again installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scope=${1:-linux}
case "$scope" in linux|all) ;; *) echo "usage: $0 [linux|all]" >&2; exit 2 ;; esac

packages=(build-essential cmake pkg-config clang libclang-rt-14-dev gcc-multilib binutils
          libcurl4-openssl-dev libjsoncpp-dev libgtest-dev
          libcpp-httplib-dev libssl-dev iproute2 util-linux
          qt6-base-dev fonts-wqy-microhei)
# Without recommended packages: Wine recommends a desktop's worth.
extra=()
if [ "$scope" = all ]; then
  extra+=(g++-multilib libcurl4-openssl-dev:i386 libjsoncpp-dev:i386 libssl-dev:i386
          libcpp-httplib-dev:i386 libgtest-dev:i386)
  # Only the -posix compilers: the mingw-w64 metapackage would add -win32 ones,
  # whose thread model has no std::thread in GCC 12.
  extra+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
          googletest dpkg-dev ninja-build)
  # The demo's page in a headless browser, and its window under a virtual display.
  extra+=(chromium xvfb python3-websocket)
fi

SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
update=false
if [ "$scope" = all ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  update=true
fi

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing_packages < <(missing "${packages[@]}")
mapfile -t missing_extra < <(missing "${extra[@]}")
if [ ${#missing_packages[@]} -gt 0 ] || [ ${#missing_extra[@]} -gt 0 ] || $update; then
  $SUDO apt-get update -qq
fi
if [ ${#missing_packages[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing_packages[@]}"
fi
if [ ${#missing_extra[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing_extra[@]}"
fi

if [ "$scope" = all ]; then
  bash scripts/windows-deps.sh
fi
