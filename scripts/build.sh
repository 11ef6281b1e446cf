#!/usr/bin/env bash
# Configures and builds into build/; the program directory is build/bin/.
#   scripts/build.sh [CMAKE_OPTION...]    e.g. -DSCHEDULER_WERROR=ON (kept for later builds)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/build"
