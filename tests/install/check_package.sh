#!/usr/bin/env bash
# The Debian package of this build, made and checked as an administrator takes it:
#   check_package.sh build    BUILD_DIR OUT_DIR   cpack -G DEB into OUT_DIR
#   check_package.sh contents BUILD_DIR OUT_DIR   its file list, owners and modes, control data
#   check_package.sh lintian  BUILD_DIR OUT_DIR   lintian: no error, no warning
#   check_package.sh metadata BUILD_DIR OUT_DIR   appstreamcli validate, desktop-file-validate
#   check_package.sh users    BUILD_DIR OUT_DIR   unpacked (dpkg-deb -x) into a root-owned
#       folder and run there by two users made for the test: each one's --where, --add, --list,
#       New in the window and the file watch use that user's own SCHEDULE.INI; each has their
#       own instance. Needs root (to make the users); Xvfb, xdotool and libfaketime for the
#       window's part.
# A check whose tool is missing exits 77 (skipped) with one line saying so.
set -euo pipefail
mode=${1:?usage: check_package.sh build|contents|lintian|metadata|users BUILD_DIR OUT_DIR}
build=$(cd "${2:?BUILD_DIR}" && pwd)
out=${3:?OUT_DIR}
skip() { echo "SKIP: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
finish() { ((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed (a Debian system has it)"
version=$("$build/bin/scheduler" --version | awk '{print $2}')
arch=$(dpkg --print-architecture)
package=$out/scheduler_${version}_${arch}.deb

if [[ "$mode" == build ]]; then
  cpack=${CPACK:-cpack}
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (Debian package dpkg-dev)"
  rm -rf "$out"
  mkdir -p "$out"
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; echo "FAIL: cpack could not build the package"; exit 1; }
  [[ -f "$package" ]] || { echo "FAIL: no $package: $(ls "$out")"; exit 1; }
  echo "ok: built $package"
  exit 0
fi
[[ -f "$package" ]] || { echo "FAIL: no package $package (the test package_build makes it)"; exit 1; }

work=$(mktemp -d)
cleanups=()
# The programs this run started from the unpacked package, by their process ids.
stop_programs() {
  local exe pids=()
  for exe in /proc/[0-9]*/exe; do
    [[ "$(readlink "$exe" 2>/dev/null)" == "$work"/* ]] && pids+=("$(basename "$(dirname "$exe")")")
  done
  ((${#pids[@]})) || return 0
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    local alive=0 pid
    for pid in "${pids[@]}"; do [[ -e /proc/$pid ]] && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
  sleep 0.2
}
cleanup() {
  local i
  stop_programs
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

case "$mode" in
contents)
  # Every file and link, as "owner mode path[ -> target]".
  dpkg-deb -c "$package" | awk '$1 !~ /^d/ { line = $2 " " $1 " " $6; if ($7 == "->") line = line " -> " $8; print line }' \
    >"$work/files"
  cat >"$work/expected" <<EOF
root/root lrwxrwxrwx ./usr/bin/scheduler -> ../lib/scheduler/scheduler
root/root -rwxr-xr-x ./usr/lib/scheduler/NOTIVOX.EXE
root/root -rw-r--r-- ./usr/lib/scheduler/modules/window.so
root/root -rwxr-xr-x ./usr/lib/scheduler/scheduler
root/root -rw-r--r-- ./usr/lib/udev/rules.d/60-scheduler-wakealarm.rules
root/root -rw-r--r-- ./usr/share/applications/scheduler.desktop
root/root -rw-r--r-- ./usr/share/doc/scheduler/changelog.gz
root/root -rw-r--r-- ./usr/share/doc/scheduler/copyright
root/root -rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/scheduler.png
root/root -rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/scheduler.png
root/root -rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/scheduler.png
root/root -rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/scheduler.png
root/root -rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/scheduler.svg
root/root -rw-r--r-- ./usr/share/man/man1/scheduler.1.gz
root/root -rw-r--r-- ./usr/share/metainfo/org.example.scheduler.metainfo.xml
root/root -rw-r--r-- ./usr/share/scheduler/SCHEDULE.HLP
root/root -rw-r--r-- ./usr/share/scheduler/translations/SCHEDULE_de.HLP
root/root -rw-r--r-- ./usr/share/scheduler/translations/scheduler_de.qm
EOF
  if diff -u "$work/expected" <(sort -k3 "$work/files") >"$work/diff"; then
    pass "the package holds the programs, help, translations, entries, icons, manual page, metadata, udev rule and documents, owned by root"
  else
    fail "the package's files differ from the expected list:"; cat "$work/diff"
  fi
  dpkg-deb --info "$package" >"$work/info"
  field() { dpkg-deb --field "$package" "$1"; }
  [[ "$(field Package)" == scheduler && "$(field Version)" == "$version" && "$(field Architecture)" == "$arch" ]] &&
    pass "scheduler $version for $arch" || fail "name, version or architecture: $(field Package) $(field Version) $(field Architecture)"
  depends=$(field Depends)
  echo "Depends: $depends"
  for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libsm6 libice6 libstdc++6 libc6 adduser; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends does not name $library"
  done
  pass "the dependencies come from the programs' libraries (and adduser for the postinst)"
  grep -q ' postinst ' "$work/info" && pass "a postinst makes the group" || fail "no postinst"
  dpkg-deb -e "$package" "$work/control"
  grep -q 'addgroup --system --quiet scheduler-wake' "$work/control/postinst" || fail "the postinst does not make the group scheduler-wake"
  dpkg-deb -x "$package" "$work/root"
  entry=$work/root/usr/share/applications/scheduler.desktop
  [[ "$(grep '^Exec=' "$entry")" == 'Exec="/usr/bin/scheduler"' && "$(grep '^TryExec=' "$entry")" == 'TryExec=/usr/bin/scheduler' ]] &&
    pass "the desktop entry starts /usr/bin/scheduler" || fail "the desktop entry's command: $(grep Exec "$entry" | tr '\n' ' ')"
  grep -q 'scheduler-wake' "$work/root/usr/lib/udev/rules.d/60-scheduler-wakealarm.rules" || fail "the udev rule does not name the group"
  [[ "$(gzip -dc "$work/root/usr/share/man/man1/scheduler.1.gz")" == "$(cat "$(dirname "$0")/../../res/scheduler.1")" ]] &&
    pass "the manual page is the source's" || fail "the manual page differs from res/scheduler.1"
  ;;
lintian)
  command -v lintian >/dev/null || skip "lintian is not installed (scripts/setup.sh installs it)"
  # Left, of information only (I:): the programs are built with the project's own compiler
  # flags, without -D_FORTIFY_SOURCE and -z now (hardening-no-fortify-functions,
  # hardening-no-bindnow), and cpack's strip keeps the .comment section
  # (binary-has-unneeded-section).
  if lintian --fail-on error,warning --display-info "$package" >"$work/lintian" 2>&1; then
    pass "lintian finds no error and no warning"
  else
    fail "lintian:"
  fi
  grep -v -e '^N:' -e 'running with root privileges' "$work/lintian" || true
  ;;
metadata)
  command -v appstreamcli >/dev/null || skip "appstreamcli is not installed (Debian package appstream)"
  command -v desktop-file-validate >/dev/null || skip "desktop-file-validate is not installed (desktop-file-utils)"
  dpkg-deb -x "$package" "$work/root"
  metainfo=$(ls "$work"/root/usr/share/metainfo/*.metainfo.xml)
  appstreamcli validate --no-net --pedantic "$metainfo" && pass "appstreamcli validate: $(basename "$metainfo")" ||
    fail "appstreamcli validate $(basename "$metainfo")"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
  appstreamcli validate-tree --no-net "$work/root" && pass "appstreamcli validate-tree: the desktop entry and icon are found" ||
    fail "appstreamcli validate-tree"
  result=$(desktop-file-validate "$work/root/usr/share/applications/scheduler.desktop" 2>&1) && [[ -z "$result" ]] &&
    pass "desktop-file-validate: the desktop entry is clean" || fail "desktop-file-validate: $result"
  ;;
users)
  [[ $(id -u) -eq 0 ]] || skip "not root: the two users of the package's run cannot be made"
  for tool in useradd userdel setpriv; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
  # A root-owned folder outside /usr that the users may read, as a system-wide installation is.
  chmod 755 "$work"
  tree=$work/tree
  dpkg-deb -x "$package" "$tree"
  program=$tree/usr/bin/scheduler
  users=()
  for name in a b; do
    user=schedtest-$name-$$
    home=$work/home-$name
    useradd --no-create-home --home-dir "$home" --shell /bin/sh --user-group "$user" >/dev/null
    cleanups+=("userdel $user >/dev/null 2>&1")
    mkdir -p "$home/runtime"
    chown -R "$user:$user" "$home"
    chmod 700 "$home" "$home/runtime"
    users+=("$user")
  done
  user_a=${users[0]} user_b=${users[1]}
  home_a=$work/home-a home_b=$work/home-b
  # User a with the default data folder, user b with XDG_DATA_HOME of their own.
  file_a=$home_a/.local/share/scheduler/SCHEDULE.INI
  file_b=$home_b/data/scheduler/SCHEDULE.INI
  as() {  # user command...: the user's environment, no desktop session or bus
    local user=$1 home
    shift
    home=$(getent passwd "$user" | cut -d: -f6)
    local extra=()
    [[ "$user" == "$user_b" ]] && extra+=(XDG_DATA_HOME="$home/data")
    [[ -n "${DISPLAY:-}" ]] && extra+=(DISPLAY="$DISPLAY")
    [[ -n "${PRELOAD_FOR_RUN:-}" ]] &&
      extra+=(LD_PRELOAD="$PRELOAD_FOR_RUN" FAKETIME="$FAKETIME_FOR_RUN" FAKETIME_NO_CACHE=1)
    setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$home" \
      XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" "${extra[@]}" LC_ALL="${LC_ALL_FOR_RUN:-C}" TZ=UTC \
      QT_QPA_PLATFORM="${PLATFORM_FOR_RUN:-offscreen}" SCHEDULE_DRIVER=simulated SCHEDULE_UNATTENDED="$home/messages.log" \
      DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
      "$@"
  }

  [[ "$(as "$user_a" "$program" --where)" == "$file_a" ]] && pass "a: --where names ~/.local/share/scheduler/SCHEDULE.INI" ||
    fail "a: --where printed $(as "$user_a" "$program" --where)"
  [[ "$(as "$user_b" "$program" --where)" == "$file_b" ]] && pass "b: --where names \$XDG_DATA_HOME/scheduler/SCHEDULE.INI" ||
    fail "b: --where printed $(as "$user_b" "$program" --where)"
  for user in "$user_a" "$user_b"; do
    file=$([[ "$user" == "$user_a" ]] && echo "$file_a" || echo "$file_b")
    [[ "$(stat -c '%U %a' "$file")" == "$user 600" && "$(stat -c '%U %a' "$(dirname "$file")")" == "$user 700" ]] &&
      pass "$user: the event file is the user's, mode 0600 in a folder of mode 0700" ||
      fail "$user: $(stat -c '%U %a %n' "$file" "$(dirname "$file")" | tr '\n' ' ')"
  done
  as "$user_a" "$program" --help | grep -qF "Your events are in $file_a." && pass "a: --help names the user's file" ||
    fail "a: --help does not name $file_a"
  # The translations come from the package's share folder.
  LC_ALL_FOR_RUN=de_DE.UTF-8 as "$user_a" "$program" --help | grep -q '^Aufruf:' &&
    pass "a: the German texts come from /usr/share/scheduler/translations" || fail "a: no German help"

  [[ "$(as "$user_a" "$program" --add --frequency daily --time 07:00 --action message --command "a's message" --description "a's reminder")" == 1 ]] ||
    fail "a: --add did not print 1"
  [[ "$(as "$user_b" "$program" --add --frequency weekly --day friday --time 18:00 --action message --command "b's message" --description "b's backup")" == 1 ]] ||
    fail "b: --add did not print 1"
  list_a=$(as "$user_a" "$program" --list)
  list_b=$(as "$user_b" "$program" --list)
  [[ "$list_a" == 1$'\t'"a's reminder"* && "$list_a" != *"b's"* ]] && pass "a: --list shows a's event alone" ||
    fail "a: --list: $list_a"
  [[ "$list_b" == 1$'\t'"b's backup"* && "$list_b" != *"a's"* ]] && pass "b: --list shows b's event alone" ||
    fail "b: --list: $list_b"
  if as "$user_b" cat "$file_a" >/dev/null 2>&1 || as "$user_b" sh -c "echo >>'$file_a'" 2>/dev/null; then
    fail "b can read or change a's events"
  else
    pass "b can neither read nor change a's events"
  fi
  found=$(find "$tree" -name 'SCHEDULE.INI*' -o -name '.SCHEDULE.INI*')
  [[ -z "$found" ]] && pass "nothing was written into the installation" || fail "written into the installation: $found"

  # The window: both users' at once on one display, each its own instance; New and the file
  # watch on the user's own file.
  faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1 || true)
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || [[ -z "$faketime_lib" ]]; then
    echo "SKIP (the window's part): Xvfb, xdotool or libfaketime is not installed"
    finish
    exit 0
  fi
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
  cleanups+=("kill $! 2>/dev/null")
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  windows() { xdotool search --onlyvisible --name '^Scheduler' 2>/dev/null | wc -l; }
  at_least_windows() { (($(windows) >= $1)); }
  # Up to 30 seconds: a first window on a loaded machine may take a while.
  eventually() { for _ in $(seq 150); do "$@" && return 0; sleep 0.2; done; "$@"; }
  # The clock of both windows from 10:29:50; b's event of 10:30 is added while they run.
  start_window() {  # user
    PLATFORM_FOR_RUN=xcb PRELOAD_FOR_RUN=$faketime_lib FAKETIME_FOR_RUN="@2001-03-05 10:29:50" \
      as "$1" "$program" >"$work/$1.log" 2>&1 &
  }
  start_window "$user_a"
  eventually at_least_windows 1 || fail "a's window did not appear: $(cat "$work/$user_a.log")"
  start_window "$user_b"
  eventually at_least_windows 2 && pass "a's and b's windows run side by side: an instance each" ||
    fail "b's window did not appear beside a's ($(windows) windows)"
  as "$user_b" "$program" --add --frequency daily --time 10:30 --action program \
    --command "/bin/sh -c \"echo performed >> $home_b/performed\"" --description "b's 10:30" >/dev/null ||
    fail "b: --add of the 10:30 event was refused"
  # A second start of a's brings a's window forward and ends; b's runs on.
  PLATFORM_FOR_RUN=xcb as "$user_a" timeout 20 "$program" &&
    pass "a's second start ended at once" || fail "a's second start did not end"
  # New power event in a's window: the one whose process is a's.
  for id in $(xdotool search --onlyvisible --name '^Scheduler' 2>/dev/null); do
    pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
    [[ -n "$pid" && "$(stat -c %U "/proc/$pid" 2>/dev/null)" == "$user_a" ]] && window_a=$id
  done
  if [[ -n "${window_a:-}" ]]; then
    xdotool windowactivate --sync "$window_a" >/dev/null 2>&1 || xdotool windowfocus --sync "$window_a" || true
    sleep 0.5
    xdotool key --clearmodifiers alt+p
    editor=$(timeout 20 xdotool search --sync --onlyvisible --name '^New power event$' 2>/dev/null | tail -n 1 || true)
    if [[ -n "$editor" ]]; then
      xdotool windowfocus --sync "$editor" >/dev/null 2>&1 || true
      sleep 0.3
      xdotool key --clearmodifiers Down Return
    fi
    eventually grep -q '^description=New power event' "$file_a" && pass "a: New in a's window added to a's file" ||
      fail "a: New did not reach $file_a ($(tr '\n' ' ' <"$file_a"))"
    grep -q 'New power event' "$file_b" && fail "a's New reached b's file"
    [[ "$(as "$user_a" "$program" --list | cut -f2)" == *"New power event"* ]] &&
      pass "a: the command line lists what a's window added" || fail "a: --list does not show the window's event"
  else
    fail "no window of a's process"
  fi
  for _ in $(seq 100); do [[ -s "$home_b/performed" ]] && break; sleep 0.2; done
  [[ "$(cat "$home_b/performed" 2>/dev/null)" == performed ]] &&
    pass "b: b's window saw the command line's event through its file watch and performed it once" ||
    fail "b: the event added by the command line was not performed by b's window"
  [[ ! -e "$home_a/performed" ]] || fail "b's event was performed for a"
  found=$(find "$tree" -name 'SCHEDULE.INI*' -o -name '.SCHEDULE.INI*')
  [[ -z "$found" ]] || fail "the windows wrote into the installation: $found"
  ;;
*)
  echo "unknown check $mode" >&2
  exit 2
  ;;
esac
finish
