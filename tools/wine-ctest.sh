#!/usr/bin/env bash
# Runs ctest in a Windows build folder under Wine: a fresh prefix beside the folder,
# a persistent wineserver started here (so that it lives in the caller's network
# namespace and does not hold each test's output open), the prefix set up (and its
# registry written to disk) before the first test, and the wineserver stopped at the
# end. The test programs choose their locale themselves (tests/windows.cmake runs
# them with LC_ALL for the ANSI code page 936). 32-bit Wine and a win32 prefix by
# default; with --win64, 64-bit Wine and a win64 prefix, for the 64-bit build.
#
# 64-bit Wine sets up the 32-bit half of a new win64 prefix with 32-bit programs
# when 32-bit Wine is installed too. Where the kernel cannot run 32-bit programs
# those either fail or, with an emulator registered for them in binfmt_misc (as
# scripts/install-deps.sh i386-emulation does), run emulated for a minute and more
# at full load. The 64-bit tests need none of it: with --win64 the run happens in a
# private mount namespace in which the 32-bit loader is hidden (needs root).
#   wine-ctest.sh [--win64] BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
wine=wine
arch=win32
if [ "${1:-}" = --win64 ]; then
  shift
  # Debian's wine64 package keeps its loader off the PATH, beside the 32-bit one.
  wine=/usr/lib/wine/wine64
  arch=win64
  wine32=${wine%64}
  if [ -e "$wine32" ] && [ -z "${KX_WINE32_HIDDEN:-}" ]; then
    if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
      export KX_WINE32_HIDDEN=1
      exec unshare -m sh -c 'mount --bind /dev/null "$0" && exec bash "$@"' \
        "$wine32" "$0" --win64 "$@"
    fi
    echo "wine-ctest: 32-bit Wine stays visible (hiding it needs root and unshare -m)" >&2
  fi
fi
build=$(realpath "$1"); shift
export WINEPREFIX="$build.wineprefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT
"$wine" wineboot --init </dev/null >/dev/null 2>&1
# The wineserver keeps the new registry in memory; stopping it writes it into the
# prefix, so that copies of the prefix (tools/win-guard-refuses.sh) are complete.
# Then the same once more, which only starts the prefix's services again.
wineserver -k; wineserver -w
wineserver -p
"$wine" wineboot </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --timeout 120 --no-tests=error "$@"
