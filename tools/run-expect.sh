#!/bin/sh
# Runs a program and passes only when it exits 0 and printed a line that is exactly
# LINE (so that a program that never started cannot pass).
#   run-expect.sh LINE PROGRAM [ARGS...]
want=$1; shift
out=$("$@" 2>&1); rc=$?
out=$(printf '%s\n' "$out" | tr -d '\r')  # Wine programs end their lines in CR LF
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || { echo "run-expect: exit code $rc"; exit "$rc"; }
printf '%s\n' "$out" | grep -qxF "$want" || { echo "run-expect: no line '$want'"; exit 1; }
exit 0
