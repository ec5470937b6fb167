#!/usr/bin/env python3
"""sonavel-cli measure on a private PipeWire (its graph at 48 kHz, started by
tests/audio/pipewire_smoke.sh): a 44100 Hz logarithmic sweep is resampled on
its way, so the path is not transparent, yet its response stays flat within
0.1 dB up to 18 kHz, and the plot of it is written. The program's streams ask
PipeWire for its resampler at quality 10: at the default, 4, the path itself
falls by some 2 dB at 18 kHz, which measure would then report."""
import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
with tempfile.TemporaryDirectory() as directory:
    plot = os.path.join(directory, "response.png")
    run = subprocess.run(
        [cli, "measure", "--json", "-D", "Sonavel-Smoke-Output", "--input",
         "sonavel_smoke.monitor", "-s", "20:20000", "--log", "-d", "3", "-l", "-6",
         "--plot", plot],
        capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stderr == "", run.stderr
    with open(plot, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n", "no PNG written"

data = json.loads(run.stdout)
assert data["transparent"] is False, data["transparent"]
assert isinstance(data["first_difference"], int), data["first_difference"]
assert 0 <= data["latency_ms"] < 1000, data["latency_ms"]
response = data["recording"]["response"]
up_to_18k = [p for p in response if p["hz"] <= 18000]
assert up_to_18k[0]["hz"] < 21 and up_to_18k[-1]["hz"] > 17000, (up_to_18k[0], up_to_18k[-1])
worst = max(up_to_18k, key=lambda p: abs(p["db"]))
assert abs(worst["db"]) <= 0.1, worst
print(f"latency {data['latency_ms']} ms, gain {data['gain_db']} dB, "
      f"worst {worst['db']} dB at {worst['hz']} Hz up to 18 kHz")
