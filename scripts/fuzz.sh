#!/usr/bin/env bash
# Builds every libFuzzer target with clang (build-fuzz/) and runs each for the given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLENDORA_FUZZ=ON \
  -DLENDORA_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
# The fuzzers' own targets (not their generated helper targets such as fuzz_x_autogen).
mapfile -t fuzzers < <(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' |
  grep -v '_autogen' | sort -u)
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzz targets"
  exit 0
fi
cmake --build build-fuzz -j"$(nproc)" --target "${fuzzers[@]}"
for f in "${fuzzers[@]}"; do
  exe=$(find build-fuzz -type f -name "$f" -perm -u+x | head -n1)
  corpus=$(mktemp -d)
  echo "== $f for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 5
  rm -rf "$corpus"
done
