"""What a program left in a Wine prefix: compares a listing of the prefix's
files and registry taken before with one taken after.

  prefix_listing.py take PREFIX LISTING
      writes the listing of PREFIX (every path under drive_c, every registry
      key with its values; the registry as wineserver last saved it).
  prefix_listing.py added BEFORE AFTER [IDENTIFIER...]
      prints what AFTER has that BEFORE had not, one line each, and exits
      with 1 when there is any: a file or folder; a key with values; an empty
      key outside Windows Installer's own tables; and anywhere, a key, value
      name or value that names one of the IDENTIFIERS (case-insensitive;
      a GUID is also looked for in the packed form Windows Installer writes).
      Other values that changed are the system's own and not reported.
"""

import json
import pathlib
import re
import sys

HIVES = ("system.reg", "user.reg", "userdef.reg")
# Where Windows Installer keeps its own tables: on Windows these keys exist
# once anything was ever installed, so an empty one is not ours.
INSTALLER_TABLES = (
    "software\\classes\\installer\\",
    "software\\microsoft\\windows\\currentversion\\installer\\",
)
# The folder Windows Installer caches packages in, made on its first use.
INSTALLER_CACHE = "windows/Installer"


def read_hive(path):
    """{key: {value name: value}} of a registry file Wine saved."""
    keys = {}
    current = None
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith("["):
            # [Software\\Wine] 1700000000: the key, then when it was written.
            current = line[1:line.rindex("]")].replace("\\\\", "\\")
            keys[current] = {}
        elif current is not None and re.match(r'^(@|")', line):
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if match:
                keys[current][match.group(1)] = match.group(2)
    return keys


def take(prefix, listing):
    prefix = pathlib.Path(prefix)
    drive = prefix / "drive_c"
    files = sorted(str(p.relative_to(drive)) for p in drive.rglob("*"))
    registry = {hive: read_hive(prefix / hive) for hive in HIVES if (prefix / hive).exists()}
    pathlib.Path(listing).write_text(json.dumps({"files": files, "registry": registry}))


def packed(guid):
    """A GUID as Windows Installer writes it in its tables' key names."""
    digits = guid.strip("{}").replace("-", "").upper()
    if not re.fullmatch(r"[0-9A-F]{32}", digits):
        return None
    out = digits[0:8][::-1] + digits[8:12][::-1] + digits[12:16][::-1]
    out += "".join(digits[i + 1] + digits[i] for i in range(16, 32, 2))
    return out


def added(before_path, after_path, identifiers):
    before = json.loads(pathlib.Path(before_path).read_text())
    after = json.loads(pathlib.Path(after_path).read_text())
    words = set()
    for identifier in identifiers:
        words.add(identifier.lower())
        if packed(identifier):
            words.add(packed(identifier).lower())
            words.add(identifier.strip("{}").lower())

    def ours(text):
        text = text.lower()
        return any(word in text for word in words)

    found = []
    had = set(before["files"])
    for path in after["files"]:
        if path in had:
            continue
        if path == INSTALLER_CACHE and not any(
                p.startswith(INSTALLER_CACHE + "/") for p in after["files"]):
            continue
        found.append(f"file C:/{path}")
    for hive, keys in after["registry"].items():
        old = before["registry"].get(hive, {})
        for key, values in keys.items():
            if key not in old:
                if values or ours(key) or not key.lower().startswith(INSTALLER_TABLES):
                    found.append(f"key {hive} [{key}] {values or ''}".rstrip())
                continue
            for name, value in values.items():
                if old[key].get(name) != value and (ours(name) or ours(value)):
                    found.append(f"value {hive} [{key}] {name}={value}")
    for line in found:
        print(line)
    return 1 if found else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "take":
        take(argv[2], argv[3])
        return 0
    if len(argv) >= 4 and argv[1] == "added":
        return added(argv[2], argv[3], argv[4:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
