#!/usr/bin/env bash
# Takes the screenshots of the program as it is, under Xvfb with a window manager (openbox)
# and a notification area (trayer), into docs/screenshots/: the main window, the editor for a
# program event and for a power event, the editor with the help viewer beside it (opened by
# F1), the About box, the help viewer, the suspend countdown, the message program, the tray
# icon with its menu open, and the main window under a dark palette. With --scale N it takes
# all of them a second time at QT_SCALE_FACTOR=N, into docs/screenshots/xN/. With --lang
# LOCALE (de_DE.UTF-8) it takes them in that language, as LANG=LOCALE starts the program, into
# docs/screenshots/LL/ (de/), with the date and time conventions of that language.
#
# Usage: screenshots.sh [--scale N] [--lang LOCALE] [--build-dir DIR] [--display :N]
#   --build-dir DIR  build into DIR (default: build/, through scripts/build.sh)
#   --display :N     the X display number to use (default: a free one from :90 to :98)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

scales=(1)
build_dir=""
display_given=""
lang=""
while (($#)); do
  case "$1" in
    --scale) scales+=("${2:?--scale needs a factor}"); shift 2 ;;
    --lang) lang="${2:?--lang needs a locale such as de_DE.UTF-8}"; shift 2 ;;
    --build-dir) build_dir=$(realpath -m "${2:?--build-dir needs a folder}"); shift 2 ;;
    --display) display_given="${2:?--display needs a display such as :91}"; shift 2 ;;
    *) echo "usage: $0 [--scale N] [--lang LOCALE] [--build-dir DIR] [--display :N]" >&2; exit 2 ;;
  esac
done

# The window titles and keys that the script looks for, in the language of the run. xdotool
# compares a title by its Latin-1 WM_NAME, where the Ü of "Über" is mangled: hence "[^ ]+".
language=${lang%%[_.@]*}
case "$language" in
  "" | C | POSIX | en)
    language=""
    title_main="^Scheduler - " title_new="^New\\.\\.\\.$" title_power="^New power event$"
    title_about="^About kalmo32$" title_help="^Scheduler Help$" title_countdown="^Suspend$"
    title_message="Message$" key_power=alt+p key_about=a ;;
  de)
    title_main="^Zeitplaner - " title_new="^Neu\\.\\.\\.$" title_power="^Neues Weckereignis$"
    title_about="^[^ ]+ kalmo32$" title_help="^Hilfe zum Zeitplaner$" title_countdown="^Bereitschaft$"
    title_message="Nachricht$" key_power=alt+w key_about="Up Return" ;;  # About is the menu's last item
  *) echo "screenshots: no window titles known for --lang $lang" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" xvfb openbox imagemagick xdotool trayer x11-utils
if [[ -z "$build_dir" ]]; then
  "$root/scripts/build.sh" >/dev/null
  build_dir=$root/build
else
  cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
  cmake --build "$build_dir" --target scheduler NOTIVOX.EXE >/dev/null
fi

faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Openbox 3.6 draws the maximise button of a window that may not be maximised whenever the
# window has a minimise button as well (its title layout looks past the button it places).
# With the maximise button placed after the minimise button, the title bar shows what each
# window allows; the windows and their size hints are the same either way.
openbox_config=(--config-file "$work/openbox.xml")
if [[ -f /etc/xdg/openbox/rc.xml ]]; then
  sed 's|<titleLayout>[A-Z]*</titleLayout>|<titleLayout>NLMIC</titleLayout>|' /etc/xdg/openbox/rc.xml \
    >"$work/openbox.xml"
else
  openbox_config=()
fi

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

# The newest visible window whose title matches, waiting for it (30 seconds unless told).
find_window() {
  local id
  id=$(timeout "${wait_seconds:-30}" xdotool search --sync --onlyvisible --name "$1" | tail -n 1) || {
    echo "screenshots: no window titled '$1' appeared" >&2
    return 1
  }
  echo "$id"
}

shoot() {  # window-title-pattern output
  local id
  id=$(find_window "$1")
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.8
  import -window "$id" -frame "$2"
}

# Sends keys to the window whose title matches, once it is active.
keys_to() {  # window-title-pattern key...
  local id
  id=$(find_window "$1")
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --clearmodifiers "$@"
}

# The centre of the program's window docked in the notification area (below the given y), as
# "x y" on the screen, waiting up to 10 seconds for it.
tray_icon_centre() {  # top-of-tray
  for _ in $(seq 50); do
    # awk reads the whole tree: stopping early would end xwininfo by a broken pipe.
    xwininfo -root -tree | awk -v top="$1" '/\("scheduler" "Scheduler"\)/ && !found {
        n = split($NF, at, "+"); split($(NF - 1), size, "[x+]")
        if (n == 3 && at[3] >= top) { centre = (at[2] + int(size[1] / 2)) " " (at[3] + int(size[2] / 2)); found = 1 }
      } END { if (found) print centre; exit !found }' && return 0
    sleep 0.2
  done
  return 1
}

wait_gone() {  # window-title-pattern
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  echo "screenshots: the window titled '$1' did not close" >&2
  return 1
}

shoot_scale() {  # scale output-folder
  local scale=$1 out=$2 dir="$work/run$1"
  # Wide enough for the editor and the help viewer side by side.
  local width=$((1280 * scale)) height=$((800 * scale))
  local display=$display_given
  if [[ -z "$display" ]]; then
    display=:$((90 + RANDOM % 9))
    while [[ -e /tmp/.X${display#:}-lock ]]; do display=:$((90 + RANDOM % 9)); done
  fi
  for _ in $(seq 50); do [[ -e /tmp/.X${display#:}-lock ]] || break; sleep 0.2; done

  Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  export DISPLAY=$display
  openbox "${openbox_config[@]}" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1

  mkdir -p "$out" "$dir/runtime" && chmod 700 "$dir/runtime"
  cp -r "$build_dir/bin" "$dir/bin"
  write_events "$dir/bin"
  local run=(env QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config"
             SCHEDULE_DRIVER=simulated LC_ALL=C)
  if [[ -n "$language" ]]; then
    run=(env -u LC_ALL -u LC_MESSAGES QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$dir/runtime"
         XDG_CONFIG_HOME="$dir/config" SCHEDULE_DRIVER=simulated LANG="$lang")
    # The conventions of the language, whether or not its locale is generated on this machine.
    mkdir -p "$dir/config/scheduler"
    printf '[intl]\nsDate=.\nsShortDate=dd.MM.yyyy\nsTime=:\niTime=1\niTLzero=1\n' >"$dir/config/scheduler/intl.ini"
  fi
  # The clock starts shortly before the suspend event of 08:00, which opens the countdown at
  # about 08:00:01; everything else is taken before then.
  "${run[@]}" LD_PRELOAD="$faketime_lib" FAKETIME="@2026-12-18 07:59:15" "$dir/bin/scheduler" >/dev/null 2>&1 &
  local scheduler=$!
  pids+=("$scheduler")

  local main=$title_main
  shoot "$main" "$out/main-window.png"

  keys_to "$main" alt+n
  shoot "$title_new" "$out/editor.png"
  # F1 opens the guide beside the editor, which stays open and usable.
  local editor viewer
  editor=$(find_window "$title_new")
  xdotool windowmove --sync "$editor" 0 0 >/dev/null 2>&1 || true
  # The main window rises with its editor: it goes below the picture.
  xdotool windowmove --sync "$(find_window "$main")" 0 $((600 * scale)) >/dev/null 2>&1 || true
  keys_to "$title_new" F1
  viewer=$(find_window "$title_help")
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  local editor_right=$((X + WIDTH)) editor_bottom=$((Y + HEIGHT))
  # The same height as the editor's, title bar and all.
  xdotool windowmove --sync "$viewer" $((editor_right + 12 * scale)) "$Y" >/dev/null 2>&1 || true
  xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true
  sleep 0.8
  eval "$(xdotool getwindowgeometry --shell "$viewer")"
  local right=$((X + WIDTH + 8 * scale)) bottom=$((Y + HEIGHT > editor_bottom ? Y + HEIGHT : editor_bottom))
  import -window root -crop "${right}x$((bottom + 8 * scale))+0+0" +repage "$out/editor-with-help.png"
  keys_to "$title_help" Escape
  wait_gone "$title_help"
  keys_to "$title_new" Escape
  wait_gone "$title_new"
  xdotool windowmove --sync "$(find_window "$main")" $((10 * scale)) $((10 * scale)) >/dev/null 2>&1 || true

  keys_to "$main" $key_power
  shoot "$title_power" "$out/power-event-editor.png"
  keys_to "$title_power" Escape
  wait_gone "$title_power"

  # The system menu opens on a right click on the window outside its controls.
  local id
  id=$(find_window "$main")
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool mousemove --window "$id" $((6 * scale)) $((40 * scale)) click 3
  sleep 0.5
  xdotool key $key_about
  shoot "$title_about" "$out/about.png"
  keys_to "$title_about" Return
  wait_gone "$title_about"

  # The focus starts on the first command button; Help is the sixth.
  keys_to "$main" Tab Tab Tab Tab Tab space
  shoot "$title_help" "$out/help-viewer.png"
  keys_to "$title_help" alt+F4
  # Back to the list, so that Enter later presses the default button (OK).
  keys_to "$main" Tab

  wait_seconds=90 find_window "$title_countdown" >/dev/null
  shoot "$title_countdown" "$out/countdown.png"
  keys_to "$title_countdown" Escape
  wait_gone "$title_countdown"

  "${run[@]}" "$dir/bin/NOTIVOX.EXE" 2 >/dev/null 2>&1 &
  local notivox=$!
  pids+=("$notivox")
  shoot "$title_message" "$out/message-program.png"
  keys_to "$title_message" Return
  wait "$notivox" 2>/dev/null || true

  # The notification area comes now, so that it covers none of the windows above. OK hides the
  # main window into it; a right click on the icon opens the icon's menu.
  local tray_height=$((28 * scale))
  trayer --edge bottom --align right --widthtype pixel --width $((120 * scale)) \
    --heighttype pixel --height "$tray_height" --transparent false --tint 0x808080 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  keys_to "$main" Return
  wait_gone "$main"
  local icon
  icon=$(tray_icon_centre "$((height - tray_height))") || {
    echo "screenshots: no tray icon appeared" >&2
    return 1
  }
  xdotool mousemove $icon click 3
  sleep 1
  import -window root -crop "$((320 * scale))x$((200 * scale))+$((width - 320 * scale))+$((height - 200 * scale))" \
    +repage -trim +repage "$out/tray-menu.png"
  xdotool key Escape

  kill "$scheduler" 2>/dev/null || true
  wait "$scheduler" 2>/dev/null || true

  # The main window once more, under a dark palette.
  "${run[@]}" SCHEDULE_PALETTE=dark LD_PRELOAD="$faketime_lib" FAKETIME="@2026-12-18 07:59:15" \
    "$dir/bin/scheduler" >/dev/null 2>&1 &
  scheduler=$!
  pids+=("$scheduler")
  shoot "$main" "$out/main-window-dark.png"
  kill "$scheduler" 2>/dev/null || true
  wait "$scheduler" 2>/dev/null || true

  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

for scale in "${scales[@]}"; do
  out="$root/docs/screenshots"
  [[ -n "$language" ]] && out="$out/$language"
  [[ "$scale" != 1 ]] && out="$out/x$scale"
  shoot_scale "$scale" "$out"
done
echo "Screenshots written to $root/docs/screenshots${language:+/$language}"
