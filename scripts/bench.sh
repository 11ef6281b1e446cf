#!/usr/bin/env bash
# Builds and runs the benchmarks of the event walks, the editor's OK, the status write, the
# start-up and the memory, each beside its floor, and prints their table (times, ratios to the
# floors, growth exponents, targets); then counts with strace the system calls of the tick's
# check and the wake-ups of the idle program. A whole run takes about a quarter of an hour.
#
#   scripts/bench.sh [--no-idle] [Google Benchmark options, e.g. --benchmark_filter=Refresh]
#
# BUILD_DIR chooses the build folder (default: build/, built by scripts/build.sh);
# IDLE_SECONDS the length of the idle watch (default 180).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

idle=1
if [[ "${1:-}" == "--no-idle" ]]; then
  idle=0
  shift
fi
idle_seconds=${IDLE_SECONDS:-180}

"$root/scripts/setup.sh"

# strace counts the system calls; installed like the rest when it is missing.
if [[ $(dpkg-query -W -f='${Status}' strace 2>/dev/null || true) != "install ok installed" ]]; then
  echo "Installing: strace"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends strace
fi

if [[ -n "${BUILD_DIR:-}" ]]; then
  build=$(cd "$root" && mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target scheduler_bench bench_tick_probe bench_schedule_file bench_bare_list
else
  build=$root/build
  "$root/scripts/build.sh"
fi
bench=$build/bench
if [[ ! -x "$bench/scheduler_bench" ]]; then
  echo "The benchmarks were not built: is libbenchmark-dev installed?" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/scheduler-bench-XXXXXX")
program_pid=
cleanup() {
  if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then kill -TERM "$program_pid" || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) logical CPUs," \
  "kernel $(uname -r), load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "build $(grep -m1 CMAKE_BUILD_TYPE: "$build/CMakeCache.txt" | cut -d= -f2)"
# The editor's benchmark runs the main window in the process, offscreen, with a session folder
# of its own.
mkdir -p "$scratch/bench-runtime"
chmod 700 "$scratch/bench-runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$scratch/bench-runtime" SCHEDULER_BENCH_BIN_DIR="$build/bin/" \
  "$bench/scheduler_bench" "$@"

# The system calls between the probe's two markers: TickScan with nothing due, many times.
calls=10000
echo
echo "== TickScan with nothing due: system calls (strace -f) =="
strace -f -o "$scratch/tick.trace" "$bench/bench_tick_probe" 1000 "$calls"
between=$(sed -n '/"tickscan begin"/,/"tickscan end"/p' "$scratch/tick.trace" | sed '1d;$d')
count=$(printf '%s' "$between" | grep -c . || true)
echo "$calls calls at 1000 events: $count system calls between the markers"
if ((count > 0)); then
  printf '%s\n' "$between" | sed -E 's/^[0-9]+ +//; s/\{[^}]*\}/{...}/g; s/ = .*//' | sort | uniq -c | sort -rn | head
fi
clock_only=$(printf '%s' "$between" | grep -vc 'clock_gettime' || true)
if ((clock_only == 0)); then echo "target met: no system call but the clock"; else echo "target NOT met"; fi

if ((idle == 0)); then exit 0; fi

# The idle program: 1000 events, traced from its start; the watch begins once it has listed
# them (or after a while, when it does not say so) and lasts idle_seconds.
echo
echo "== Idle: wake-ups over $idle_seconds s and resident memory, 1000 events (strace -f -ttt -T) =="
mkdir -p "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"
cp -r "$build/bin" "$scratch/bin"
"$bench/bench_schedule_file" 1000 >"$scratch/bin/SCHEDULE.INI"
QT_QPA_PLATFORM=offscreen SCHEDULE_DRIVER=simulated SCHEDULE_UNATTENDED="$scratch/messages.log" SCHEDULE_REPORT_READY=1 \
  XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
  strace -f -ttt -T -o "$scratch/idle.trace" "$scratch/bin/scheduler" >"$scratch/stdout" 2>"$scratch/stderr" &
strace_pid=$!
marker=no
for _ in $(seq 1 300); do
  if grep -qx 'list ready' "$scratch/stdout" 2>/dev/null; then marker=yes; break; fi
  if ! kill -0 "$strace_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ $marker == no ]]; then sleep 15; fi
program_pid=$(head -1 "$scratch/idle.trace" | awk '{print $1}')
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "the program did not keep running:"
  head -5 "$scratch/stderr"
  exit 0
fi
sleep 5
watch_start=$(date +%s.%N)
sleep "$idle_seconds"
watch_end=$(date +%s.%N)
rss=$(awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$program_pid/status")
peak=$(awk '/^VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$program_pid/status")
kill -TERM "$program_pid"
wait "$strace_pid" || true
program_pid_done=$program_pid
program_pid=

[[ $marker == yes ]] || echo "(the program printed no \"list ready\": the watch began 20 s after its start)"
# A wake-up: a return from a wait of the main thread that could block (poll and its kin with a
# timeout other than zero), at the moment it returned. Other threads are counted by their
# system calls.
awk -v pid="$program_pid_done" -v from="$watch_start" -v to="$watch_end" '
  function blocking(line) {
    if (line ~ /\{tv_sec=0, tv_nsec=0\}/) return 0
    if (line ~ /(poll|epoll_wait|epoll_pwait)\(.*, 0( <unfinished \.\.\.>|\) = )/) return 0
    return 1
  }
  function wake(when) {
    if (when < from || when > to) return
    wakes++
    at = at sprintf(" %.1f", when - from)
    second = second sprintf(" %.1f", when % 60)
  }
  $1 != pid { if ($2 >= from && $2 <= to) others++; next }
  $2 >= from && $2 <= to { mine++ }
  / (poll|ppoll|epoll_wait|epoll_pwait|select|pselect6)\(/ && /<unfinished/ { pending = blocking($0); next }
  / <\.\.\. (poll|ppoll|epoll_wait|epoll_pwait|select|pselect6) resumed>/ { if (pending) wake($2); next }
  # A call shown whole is stamped with its start; -T adds how long it took.
  / (poll|ppoll|epoll_wait|epoll_pwait|select|pselect6)\(/ && blocking($0) && match($0, /<[0-9.]+>$/) {
    wake($2 + substr($0, RSTART + 1, RLENGTH - 2))
  }
  END {
    printf "main thread: %d wake-ups in %.0f s, at s:%s of the watch (second of the minute:%s); %d system calls in all\n", wakes, to - from, at, second, mine
    printf "other threads: %d system calls\n", others
  }' "$scratch/idle.trace"
echo "resident memory at idle: $rss (peak $peak)"
