#!/usr/bin/env bash
# Removes what scripts/install.sh installed: scripts/uninstall.sh [PREFIX] (default ~/.local).
# Your events, PREFIX/lib/scheduler/SCHEDULE.INI, are kept; delete that file yourself if you
# no longer want them. The autostart entry goes too when it starts this program.
# (The Debian package is removed with apt remove scheduler; it keeps the events of every user,
# in ~/.local/share/scheduler, as they are.)
set -euo pipefail
# PREFIX as given, made absolute (the same string the installation wrote into its entries).
absolute() { local path=$1; [[ "$path" == /* ]] || path="$PWD/$path"; printf '%s' "${path%/}"; }
prefix=$(absolute "${1:-$HOME/.local}")
dir="$prefix/lib/scheduler"
data="$prefix/share/scheduler"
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

# The autostart entry is ours when its TryExec names this installation's program (as
# scheduler --autostart on writes it) or its link (as older installations wrote it).
if [[ -f "$autostart" ]]; then
  tryexec=$(grep -m1 '^TryExec=' "$autostart" || true)
  if [[ "$tryexec" == "TryExec=$dir/scheduler" || "$tryexec" == "TryExec=$prefix/bin/scheduler" ]]; then
    remove "$autostart"
  fi
fi

link="$prefix/bin/scheduler"
if [[ -L "$link" && "$(realpath -m -- "$link")" == "$(realpath -m -- "$dir/scheduler")" ]]; then
  remove "$link"
elif [[ -e "$link" || -L "$link" ]]; then
  echo "Left alone: $link (not the link to $dir/scheduler)"
fi

remove "$entry"
remove "$prefix/share/man/man1/scheduler.1.gz"
remove "$prefix/share/man/man1/scheduler.1"
for file in "$prefix"/share/metainfo/*.metainfo.xml; do
  [[ -f "$file" ]] && grep -q '<launchable type="desktop-id">scheduler.desktop</launchable>' "$file" && remove "$file"
done
for size in 16 32 48 64; do
  remove "$prefix/share/icons/hicolor/${size}x${size}/apps/scheduler.png"
done
remove "$prefix/share/icons/hicolor/scalable/apps/scheduler.svg"
for name in scheduler modules/window.so NOTIVOX.EXE SCHEDULE.HLP; do
  remove "$dir/$name"
done
[[ -d "$dir/modules" ]] && rmdir --ignore-fail-on-non-empty -- "$dir/modules"
remove "$data/SCHEDULE.HLP"
# The translations and the help files in other languages, in the share folder and, from
# older installations, beside the program.
for folder in "$data" "$dir"; do
  for file in "$folder"/translations/scheduler_*.qm "$folder"/translations/SCHEDULE_*.HLP; do
    remove "$file"
  done
  [[ -d "$folder/translations" ]] && rmdir --ignore-fail-on-non-empty -- "$folder/translations"
done
[[ -d "$data" ]] && rmdir --ignore-fail-on-non-empty -- "$data"

if [[ -e "$dir/SCHEDULE.INI" ]]; then
  echo "Kept your events: $dir/SCHEDULE.INI"
elif [[ -d "$dir" ]]; then
  rmdir --ignore-fail-on-non-empty -- "$dir"
fi
