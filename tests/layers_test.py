"""Each library sees only the layers below it: from a source file of a layer,
a header of a layer above is not found, while its own and those below are.
Reads the compiler's commands from the build's compile_commands.json. And a
sound backend is reached through audio/'s table alone: outside audio/ (and
the tests, which test the backends) nothing includes audio/<backend>/. The
measurement layer's model of a plot is apart from cairo: cairo's headers
are found from measurement/cairo/ alone."""

import json
import re
import pathlib
import shlex
import subprocess
import sys

# A header of each layer, and the layers each may include.
HEADERS = {
    "os": "os/output_file.h",
    "signal": "signal/error.h",
    "texts": "texts/tone_texts.h",
    "files": "files/wav_file.h",
    "analysis": "analysis/sound_file.h",
    "audio": "audio/wave_output.h",
    "measurement": "measurement/plot.h",
    "control": "control/generator_control.h",
    "cli": "cli/play.h",
    "ui": "ui/unit1.h",
    "win32": "win32/unit1.h",
    "app": "app/display_check.h",
}
ALLOWED = {
    "os": {"os"},
    "signal": {"signal"},
    "texts": {"os", "signal", "texts"},
    "files": {"os", "signal", "files"},
    "analysis": {"signal", "analysis"},
    "audio": {"signal", "audio"},
    "measurement": {"os", "signal", "files", "analysis", "audio", "measurement"},
    "control": {"os", "signal", "texts", "files", "audio", "control"},
    "cli": {"os", "signal", "texts", "files", "analysis", "audio", "measurement", "cli"},
    "ui": {"os", "signal", "texts", "files", "audio", "control", "ui"},
    "win32": {"os", "signal", "texts", "files", "audio", "control", "win32"},
}


def preprocesses(entry, header):
    """True when `header` is found with the flags of `entry`, as if included
    from its source file (found, not read: its own includes do not count)."""
    arguments = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    source = pathlib.Path(entry["file"])
    kept = []
    skip = False
    for a in arguments:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = a != "-c"
            continue
        if a in ("-MD", "-MMD") or pathlib.Path(a) == source:
            continue
        kept.append(a)
    # Quoted includes are looked for first beside the including file: the
    # source's folder stands in for it.
    result = subprocess.run(kept + ["-E", "-x", "c++", "-o", "/dev/null", "-"],
                            input=f'#if !__has_include("{header}")\n#error\n#endif\n', text=True,
                            capture_output=True, cwd=source.parent)
    return result.returncode == 0


def backend_includes(root):
    """The includes of a backend's own headers from outside audio/ and tests/."""
    backends = [d.name for d in (root / "audio").iterdir() if (d / "CMakeLists.txt").exists()]
    include = re.compile(r'^\s*#\s*include\s*"audio/(' + "|".join(backends) + r')/', re.M)
    faults = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if relative.parts[0] in ("audio", "tests") or relative.parts[0].startswith(("build", ".")):
            continue
        if path.suffix in (".cpp", ".h", ".inc") and include.search(path.read_text()):
            faults.append(f"{relative} includes a sound backend: use audio/backends.h")
    return faults


def main():
    commands = json.loads(pathlib.Path(sys.argv[1]).read_text())
    root = pathlib.Path(sys.argv[2]).resolve()
    faults = []
    checked = 0
    for layer, allowed in ALLOWED.items():
        sources = [e for e in commands
                   if pathlib.Path(e["file"]).resolve().parent == root / layer]
        if not sources:
            continue  # not built in this configuration
        for other, header in HEADERS.items():
            if not any(pathlib.Path(e["file"]).resolve().parent == root / other
                       for e in commands):
                continue
            found = preprocesses(sources[0], header)
            checked += 1
            if found != (other in allowed):
                faults.append(f"{layer}: {header} is {'found' if found else 'not found'}")
    faults += backend_includes(root)
    # cairo is seen by its renderer, not by the plot's model.
    drawn = {"measurement": False, "measurement/cairo": True}
    for folder, sees in drawn.items():
        sources = [e for e in commands if pathlib.Path(e["file"]).resolve().parent == root / folder]
        if sources:
            checked += 1
            if preprocesses(sources[0], "cairo.h") != sees:
                faults.append(f"{folder}: cairo.h is {'not found' if sees else 'found'}")
    for fault in faults:
        print(fault)
    if checked == 0:
        print("no layer found in the compile commands")
        return 1
    print(f"{checked} checks")
    return 1 if faults else 0


sys.exit(main())
