#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo program folder and starts Kel on it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${KEL_BUILD_DIR:-$root/build}

export VERIDAN_HOME=${VERIDAN_HOME:-$HOME/.local/share/veridan}
"$build/cli/kelctl" --home "$VERIDAN_HOME" init-db
echo "Program folder: $VERIDAN_HOME"
# The demo photographs with the simulated Canon camera, with the simulated Kodak cameras when
# CapIndex is set to 2 or 3, and shows the web camera's test picture (see README: Cameras).
# init-db writes a CapCfg.ini without camera sections; one that already has a [Canon] section
# is kept as it is.
capcfg="$VERIDAN_HOME/CapCfg.ini"
if ! grep -q '^\[Canon\]' "$capcfg" 2>/dev/null; then
  printf '[CaptureCfg]\nCapIndex=1\nCapCfgFile=\n[Canon]\nCamera=simulated\n[DC290]\nCamera=simulated\n[DC4800]\nCamera=simulated\n[Webcam]\nSource=test\n' > "$capcfg"
fi
# A sample parameter package, encrypted with this folder's package password: load it with
# 系统设置 > 系统初始化... (or: kelctl --home "$VERIDAN_HOME" init-package FILE).
"$build/admin/kel_make_package" "$root/tests/fixtures/package/2026" \
  "$VERIDAN_HOME/demo/sample-package-2026001.zip"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
No display found, so Kel cannot open its windows here.
Start it under a virtual display instead:
  VERIDAN_HOME="$VERIDAN_HOME" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/Kel"
MSG
  exit 1
fi
exec "$build/app/Kel"
