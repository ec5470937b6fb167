#!/usr/bin/env python3
"""Runs `sonavel-cli measure` many times with random signal options against a
private sound server, and counts what it did.

    python3 tests/cli/measure_fuzz.py build-asan/cli/sonavel-cli [RUNS] [SEED]

Meant for a build with AddressSanitizer and UndefinedBehaviorSanitizer: a run
fails when the program reports a sanitizer error, crashes, hangs (no end
within 60 s), exits with another status than 0, 1 or 2, says more than one
line on standard error, or prints JSON that does not read back. The server
has a sink whose monitor gives back every sample, a plain one that rewinds,
and one at 48 kHz; inputs are their monitors or one that does not exist.
Prints the counts of each outcome and exits 1 when any run failed.
"""

import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SINKS = [
    ("fuzz_exact", 44100, " norewinds=1"),
    ("fuzz_plain", 44100, ""),
    ("fuzz_48k", 48000, " norewinds=1"),
]


def start_server(directory):
    with open(os.path.join(directory, "daemon.conf"), "w") as conf:
        conf.write("exit-idle-time = -1\nenable-shm = no\nflat-volumes = no\n"
                   "default-sample-rate = 44100\nalternate-sample-rate = 44100\n")
    with open(os.path.join(directory, "client.conf"), "w") as conf:
        conf.write("autospawn = no\n")
    with open(os.path.join(directory, "default.pa"), "w") as script:
        script.write(".fail\n")
        for name, rate, rewinds in SINKS:
            script.write(f"load-module module-null-sink sink_name={name} rate={rate} "
                         f"format=s16le channels=1 channel_map=mono{rewinds}\n")
        script.write("load-module module-native-protocol-unix auth-anonymous=1 "
                     f"socket={directory}/native\n")
    environment = {
        "PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": directory, "LANG": "C.UTF-8",
        "XDG_CONFIG_HOME": directory + "/config", "XDG_RUNTIME_DIR": directory,
        "PULSE_RUNTIME_PATH": directory + "/runtime", "PULSE_STATE_PATH": directory + "/state",
        "PULSE_CONFIG": directory + "/daemon.conf",
        "PULSE_CLIENTCONFIG": directory + "/client.conf",
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + directory + "/no-bus",
    }
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--file=" + directory + "/default.pa", "--daemonize=no",
         "--system=no", "--use-pid-file=no", "--exit-idle-time=-1", "--log-target=stderr"],
        env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=open(directory + "/log", "w"))
    client = dict(os.environ, PULSE_SERVER="unix:" + directory + "/native",
                  PULSE_CLIENTCONFIG=directory + "/client.conf")
    for _ in range(300):
        listed = subprocess.run(["pactl", "list", "short", "sinks"], env=client,
                                capture_output=True, text=True)
        if listed.returncode == 0 and all(name in listed.stdout for name, _, _ in SINKS):
            return server, client
        time.sleep(0.1)
    server.kill()
    raise SystemExit("the private server did not come up:\n" + open(directory + "/log").read())


def signal_options(pick):
    options = []
    wave = pick.choice(["sine", "sine", "square", "triangular", "white", "pink"])
    options += ["-w", wave]
    if wave in ("white", "pink"):
        if pick.random() < 0.5:
            low = pick.randint(10, 5000)
            options += ["--band", f"{low}:{pick.randint(low + 1, 21000)}"]
        options += ["--seed", str(pick.randint(0, 2**32))]
        options += ["-l", str(pick.choice([-40, -20, -12, -6, 0]))]
    else:
        if pick.random() < 0.5:
            options += ["-f", str(pick.randint(1, 22050))]
        else:
            low, high = sorted(pick.sample(range(1, 22050), 2))
            options += ["-s", f"{low}:{high}"] + (["--log"] if pick.random() < 0.6 else [])
            if pick.random() < 0.2:
                options.append("--sync")
        options += ["-l", str(pick.choice([-100, -60, -20, -6, 0, round(pick.uniform(-100, 0), 2)]))]
    options += ["-d", str(pick.choice([0.001, 0.02, 0.1, 0.5, 1, round(pick.uniform(0.01, 2), 3)]))]
    if pick.random() < 0.3:
        options += ["-r", str(pick.choice([44100, 48000, 96000, 192000]))]
    if pick.random() < 0.3:
        options += ["--fade", str(pick.choice([0, 1, 50, 500, 5000]))]
    if pick.random() < 0.05:
        options += [pick.choice(["-b", "-c", "--loop", "-x", "--plot"]),
                    pick.choice(["24", "left", "out.txt", "", "-1"])]
    return options


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    pick = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 25)
    directory = tempfile.mkdtemp(prefix="sonavel-measure-fuzz-")
    server, client = start_server(directory)
    here = os.path.dirname(os.path.abspath(__file__))
    client.update(
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1",
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
        LSAN_OPTIONS="suppressions=" + os.path.join(here, "..", "support", "lsan.supp"))
    counts = collections.Counter()
    failures = []
    try:
        for run in range(runs):
            sink = pick.choice(SINKS)[0]
            # Mostly the monitor of the sink played on.
            others = [name for name, _, _ in SINKS] + ["fuzz_nowhere"]
            source = (sink if pick.random() < 0.8 else pick.choice(others)) + ".monitor"
            arguments = [program, "measure", "-D", sink, "--input", source]
            arguments += signal_options(pick)
            if pick.random() < 0.5:
                arguments.append("--json")
            try:
                done = subprocess.run(arguments, env=client, capture_output=True, text=True,
                                      timeout=60, cwd=directory)
            except subprocess.TimeoutExpired:
                counts["hung"] += 1
                failures.append((arguments, "no end within 60 s"))
                continue
            err = done.stderr
            outcome = f"exit {done.returncode}"
            wrong = None
            if "Sanitizer" in err or "runtime error" in err:
                wrong = "sanitizer report"
            elif done.returncode not in (0, 1, 2):
                wrong = "ended by status " + str(done.returncode)
            elif err.count("\n") > 1 and "note: " not in err:
                wrong = "more than one line"
            elif done.returncode == 0 and "--json" in arguments:
                try:
                    json.loads(done.stdout)
                except ValueError:
                    wrong = "JSON that does not read"
            if wrong:
                counts["failed"] += 1
                failures.append((arguments, wrong + ": " + err[-2000:]))
            else:
                # The first words of the message tell the kind of refusal.
                told = err.split(":")[1].strip()[:40] if err else ""
                counts[outcome + (" (" + told + ")" if told else "")] += 1
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(directory, ignore_errors=True)
    for outcome, count in sorted(counts.items(), key=lambda item: -item[1]):
        print(f"{count:5d}  {outcome}")
    for arguments, why in failures:
        print("FAILED:", " ".join(arguments[1:]), "\n ", why)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
