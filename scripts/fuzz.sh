#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 60).
# A finding makes the target exit non-zero and leaves a crash-* file in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup.sh
[ -f build-fuzz/CMakeCache.txt ] || CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_FUZZERS=ON -DQM_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --target fuzz_asset_path fuzz_message

run() {
  local name="$1" folder="$2"
  shift 2
  local corpus
  corpus="$(mktemp -d)"
  # New inputs go to the first folder, so the checked-in seeds stay as they are.
  (cd build-fuzz && "./tests/fuzz/$folder/$name" -max_total_time="$seconds" -print_final_stats=1 "$@" \
     "$corpus" "../tests/fuzz/$folder/seeds")
  rm -rf "$corpus"
}
run fuzz_asset_path asset_path -dict=../tests/fuzz/asset_path/asset_path.dict
# The wrong-key line would be printed for nearly every input; findings still print.
run fuzz_message message -close_fd_mask=2 -dict=../tests/fuzz/message/message.dict
echo "fuzzing: 2 passed, 0 failed"
