#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; the database benchmark gets a throwaway
# PostgreSQL server. Extra arguments go to every benchmark (e.g. --benchmark_filter=keyLookup).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLENDORA_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
source scripts/pg-test-server.sh
trap pg_test_server_stop EXIT
for b in $(find build-bench/bench -type f -perm -u+x -name 'bench_*' | sort); do
  echo "== $b"
  "$b" "$@"
done
echo "== start of the lending desk"
bench/startup/startup.sh build-bench/bin/Lendora 10
