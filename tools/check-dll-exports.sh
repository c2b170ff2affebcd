#!/usr/bin/env bash
# Checks the export table of a DLL built with a generated module-definition file:
# - it exports exactly the interface functions that the archive of its interface
#   objects defines (nothing missing, nothing else);
# - __stdcall functions given an export name in the table appear under that name
#   only (e.g. _KxBLN_Sdk_GetNtpServer@8, neither undecorated nor as Name@8);
# - every function with a fixed ordinal in the table has that ordinal;
# - it imports no runtime DLL of the compiler (lib*.dll): the C++ runtime is static.
# - with "all": every function of the names file is exported (the finished library).
# - with "plain-stdcall" (x86-64, which has no __stdcall decoration): the table's
#   decorated exports are expected under their plain names instead.
#   check-dll-exports.sh OBJDUMP NM DLL ARCHIVE NAMES_FILE TABLE_FILE [all] [plain-stdcall]
set -euo pipefail
objdump=$1 nm=$2 dll=$3 archive=$4 names=$5 table=$6
shift 6
all= plain_stdcall=false
for option in "$@"; do
  case $option in
    all) all=all ;;
    plain-stdcall) plain_stdcall=true ;;
    *) echo "check-dll-exports: unknown option '$option'" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

"$objdump" -p "$dll" >"$work/dump"
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' "$work/dump" | head -n1)
[ -n "$base" ] || { echo "no export table in $dll"; exit 1; }
# "[Ordinal/Name Pointer] Table" lists each name with its ordinal less the base.
awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^[[:space:]]*$/ { on = 0 }
  on && match($0, /\[ *[0-9]+\] /) {
    n = substr($0, RSTART + 1, RLENGTH - 3) + 0
    name = substr($0, RSTART + RLENGTH)
    print name, n + base
  }' "$work/dump" | sort >"$work/exported"

# What the archive defines, under the name it must be exported as.
"$nm" -g --defined-only "$archive" |
  sed -n 's/^[0-9a-fA-F]* T _\{0,1\}\(KxBLN_Sdk_[A-Za-z0-9_]*\)\(@[0-9]*\)\{0,1\}$/\1 \2/p' |
  sort -u >"$work/defined"
if $plain_stdcall; then
  : >"$work/decorated"
else
  sed -n 's/^[[:space:]]*\([A-Za-z0-9_@]*\)[[:space:]]*=[[:space:]]*\(KxBLN_Sdk_[A-Za-z0-9_]*\)@[0-9]*[[:space:]]*$/\2 \1/p' \
    "$table" >"$work/decorated"
fi
sed -n 's/^[[:space:]]*\(KxBLN_Sdk_[A-Za-z0-9_]*\)[[:space:]]*@\([0-9]*\)[[:space:]]*$/\1 \2/p' \
  "$table" >"$work/ordinals"
awk 'FILENAME == ARGV[1] { export[$1] = $2; next } { print ($1 in export) ? export[$1] : $1 }' \
  "$work/decorated" "$work/defined" | sort -u >"$work/expected"

fail=0
cut -d' ' -f1 "$work/exported" >"$work/exported.names"
if ! diff -u "$work/expected" "$work/exported.names" >"$work/diff"; then
  echo "exports differ from the functions defined (- missing, + unexpected):"
  sed -n 's/^\([-+]\)\([^-+].*\)/  \1\2/p' "$work/diff"
  fail=1
fi
# Every export is an interface function (or the decorated name of one).
while read -r name _; do
  plain=$(awk -v n="$name" '$2 == n { print $1 }' "$work/decorated")
  grep -qxF "${plain:-$name}" "$names" || { echo "not an interface function: $name"; fail=1; }
done <"$work/exported"
if [ "$all" = all ]; then
  while read -r name; do
    [ -n "$name" ] || continue
    export_name=$(awk -v n="$name" '$1 == n { print $2 }' "$work/decorated")
    grep -q "^${export_name:-$name} " "$work/exported" || { echo "not exported: $name"; fail=1; }
  done <"$names"
fi
fixed=0
while read -r name ordinal; do
  got=$(awk -v n="$name" '$1 == n { print $2 }' "$work/exported")
  [ -n "$got" ] || continue  # not built yet
  fixed=$((fixed + 1))
  [ "$got" = "$ordinal" ] || { echo "$name has ordinal $got, the table fixes $ordinal"; fail=1; }
done <"$work/ordinals"
runtime=$(sed -n 's/^[[:space:]]*DLL Name: \(lib.*\.dll\)$/\1/Ip' "$work/dump")
[ -z "$runtime" ] || { echo "imports runtime DLLs: $runtime"; fail=1; }

[ "$fail" -eq 0 ] || exit 1
echo "$(wc -l <"$work/exported") exports of $(grep -c . "$names") interface functions;" \
     "$fixed with fixed ordinals, $(grep -c -F '@' "$work/exported.names" || true) decorated;" \
     "imports: $(sed -n 's/^[[:space:]]*DLL Name: //p' "$work/dump" | tr '\n' ' ')"
