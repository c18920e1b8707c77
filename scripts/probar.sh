#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/probar.sh              normal build in build/
#   VKR_SANITIZE=1 scripts/probar.sh   AddressSanitizer + UBSan build in build-asan/
# In CI (CI=true) compiler warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${VKR_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  opts=(-DCMAKE_BUILD_TYPE=Debug -DVKR_SANITIZE=ON)
fi
if [ "${CI:-}" = "true" ]; then opts+=(-DVKR_WERROR=ON); fi

cmake -S . -B "$build" -G Ninja "${opts[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
