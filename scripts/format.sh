#!/usr/bin/env bash
# Formats every C/C++ source and the page's scripts, style sheet and tests in place.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.hpp' '*.c' '*.h' | xargs -0 clang-format-14 -i
node_modules/.bin/prettier --write --log-level warn "page/**/*.{js,css}" "tests/page/**/*.mjs" "bench/page/**/*.mjs"
