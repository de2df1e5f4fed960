#!/usr/bin/env bash
# The desktop road of an installed zvfirm, under a virtual X server (Xvfb), driven through
# XTEST (xdotool): the menu entry's Exec line with no file opens the folder chooser, and
# choosing the demo package (simulated drive) reaches the notice and the main dialog;
# Cancel in the chooser ends quietly with status 0; the same Exec line with the package's
# configuration file ("Open with zvfirm" in a file manager, a file named as the vendor likes)
# goes straight to the notice and the main dialog. Screenshots in <build>/desktop-entry/.
#
# usage: scripts/test-desktop-entry.sh ROOT [BUILD]
#   ROOT: an installed tree (DESTDIR of cmake --install, or an unpacked .deb) with usr/bin,
#   usr/lib/zvfirm and usr/share/applications; BUILD: where zvfirm-make-image was built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$1" && pwd)
build=${2:-${ZVFIRM_BUILD_DIR:-$top/build}}
entry=$root/usr/share/applications/org.zvfirm.zvfirm.desktop
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "test-desktop-entry: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$entry" ] || { echo "test-desktop-entry: no desktop entry in $root" >&2; exit 1; }

artefacts=$build/desktop-entry
rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/zvfirm-desktop-XXXXXX")
app_pid=""
# shellcheck source=scripts/lib/virtual-display.sh
. "$top/scripts/lib/virtual-display.sh"
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# The user's home: a Downloads folder with the demo package in a folder whose name has a
# blank, the configuration file under the name `ini`.
home=$work/home
make_package() {  # ini name
  local package="$home/Downloads/ZV-314K firmware"
  rm -rf "$home"
  mkdir -p "$package"
  cp "$top/examples/demo/zorvfirm.ini" "$package/$1"
  cp "$top/examples/demo/demo-drive.sim" "$package/"
  "$build/sim/zvfirm-make-image" "$package/ZV314K.BIN" >/dev/null
  echo "$package"
}

# Runs the entry's Exec line as a desktop does: %f replaced by the file, or dropped when
# there is none; started in the home folder with the installed program first on PATH. Only
# a private state folder and no system bus.
start_entry() {  # package folder, [file]
  local exec_line words=() word arguments=()
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  read -r -a words <<<"$exec_line"
  for word in "${words[@]}"; do
    if [ "$word" = "%f" ]; then
      [ $# -ge 2 ] && arguments+=("$2")
    else
      arguments+=("$word")
    fi
  done
  echo "Exec: ${arguments[*]}"
  (cd "$home" && exec env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
     LANG=C XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$home/.config" \
     DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
     ZVFIRM_SIMULATE="$1/demo-drive.sim" ZVFIRM_MESSAGE_LOG="$work/boxes.log" \
     "${arguments[@]}" >"$work/out.log" 2>&1) &
  app_pid=$!
}

shot() {  # window, name
  import -window "$1" "$artefacts/$2.png"
}

# Waits for the program to end; its exit status in `ended_with`.
ended_with=""
wait_for_end() {  # seconds
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      ended_with=0
      wait "$app_pid" || ended_with=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}

stop_app() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" || true; app_pid=""; fi
  cp "$work/out.log" "$artefacts/$1-output.log" 2>/dev/null || true
  cp "$work/boxes.log" "$artefacts/$1-boxes.log" 2>/dev/null || true
  rm -f "$work/boxes.log"
}

# The notice, then the main dialog with the simulated drive; Escape ends the program.
reach_main_dialog() {  # name
  local notice main
  if ! notice=$(window_of "Welcome"); then fail "$1: no notice"; cat "$work/out.log" >&2; return; fi
  sleep 0.3
  shot "$notice" "$1-notice"
  key "$notice" Return || { fail "$1: no key to the notice"; return; }
  if ! main=$(window_of ! "Welcome"); then fail "$1: no main dialog"; cat "$work/out.log" >&2; return; fi
  sleep 0.3
  shot "$main" "$1-main"
  pass "$1: main dialog '$(xdotool getwindowname "$main")'"
  if [ -s "$work/boxes.log" ]; then fail "$1: a message box came up:"; cat "$work/boxes.log" >&2; fi
  key "$main" Escape || fail "$1: no key to the main dialog"
  if wait_for_end 10; then pass "$1: Escape ends the program"; else fail "$1: Escape did not end it"; fi
}

# 1. The menu: the chooser opens in Downloads, the package folder is typed into it.
start_display 1024x768x24
package=$(make_package zorvfirm.ini)
start_entry "$package"
if chooser=$(window_of "Choose the folder of the update package"); then
  sleep 0.5
  shot "$chooser" menu-chooser
  pass "menu: the folder chooser opened"
  xdotool windowfocus --sync "$chooser"
  xdotool type --delay 20 "$package"
  xdotool key --delay 50 Return
  reach_main_dialog menu
else
  fail "menu: no folder chooser"; cat "$work/out.log" >&2
fi
stop_app menu
stop_display

# 2. The menu, and Cancel in the chooser: the program ends with status 0 and shows nothing.
start_display 1024x768x24
start_entry "$package"
if chooser=$(window_of "Choose the folder of the update package"); then
  key "$chooser" Escape
  if wait_for_end 10; then
    if [ "$ended_with" = 0 ]; then pass "menu, Cancel: status 0"; else fail "menu, Cancel: status $ended_with"; fi
    [ -e "$work/boxes.log" ] && fail "menu, Cancel: a message box came up"
  else
    fail "menu, Cancel: the program did not end"
  fi
else
  fail "menu, Cancel: no folder chooser"
fi
stop_app menu-cancel
stop_display

# 3. "Open with zvfirm" on the package's configuration file, which has a name of its own.
start_display 1024x768x24
package=$(make_package FWSETUP.INI)
start_entry "$package" "$package/FWSETUP.INI"
reach_main_dialog open-with
stop_app open-with
stop_display

if [ "$failures" -ne 0 ]; then
  echo "test-desktop-entry: $failures failure(s); screenshots in $artefacts" >&2
  exit 1
fi
echo "test-desktop-entry: OK; screenshots in $artefacts"
