#!/bin/sh
# Runs one GoogleTest program (through an emulator such as wine when given) and
# passes only when it exits 0, printed a "[  PASSED  ] N test" summary and no
# "[  FAILED  ]" line: a program that never ran (a missing 32-bit Wine, say) can
# exit 0 with no output at all.
#   gtest-run.sh [EMULATOR] PROGRAM [ARGS...]
out=$("$@" 2>&1); rc=$?
out=$(printf '%s\n' "$out" | tr -d '\r')  # Wine programs end their lines in CR LF
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || { echo "gtest-run: exit code $rc"; exit "$rc"; }
if printf '%s\n' "$out" | grep -q '^\[  FAILED  \]'; then
  echo "gtest-run: failures reported"; exit 1
fi
printf '%s\n' "$out" | grep -q '^\[  PASSED  \] [0-9]* test' || { echo "gtest-run: no test summary"; exit 1; }
exit 0
