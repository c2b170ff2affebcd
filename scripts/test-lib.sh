# Functions of scripts/test.sh, kept apart so that tests/test_script_test.sh can
# check them: whether this machine runs i386 programs natively, and the counts of
# each leg and of the closing line. Sourced by bash.

# Whether this kernel runs i386 (32-bit x86) programs: prints "native" when it does
# by itself, "binfmt" when a registered binfmt_misc handler runs them (an emulator:
# such a handler comes before the kernel's own support), "none" otherwise. A tiny
# static i386 program that only exits with status 42 decides. KX_FORCE_NO_I386=1
# forces the answer "none" (to try the emulated legs on any machine).
#   i386_support [WORK_DIR]
i386_support() {
  if [ "${KX_FORCE_NO_I386:-0}" = 1 ]; then
    echo none
    return 0
  fi
  local work=${1:-} rc=0 own=
  if [ -z "$work" ]; then
    work=$(mktemp -d)
    own=$work
  fi
  printf '%s\n' 'void _start(void) {' \
    '  __asm__ volatile("movl $1, %eax\n\tmovl $42, %ebx\n\tint $0x80");' '}' >"$work/i386_probe.c"
  if gcc -m32 -nostdlib -static -o "$work/i386_probe" "$work/i386_probe.c" >/dev/null 2>&1; then
    "$work/i386_probe" >/dev/null 2>&1 || rc=$?
  fi
  [ -z "$own" ] || rm -rf "$own"
  if [ "$rc" -ne 42 ]; then
    echo none
  elif i386_binfmt_handler >/dev/null; then
    echo binfmt
  else
    echo native
  fi
}

# Prints the name of an enabled binfmt_misc handler for i386 ELF programs, if any.
#   i386_binfmt_handler [BINFMT_DIR]
i386_binfmt_handler() {
  local dir=${1:-/proc/sys/fs/binfmt_misc} entry magic
  [ -r "$dir/status" ] && [ "$(cat "$dir/status")" = enabled ] || return 1
  for entry in "$dir"/*; do
    case ${entry##*/} in status | register) continue ;; esac
    [ -r "$entry" ] && [ "$(head -n 1 "$entry")" = enabled ] || continue
    grep -qx 'offset 0' "$entry" || continue
    magic=$(sed -n 's/^magic \([0-9a-f]*\)$/\1/p' "$entry")
    # ELF, 32-bit, little-endian, ... e_machine 3 (i386) at bytes 18-19.
    if [ "${magic:0:12}" = 7f454c460101 ] && [ "${magic:36:4}" = 0300 ]; then
      echo "${entry##*/}"
      return 0
    fi
  done
  return 1
}

# The counts of one ctest run from its output: "PASSED FAILED SKIPPED". ctest counts
# a test that did not run (skipped, disabled) among the passed ones; here it is
# skipped only. A log without ctest's summary line counts nothing.
#   ctest_counts LOG
ctest_counts() {
  awk '
    /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
      for (i = 1; i <= NF; i++) {
        if ($i == "failed") failed = $(i - 2) + 0
        if ($i == "of") total = $(i + 1) + 0
      }
      seen = 1
    }
    /^The following tests did not run:/ { in_skipped = 1; skipped = 0; next }
    in_skipped && /^[[:space:]]*[0-9]+ - .*\((Skipped|Disabled)\)[[:space:]]*$/ { skipped++; next }
    in_skipped { in_skipped = 0 }
    END {
      if (!seen) { print "0 0 0"; exit }
      printf "%d %d %d\n", total - failed - skipped, failed, skipped
    }' "$1"
}

# The closing line over all legs, from lines "PASSED FAILED SKIPPED [NOTE]" on
# standard input (NOTE: why a leg was cut short, "" when it was not):
#   total: N passed, M failed, K skipped[ (NOTE; NOTE)]
total_line() {
  awk '
    { p += $1; f += $2; s += $3
      note = $0; sub(/^[[:space:]]*[0-9]+[[:space:]]+[0-9]+[[:space:]]+[0-9]+[[:space:]]*/, "", note)
      if (note != "") notes = notes (notes == "" ? "" : "; ") note }
    END {
      printf "total: %d passed, %d failed, %d skipped", p, f, s
      if (notes != "") printf " (%s)", notes
      printf "\n"
    }'
}

# For each test that failed in a ctest log written with --output-on-failure: its
# result line and the last LINES lines (default 40) of its output. The run's end is
# all that a CI page may keep, so the summary names each failed test and why.
#   failed_excerpts LOG [LINES]
failed_excerpts() {
  awk -v max="${2:-40}" '
    function flush(   n, i) {
      if (head == "") return
      n = count < max ? count : max
      print "--- " head
      for (i = count - n + 1; i <= count; i++) print "    " ring[i % max]
      head = ""; count = 0
    }
    /^[[:space:]]*[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^[[:space:]]*Start +[0-9]+: / ||
      /^[0-9]+% tests passed/ {
      flush()
      if ($0 ~ /\*\*\*/ && $0 !~ /\*\*\*Skipped/) {
        head = $0; sub(/^[[:space:]]+/, "", head)
      }
      next
    }
    head != "" { count++; ring[count % max] = $0 }
    END { flush() }' "$1"
}
