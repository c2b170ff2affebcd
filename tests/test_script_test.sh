#!/usr/bin/env bash
# The logic of scripts/test.sh (scripts/test-lib.sh): the i386 detection's forced
# answer and its reading of binfmt_misc handlers, the counts taken from ctest's
# output (a skipped test is never a passed one), and the closing line.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/test-lib.sh
source "$here/../scripts/test-lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

expect "forced answer" none "$(KX_FORCE_NO_I386=1 i386_support "$work")"
answer=$(i386_support "$work")
case "$answer" in native | binfmt | none) expect "detection answers ($answer)" ok ok ;;
  *) expect "detection answers" "native, binfmt or none" "$answer" ;; esac

# binfmt_misc folders as the kernel shows them.
handler() {  # handler DIR NAME STATE MAGIC
  mkdir -p "$1"
  printf '%s\n' "$3" 'interpreter /usr/bin/qemu-i386-static' 'flags: F' 'offset 0' \
    "magic $4" 'mask fffffffffffefe00fffffffffffffffffeffffff' >"$1/$2"
}
i386_magic=7f454c4601010100000000000000000002000300
arm_magic=7f454c4601010100000000000000000002002800
echo enabled >"$work/status"
mkdir -p "$work/on" "$work/off" "$work/arm" "$work/global_off"
echo enabled >"$work/on/status"; echo enabled >"$work/off/status"
echo enabled >"$work/arm/status"; echo disabled >"$work/global_off/status"
handler "$work/on" qemu-arm enabled "$arm_magic"
handler "$work/on" qemu-i386 enabled "$i386_magic"
handler "$work/off" qemu-i386 disabled "$i386_magic"
handler "$work/arm" qemu-arm enabled "$arm_magic"
handler "$work/global_off" qemu-i386 enabled "$i386_magic"
expect "enabled i386 handler" qemu-i386 "$(i386_binfmt_handler "$work/on")"
expect "disabled i386 handler" "" "$(i386_binfmt_handler "$work/off")"
expect "handler of another machine" "" "$(i386_binfmt_handler "$work/arm")"
expect "binfmt_misc switched off" "" "$(i386_binfmt_handler "$work/global_off")"
expect "no binfmt_misc" "" "$(i386_binfmt_handler "$work/none")"

# ctest's summary: skipped (and disabled) tests count as passed there, not here.
cat >"$work/mixed.log" <<'LOG'
 1/5 Test #1: a ....   Passed    0.01 sec
67% tests passed, 1 tests failed out of 5

Total Test time (real) =   0.08 sec

The following tests did not run:
	  2 - b (Skipped)
	  4 - d (Disabled)

The following tests FAILED:
	  3 - c (Failed)
Errors while running CTest
LOG
expect "passed, failed, skipped" "2 1 2" "$(ctest_counts "$work/mixed.log")"
printf '%s\n' '100% tests passed, 0 tests failed out of 243' '' 'Label Time Summary:' >"$work/clean.log"
expect "a clean run" "243 0 0" "$(ctest_counts "$work/clean.log")"
printf '%s\n' 'Exec format error' >"$work/none.log"
expect "no summary" "0 0 0" "$(ctest_counts "$work/none.log")"

# The failed tests' excerpts: a failure's output up to the next result or start
# line, its last lines only; passed and skipped tests print nothing.
cat >"$work/failing.log" <<'LOG'
      Start  1: a
      Start  2: b
 1/3 Test #1: a ....   Passed    0.01 sec
      Start  3: c
 2/3 Test #2: b ....***Failed    0.20 sec
line 1
line 2
t.cpp:9: Failure
Expected equality
 3/3 Test #3: c ....***Skipped   0.01 sec

67% tests passed, 1 tests failed out of 3
LOG
expect "a failure's last lines" "$(printf '%s\n' '--- 2/3 Test #2: b ....***Failed    0.20 sec' \
  '    line 2' '    t.cpp:9: Failure' '    Expected equality')" "$(failed_excerpts "$work/failing.log" 3)"
expect "a clean run has no excerpt" "" "$(failed_excerpts "$work/clean.log")"

expect "closing line" "total: 486 passed, 0 failed, 0 skipped" \
  "$(printf '%s\n' '243 0 0' '243 0 0' | total_line)"
expect "closing line of a leg cut short" \
  "total: 471 passed, 1 failed, 17 skipped (build/i386: 15 not run, why; build/windows: 2 not run, why)" \
  "$(printf '%s\n' '243 1 0' '228 0 15 build/i386: 15 not run, why' '0 0 2 build/windows: 2 not run, why' | total_line)"
line=$(printf '%s\n' '1 0 0' | total_line)
expect "one word before the colon" "total" "${line%%:*}"

[ "$failures" -eq 0 ] && echo "test script logic: all checks passed"
[ "$failures" -eq 0 ]
