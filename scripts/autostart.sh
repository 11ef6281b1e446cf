#!/usr/bin/env bash
# Starts the installed scheduler in the notification area (with --tray) whenever your session
# starts, or stops that:
#   scripts/autostart.sh enable|disable [PREFIX]     (PREFIX as given to install.sh, ~/.local)
# It writes or removes the XDG autostart entry ~/.config/autostart/scheduler.desktop.
set -euo pipefail
usage() { echo "usage: $0 enable|disable [PREFIX]" >&2; exit 2; }
(($# >= 1 && $# <= 2)) || usage
# PREFIX as given, made absolute (the same string the installation wrote into its entries).
absolute() { local path=$1; [[ "$path" == /* ]] || path="$PWD/$path"; printf '%s' "${path%/}"; }
prefix=$(absolute "${2:-$HOME/.local}")
config="${XDG_CONFIG_HOME:-$HOME/.config}"
[[ "$config" == /* ]] || config="$HOME/.config"
autostart="$config/autostart/scheduler.desktop"

case "$1" in
  enable)
    entry="$prefix/share/applications/scheduler.desktop"
    if [[ ! -f "$entry" ]]; then
      echo "No installed scheduler in $prefix: install it first with scripts/install.sh" >&2
      exit 1
    fi
    # The installed entry with --tray after the command: its Exec line is quoted already. The
    # switch hides the window to its icon in the notification area, as OK does.
    mkdir -p "$config/autostart"
    sed -e '/^Exec=/s/$/ --tray/' "$entry" >"$autostart.new"
    mv -f "$autostart.new" "$autostart"
    echo "The Scheduler now starts in the notification area with your session ($autostart)."
    ;;
  disable)
    if [[ -e "$autostart" ]]; then
      rm -f "$autostart"
      echo "The Scheduler no longer starts with your session."
    else
      echo "The Scheduler was not set to start with your session."
    fi
    ;;
  *) usage ;;
esac
