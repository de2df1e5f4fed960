# shellcheck shell=bash
# A virtual X server of the script's own, for the tests that drive zvfirm's windows.
# Sourced; the caller has set `artefacts` (the server's log goes there) and handles its
# exit with a cleanup that stops `xvfb_pid` when it is set.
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
