#!/usr/bin/env bash
# Builds the screenshot tool and takes a picture of the main window with the registration
# window and one loaded applicant under a 1024x768 virtual display.
# Usage: scripts/screenshot-registration.sh [OUTPUT.png]   (default: registration.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KEL_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-registration.png}")
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j2 kel_registration_screenshot
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/registration/kel_registration_screenshot" "$out"
echo "$out"
