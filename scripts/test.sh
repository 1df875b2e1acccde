#!/usr/bin/env bash
# Builds everything and runs every test: unit, page and end-to-end (which start their own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
