#!/usr/bin/env bash
# Builds the product and starts the host program on the embedded demo database
# (created with demonstration data on first start). Extra arguments go to kuvra-host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${KUVRA_BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target kuvra-host kuvrabanco
exec "$BUILD/bin/kuvra-host" "$@"
