#!/usr/bin/env bash
# Builds every libFuzzer target with clang (build-fuzz/) and runs each for the given seconds, starting
# from its seed corpus when the tests carry one (tests/**/fuzz-seeds/<fuzzer>/). Exits non-zero when
# any fuzzer finds a crash, a leak, a hang or undefined behaviour; the input that did it is kept in
# build-fuzz/artifacts/<fuzzer>/ for the test that should follow.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLENDORA_FUZZ=ON \
  -DLENDORA_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
# The fuzzers' own targets (not their generated helper targets such as fuzz_x_autogen).
mapfile -t fuzzers < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' |
  grep -v '_autogen' | sort -u)
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzz targets"
  exit 0
fi
cmake --build "$build" -j"$(nproc)" --target "${fuzzers[@]}"
# Sanitizer reports end the run with an error; UBSan stops at the first finding instead of going on.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
# The fuzzers run side by side, as many at a time as there are cores (FUZZ_JOBS to change it).
jobs_max=${FUZZ_JOBS:-$(nproc)}
results=$(mktemp -d)
run_one() {
  local f=$1 exe corpus artifacts log status=0
  exe=$(find "$build" -type f -name "$f" -perm -u+x | head -n1)
  corpus=$(mktemp -d)
  artifacts="$build/artifacts/$f"
  mkdir -p "$artifacts"
  local seeds=()
  while IFS= read -r dir; do seeds+=("$dir"); done < <(find tests -type d -path "*/fuzz-seeds/$f" | sort)
  log="$results/$f.log"
  # -timeout: one input running this long is a hang; the outer limit guards against a fuzzer that never
  # returns at all.
  timeout --kill-after=30 $((seconds + 300)) "$exe" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1 ||
    status=$?
  {
    echo "== $f for ${seconds}s (seeds: ${seeds[*]:-none})"
    if ((status != 0)); then
      grep -E -A40 '^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer|Test unit written' "$log" | head -n 80 || tail -n 60 "$log"
      echo "!! $f failed (exit $status); inputs kept in $artifacts/"
      touch "$results/$f.failed"
    else
      grep -E '^stat::number_of_executed_units|^Done' "$log" || tail -n 5 "$log"
    fi
  } >"$results/$f.summary"
  rm -rf "$corpus"
}
for f in "${fuzzers[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n || true; done
  run_one "$f" &
done
wait
failed=()
for f in "${fuzzers[@]}"; do
  cat "$results/$f.summary"
  [[ -e "$results/$f.failed" ]] && failed+=("$f")
done
rm -rf "$results"
if ((${#failed[@]} > 0)); then
  echo "fuzzers that found faults: ${failed[*]}"
  exit 1
fi
