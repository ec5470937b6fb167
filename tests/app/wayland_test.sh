#!/usr/bin/env bash
# The program on a Wayland session: against a headless compositor, with no X
# display, it opens its start-up notice as a Wayland window of its own, both
# when it picks the windowing system itself and when told to use Wayland.
# Argument: the program.
set -euo pipefail
program=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --no-config --idle-time=0 --socket=wayland-test \
  >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-test" ] || {
  cat "$work/weston.log" >&2
  fail "the headless compositor did not start"
}

# Whether the client's protocol log shows the notice's top-level window
# titled, configured by the compositor, and then drawn.
notice_drawn() {
  awk '/xdg_toplevel@[0-9]+\.set_title\("sonavel"\)/ { titled = 1 }
       titled && /xdg_surface@[0-9]+\.configure\(/ && !/->/ { configured = 1 }
       configured && /-> wl_surface@[0-9]+\.attach\(wl_buffer@/ { drawn = 1 }
       END { exit !drawn }' "$1"
}

for platform in "" wayland; do
  log=$work/program-${platform:-default}.log
  env -u DISPLAY QT_QPA_PLATFORM="$platform" WAYLAND_DISPLAY=wayland-test WAYLAND_DEBUG=client \
    "$program" >"$log" 2>&1 &
  pid=$!
  pids+=($pid)
  for _ in $(seq 600); do
    notice_drawn "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || {
    grep -v '^\[' "$log" >&2 || true
    fail "QT_QPA_PLATFORM='$platform': the program ended on the Wayland display"
  }
  notice_drawn "$log" || fail "QT_QPA_PLATFORM='$platform': no start-up notice on the Wayland display"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "QT_QPA_PLATFORM='$platform': the notice is a Wayland window"
done
