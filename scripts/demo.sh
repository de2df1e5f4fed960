#!/usr/bin/env bash
# Installs what is missing, builds what the demo runs (the program, the ASPI manager library,
# the image tool; no test), and runs zvfirm on the demo package against the simulated drive
# described in examples/demo/. The package is put together in <build>/demo/, so that the
# source tree stays as it was checked out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" --target zvfirm zvaspi32 zvfirm-make-image
build=${ZVFIRM_BUILD_DIR:-$top/build}
package=$build/demo
mkdir -p "$package"
cp "$top/examples/demo/zorvfirm.ini" "$top/examples/demo/demo-drive.sim" "$package/"
"$build/sim/zvfirm-make-image" "$package/ZV314K.BIN"
export ZVFIRM_SIMULATE="$package/demo-drive.sim"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
zvfirm needs a display and none is set (DISPLAY and WAYLAND_DISPLAY are empty).
Run this command from a desktop session, or over SSH with X forwarding (ssh -X), or
connect a virtual display you can watch, for example:
    Xvfb :5 & x11vnc -display :5 &     (then view it with a VNC client)
    DISPLAY=:5 ./scripts/demo.sh
scripts/test-e2e.sh runs the same road unattended and keeps screenshots in build/e2e/.
TEXT
  exit 1
fi
exec "$build/ui/zvfirm" "$package"
