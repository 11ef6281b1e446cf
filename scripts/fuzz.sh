#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ (address and undefined-behaviour checks)
# and runs them.
#
#   scripts/fuzz.sh build           build the targets only
#   scripts/fuzz.sh short [SECS]    every regression and seed input once, then SECS seconds
#                                   of fuzzing per target (default 5); the test command's run
#   scripts/fuzz.sh long [RUNS]     RUNS executions per target (default 1000000), shared by
#                                   FUZZ_JOBS worker processes (default: the cores, at most 8)
#   scripts/fuzz.sh run TARGET ARGS...   one target with libFuzzer's own arguments
#
# FUZZ_BUILD_DIR sets where the targets, their working corpus and any crash inputs go
# (default build-fuzz/libfuzzer). Exits 77 when clang++ with libFuzzer is not available.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz/libfuzzer}
cxx=${FUZZ_CXX:-clang++}
targets=(profile schedule_walk)

# The project's sources each target needs, beside its own file in fuzz/.
sources_profile=(fuzz/profile_fuzzer.cpp platform/profile.cpp platform/profile_file.cpp platform/file_rights.cpp
                 platform/parallel.cpp
                 companions/planner/planner_library.cpp platform/process.cpp
                 platform/program_path.cpp)
sources_schedule_walk=(fuzz/schedule_walk_fuzzer.cpp fuzz/walk_stubs.cpp platform/profile.cpp platform/file_rights.cpp
                       platform/parallel.cpp
                       platform/profile_file.cpp platform/timebase.cpp core/settings.cpp core/engine_state.cpp
                       store/event_store.cpp store/event_identity.cpp store/expiry.cpp store/event_list.cpp
                       engine/calendar.cpp engine/next_occurrence.cpp engine/dispatch.cpp engine/start_notes.cpp
                       core/text_library.cpp companions/text_library/text_library.cpp platform/program_path.cpp)

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

have_libfuzzer() {
  command -v "$cxx" >/dev/null 2>&1 || return 1
  command -v ninja >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  local ok=0
  "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || ok=1
  rm -rf "$probe"
  return $ok
}

# A ninja file, so that a second build compiles only what changed.
write_build_file() {
  local qt_flags qt_libs
  qt_flags=$(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets)
  qt_libs=$(pkg-config --libs Qt6Core Qt6Gui)
  # Coverage for the fuzzer in every object; libFuzzer's main() comes in at the link.
  local sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # The vptr check needs the type information of every class, and the window layer is not linked.
  sanitize+=" -fno-sanitize=vptr"
  {
    echo "cxx = $cxx"
    echo "cflags = -std=c++17 -g -O2 -fPIC $sanitize -I$root $qt_flags"
    echo "libs = $qt_libs"
    echo "rule cxx"
    echo "  command = \$cxx \$cflags -MMD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    echo "  description = CXX \$in"
    echo "rule link"
    echo "  command = \$cxx -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr \$in -o \$out \$libs"
    echo "  description = LINK \$out"
    local target source objects
    local -A compiled=()
    for target in "${targets[@]}"; do
      local -n list="sources_$target"
      objects=()
      for source in "${list[@]}"; do
        if [[ -z ${compiled[$source]:-} ]]; then
          echo "build obj/${source%.cpp}.o: cxx $root/$source"
          compiled[$source]=1
        fi
        objects+=("obj/${source%.cpp}.o")
      done
      echo "build $target: link ${objects[*]}"
    done
  } >"$out/build.ninja"
}

build() {
  mkdir -p "$out"
  write_build_file
  ninja -C "$out" --quiet "${targets[@]}" >"$out/build.log" 2>&1 || {
    cat "$out/build.log"
    echo "fuzz.sh: building the targets failed" >&2
    exit 1
  }
}

# Runs a target with a label for its report; prints its executions and fails when it found a
# crash.
run_target() {
  local target=$1 label=$2
  shift 2
  mkdir -p "$out/work/$target" "$out/artifacts/$target"
  local log="$out/$target.log"
  local status=0
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$out/$target" -artifact_prefix="$out/artifacts/$target/" -timeout=30 -print_final_stats=1 "$@" \
    >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n -e 's/^stat::number_of_executed_units: *//p' -e 's/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' \
    "$log" | tail -1)
  if ((status != 0)); then
    grep -v -e '^#[0-9]' -e 'NEW_FUNC' "$log" | tail -60
    echo "fuzz.sh: $target FAILED (exit $status); the input is in $out/artifacts/$target/" >&2
    return 1
  fi
  if [[ $label == *"kept inputs"* ]]; then
    echo "fuzz.sh: $target: $label replayed, no crash"
  else
    echo "fuzz.sh: $target: $label: ${runs:-?} executions, no crash"
  fi
}

# Every kept input of a target: the regressions and the seeds.
inputs_of() {
  local target=$1 folder
  for folder in "$root/fuzz/regressions/$target" "$root/fuzz/corpus/$target"; do
    [[ -d $folder ]] && find "$folder" -type f ! -name '.*' ! -name README.md
  done
}

replay_inputs() {
  local target=$1
  local -a files
  mapfile -t files < <(inputs_of "$target" | sort)
  ((${#files[@]} > 0)) || return 0
  run_target "$target" "${#files[@]} kept inputs" -runs=1 "${files[@]}"
}

fuzz_target() {
  local target=$1 label=$2
  shift 2
  local -a seeds=()
  local folder
  for folder in "$root/fuzz/regressions/$target" "$root/fuzz/corpus/$target"; do
    [[ -d $folder ]] && seeds+=("$folder")
  done
  # New inputs go to the working corpus in the build folder, never into the repository.
  run_target "$target" "$label" "$@" "$out/work/$target" "${seeds[@]}"
}

mode=${1:-}
[[ -n $mode ]] || usage
shift

if ! have_libfuzzer; then
  echo "fuzz.sh: $cxx with -fsanitize=fuzzer is not available; skipped"
  exit 77
fi
build

# The targets' files go to one scratch folder, on tmpfs where there is one; it goes at the end
# with whatever stopped workers left in it.
scratch_base=/tmp
[[ -w /dev/shm ]] && scratch_base=/dev/shm
FUZZ_SCRATCH=$(mktemp -d "$scratch_base/scheduler-fuzz.XXXXXX")
export FUZZ_SCRATCH
trap 'rm -rf "$FUZZ_SCRATCH"' EXIT

case $mode in
  build) ;;
  short)
    seconds=${1:-5}
    for target in "${targets[@]}"; do
      replay_inputs "$target"
      fuzz_target "$target" "fuzzed $seconds s" -max_total_time="$seconds" -max_len=4096
    done
    ;;
  long)
    runs=${1:-1000000}
    jobs=${FUZZ_JOBS:-$(( $(nproc) > 8 ? 8 : $(nproc) ))}
    for target in "${targets[@]}"; do
      replay_inputs "$target"
      # Worker processes share the executions; the count is over all of them.
      start=$SECONDS
      fuzz_target "$target" "fuzzed in $jobs processes" -fork="$jobs" -runs="$runs" -max_len=4096
      echo "fuzz.sh: $target: $((SECONDS - start)) s"
    done
    ;;
  run)
    target=${1:?target}
    shift
    run_target "$target" "run" "$@"
    ;;
  *) usage ;;
esac
