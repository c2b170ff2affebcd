#!/usr/bin/env bash
# Builds the static libraries that the Windows build links, libcurl and jsoncpp,
# from Debian's own source packages (with Debian's patches) using the mingw-w64
# toolchain of one architecture, and installs them under a prefix: i686 for the
# 32-bit DLL (the default), x86_64 for the 64-bit build that runs the Windows tests
# under 64-bit Wine.
#   scripts/windows-deps.sh [i686|x86_64] [PREFIX]   (default: build/deps/mingw-ARCH)
# The source packages come through a private apt configuration kept beside the
# prefix: the system's apt sources stay as they are. A stamp file records what was
# built, so a second run with the same sources and toolchain does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=i686
case "${1:-}" in i686|x86_64) arch=$1; shift ;; esac
prefix=$(realpath -m "${1:-build/deps/mingw-$arch}")
work=$(realpath -m "$prefix.work")
toolchain=$root/cmake/mingw-$arch.cmake
# The part of the toolchain that both architectures share (the toolchain file
# includes it).
toolchain_common=$root/cmake/mingw-common.cmake
jobs=$(nproc)

# Private deb-src lists derived from the system's deb lines (deb822 or one-line form).
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
: >"$work/apt/src.sources"; : >"$work/apt/src.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] && { sed 's/^Types: *deb$/Types: deb-src/' "$f"; echo; } >>"$work/apt/src.sources"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] && sed -n 's/^deb /deb-src /p' "$f" >>"$work/apt/src.list"
done
mkdir -p "$work/apt/parts"
cp "$work/apt/src.sources" "$work/apt/parts/src.sources"
cp "$work/apt/src.list" "$work/apt/parts/src.list"
apto=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/apt/parts"
      -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
      -o APT::Sandbox::User="$(id -un)")
apt-get "${apto[@]}" update -qq

# What would be built: the source versions, the compiler, this script and the
# toolchain files.
want=$(printf '%s\n' \
  "jsoncpp $(apt-cache "${apto[@]}" showsrc libjsoncpp-dev | sed -n 's/^Version: //p' | sort -V | tail -n1)" \
  "curl $(apt-cache "${apto[@]}" showsrc curl | sed -n 's/^Version: //p' | sort -V | tail -n1)" \
  "compiler $arch-w64-mingw32-g++-posix $($arch-w64-mingw32-g++-posix -dumpversion)" \
  "script $(cat "$0" "$toolchain" "$toolchain_common" | sha256sum | cut -c1-16)")
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$want" ]; then
  echo "windows dependencies up to date in $prefix"
  exit 0
fi
rm -rf "$prefix" "$work/src" "$work/b"
mkdir -p "$work/src"

(cd "$work/src" && apt-get "${apto[@]}" source -qq --download-only libjsoncpp-dev curl)
(cd "$work/src" && dpkg-source -x libjsoncpp_*.dsc jsoncpp >/dev/null 2>&1 &&
                   dpkg-source -x curl_*.dsc curl >/dev/null 2>&1)

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)
cmake -S "$work/src/jsoncpp" -B "$work/b/jsoncpp" "${common[@]}" \
  -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
  -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF >/dev/null
cmake --build "$work/b/jsoncpp" -j"$jobs" >/dev/null
cmake --install "$work/b/jsoncpp" >/dev/null

# HTTP only: the cameras speak plain HTTP. TLS through the system's Schannel, so that
# an https URL behaves as on Linux without shipping an OpenSSL build.
cmake -S "$work/src/curl" -B "$work/b/curl" "${common[@]}" \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=ON >/dev/null
cmake --build "$work/b/curl" -j"$jobs" >/dev/null
cmake --install "$work/b/curl" >/dev/null

rm -rf "$work/src" "$work/b"
printf '%s\n' "$want" >"$prefix/.stamp"
echo "windows dependencies built in $prefix"
