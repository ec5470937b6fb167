#!/usr/bin/env python3
"""Fuzzes `sonavel-cli analyze` with damaged WAV, FLAC and raw files, alone
and as recordings of a sweep (--response), now and then with a plot, the
response as CSV or the impulse response written beside the report.

    analyze_fuzz.py SONAVEL_CLI COUNT [SEED [long]]

Each file is a seed file (written by sonavel-cli and sox) with random damage:
bytes flipped, runs overwritten, header fields set to extremes, the file cut
or grown. Every run must end within its time with status 0 or 1, print
nothing on standard error or one line of its own, and leave no sanitizer
report. Prints the counts; exits 1 at the first fault, naming the file kept.
With "long" the seeds are recordings of a sweep long enough to be
deconvolved in pieces (51 s at 44100 Hz).
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

TIMEOUT_S = 120


def run(arguments):
    subprocess.run(arguments, check=True, capture_output=True)


def make_long_seeds(cli, folder):
    sweep = os.path.join(folder, "sweep.wav")
    run([cli, "-s", "20:20000", "--log", "-d", "1", "-o", sweep])
    seeds = [sweep]
    for name, channels in [("long.wav", "1"), ("long2.wav", "2")]:
        path = os.path.join(folder, name)
        run(["sox", sweep, "-c", channels, path, "pad", "10", "40"])
        seeds.append(path)
    return seeds


def make_seeds(cli, folder):
    seeds = []

    for name, options in [
        ("tone.wav", ["-f", "997", "-l", "-20", "-d", "0.3"]),
        ("stereo24.wav", ["-f", "1000", "-c", "left", "-b", "24", "-r", "48000", "-d", "0.3"]),
        ("float.wav", ["-f", "440", "-b", "float", "-d", "0.3"]),
        ("sweep.wav", ["-s", "20:20000", "--log", "-d", "0.5"]),
        ("short.wav", ["-s", "20:20000", "--log", "-d", "0.2"]),
        ("noise.wav", ["-w", "white", "-l", "-20", "-d", "0.3"]),
    ]:
        path = os.path.join(folder, name)
        run([cli] + options + ["-o", path])
        seeds.append(path)
    flac = os.path.join(folder, "tone.flac")
    run(["sox", os.path.join(folder, "tone.wav"), flac])
    seeds.append(flac)
    extensible = os.path.join(folder, "ext.wav")
    run(["sox", os.path.join(folder, "stereo24.wav"), "-t", "wavpcm", "-e", "signed", extensible])
    seeds.append(extensible)
    return seeds


def damage(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        kind = rng.randrange(6)
        if not data:
            data = bytearray(rng.randbytes(rng.randint(1, 64)))
        at = rng.randrange(len(data))
        if kind == 0:  # bits flipped
            data[at] ^= 1 << rng.randrange(8)
        elif kind == 1:  # a run overwritten
            run = rng.randint(1, 32)
            data[at:at + run] = rng.randbytes(run)
        elif kind == 2:  # a header field at an extreme
            at = rng.randrange(min(len(data), 80)) & ~1
            value = rng.choice([0, 1, 0xFFFF, 0x7FFF, 0x8000, 0xFFFFFFFF, 0x7FFFFFFF, 3, 0xFFFE])
            size = rng.choice([2, 4])
            data[at:at + size] = struct.pack("<I", value & 0xFFFFFFFF)[:size]
        elif kind == 3:  # cut
            del data[rng.randrange(len(data)):]
        elif kind == 4:  # grown
            data[at:at] = rng.randbytes(rng.randint(1, 256))
        else:  # float samples that are no numbers
            for _ in range(rng.randint(1, 4)):
                spot = rng.randrange(len(data))
                data[spot:spot + 4] = rng.choice([b"\x00\x00\xc0\x7f", b"\x00\x00\x80\x7f",
                                                  b"\x00\x00\x80\xff"])
    return bytes(data)


def check(command):
    """The fault of one run, or None; and its status."""
    try:
        run = subprocess.run(command, capture_output=True, timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return f"no end within {TIMEOUT_S} s: {command}", None
    return fault_of(command, run), run.returncode


def fault_of(command, run):
    err = run.stderr.decode("utf-8", "replace")
    if "Sanitizer" in err or "runtime error" in err:
        return f"sanitizer report for {command}:\n{err}"
    if run.returncode not in (0, 1):
        return f"status {run.returncode} for {command}:\n{err}"
    if err and (err.count("\n") != 1 or not err.startswith("sonavel-cli: ")):
        return f"not one line of its own on standard error for {command}:\n{err}"
    if run.returncode == 1 and not err:
        return f"status 1 without a message for {command}"
    return None


def main():
    cli, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    folder = tempfile.mkdtemp(prefix="sonavel-fuzz-")
    long = len(sys.argv) > 4 and sys.argv[4] == "long"
    seeds = make_long_seeds(cli, folder) if long else make_seeds(cli, folder)
    sweeps = [s for s in seeds if "sweep" in s or "short" in s]
    counts = {"files": 0, "responses": 0, "read": 0, "refused": 0}
    for i in range(count):
        seed = rng.choice(seeds)
        with open(seed, "rb") as f:
            data = damage(f.read(), rng)
        path = os.path.join(folder, f"case{os.path.splitext(seed)[1]}")
        with open(path, "wb") as f:
            f.write(data)
        if i % 2 == 0:
            command = [cli, "analyze", "--json", path]
            if rng.random() < 0.1:
                command[2:2] = ["--plot", os.path.join(folder, "plot.svg")]
            counts["files"] += 1
        else:
            # A damaged recording of a sweep, or a recording of a damaged sweep.
            reference = rng.choice(sweeps)
            pair = [path, reference] if rng.random() < 0.3 else [reference, path]
            command = [cli, "analyze", "--response"] + pair
            counts["responses"] += 1
            # What is written beside the report: the response as CSV, the
            # impulse response, a plot.
            if rng.random() < 0.3:
                command[2:2] = rng.choice([["--csv"], ["--impulse", os.path.join(folder, "ir.wav")],
                                           ["--plot", os.path.join(folder, "plot.png")]])
        if rng.random() < 0.1:
            command[2:2] = ["-r", str(rng.choice([8000, 44100, 96000])),
                            "-b", rng.choice(["16", "24", "32", "float"]),
                            "-c", rng.choice(["1", "2"])]
        fault, status = check(command)
        if fault:
            kept = os.path.join(tempfile.gettempdir(), f"sonavel-fuzz-fault-{i}")
            shutil.copy(path, kept)
            print(f"case {i}: {fault}\nkept as {kept}")
            sys.exit(1)
        counts["read" if status == 0 else "refused"] += 1
    shutil.rmtree(folder)
    print(f"{count} runs: {counts['files']} files, {counts['responses']} --response pairs; "
          f"{counts['read']} measured, {counts['refused']} refused; no fault")


if __name__ == "__main__":
    main()
