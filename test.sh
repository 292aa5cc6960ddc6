#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suites on the embedded engine and again
# on a PostgreSQL server this script starts and removes.
#   ./test.sh               debug build with warnings as errors, AddressSanitizer and
#                           UndefinedBehaviorSanitizer (build-asan/)
#   ./test.sh --plain       the same without the sanitizers (build/), quicker to build
#   ./test.sh --fuzz N      also builds the fuzzers with clang and runs each for N seconds
#   ./test.sh --soak N      the several-desks soak runs N operations per desk (LENDORA_SOAK_OPS;
#                           its short form runs 200)
set -euo pipefail
cd "$(dirname "$0")"

mode=asan
fuzz_seconds=0
while (($#)); do
  case "$1" in
    --sanitize) mode=asan ;;
    --plain) mode=debug ;;
    --fuzz) fuzz_seconds=${2:?seconds}; shift ;;
    --soak) export LENDORA_SOAK_OPS=${2:?operations per desk}; shift ;;
    *) echo "usage: $0 [--plain] [--fuzz SECONDS] [--soak OPERATIONS]" >&2; exit 2 ;;
  esac
  shift
done

if ((fuzz_seconds > 0)); then ./scripts/deps.sh --fuzz; else ./scripts/deps.sh; fi

# Compiler cache entries that do not depend on where the checkout lies, so that a fresh clone
# builds from what an earlier one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

build=build
flags=(-DCMAKE_BUILD_TYPE=Debug -DLENDORA_WERROR=ON -DLENDORA_BENCH=OFF)
if [[ $mode == asan ]]; then
  build=build-asan
  flags+=(-DLENDORA_SANITIZE=ON)
  # Leaks fail a suite; tests/lsan.supp names the system libraries whose process-long caches are not.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d -t lendora-xdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
source scripts/pg-test-server.sh
trap pg_test_server_stop EXIT

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

if ((fuzz_seconds > 0)); then
  ./scripts/fuzz.sh "$fuzz_seconds"
fi
