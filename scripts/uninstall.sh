#!/usr/bin/env bash
# Removes what scripts/install.sh installed: scripts/uninstall.sh [PREFIX] (default ~/.local).
# Your events, PREFIX/lib/scheduler/SCHEDULE.INI, are kept; delete that file yourself if you
# no longer want them. The autostart entry goes too when it starts this program.
set -euo pipefail
# PREFIX as given, made absolute (the same string the installation wrote into its entries).
absolute() { local path=$1; [[ "$path" == /* ]] || path="$PWD/$path"; printf '%s' "${path%/}"; }
prefix=$(absolute "${1:-$HOME/.local}")
dir="$prefix/lib/scheduler"
entry="$prefix/share/applications/scheduler.desktop"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
[[ "$config" == /* ]] || config="$HOME/.config"
autostart="$config/autostart/scheduler.desktop"

remove() {
  if [[ -e "$1" || -L "$1" ]]; then
    rm -f -- "$1"
    echo "Removed: $1"
  fi
}

# The autostart entry is a copy of the desktop entry; the same TryExec line says it is ours.
if [[ -f "$autostart" && -f "$entry" ]] &&
   [[ "$(grep -m1 '^TryExec=' "$autostart")" == "$(grep -m1 '^TryExec=' "$entry")" ]]; then
  remove "$autostart"
fi

link="$prefix/bin/scheduler"
if [[ -L "$link" && "$(realpath -m -- "$link")" == "$(realpath -m -- "$dir/scheduler")" ]]; then
  remove "$link"
elif [[ -e "$link" || -L "$link" ]]; then
  echo "Left alone: $link (not the link to $dir/scheduler)"
fi

remove "$entry"
remove "$prefix/share/man/man1/scheduler.1"
for size in 16 32 48 64; do
  remove "$prefix/share/icons/hicolor/${size}x${size}/apps/scheduler.png"
done
remove "$prefix/share/icons/hicolor/scalable/apps/scheduler.svg"
for name in scheduler NOTIVOX.EXE SCHEDULE.HLP; do
  remove "$dir/$name"
done
# The translations and the help files in other languages.
for file in "$dir"/translations/scheduler_*.qm "$dir"/translations/SCHEDULE_*.HLP; do
  remove "$file"
done
[[ -d "$dir/translations" ]] && rmdir --ignore-fail-on-non-empty -- "$dir/translations"

if [[ -e "$dir/SCHEDULE.INI" ]]; then
  echo "Kept your events: $dir/SCHEDULE.INI"
elif [[ -d "$dir" ]]; then
  rmdir --ignore-fail-on-non-empty -- "$dir"
fi
