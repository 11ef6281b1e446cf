#!/usr/bin/env bash
# Lets the installed scheduler wake the computer: run once as root, after every installation.
#   sudo scripts/grant-wakeup.sh [PREFIX]           grant CAP_WAKE_ALARM
#   sudo scripts/grant-wakeup.sh --revoke [PREFIX]  take it away again
# PREFIX is the one given to install.sh; by default ~/.local of the user who ran sudo. The
# Debian package's program is PREFIX /usr; the package itself offers the other way, the group
# scheduler-wake and its udev rule (docs/install.md).
#
# The capability lets the program set a wake alarm (a CLOCK_REALTIME_ALARM timer) and nothing
# else. A program file with a capability runs in the loader's secure mode: LD_LIBRARY_PATH,
# LD_PRELOAD and the like are ignored for it (so, for example, libfaketime cannot be preloaded
# into it), and it leaves no core dump. Writing or replacing the file, as every installation
# does, removes the capability; run this script again then.
set -euo pipefail
usage() { echo "usage: $0 [--revoke] [PREFIX]" >&2; exit 2; }

action=grant
if [[ "${1:-}" == "--revoke" ]]; then action=revoke; shift; fi
(($# <= 1)) || usage
[[ "${1:-}" != -* ]] || usage

if [[ $(id -u) -ne 0 ]]; then
  { printf 'Run this as root: sudo %q' "$0"; printf ' %q' "$@"; echo; } >&2
  exit 1
fi
if ! command -v setcap >/dev/null; then
  echo "setcap is missing: apt-get install libcap2-bin" >&2
  exit 1
fi

if (($# == 1)); then
  prefix=$1
else
  # Under sudo, HOME may be root's: the installation is in the invoking user's home.
  user=${SUDO_USER:-$(id -un)}
  home=$(getent passwd "$user" | cut -d: -f6)
  prefix="${home:-$HOME}/.local"
fi
program="$prefix/lib/scheduler/scheduler"

# The file itself, not a link: a capability belongs to one file.
if [[ -L "$program" || ! -f "$program" ]]; then
  echo "No installed scheduler at $program: install it first with scripts/install.sh" >&2
  exit 1
fi

if [[ "$action" == revoke ]]; then
  setcap -r "$program" 2>/dev/null || true
  echo "Timed wake-up is no longer granted to $program."
  exit 0
fi

if ! setcap cap_wake_alarm+ep "$program"; then
  echo "setcap failed: the file system of $program may not keep capabilities." >&2
  echo "See docs/install.md for the udev rule that does the same for a group." >&2
  exit 1
fi
getcap "$program"
echo "Timed wake-up is granted. Restart the Scheduler: New power event and Wakeup are enabled."
