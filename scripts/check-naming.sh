#!/usr/bin/env bash
# Fails when a C++ name breaks the naming rules of .clang-tidy. Needs the build's
# compile_commands.json: `scripts/check-naming.sh [build folder]`.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
git ls-files -z 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'bench/*.cpp' |
  xargs -0 -P "$(nproc)" -n 8 clang-tidy-14 -p "$build" --quiet 2>/dev/null
