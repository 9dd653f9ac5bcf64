#!/usr/bin/env bash
# Remakes the README's pictures of the custody windows: the real windows over
# the demonstration database, drawn offscreen by their tests into docs/img/.
# Usage: scripts/custody-pictures.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
cmake --build "$BUILD" --target custody_host_tests
mkdir -p docs/img
CUSTODY_RENDER_DIR="$PWD/docs/img" QT_QPA_PLATFORM=offscreen \
    "$BUILD/bin/custody_host_tests" --gtest_filter='Demo.*' --gtest_brief=1
ls docs/img/custodia_*.png
