#!/bin/sh
# Proves the Windows test programs' isolation guard (tests/win_isolation_guard.h)
# without leaving the machine: in throwaway network namespaces that look routed (a
# default route on lo; a non-loopback address on lo) the given test program, run
# under Wine with a wineserver of its own started inside that namespace, must stop
# with the guard's message and status 2 before any test runs. Each namespace gets a
# copy of the caller's Wine prefix (hard links, registry files copied), since one
# prefix cannot have a wineserver in two namespaces. Needs root and WINEPREFIX (as
# tools/wine-ctest.sh sets it); exits 77 (skipped) otherwise.
#   win-guard-refuses.sh TEST_PROGRAM EMULATOR [ARGS...]
set -u
exe=$1; shift
if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
  echo "skipped: needs root and unshare -n"
  exit 77
fi
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "skipped: no Wine prefix (run through tools/wine-ctest.sh)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0
for setup in "ip route add default dev lo" "ip addr add 192.0.2.1/24 dev lo"; do
  n=$((n + 1))
  # Each setup must be caught by its own check, not by a failure of the guard.
  case $n in
    1) reason='a route leaves the machine' ;;
    *) reason='is routable' ;;
  esac
  prefix=$work/prefix$n
  cp -al "$WINEPREFIX" "$prefix"
  for reg in "$prefix"/*.reg; do  # written by the wineserver: not shared
    [ -e "$reg" ] && cp --remove-destination "$WINEPREFIX/${reg##*/}" "$reg"
  done
  out=$(WINEPREFIX=$prefix unshare -n sh -c '
      ip link set lo up && '"$setup"' || exit 99
      wineserver -p
      "$@"; rc=$?
      wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
      exit $rc' sh "$@" "$exe" 2>&1)
  rc=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')
  if [ "$rc" -eq 2 ] && printf '%s\n' "$out" | grep -q "^isolation guard: .*$reason" &&
     ! printf '%s\n' "$out" | grep -q '^\[ RUN'; then
    echo "ok: refused after '$setup': $(printf '%s\n' "$out" | grep '^isolation guard: ')"
  else
    echo "FAILED: after '$setup' the test ran (status $rc):"
    printf '%s\n' "$out" | head -n 20
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
