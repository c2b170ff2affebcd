#!/usr/bin/env bash
# The documentation check on small trees: it passes on a tree whose links, anchors
# and named files are all there, and fails, naming file and line, on a link to a
# missing heading, a link to a missing file and a named path that does not exist.
#   tools/check-docs-test.sh [CHECK]   (CHECK: tools/check-docs.py)
set -uo pipefail
check=${1:-$(dirname "$0")/check-docs.py}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect NAME TREE CODE PATTERN...: runs the check on TREE; the exit code must be
# CODE and the output must hold each PATTERN (fixed text).
expect() {
  local name=$1 tree=$2 code=$3
  shift 3
  local out rc ok=1
  out=$(python3 "$check" "$tree" 2>&1)
  rc=$?
  [ "$rc" = "$code" ] || ok=0
  for p in "$@"; do grep -qF -- "$p" <<<"$out" || ok=0; done
  if [ "$ok" = 1 ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name (exit $rc, expected $code)"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
  fi
}

# good TREE: a README and a docs file that link each other, with headings that
# GitHub turns into anchors with quotes, Chinese, code and a repeated heading.
good() {
  local t=$1
  mkdir -p "$t/docs" "$t/scripts" "$t/demo/src/web"
  : >"$t/scripts/test.sh"
  : >"$t/demo/src/web/web_admission.cpp"
  : >"$t/demo/src/web/web_admission.h"
  cat >"$t/README.md" <<'MD'
# Project

Run `bash scripts/test.sh`; see [the demo](docs/demo.md#firmware-upgrade-设备批量升级),
[its tests](docs/demo.md#tests-1) and [the top](#project). The admission rules are
`demo/src/web/web_admission.*`; a build makes `build/normal/demo/kxBaylaneTest`.
[A site](https://example.com/#x) is not checked.

```sh
bash scripts/test.sh
```
MD
  cat >"$t/docs/demo.md" <<'MD'
# The demo

## Firmware upgrade ("设备批量升级")

## Tests

## Tests

Back to [the map](../README.md). The `<leg>` folders: `scripts/<name>.sh`.
MD
}

good "$work/good"
expect "a tree whose links and names are all there passes" "$work/good" 0 "every link and named file found"

good "$work/heading"
sed -i 's/#tests-1/#tests-2/' "$work/heading/README.md"
expect "a link to a missing heading fails" "$work/heading" 1 \
  "README.md:4: link to docs/demo.md#tests-2: no such heading"

good "$work/file"
printf 'See [the web service](web.md).\n' >>"$work/file/docs/demo.md"
expect "a link to a missing file fails" "$work/file" 1 "docs/demo.md:10: link to web.md: no such file"

good "$work/path"
printf 'Run `scripts/demo.sh` and `demo/src/web/web_server.*`.\n' >>"$work/path/docs/demo.md"
expect "a named path that does not exist fails" "$work/path" 1 \
  'docs/demo.md:10: `scripts/demo.sh` names no file' 'docs/demo.md:10: `demo/src/web/web_server.*` names no file'

good "$work/fenced"
printf '```sh\nbash scripts/gone.sh\n```\n' >>"$work/fenced/docs/demo.md"
expect "a path in a fenced block that does not exist fails" "$work/fenced" 1 \
  'docs/demo.md:11: `scripts/gone.sh` names no file'

exit "$failed"
