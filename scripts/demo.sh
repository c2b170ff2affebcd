#!/usr/bin/env bash
# Builds the SDK, its example program and the camera simulator, then runs the
# example against a simulated camera of each login kind on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$(nproc)" --target kxBaylineSdk kx_open_and_send kxcamsim
exec scripts/run-example.sh build/normal
