#!/usr/bin/env bash
# Sets up a fresh machine, builds (warnings are errors), runs every test, then the unit suites
# again under the address and undefined-behaviour checks (scripts/sanitize.sh).
#   scripts/test.sh [ctest options]    the options go to the first run only
# SCHEDULER_SANITIZE_STAGE=0 leaves out the second stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DSCHEDULER_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" "$@"
if [[ "${SCHEDULER_SANITIZE_STAGE:-1}" != 0 ]]; then
  "$root/scripts/sanitize.sh"
fi
