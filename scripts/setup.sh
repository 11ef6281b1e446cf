#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, when it is missing.
# Usage: setup.sh [extra-package...]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev faketime dbus dbus-bin xauth xvfb desktop-file-utils)
# The session manager's protocol: the program's client and the tests' session manager.
packages+=(libsm-dev libice-dev)
# The manual page's check (groff).
packages+=(groff-base)
# The tests on a real display: a notification area, window manager and X tools.
packages+=(trayer xdotool x11-utils openbox)
# The tests on a real Wayland compositor: weston's headless backend and Qt's Wayland platform.
packages+=(weston qt6-wayland)
packages+=(qt6ct)  # a desktop UI font set as a user sets it, for the dialogs' font tests
# A notification daemon that the bus starts on demand (dunst, with dunstctl).
packages+=(dunst)
# The screen readers' view of the windows: the AT-SPI bus and registry, and pyatspi to read it.
packages+=(at-spi2-core python3-pyatspi)
# Qt's lupdate and lrelease for the program's translations, and Qt's own German texts.
packages+=(qt6-l10n-tools qt6-translations-l10n)

# The tests of the event file's access control list, and of a run as another user.
packages+=(acl util-linux)

# The format check of the sources.
packages+=(clang-format)
# The Debian package and its checks: cpack's dependencies from the binaries (dpkg-shlibdeps,
# file), lintian, the AppStream metadata's validator.
packages+=(dpkg-dev file lintian appstream)

# Scripts that need more (screenshots, benchmarks) name their extra packages as arguments.
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
