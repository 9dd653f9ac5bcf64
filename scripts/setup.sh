#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run twice:
# it only calls apt-get when something is missing.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ clang pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils fonts-dejavu-core
  libzint-dev         # payment-slip barcodes (interleaved 2 of 5)
  fonts-liberation2   # metric twin of Arial: reports keep their Windows widths
  postgresql libpq-dev   # the server backend: its client library, and a server for the tests' cluster
  lintian             # Debian's checks of the built package
  python3 time        # the host benchmark: a user's own script, and each program's peak memory
  linux-perf valgrind # where the time goes (perf record, callgrind) before a benchmark is worked on
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
