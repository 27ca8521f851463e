#!/usr/bin/env bash
# Installs what is needed, builds Tidra in release (the program and the model
# program tidra_model, which the program's batch files start) and starts the
# program on the user's display. On a machine without one, tidra runs once
# under a virtual display (xvfb-run) and saves its main window as a PNG
# picture, whose path it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-release.sh tidra tidra_model
program=build/release/app/tidra

# Whether DISPLAY names a display that answers: a local one has its socket.
display_reachable() {
  local display="${DISPLAY:-}"
  [ -n "$display" ] || return 1
  if [[ "$display" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
    [ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]
  else
    return 0
  fi
}

if display_reachable; then
  exec "$program"
fi
screenshot="${TIDRA_SCREENSHOT:-$PWD/build/release/tidra-screenshot.png}"
echo "No display: running tidra once under xvfb-run and saving its main window."
GSETTINGS_BACKEND=memory TIDRA_SCREENSHOT="$screenshot" xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
