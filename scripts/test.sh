#!/usr/bin/env bash
# Builds everything and runs every test with ctest, the database tests on both
# backends: the embedded database and a throw-away PostgreSQL cluster started
# here (scripts/pg-cluster.sh) and removed on every way out.
# Usage: scripts/test.sh [build-dir]
# Without a server: ctest -LE postgresql in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/setup.sh
BUILD=${1:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen

PGDIR=$(mktemp -d /tmp/kuvra-pg-XXXXXX)
cleanup() { bash "$ROOT/scripts/pg-cluster.sh" stop "$PGDIR" >/dev/null || true; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
KUVRA_TEST_PG=$(bash scripts/pg-cluster.sh start "$PGDIR")
export KUVRA_TEST_PG

cd "$BUILD" && ctest --output-on-failure -j"$(nproc)" --timeout 600
