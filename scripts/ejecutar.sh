#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from its folder (build/bin), where the
# empty database of a new installation lies beside it. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build/bin/VKR-Nelca "$@"
fi
exec build/bin/VKR-Nelca "$@"
