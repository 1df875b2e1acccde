#!/usr/bin/env bash
# Fails when a C/C++ source or a page script, style sheet or page test is not formatted as the
# repository's .clang-format and .prettierrc.json say. Reformat with `scripts/format.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.hpp' '*.c' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
node_modules/.bin/prettier --check --log-level warn "page/**/*.{js,css}" "tests/page/**/*.mjs" "bench/page/**/*.mjs"
