#!/usr/bin/env bash
# The wake-ups of the idle program: a copy of the program directory with EVENTS generated
# events (nothing due in the coming minutes) runs offscreen with the simulated driver under
# strace -f; the watch begins once it has listed its events and lasts SECONDS. Every return
# from a system call that waited (poll and its kin, futex, the sleeps) in any thread is a
# wake-up; each is printed with its thread, its call and its second of the minute, then the
# count per minute.
#
#   bench/idle_watch.sh [SECONDS] [EVENTS]     (defaults 600 and 1000)
#
# BUILD_DIR chooses the build folder (default: build/); IDLE_PLATFORM the Qt platform (default
# offscreen; xcb with DISPLAY set watches the program on an X display, with the session bus of
# DBUS_SESSION_BUS_ADDRESS when one is set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
events=${2:-1000}
build=${BUILD_DIR:-$root/build}
if [[ ! -x "$build/bin/scheduler" || ! -x "$build/bench/bench_schedule_file" ]]; then
  echo "build the program and the benchmarks first (scripts/build.sh)" >&2
  exit 1
fi
if ! command -v strace >/dev/null; then
  echo "strace is not installed (scripts/bench.sh installs it)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/scheduler-idle-XXXXXX")
strace_pid=
cleanup() {
  if [[ -n "$strace_pid" ]] && kill -0 "$strace_pid" 2>/dev/null; then kill -TERM "$strace_pid" || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"
cp -r "$build/bin" "$scratch/bin"
# Nothing comes due while the watch lasts (up to 50 minutes).
"$build/bench/bench_schedule_file" "$events" $((seconds / 60 + 2)) >"$scratch/bin/SCHEDULE.INI"
QT_QPA_PLATFORM=${IDLE_PLATFORM:-offscreen} SCHEDULE_DRIVER=simulated SCHEDULE_UNATTENDED="$scratch/messages.log" \
  SCHEDULE_REPORT_READY=1 XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
  strace -f -ttt -T -o "$scratch/idle.trace" "$scratch/bin/scheduler" >"$scratch/stdout" 2>"$scratch/stderr" &
strace_pid=$!
for _ in $(seq 1 600); do
  if grep -qx 'list ready' "$scratch/stdout" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -qx 'list ready' "$scratch/stdout" || { echo "the program did not list its events" >&2; exit 1; }
program_pid=$(head -1 "$scratch/idle.trace" | awk '{print $1}')
started=$(head -1 "$scratch/idle.trace" | awk '{print $2}')
# A few seconds for the start to settle (the window's first paint).
sleep 3
watch_start=$(date +%s.%N)
echo "$events events; the program started at second $(awk -v t="$started" 'BEGIN {printf "%.1f", t % 60}') of its minute;" \
  "watching $seconds s from $(awk -v s="$watch_start" -v t="$started" 'BEGIN {printf "%.1f", s - t}') s after its start"
sleep "$seconds"
watch_end=$(date +%s.%N)
kill -TERM "$program_pid"
for _ in $(seq 1 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
# strace follows what the program started (a message window) until it ends: it lets go now.
kill -TERM "$strace_pid" 2>/dev/null || true
wait "$strace_pid" || true
strace_pid=

awk -v from="$watch_start" -v to="$watch_end" -v main="$program_pid" '
  # The calls that wait; a poll with a zero timeout does not.
  function waits(call, line) {
    if (call !~ /^(poll|ppoll|epoll_wait|epoll_pwait|select|pselect6|futex|nanosleep|clock_nanosleep)$/) return 0
    if (call == "futex" && line !~ /FUTEX_WAIT/) return 0
    if (call ~ /poll|select/ && (line ~ /\{tv_sec=0, tv_nsec=0\}/ || line ~ /, 0\) *= / || line ~ /, 0 <unfinished/)) return 0
    return 1
  }
  function wake(when, tid, call) {
    if (when < from || when > to) return
    n++
    minute = int((when - from) / 60)
    per[minute]++
    printf "  %7.1f s  second %4.1f  thread %s%s  %s\n", when - from, when % 60, tid, tid == main ? " (main)" : "", call
  }
  {
    tid = $1; when = $2
    if ($3 == "<..." ) {
      call = $4
      if (pending[tid] && match($0, /<[0-9.]+>$/) && substr($0, RSTART + 1, RLENGTH - 2) + 0 > 0.001) wake(when, tid, call)
      pending[tid] = 0
      next
    }
    split($3, head, "(")
    call = head[1]
    if ($0 ~ /<unfinished \.\.\.>$/) { pending[tid] = waits(call, $0); next }
    # A call shown whole is stamped with its start; -T adds how long it took.
    if (waits(call, $0) && match($0, /<[0-9.]+>$/)) {
      took = substr($0, RSTART + 1, RLENGTH - 2) + 0
      if (took > 0.001) wake(when + took, tid, call)
    }
  }
  END {
    printf "wake-ups in %.0f s: %d\n", to - from, n
    line = "per minute of the watch:"
    for (m = 0; (m + 1) * 60 <= to - from + 1; m++) line = line " " (per[m] + 0)
    print line
  }' "$scratch/idle.trace"
