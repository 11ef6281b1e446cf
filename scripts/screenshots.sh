#!/usr/bin/env bash
# Takes the screenshots of the README from the program as it is: the main window, the editor,
# the suspend countdown and the tray menu, under Xvfb with a window manager and a tray. With
# --scale 2 it renders everything at QT_SCALE_FACTOR=2 as well, into docs/screenshots/x2/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" xvfb openbox imagemagick xdotool trayer x11-utils
"$root/scripts/build.sh" >/dev/null

scales=(1)
[[ "${1:-}" == "--scale" ]] && scales+=("${2:-2}")

faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY=$display
openbox >/dev/null 2>&1 &
trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 --transparent false \
  --tint 0x808080 >/dev/null 2>&1 &
sleep 1

write_events() {
  cat >"$1/SCHEDULE.INI" <<'INI'
[Event1]
frequency=3
Hour=7
Minute=0
day=-1
date=1
month=0
year=26
action=1
wakeup=1
commandline=/usr/bin/true
description=Morning news
EventID=1
[Event2]
frequency=4
Hour=18
Minute=30
day=5
date=1
month=0
year=26
action=2
wakeup=0
commandline=Put the bins out
description=Bins
EventID=2
[Event3]
frequency=0
Hour=9
Minute=15
day=-1
date=24
month=12
year=26
action=2
wakeup=0
commandline=Dentist at ten
description=Dentist
EventID=3
[Event4]
frequency=2
Hour=8
Minute=0
day=-1
date=1
month=0
year=26
action=3
wakeup=0
commandline=
description=Suspend for the night
EventID=4
INI
}

shoot() {  # window-name-pattern output
  local id
  id=$(xdotool search --sync --onlyvisible --name "$1" | tail -n 1)
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.7
  import -window "$id" -frame "$2"
}

for scale in "${scales[@]}"; do
  out="$root/docs/screenshots"
  [[ "$scale" != 1 ]] && out="$out/x$scale"
  mkdir -p "$out"
  dir="$work/run$scale"
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  cp -r "$root/build/bin" "$dir/bin"
  write_events "$dir/bin"
  env QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    SCHEDULE_DRIVER=simulated LC_ALL=C LD_PRELOAD="$faketime_lib" FAKETIME="@2026-12-18 07:59:40" \
    "$dir/bin/scheduler" >/dev/null 2>&1 &
  pid=$!
  sleep 2
  shoot "^Scheduler - " "$out/main-window.png"
  xdotool key --clearmodifiers alt+n
  shoot "^New\.\.\.$" "$out/editor.png"
  xdotool key Escape
  # The suspend event of 08:00 comes due at about 08:00:01 and opens the countdown.
  shoot "^$(printf '%s' Suspend)$" "$out/countdown.png"
  xdotool key Escape
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "Screenshots written to $root/docs/screenshots"
