#!/usr/bin/env bash
# Starts Kel on a fresh program folder under a 1024x768 virtual X display and reads back the
# captions the window system received: the main window's "Veridan[w,h]_V4.1.5" and the
# "注意" box asking for the system initialisation, each exactly, with nothing appended.
# Usage: scripts/check-window-titles.sh PATH/TO/Kel
# Exit 0: titles right; 1: a title is wrong or a window never appeared; 77: no xvfb-run or
# xprop here (scripts/install-deps.sh installs them).
set -euo pipefail

kel=${1:?usage: check-window-titles.sh PATH/TO/Kel}
for tool in xvfb-run xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done

if [ -z "${KEL_TITLES_INNER:-}" ]; then
  export KEL_TITLES_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$kel"
fi

# Inside the virtual display from here on.
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
home=$(mktemp -d)
kel_pid=""
cleanup() {
  if [ -n "$kel_pid" ]; then
    kill "$kel_pid" 2>/dev/null || true
    wait "$kel_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

VERIDAN_HOME="$home" "$kel" >"$home/kel.log" 2>&1 &
kel_pid=$!

# The title the window system holds for a window, as UTF-8.
net_name() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
wm_name() {
  xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'
}

# Kel's top-level windows that carry a title: the main window and the box on top of it.
titles=""
for _ in $(seq 1 100); do
  if ! kill -0 "$kel_pid" 2>/dev/null; then
    echo "FAIL: Kel ended before showing its windows" >&2
    cat "$home/kel.log" >&2
    exit 1
  fi
  titles=""
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) ".*/\1/p'); do
    name=$(net_name "$id")
    case "$name" in
    "" | "Qt Selection Owner"* | Veridan) continue ;; # helper windows without a caption
    esac
    titles+="$id|$name|$(wm_name "$id")"$'\n'
  done
  if grep -q '|注意|' <<<"$titles" && grep -q '|Veridan\[' <<<"$titles"; then
    break
  fi
  sleep 0.2
done

echo "Captions received by the window system (id|_NET_WM_NAME|WM_NAME):"
printf '%s' "$titles"
status=0
main_ok=0
box_ok=0
while IFS='|' read -r id net wm; do
  [ -z "$id" ] && continue
  if [ "$net" != "$wm" ]; then
    echo "FAIL: $id: _NET_WM_NAME \"$net\" and WM_NAME \"$wm\" differ" >&2
    status=1
  fi
  if [[ "$net" =~ ^Veridan\[[0-9]+,[0-9]+\]_V4\.1\.5$ ]]; then
    main_ok=1
  elif [ "$net" = "注意" ]; then
    box_ok=1
  else
    echo "FAIL: $id: unexpected caption \"$net\"" >&2
    status=1
  fi
done <<<"$titles"
[ $main_ok = 1 ] || { echo "FAIL: no main window captioned Veridan[w,h]_V4.1.5" >&2; status=1; }
[ $box_ok = 1 ] || { echo "FAIL: no box captioned 注意" >&2; status=1; }
[ $status = 0 ] && echo "OK"
exit $status
