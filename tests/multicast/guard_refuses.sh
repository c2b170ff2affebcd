#!/bin/sh
# Proves the isolation guard without leaving the machine: in throwaway namespaces
# that look routed (a default route on lo; a non-loopback address on lo) the given
# multicast test executable must stop with the guard's message and status 2
# before any test runs. Needs root; exits 77 (skipped) otherwise.
#   guard_refuses.sh TEST_EXECUTABLE
# KX_TEST_EMULATOR, when set, runs the executable.
set -u
exe=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
  echo "skipped: needs root and unshare -n"
  exit 77
fi
failures=0
for setup in "ip route add default dev lo" "ip addr add 192.0.2.1/24 dev lo"; do
  out=$(unshare -n sh -c "ip link set lo up && $setup && exec ${KX_TEST_EMULATOR:-} \"\$0\"" "$exe" 2>&1)
  rc=$?
  if [ "$rc" -eq 2 ] && printf '%s\n' "$out" | grep -q '^isolation guard: ' &&
     ! printf '%s\n' "$out" | grep -q '^\[ RUN'; then
    echo "ok: refused after '$setup': $(printf '%s\n' "$out" | head -n 1)"
  else
    echo "FAILED: after '$setup' the test ran (status $rc):"
    printf '%s\n' "$out" | head -n 20
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
