#!/usr/bin/env bash
# Starts the installed scheduler in the notification area (with --tray) whenever your session
# starts, or stops that:
#   scripts/autostart.sh enable|disable [PREFIX]     (PREFIX as given to install.sh, ~/.local)
# The program itself writes or removes your autostart entry, ~/.config/autostart/scheduler.desktop
# (scheduler --autostart on|off, which the package's program offers as well).
set -euo pipefail
usage() { echo "usage: $0 enable|disable [PREFIX]" >&2; exit 2; }
(($# >= 1 && $# <= 2)) || usage
# PREFIX as given, made absolute (the same string the installation wrote into its entries).
absolute() { local path=$1; [[ "$path" == /* ]] || path="$PWD/$path"; printf '%s' "${path%/}"; }
prefix=$(absolute "${2:-$HOME/.local}")
program="$prefix/lib/scheduler/scheduler"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
[[ "$config" == /* ]] || config="$HOME/.config"
autostart="$config/autostart/scheduler.desktop"

case "$1" in
  enable)
    if [[ ! -x "$program" ]]; then
      echo "No installed scheduler in $prefix: install it first with scripts/install.sh" >&2
      exit 1
    fi
    exec "$program" --autostart on
    ;;
  disable)
    # Without the program too: the entry may name one that is gone.
    if [[ -x "$program" ]]; then exec "$program" --autostart off; fi
    if [[ -e "$autostart" ]]; then
      rm -f "$autostart"
      echo "The Scheduler no longer starts with your session."
    else
      echo "The Scheduler was not set to start with your session."
    fi
    ;;
  *) usage ;;
esac
