# shellcheck shell=bash
# A virtual X server of the script's own, for the tests that drive zvfirm's windows, and
# the finding of and typing into the program's windows on it. Sourced; the caller has set
# `artefacts` (the server's log goes there), sets `app_pid` to the program it starts, and
# handles its exit with a cleanup that stops `xvfb_pid` when it is set.
xvfb_pid=""
display=""

# Starts Xvfb with a screen of `size` (WxHxDEPTH) on a free display number: Xvfb
# picks the number and writes it to a descriptor, so runs side by side never meet, and a
# fresh server for each run keeps one run's pointer and focus from the next. It never
# resets: by default an X server starts over whenever its last client has gone, and the
# short-lived clients of a test (each run of the program checks the display, then
# connects; xdotool, xprop) would meet it in the middle of that. Sets
# `display` (the number) and `xvfb_pid`, and exports DISPLAY. Ends the script when no
# server starts.
start_display() {  # size
  local fd
  display=""
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp -noreset >>"${artefacts:?}/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    read -r -t 0.1 display <&"$fd" || true
    [ -n "$display" ] && break
  done
  exec {fd}<&-
  [ -n "$display" ] || { echo "$(basename "$0" .sh): Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
}

stop_display() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# The id of the program's visible window whose title matches `pattern` (with `!` before
# it: does not match), once it is there.
window_of() {  # [!] pattern
  local id name negate=0
  [ "$1" = "!" ] && { negate=1; shift; }
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --pid "${app_pid:-}" 2>/dev/null); do
      name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
      if [[ "$name" == *"$1"* ]]; then [ $negate = 0 ] && { echo "$id"; return 0; }
      else [ $negate = 1 ] && { echo "$id"; return 0; }; fi
    done
    kill -0 "${app_pid:-}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Keys go through XTEST to the focused window, never as events sent to a window: a window
# that closes between press and release would leave the key held down.
key() {  # window, key
  xdotool windowfocus --sync "$1" && xdotool key --delay 50 "$2"
}
