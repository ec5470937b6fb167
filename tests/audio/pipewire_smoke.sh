#!/usr/bin/env bash
# Runs the PipeWire smoke test ($1, given the arguments after it) against a private PipeWire: pipewire,
# wireplumber and pipewire-pulse under a session bus of their own, in a
# directory of their own, with one null sink made through the pulse service.
# SONAVEL_PIPEWIRE_RATE and SONAVEL_PIPEWIRE_QUANTUM, when set, force the
# graph's rate (and the sink's) and its step in frames.
set -euo pipefail
test_program=$1

for program in dbus-run-session pipewire pipewire-pulse wireplumber pw-record pw-metadata pactl; do
  command -v "$program" >/dev/null || { echo "$program is missing: run scripts/install-deps" >&2; exit 1; }
done

if [ -z "${SONAVEL_SMOKE_SESSION:-}" ]; then
  export SONAVEL_SMOKE_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

dir=$(mktemp -d /tmp/sonavel-pipewire-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$dir/runtime HOME=$dir/home XDG_CONFIG_HOME=$dir/home/config \
  XDG_STATE_HOME=$dir/home/state XDG_DATA_HOME=$dir/home/data SONAVEL_SMOKE_DIR=$dir
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_CLIENTCONFIG PIPEWIRE_REMOTE

pipewire >"$dir/pipewire.log" 2>&1 & pids+=($!)
echo "$!" >"$dir/pipewire.pid"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
rate_argument=
if [ -n "${SONAVEL_PIPEWIRE_RATE:-}" ]; then
  pw-metadata -n settings 0 clock.force-rate "$SONAVEL_PIPEWIRE_RATE" >/dev/null
  rate_argument=rate=$SONAVEL_PIPEWIRE_RATE
fi
if [ -n "${SONAVEL_PIPEWIRE_QUANTUM:-}" ]; then
  pw-metadata -n settings 0 clock.force-quantum "$SONAVEL_PIPEWIRE_QUANTUM" >/dev/null
fi
wireplumber >"$dir/wireplumber.log" 2>&1 & pids+=($!)
pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 & pids+=($!)
echo "$!" >"$dir/pipewire-pulse.pid"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/pulse/native" ] || { cat "$dir"/*.log >&2; echo "PipeWire did not come up" >&2; exit 1; }

# Mono, so that the graph has no channels to mix. The pulse service answers
# on its socket a moment before it can make sinks ("Not supported" until
# then), so it is asked again for up to ten seconds.
made=
for _ in $(seq 100); do
  if pactl load-module module-null-sink sink_name=sonavel_smoke \
    'sink_properties=device.description=Sonavel-Smoke-Output' channels=1 channel_map=mono $rate_argument \
    >/dev/null 2>"$dir/load-module.err"; then
    made=1
    break
  fi
  sleep 0.1
done
[ -n "$made" ] || { cat "$dir"/*.log "$dir/load-module.err" >&2; echo "PipeWire made no null sink" >&2; exit 1; }
for _ in $(seq 100); do pactl list short sinks | grep -q sonavel_smoke && break; sleep 0.1; done
pactl set-default-sink sonavel_smoke

status=0
"$test_program" "${@:2}" || status=$?
[ $status -eq 0 ] || tail -n 30 "$dir"/*.log >&2
exit $status
