#!/usr/bin/env bash
# The header documentation check itself: it passes on the real header, and on a
# copy broken in one way each it fails with a line that names the fault.
#   check_header_docs_test.sh CHECK HEADER NAMES_FILE
set -uo pipefail
check=$1
header=$2
names=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

if ! out=$(bash "$check" "$header" "$names" 2>&1); then
  echo "FAIL: the real header does not pass:"; printf '%s\n' "$out"
  failures=$((failures + 1))
fi

# case name | sed program that breaks the copy | text the check must print
while IFS='|' read -r name program expected; do
  [ -n "$name" ] || continue
  sed -e "$program" "$header" > "$work/header.h"
  if cmp -s "$header" "$work/header.h"; then
    echo "FAIL: $name: the edit changed nothing"; failures=$((failures + 1)); continue
  fi
  if out=$(bash "$check" "$work/header.h" "$names" 2>&1); then
    echo "FAIL: $name: the check passed"; failures=$((failures + 1)); continue
  fi
  if ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $name: no line with \"$expected\" in:"; printf '%s\n' "$out"
    failures=$((failures + 1)); continue
  fi
  echo "ok: $name"
done <<'CASES'
a tag line missing|/KxBLN_Sdk_Close: logs out/,/^KXSDK_API int KxBLN_Sdk_Close/{/^ \* Blocks:/d;}|KxBLN_Sdk_Close: the comment lacks its "Blocks:" line
a tag line empty|/KxBLN_Sdk_RootUpdate: uploads/,/^KXSDK_API int KxBLN_Sdk_RootUpdate/s/^ \* Returns:.*/ * Returns:/|KxBLN_Sdk_RootUpdate: the "Returns:" line is empty
tags out of order|/KxBLN_Sdk_GetSnapImage: asks/,/^KXSDK_API int KxBLN_Sdk_GetSnapImage/s/^ \* Params:/ * Callbacks: x\n * Params:/;/KxBLN_Sdk_GetSnapImage: asks/,/^KXSDK_API int KxBLN_Sdk_GetSnapImage/{/^ \* Callbacks: none/d;}|KxBLN_Sdk_GetSnapImage: the comment lacks its "Callbacks:" line
the comment of another function|s/^ \* KxBLN_Sdk_GetLastError: /* KxBLN_Sdk_SetLastError: /|KxBLN_Sdk_GetLastError: the comment does not start with
no comment at all|/^KXSDK_API int KxBLN_Sdk_ForceTrigger/i int kx_between;|KxBLN_Sdk_ForceTrigger: no comment right above its declaration
an export removed|/^KXSDK_API int KxBLN_Sdk_GetLedColor/d|KxBLN_Sdk_GetLedColor: in export_names.txt but not declared
an export added|$a /*\n * KxBLN_Sdk_Extra: x.\n * Params: x\n * Returns: x\n * Blocks: x\n * Callbacks: x\n */\nKXSDK_API int KxBLN_Sdk_Extra(void);|the header declares 114 exported functions, expected 113
calling from a callback not stated|/KxBLN_Sdk_ForceTrigger: makes/,/^KXSDK_API int KxBLN_Sdk_ForceTrigger/s/^ \* Callbacks: none\. May be called from inside a callback\./ * Callbacks: none./|KxBLN_Sdk_ForceTrigger: the "Callbacks:" text does not say
a group renamed|s/^\/\* Serial line  /\/* Serial port  /|group 8 is "Serial port", expected "Serial line"
CASES

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "header documentation check: all cases behave"
