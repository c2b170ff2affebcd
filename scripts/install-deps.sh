#!/usr/bin/env bash
# Installs every Debian package the build, the simulator and the tests need.
#   scripts/install-deps.sh          the Linux x86-64 build
#   scripts/install-deps.sh all      also the i386 Linux build (the :i386 development
#                                    packages of Debian's multiarch) and the 32-bit
#                                    Windows build (mingw-w64 i686 compilers with
#                                    POSIX threads, 32-bit Wine, GoogleTest's sources),
#                                    and builds the Windows build's static libcurl
#                                    and jsoncpp (scripts/windows-deps.sh); and
#                                    chromium, xvfb and python3-websocket for the
#                                    demo's page and window tests
#   scripts/install-deps.sh i386-emulation
#                                    for a kernel that cannot run i386 programs: as
#                                    root only, installs qemu-user-static and, when this
#                                    kernel really cannot run them (whatever
#                                    KX_FORCE_NO_I386 says), registers its qemu-i386
#                                    with binfmt_misc for i386 programs; scripts/test.sh
#                                    calls it only when the i386 tests need an emulator
#   scripts/install-deps.sh windows64
#                                    for a kernel that cannot run 32-bit programs, where
#                                    32-bit Wine cannot run either: the x86_64 mingw-w64
#                                    compilers (POSIX threads) and 64-bit Wine, and
#                                    the 64-bit Windows build's static libcurl and
#                                    jsoncpp; scripts/test.sh calls it only there
# Running it again installs only what is missing. With KX_WINDOWS_LIBS=later the
# static libraries are left to the caller (scripts/test.sh builds both architectures'
# at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scope=${1:-linux}
case "$scope" in linux|all|i386-emulation|windows64) ;;
  *) echo "usage: $0 [linux|all|i386-emulation|windows64]" >&2; exit 2 ;;
esac

if [ "$scope" = i386-emulation ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: not root, so qemu-user-static is neither installed nor registered" >&2
    exit 0
  fi
  if [ ! -x /usr/bin/qemu-i386-static ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static
  fi
  # shellcheck source=scripts/test-lib.sh
  source scripts/test-lib.sh
  if [ "$(KX_FORCE_NO_I386=0 i386_support)" = none ]; then
    # Debian's package registers no i386 handler on amd64: register one. "F" opens
    # the interpreter now, so it also works inside namespaces and chroots.
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" || true
    if [ -e "$binfmt/qemu-i386" ]; then
      echo 1 >"$binfmt/qemu-i386" || true
    elif [ -e "$binfmt/register" ]; then
      printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        >"$binfmt/register" || echo "install-deps: could not register qemu-i386 with binfmt_misc" >&2
    else
      echo "install-deps: binfmt_misc is not available" >&2
    fi
  fi
  exit 0
fi

packages=(build-essential cmake ninja-build lld pkg-config clang libclang-rt-14-dev gcc-multilib binutils
          libcurl4-openssl-dev libjsoncpp-dev libgtest-dev
          libcpp-httplib-dev libmicrohttpd-dev libssl-dev zlib1g-dev openssl iproute2 util-linux
          qt6-base-dev fonts-wqy-microhei)
# Without recommended packages: Wine recommends a desktop's worth.
extra=()
if [ "$scope" = all ]; then
  extra+=(g++-multilib libcurl4-openssl-dev:i386 libjsoncpp-dev:i386 libssl-dev:i386
          libcpp-httplib-dev:i386 libgtest-dev:i386)
  # Only the -posix compilers: the mingw-w64 metapackage would add -win32 ones,
  # whose thread model has no std::thread in GCC 12.
  extra+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
          googletest dpkg-dev)
  # The demo's page in headless Chromium and its window under a virtual display.
  extra+=(chromium xvfb python3-websocket)
elif [ "$scope" = windows64 ]; then
  # The 64-bit Windows build and its tests, besides the Linux build's packages
  # ("wine" for the wineserver command the test scripts call).
  extra+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine
          googletest dpkg-dev)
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

if [ "${KX_WINDOWS_LIBS:-}" = later ]; then
  :
elif [ "$scope" = all ]; then
  bash scripts/windows-deps.sh
elif [ "$scope" = windows64 ]; then
  bash scripts/windows-deps.sh x86_64
fi
