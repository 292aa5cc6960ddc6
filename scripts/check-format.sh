#!/usr/bin/env bash
# Checks that every C++ file in the repository is formatted as .clang-format says. Lists the files
# that are not and exits 1; `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(git ls-files -z -- '*.h' '*.cpp' |
  xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 >/dev/null || true)
bad=$(grep -oE '^[^:]+\.(h|cpp):[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u || true)
if [[ -n $bad ]]; then
  echo "not formatted (clang-format -i FILE fixes it):"
  echo "$bad"
  exit 1
fi
echo "every C++ file is formatted"
