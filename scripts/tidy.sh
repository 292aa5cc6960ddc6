#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) on the C++ sources a change touches, with the compile
# commands of a configured build. Any finding fails the run.
#   scripts/tidy.sh [BASE]   the change is BASE..HEAD plus what is not committed yet; BASE defaults
#                            to the upstream branch when HEAD is ahead of it, else to HEAD~1
# TIDY_BUILD_DIR names the build folder (default build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TIDY_BUILD_DIR:-build-asan}
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "no $build/compile_commands.json: configure and build first (./test.sh)" >&2
  exit 2
fi
base=${1:-}
if [[ -z $base ]]; then
  upstream=$(git rev-parse -q --verify '@{upstream}' 2>/dev/null || true)
  if [[ -n $upstream && $(git rev-parse HEAD) != "$upstream" ]]; then
    base=$(git merge-base HEAD "$upstream")
  else
    base=HEAD~1
  fi
fi
# Sources only: a header is checked through the sources that include it (HeaderFilterRegex).
mapfile -t files < <({
  git diff --name-only --diff-filter=ACMR "$base" HEAD -- 'src/*.cpp' 'tests/*.cpp'
  git diff --name-only --diff-filter=ACMR HEAD -- 'src/*.cpp' 'tests/*.cpp'
} | sort -u | while read -r f; do
  # Only what the build compiles (fuzzers and benchmarks have their own builds).
  grep -qF "/$f\"" "$build/compile_commands.json" && echo "$f"
done)
if ((${#files[@]} == 0)); then
  echo "clang-tidy: no changed source since $base"
  exit 0
fi
echo "clang-tidy on ${#files[@]} changed source(s) since $(git rev-parse --short "$base")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$PWD/}" >"$log" 2>/dev/null || status=$?
if grep -qE '(warning|error): ' "$log" || ((status != 0)); then
  grep -E -A3 '(warning|error): ' "$log" | sed 's/\x1b\[[0-9;]*m//g' | head -n 200
  echo "clang-tidy found the above (fix it, or say why on the line with NOLINT(check-name))"
  exit 1
fi
echo "clang-tidy: clean"
