#!/usr/bin/env bash
# The real program on a real X display, driven through its window with xdotool:
#  - its file replaced by an installation while it runs (cmake --install, as scripts/install.sh
#    does): New and Delete still change the program folder's SCHEDULE.INI, never a file in the
#    working folder;
#  - a program folder of over 250 bytes: the list shows the events, they are performed, the
#    message program finds its text, New and Delete change the file that is read.
#
# Usage: window_paths.sh BUILD_DIR
# The display: an Xvfb of its own, on SCHEDULER_XVFB_DISPLAY (":N") when that is set, else on a
# free display that Xvfb picks.
# Exits 77 (skipped) when Xvfb, xdotool or libfaketime is missing.
set -euo pipefail
build=$(cd "${1:?usage: window_paths.sh BUILD_DIR}" && pwd)

faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1 || true)
for tool in Xvfb xdotool cmake; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -n "$faketime_lib" ]] || { echo "SKIP: libfaketime is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  # The message programs the runs started, found by their file in this test's folder.
  for exe in /proc/[0-9]*/exe; do
    [[ "$(readlink "$exe" 2>/dev/null)" == "$work"/* ]] && pids+=("$(basename "$(dirname "$exe")")")
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, never a shared one: the windows of other tests would be taken for the
# program's, and this test's for theirs. On SCHEDULER_XVFB_DISPLAY (":N") where the machine
# hands out display numbers, taking turns with the other tests through the same lock file.
if [[ -n "${SCHEDULER_XVFB_DISPLAY:-}" ]]; then
  exec {lock}>"/tmp/scheduler-test-display$SCHEDULER_XVFB_DISPLAY.lock"
  flock "$lock"
  Xvfb "$SCHEDULER_XVFB_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=$SCHEDULER_XVFB_DISPLAY
else
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
fi
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start on $DISPLAY: $(cat "$work/xvfb.log")"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Starts the program file $1 in the working folder $2 with the clock at $3 (running on);
# leaves its process id in $program_pid. $4: the run's scratch folder.
start_program() {
  local program=$1 cwd=$2 clock=$3 run=$4
  mkdir -p "$run/runtime" "$run/config" && chmod 700 "$run/runtime"
  (cd "$cwd" && exec env LD_PRELOAD="$faketime_lib" FAKETIME="@$clock" FAKETIME_NO_CACHE=1 NO_FAKE_STAT=1 \
    XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/config" LC_ALL=C TZ=UTC \
    QT_QPA_PLATFORM=xcb SCHEDULE_DRIVER=simulated SCHEDULE_UNATTENDED="$run/messages.log" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
    "$program" >"$run/stdout.log" 2>"$run/stderr.log") &
  program_pid=$!
  pids+=("$program_pid")
}

# The visible window whose title matches, waiting for it; empty when none came.
window() {
  timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true
}

keys_to() {  # window-id key...
  local id=$1
  shift
  # Another window of the run (the message program's) may take the focus as it appears.
  for _ in $(seq 10); do
    xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
    sleep 0.3
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$id" ]] && break
  done
  xdotool key --clearmodifiers "$@"
  sleep 0.5
}

# New power event (Alt+P), its frequency one down (every hour: no check of a passed moment),
# Enter for OK.
new_power_event() {  # main-window-id
  keys_to "$1" alt+p
  local editor
  editor=$(window '^New power event$')
  [[ -n "$editor" ]] || {
    fail "the editor for a new power event did not open ($(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))"
    return
  }
  keys_to "$editor" Down Return
  for _ in $(seq 30); do [[ -z "$(xdotool search --onlyvisible --name '^New power event$' 2>/dev/null)" ]] && break; sleep 0.2; done
}

# Delete (Alt+D) of the selected line; the confirmation is answered OK (unattended).
delete_selected() {  # main-window-id
  keys_to "$1" alt+d
}

sections() { grep -c '^\[Event' "$1" 2>/dev/null || true; }

# Runs the check until it holds, for up to 10 seconds; its last result.
eventually() {
  for _ in $(seq 50); do "$@" && return 0; sleep 0.2; done
  "$@"
}

added_to() {  # file count
  [[ "$(sections "$1")" == "$2" ]] && grep -q '^description=New power event' "$1"
}
removed_from() {  # file count description
  [[ "$(sections "$1")" == "$2" ]] && ! grep -q "$3" "$1" && grep -q '^\[Event1\]' "$1"
}

event() {  # n frequency hour minute action commandline description id
  printf '[Event%s]\nfrequency=%s\nHour=%s\nMinute=%s\nday=-1\ndate=1\nmonth=0\nyear=1\naction=%s\nwakeup=0\ncommandline=%s\ndescription=%s\nEventID=%s\n' "$@"
}

# --- The program file replaced while the program runs -------------------------------------
run=$work/replaced
prefix=$run/prefix
mkdir -p "$run/home"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
folder=$prefix/lib/scheduler
event 1 2 7 0 1 /bin/true "kept until deleted" 1 >"$folder/SCHEDULE.INI"
start_program "$folder/scheduler" "$run/home" "2001-03-05 10:29:50" "$run"
main=$(window '^Scheduler')
if [[ -z "$main" ]]; then
  fail "replaced: the main window did not appear"
else
  # An update: the installed file is older than the build's, so the installation writes a new one.
  touch -d '2000-01-01' "$folder/scheduler"
  cmake --install "$build" --prefix "$prefix" --strip >/dev/null
  if [[ "$(readlink "/proc/$program_pid/exe")" == *"(deleted)" ]]; then
    pass "replaced: the running program's file was replaced"
  else
    fail "replaced: the installation did not replace the running program's file ($(readlink "/proc/$program_pid/exe"))"
  fi
  new_power_event "$main"
  if eventually added_to "$folder/SCHEDULE.INI" 2; then
    pass "replaced: New added the event to the program folder's SCHEDULE.INI"
  else
    fail "replaced: New did not add the event to $folder/SCHEDULE.INI"
  fi
  delete_selected "$main"
  if eventually removed_from "$folder/SCHEDULE.INI" 1 'kept until deleted'; then
    pass "replaced: Delete removed the selected event from the program folder's SCHEDULE.INI"
  else
    fail "replaced: Delete did not remove the selected event from $folder/SCHEDULE.INI"
  fi
  if [[ -e "$run/home/SCHEDULE.INI" ]]; then
    fail "replaced: a SCHEDULE.INI appeared in the working folder: $(tr '\n' ' ' <"$run/home/SCHEDULE.INI")"
  else
    pass "replaced: nothing was written in the working folder"
  fi
  kill "$program_pid" 2>/dev/null || true
fi

# --- A program folder of over 250 bytes ---------------------------------------------------
run=$work/long
long=$run
for part in a-folder-name-of-fifty-bytes-to-make-a-deep-path-01 a-folder-name-of-fifty-bytes-to-make-a-deep-path-02 \
            a-folder-name-of-fifty-bytes-to-make-a-deep-path-03 a-folder-name-of-fifty-bytes-to-make-a-deep-path-04 \
            a-folder-name-of-fifty-bytes-to-make-a-deep-path-05; do
  long=$long/$part
done
mkdir -p "$long" "$run/home"
cp -r "$build/bin/scheduler" "$build/bin/modules" "$build/bin/NOTIVOX.EXE" "$build/bin/SCHEDULE.HLP" "$long/"
echo "long: the program folder is ${#long} bytes"
{
  event 1 2 10 30 1 "/bin/sh -c \"echo ran >> $run/performed\"" "performed from the deep folder" 1
  event 2 2 10 30 2 "The message from the deep folder" "message" 2
} >"$long/SCHEDULE.INI"
start_program "$long/scheduler" "$run/home" "2001-03-05 10:29:50" "$run"
main=$(window '^Scheduler')
if [[ -z "$main" ]]; then
  fail "long: the main window did not appear"
else
  for _ in $(seq 60); do [[ -s "$run/performed" ]] && break; sleep 0.5; done
  if [[ "$(cat "$run/performed" 2>/dev/null | wc -l)" == 1 ]]; then
    pass "long: the program event was performed once"
  else
    fail "long: the program event was not performed"
  fi
  # Titled "DESCRIPTION - Message" (or "Message"); "Message not found" when it found no text.
  message=$(window '(^| - )Message$' 15)
  if [[ -n "$message" ]]; then
    pass "long: the message program found the event's text"
    # Closed with its OK, so that it takes the focus from nothing the test drives next.
    keys_to "$message" Return
    for _ in $(seq 30); do [[ -z "$(xdotool search --onlyvisible --name '(^| - )Message$' 2>/dev/null)" ]] && break; sleep 0.2; done
  else
    fail "long: the message program showed no message ($(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))"
  fi
  new_power_event "$main"
  if eventually added_to "$long/SCHEDULE.INI" 3; then
    pass "long: New added the event to the file that is read"
  else
    fail "long: New did not add the event to the program folder's SCHEDULE.INI"
  fi
  # Delete acts on the list's selected line: with an empty list it asks nothing and deletes nothing.
  delete_selected "$main"
  if eventually removed_from "$long/SCHEDULE.INI" 2 'performed from the deep folder' &&
     grep -q 'Delete event' "$run/messages.log" 2>/dev/null; then
    pass "long: Delete removed the selected line's event from the file that is read"
  else
    fail "long: Delete did not remove the selected event from the program folder's SCHEDULE.INI" \
      "(boxes: $(tr '\n' '|' 2>/dev/null <"$run/messages.log"); file: $(grep '^description' "$long/SCHEDULE.INI" | tr '\n' '|'))"
  fi
  [[ -e "$run/home/SCHEDULE.INI" ]] && fail "long: a SCHEDULE.INI appeared in the working folder"
  kill "$program_pid" 2>/dev/null || true
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
