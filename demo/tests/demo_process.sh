# Shell functions that the demo program's process tests share (sourced by
# demo_smoke.sh and demo_closed_fds.sh).

# in_private_namespace FLAG WHAT SCRIPT [ARGS...]: unless the variable FLAG is 1,
# runs SCRIPT again with ARGS inside a network namespace of its own (loopback up,
# multicast routed onto it) with FLAG=1, and never returns; exits 77 (skipped),
# saying so for WHAT, when no such namespace can be made.
in_private_namespace() {
  flag=$1 what=$2
  shift 2
  eval "[ \"\${$flag:-}\" = 1 ]" && return 0
  if [ "$(id -u)" -ne 0 ] || ! unshare -n true 2>/dev/null; then
    echo "$what: no private network namespace (needs root and unshare -n); skipped"
    exit 77
  fi
  exec env "$flag=1" unshare -n sh -c \
    'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$0" "$@"' "$@"
}

# wait_caught_sigterm PID: succeeds once the process catches SIGTERM (bit 15 of
# SigCgt in /proc), fails when it ends first or after 60 s.
wait_caught_sigterm() {
  n=0
  while [ $n -lt 600 ]; do
    kill -0 "$1" 2>/dev/null || return 1
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null)
    if [ -n "$mask" ] && [ $(( 0x$mask >> 14 & 1 )) -eq 1 ]; then return 0; fi
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}

# wait_ended PID: succeeds once the process has ended, fails after 60 s.
wait_ended() {
  n=0
  while kill -0 "$1" 2>/dev/null && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
  ! kill -0 "$1" 2>/dev/null
}
