#!/usr/bin/env bash
# Every symbol the shared library exports must be one of the interface's functions.
#   check_exports.sh LIBRARY NAMES_FILE
set -euo pipefail
lib=$1
names=$2
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
extra=$(comm -23 <(printf '%s\n' "$exported") <(LC_ALL=C sort -u "$names" | sort -u))
if [ -n "$extra" ]; then
  echo "exported but not part of the interface:"; printf '  %s\n' $extra
  exit 1
fi
echo "$(printf '%s\n' "$exported" | grep -c .) of $(grep -c . "$names") interface functions exported"
