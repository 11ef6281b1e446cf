#!/usr/bin/env bash
# Builds the unit suites (ctest label "unit": the suites that make no window) with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs them; a fault
# that either finds fails its test. The test command runs this after its main run.
#   scripts/sanitize.sh [ctest options]
# SANITIZE_BUILD_DIR sets the build folder (default build-sanitize/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
start=$SECONDS

# Leaks are checked too (the unit suites leave none, Qt's included, so no suppressions are
# needed); every fault ends the process with an error exit. The test discovery at build time
# runs the suites as well, so these hold for the build too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCHEDULER_SANITIZE=ON >/dev/null
# Only what the unit suites need: the library and their executables.
cmake --build "$build" --target unit_suites
ctest --test-dir "$build" -L unit --output-on-failure -j"$(nproc)" "$@"
echo "sanitize stage: $((SECONDS - start)) s"
