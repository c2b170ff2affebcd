#!/usr/bin/env bash
# Every exported function of the public header carries its comment in the fixed
# form, and sits in one of the fifteen function groups, in their order:
#
#   /*
#    * KxBLN_Sdk_Name: what it does.
#    * Params:    ...
#    * Returns:   ...
#    * Blocks:    ...
#    * Callbacks: ...
#    */
#   KXSDK_API ... KxBLN_Sdk_Name(...);
#
# The comment stands right above the declaration (blank lines only between
# them); each tag starts its own line, in this order, with text after it, and
# the "Callbacks:" text says whether the function may be called from inside a
# callback ("... inside a callback", "... inside any callback" or "... own
# callbacks").
#   check_header_docs.sh HEADER [NAMES_FILE]
# NAMES_FILE (one name a line) is the list of exports the header must declare.
# Prints one line per fault, naming the function, and fails when there is any.
set -euo pipefail
header=$1
names=${2:-}
expected_count=113

[ -r "$header" ] || { echo "cannot read $header"; exit 1; }

groups='Lifecycle and pass-through
Search
Connection notification
Multicast root operations
iBeacon
Plate results and snapshots
Parking areas and triggers
Serial line
Identity and time
Maintenance
Network and HTTP push
Video, OSD and snapshot settings
Lamps and external devices
Guidance network
Live video'

declared=$(mktemp)
trap 'rm -f "$declared"' EXIT

status=0
LC_ALL=C awk -v groups="$groups" -v declared="$declared" '
function fault(text) { print text; failed = 1 }
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# Checks the comment block held in `comment` (lines joined by "\n") for name.
function check_comment(name,    n, lines, i, first, tags, t, at, rest) {
  if (comment == "") { fault(name ": no comment right above its declaration"); return }
  n = split(comment, lines, "\n")
  first = 0
  for (i = 1; i <= n; ++i) {
    if (lines[i] ~ /^[ \t]*\*[ \t]*[^ \t]/ || lines[i] ~ /^\/\*[ \t]*[^ \t*]/) { first = i; break }
  }
  if (!first || lines[first] !~ ("^(/\\*|[ \t]*\\*)[ \t]*" name ":[ \t]*[^ \t]")) {
    fault(name ": the comment does not start with \"" name ": <what it does>\"")
  }
  split("Params: Returns: Blocks: Callbacks:", tags, " ")
  at = first
  for (t = 1; t <= 4; ++t) {
    for (i = at + 1; i <= n; ++i) {
      if (lines[i] ~ ("^[ \t]*\\*[ \t]*" tags[t])) break
    }
    if (i > n) { fault(name ": the comment lacks its \"" tags[t] "\" line (or has it out of order)"); continue }
    rest = lines[i]
    sub("^[ \t]*\\*[ \t]*" tags[t], "", rest)
    if (trim(rest) == "") fault(name ": the \"" tags[t] "\" line is empty")
    at = i
  }
  # The text of the last tag runs to the end of the comment; it must say whether the
  # function may be called from inside a callback.
  if (at > first && lines[at] ~ /Callbacks:/) {
    rest = ""
    for (i = at; i <= n; ++i) rest = rest " " lines[i]
    gsub(/[ \t*\/]+/, " ", rest)
    if (rest !~ /inside (a|any) callback|own callbacks/) {
      fault(name ": the \"Callbacks:\" text does not say whether it may be called from inside a callback")
    }
  }
}
BEGIN {
  ngroups = split(groups, group_names, "\n")
  group = 0
  comment = ""
  in_comment = 0
}
{
  line = $0
  if (in_comment) {
    block = block "\n" line
    if (index(line, "*/")) { in_comment = 0; comment = block }
    next
  }
  if (line ~ /^[ \t]*\/\*/) {
    # A group banner: "/* Title ... */" between two rules of "=".
    if (line ~ /^\/\* [^=].*\*\/[ \t]*$/ && previous ~ /^\/\* =+ \*\/$/) {
      title = line
      sub(/^\/\* /, "", title); sub(/[ \t]*\*\/[ \t]*$/, "", title)
      title = trim(title)
      ++group
      if (group > ngroups) {
        fault("group " group " \"" title "\": more than " ngroups " function groups")
      } else if (index(title, group_names[group]) != 1) {
        fault("group " group " is \"" title "\", expected \"" group_names[group] "\"")
      }
      exports_in[group] = 0
    }
    block = line
    if (index(substr(line, 3), "*/")) comment = block
    else in_comment = 1
    previous = line
    next
  }
  if (line ~ /^[ \t]*$/) { previous = line; next }
  if (line ~ /^KXSDK_API[ \t]/) {
    if (match(line, /KxBLN_Sdk_[A-Za-z0-9_]+[ \t]*\(/)) {
      name = substr(line, RSTART, RLENGTH)
      sub(/[ \t]*\($/, "", name)
      ++count
      if (seen[name]++) fault(name ": declared more than once")
      print name > declared
      if (group == 0) fault(name ": declared before the first function group")
      else ++exports_in[group]
      check_comment(name)
    } else {
      fault("line " NR ": KXSDK_API declaration without a KxBLN_Sdk_ name")
    }
  }
  comment = ""
  previous = line
}
END {
  if (group < ngroups) fault("the header has " group " function groups, expected " ngroups)
  for (g = 1; g <= group && g <= ngroups; ++g) {
    if (exports_in[g] == 0) fault("group \"" group_names[g] "\" declares no function")
  }
  printf "%d exported functions declared\n", count
  exit failed
}
' "$header" || status=1

count=$(grep -c . "$declared" || true)
if [ "$count" -ne "$expected_count" ]; then
  echo "the header declares $count exported functions, expected $expected_count"
  status=1
fi
if [ -n "$names" ]; then
  missing=$(LC_ALL=C comm -23 <(LC_ALL=C sort -u "$names") <(LC_ALL=C sort -u "$declared"))
  extra=$(LC_ALL=C comm -13 <(LC_ALL=C sort -u "$names") <(LC_ALL=C sort -u "$declared"))
  for name in $missing; do echo "$name: in $(basename "$names") but not declared"; status=1; done
  for name in $extra; do echo "$name: declared but not in $(basename "$names")"; status=1; done
fi
[ "$status" -eq 0 ] && echo "every exported function has its comment"
exit "$status"
