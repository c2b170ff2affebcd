#!/usr/bin/env bash
# Compiles the public header as strict C99 and as C++, and the layout assertions for
# every ABI at hand: the native one, i386 (gcc -m32) and 32-bit Windows (clang).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
api="$here/../../src/api"
header="$api/kxBaylineSdk.h"
cc=${CC:-gcc}

echo "C99 -pedantic";  gcc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -x c "$header"
echo "C++17";          g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -x c++ "$header"
echo "layout, native"; "$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I "$api" "$here/layout_check.c"

if echo 'int main(void){return 0;}' | gcc -m32 -x c -o /dev/null - 2>/dev/null; then
  echo "layout, i386"; gcc -m32 -std=c11 -Wall -Wextra -Werror -fsyntax-only -I "$api" "$here/layout_check.c"
else
  echo "layout, i386: no 32-bit C library installed (gcc-multilib)" >&2
  exit 1
fi

if command -v clang >/dev/null; then
  echo "layout, 32-bit Windows"
  clang --target=i686-w64-windows-gnu -std=c11 -ffreestanding -nostdinc \
    -isystem "$(clang -print-resource-dir)/include" -Wall -Wextra -Werror -fsyntax-only \
    -I "$api" "$here/layout_check.c"
fi
echo "header and layout checks passed"
