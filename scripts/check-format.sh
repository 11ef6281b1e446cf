#!/usr/bin/env bash
# Checks that every tracked C++ source follows .clang-format: lists each file clang-format
# would change and fails. Formatting differs between clang-format releases, so the check runs
# with the release the tree was formatted with (14, Debian 12's) and is skipped (77) with any
# other, or outside a git checkout.
#   scripts/check-format.sh [clang-format]
# To format the tree: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-clang-format}
command -v "$tool" >/dev/null 2>&1 || { echo "check-format: $tool not found"; exit 77; }
version=$("$tool" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [[ "$version" != 14 ]]; then
  echo "check-format: clang-format $version; the tree follows release 14"
  exit 77
fi
cd "$root"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "check-format: not a git checkout"; exit 77; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! "$tool" --dry-run -Werror "${files[@]}" 2>"$report"; then
  grep -o '^[^:]*:[0-9]*:[0-9]*' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
