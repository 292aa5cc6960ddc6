#!/usr/bin/env bash
# Installs what is missing, builds the three programs (Lendora, Catalix, lendoractl), and starts the
# lending desk Lendora. On the very first start it creates the library database
# build-release/bin/db/bookdata.dat (operator 001, see README).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DLENDORA_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target lendora catalix lendoractl
exec ./build-release/bin/Lendora "$@"
