#!/usr/bin/env bash
# The main command.
#   bash scripts/demo.sh            installs the packages, builds build/normal and
#                                   runs the demo program against four simulated
#                                   cameras (scripts/run-demo.sh)
#   bash scripts/demo.sh --example  builds the SDK, its example program and the
#                                   simulator, and runs the example against a
#                                   simulated camera of each login kind
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "${1:-}" = --example ]; then
  cmake --build build/normal -j"$(nproc)" --target kxBaylineSdk kx_open_and_send kxcamsim
  exec scripts/run-example.sh build/normal
fi
cmake --build build/normal -j"$(nproc)" --target kxBaylaneTest kxcamsim kxdemo_web_root
exec scripts/run-demo.sh build/normal
