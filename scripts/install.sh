#!/usr/bin/env bash
# Builds the scheduler and installs it for you: scripts/install.sh [PREFIX] (default ~/.local).
# The programs go to PREFIX/lib/scheduler, a link to PREFIX/bin/scheduler, the help and the
# translations to PREFIX/share/scheduler, a desktop entry and the icon to PREFIX/share. Your
# events stay beside the program, in PREFIX/lib/scheduler/SCHEDULE.INI, as the folder is yours
# (scheduler --where prints the path). Run it again after every update; the events stay as
# they are. For every user of the computer at once, build the Debian package instead
# (docs/install.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# PREFIX as given, made absolute (the same string the installation wrote into its entries).
absolute() { local path=$1; [[ "$path" == /* ]] || path="$PWD/$path"; printf '%s' "${path%/}"; }
prefix=$(absolute "${1:-$HOME/.local}")

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cmake --install "$root/build" --prefix "$prefix" --strip

program="$prefix/lib/scheduler/scheduler"
echo
echo "Installed: $program"
echo "Start it with: $prefix/bin/scheduler   (or from your desktop's menu: Scheduler)"
echo "Your events: $("$program" --where)"
echo "Start it hidden with every session: $prefix/bin/scheduler --autostart on"
if ! { command -v getcap >/dev/null && getcap "$program" | grep -q cap_wake_alarm; }; then
  echo "To let it wake the computer, run once: sudo $root/scripts/grant-wakeup.sh${1:+ \"$prefix\"}"
  echo "(an installation that replaced the program file takes the right away; run it again)"
fi
