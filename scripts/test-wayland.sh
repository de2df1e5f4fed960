#!/usr/bin/env bash
# The real zvfirm under a Wayland compositor: Weston, with its pixman renderer, draws into a
# window of a virtual X server (Xvfb), which is only its screen and keyboard: the program
# itself sees no X server (DISPLAY is unset) and runs on Qt's Wayland platform. Keys typed
# through XTEST reach the program the way a user's keys do, through the compositor. With
# the demo package and its simulated drive: the notice, the main dialog, an update started
# with Enter, the completion box shown for real and answered with Enter, Escape to end.
# Weston's scene graph (weston-debug) tells which windows the program has open; Weston's
# screenshooter keeps a picture of each step in <build>/wayland/.
#
# usage: scripts/test-wayland.sh [build folder]   (default: build/, or $ZVFIRM_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZVFIRM_BUILD_DIR:-$top/build}}
zvfirm=$build/ui/zvfirm
make_image=$build/sim/zvfirm-make-image
for tool in Xvfb xdotool weston weston-debug weston-screenshooter; do
  command -v "$tool" >/dev/null || { echo "test-wayland: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ ! -x "$zvfirm" ] || [ ! -x "$make_image" ]; then
  echo "test-wayland: build $build first" >&2
  exit 1
fi

artefacts=$build/wayland
rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/zvfirm-wayland-XXXXXX")
# The compositor's socket and the program's runtime folder: private, as a session's is.
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket="zvfirm-wayland"
# shellcheck source=scripts/lib/virtual-display.sh
. "$top/scripts/lib/virtual-display.sh"
weston_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# The X server that holds the compositor's window.
start_display 1100x820x24

# --debug lets weston-debug and the screenshooter in; a session compositor keeps both out.
DISPLAY=":$display" XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman \
  --width=1024 --height=768 --socket="$socket" --idle-time=0 --debug \
  >"$artefacts/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
[ -S "$runtime/$socket" ] || { echo "test-wayland: weston did not start" >&2; cat "$artefacts/weston.log" >&2; exit 1; }
# The pointer rests on the compositor's background, so that its window takes the keys.
DISPLAY=":$display" xdotool mousemove 4 760

# The toplevel windows of the program, one title a line, as the compositor lists them.
windows() {
  WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 5 weston-debug scene-graph 2>/dev/null |
    sed -n "s/.*role xdg_toplevel, PID $app_pid, .*top-level window '\(.*\)' of .*/\1/p"
}

# Waits until the program has a window whose title holds `text` (or, with `!`, none).
wait_for_window() {  # [!] text seconds
  local negate=0
  [ "$1" = "!" ] && { negate=1; shift; }
  for _ in $(seq $(($2 * 5))); do
    if windows | grep -qF -- "$1"; then [ $negate = 0 ] && return 0
    else [ $negate = 1 ] && return 0; fi
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The title of the window that the window titled `title` names as its parent
# (xdg_toplevel.set_parent), from the program's Wayland requests (WAYLAND_DEBUG).
parent_title_of() {  # title
  awk -v wanted="$1" '
    match($0, /-> xdg_toplevel@[0-9]+\.set_title\(".*"\)/) {
      split(substr($0, RSTART + 3), part, /[@.(]/); id = part[2]
      text = $0; sub(/.*set_title\("/, "", text); sub(/"\)$/, "", text)
      title[id] = text; if (text == wanted) box = id
    }
    match($0, /-> xdg_toplevel@[0-9]+\.set_parent\(xdg_toplevel@[0-9]+\)/) {
      split(substr($0, RSTART + 3), part, /[@.(]/); id = part[2]
      parent = $0; sub(/.*set_parent\(xdg_toplevel@/, "", parent); sub(/\).*/, "", parent)
      parentTitle[id] = title[parent]
    }
    END { if (box != "") print parentTitle[box] }' "$work/output.log"
}

# The place and size of the window whose title holds `text`: "x1 y1 x2 y2".
geometry_of() {  # text
  WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 5 weston-debug scene-graph 2>/dev/null |
    grep -A1 -F -- "$1" | sed -n 's/.*position: (\(-*[0-9]*\), \(-*[0-9]*\)) -> (\(-*[0-9]*\), \(-*[0-9]*\)).*/\1 \2 \3 \4/p' | head -n 1
}

shot() {  # name
  local folder=$work/shot
  rm -rf "$folder"
  mkdir "$folder"
  sleep 0.3
  if (cd "$folder" && WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 10 weston-screenshooter); then
    mv "$folder"/*.png "$artefacts/$1.png"
  else
    fail "no screenshot $1"
  fi
}

press() {  # key
  DISPLAY=":$display" xdotool key --delay 50 "$1"
}

package=$work/package
mkdir -p "$package" "$work/state"
cp "$top/examples/demo/zorvfirm.ini" "$top/examples/demo/demo-drive.sim" "$package/"
sed -i 's/^UPDATE WAIT TIME=.*/UPDATE WAIT TIME=2/' "$package/zorvfirm.ini"
"$make_image" "$package/ZV314K.BIN"

(cd "$package" && exec env -u DISPLAY -u XAUTHORITY WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR="$runtime" \
   XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland LANG=C LC_ALL= LC_MESSAGES= \
   ZVFIRM_SIMULATE="$package/demo-drive.sim" XDG_STATE_HOME="$work/state" \
   DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" WAYLAND_DEBUG=client \
   "$zvfirm" >"$work/output.log" 2>&1) &
app_pid=$!

run() {
  if wait_for_window "Welcome" 20; then pass "the notice opens on Wayland"; else fail "no notice"; return; fi
  shot notice
  press Return
  if wait_for_window "Upgrade =>" 20; then pass "Enter in the notice opens the main dialog"; else fail "no main dialog"; return; fi
  # The taskbar finds the desktop entry, and its icon, by the application id.
  if WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 5 weston-debug scene-graph 2>/dev/null |
     grep -F "Upgrade =>" | grep -q "' of org.zvfirm.zvfirm,"; then
    pass "the windows carry the desktop entry's name as their application id"
  else
    fail "the application id is not the desktop entry's name"
  fi
  shot main
  press Return
  if ! wait_for_window "Information - Upgrade Program" 60; then
    fail "no completion box after Enter in the main dialog"; windows >&2; return
  fi
  pass "the update ends with the completion box"
  shot completion-box
  # The box belongs to the main dialog; where it opens is the compositor's choice.
  local owner
  owner=$(parent_title_of "Information - Upgrade Program")
  if [[ "$owner" == *"Upgrade =>"* ]]; then
    pass "the completion box names the main dialog as its parent"
  else
    fail "the completion box's parent is '$owner', not the main dialog"
  fi
  echo "main dialog at $(geometry_of "Upgrade =>"), completion box at $(geometry_of "Information - Upgrade Program")"
  press Return
  if wait_for_window ! "Information - Upgrade Program" 10 && windows | grep -qF "Upgrade =>"; then
    pass "Enter answers the box; the main dialog stays"
  else
    fail "the box was not answered, or the main dialog went with it"; return
  fi
  shot after
  # Weston does not always give the keyboard back to the dialog when the box closes, and
  # on Wayland a program cannot take it itself: a click on the status line does, as the
  # user's would. On a loaded machine the click can come before the compositor has settled
  # the focus after the box; a user then clicks and presses Escape again, and so does this.
  local main try
  for try in 1 2 3; do
    read -r -a main <<<"$(geometry_of "Upgrade =>")"
    if [ "${#main[@]}" = 4 ]; then
      DISPLAY=":$display" xdotool mousemove $((main[0] + 60)) $((main[3] - 10)) click 1 mousemove 4 760
    fi
    sleep 0.5
    press Escape
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$app_pid" 2>/dev/null || break
    echo "Escape, try $try: the program is still open; its windows:" >&2
    windows >&2
    echo "the program's last keyboard focus events:" >&2
    grep -E 'wl_keyboard@[0-9]+\.(enter|leave)' "$work/output.log" | tail -n 4 >&2 || true
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "Escape did not end the program"
    cp "$work/output.log" "$artefacts/protocol.log"
    echo "the program's threads:" >&2
    for task in /proc/"$app_pid"/task/*; do
      echo "  $(cat "$task/comm" 2>/dev/null): $(cat "$task/wchan" 2>/dev/null)" >&2
    done
    if command -v gdb >/dev/null; then
      timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt" 2>/dev/null |
        grep -E '^(#|Thread)' >"$artefacts/stacks.txt" || true
    fi
    return
  fi
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  if [ "$status" -lt 128 ]; then pass "Escape ends the program (status $status)"; else fail "ended with status $status"; fi
}
run

echo "Screenshots: $artefacts"
# The program's own output, without the protocol log.
grep -v '^\[' "$work/output.log" >"$artefacts/output.log" || true
[ "$failures" = 0 ] || { cat "$artefacts/output.log" >&2; echo "test-wayland: $failures failure(s)" >&2; exit 1; }
echo "test-wayland: all passed"
