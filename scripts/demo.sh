#!/usr/bin/env bash
# Builds the SDK and the camera simulator, then starts a simulated camera on
# loopback and says where it listens. Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$(nproc)" --target kxBaylineSdk kxcamsim
exec build/normal/simulator/kxcamsim --host 127.0.0.1 --kind "${KX_CAMERA_KIND:-2}" "$@"
