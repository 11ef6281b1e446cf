#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts the scheduler (arguments are passed on: /h
# starts it hidden).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/scheduler" "$@"
