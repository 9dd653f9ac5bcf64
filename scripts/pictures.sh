#!/usr/bin/env bash
# Draws every picture of the README and the user guide (docs/img/) from the real
# windows over the demonstration data, on Qt's offscreen platform: the bank
# registry's windows here, the custody windows through scripts/custody-pictures.sh.
# Usage: scripts/pictures.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${1:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target bank_pictures
mkdir -p docs/img
QT_QPA_PLATFORM=offscreen "$BUILD/bin/bank_pictures" docs/img
ls docs/img/banco_*.png docs/img/cheque_*.png docs/img/tipocodbar*.png docs/img/extrato_*.png docs/img/campo_boleto.png docs/img/filtro.png docs/img/pesquisa_produto.png docs/img/erro.png
bash scripts/custody-pictures.sh "$BUILD"
