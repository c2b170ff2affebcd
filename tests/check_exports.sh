#!/usr/bin/env bash
# The shared library's dynamic symbol table holds exactly the interface's functions:
# every name of the names file, each a defined function, and no other defined symbol
# (function or object). The header declares exactly those names with the export
# macro, and the library carries the expected SONAME. Reads the files only (nm,
# readelf), so it checks an i386 library as well as a native one.
#   check_exports.sh LIBRARY NAMES_FILE HEADER SONAME
set -euo pipefail
lib=$1 names=$2 header=$3 soname=$4
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0

LC_ALL=C sort -u "$names" >"$work/names"
count=$(grep -c . "$work/names")

# Everything the library defines dynamically, with its nm type letter.
nm -D --defined-only "$lib" | awk 'NF >= 3 { print $3, $2 }' | LC_ALL=C sort -u >"$work/defined"
cut -d' ' -f1 "$work/defined" | LC_ALL=C sort -u >"$work/exported"
missing=$(LC_ALL=C comm -23 "$work/names" "$work/exported")
extra=$(LC_ALL=C comm -13 "$work/names" "$work/exported")
if [ -n "$missing" ]; then
  echo "interface functions not exported:"; printf '  %s\n' $missing; fail=1
fi
if [ -n "$extra" ]; then
  echo "exported but not part of the interface:"; printf '  %s\n' $extra; fail=1
fi
not_code=$(awk '$2 != "T" { print $1 " (" $2 ")" }' "$work/defined")
if [ -n "$not_code" ]; then
  echo "exported symbols that are not functions in the text section:"
  printf '  %s\n' "$not_code"; fail=1
fi

# The header's declarations: "KXSDK_API <type> [KXSDK_CALL] KxBLN_Sdk_Name(".
sed -n 's/^KXSDK_API[^(]*[[:space:]*]\(KxBLN_Sdk_[A-Za-z0-9_]*\)[[:space:]]*(.*/\1/p' "$header" |
  LC_ALL=C sort >"$work/declared"
if ! LC_ALL=C sort -u "$work/declared" | cmp -s - "$work/declared" ||
   ! cmp -s "$work/declared" "$work/names"; then
  echo "the header's exported declarations differ from the names file (- names file, + header):"
  LC_ALL=C diff "$work/names" "$work/declared" | sed -n 's/^</  -/p; s/^>/  +/p'
  fail=1
fi

got=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
if [ "$got" != "$soname" ]; then
  echo "SONAME is '${got:-none}', expected '$soname'"; fail=1
fi

[ "$fail" -eq 0 ] || exit 1
echo "$count of $count interface functions exported, nothing else; SONAME $got"
