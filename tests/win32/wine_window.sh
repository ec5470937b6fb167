#!/usr/bin/env bash
# Runs a Windows program of this build under Wine in the window tests' own
# prefix, PREFIX, made once per run with the fonts the forms are drawn in.
#   wine_window.sh PREFIX [--own-display] PROGRAM [ARGUMENTS...]
# With --own-display the program gets a private X server of its own, and the
# prefix's Wine ends with it (its desktop would lose its display).
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/fonts-copied" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/fonts-copied" ]; then
      env -u DISPLAY "$wine" wineboot --init >/dev/null 2>&1
      /usr/lib/wine/wineserver -w
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
      cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
      touch "$WINEPREFIX/fonts-copied"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
if [ "${1:-}" != --own-display ]; then
  exec "$wine" "$@"
fi
shift
run=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
xvfb=$!
stop() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$run"
}
trap stop EXIT
for _ in $(seq 300); do
  [ -s "$run/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$run/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$run/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$run/display")
status=0
"$wine" "$@" || status=$?
exit "$status"
