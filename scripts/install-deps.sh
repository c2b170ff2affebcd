#!/usr/bin/env bash
# Installs every Debian package the build, the simulator and the tests need.
set -euo pipefail
packages=(build-essential cmake pkg-config clang libclang-rt-14-dev gcc-multilib binutils
          libcurl4-openssl-dev libjsoncpp-dev libgtest-dev
          libcpp-httplib-dev libssl-dev iproute2 util-linux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
