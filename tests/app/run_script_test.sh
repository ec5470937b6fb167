#!/usr/bin/env bash
# Without a display, scripts/run stops before building with the very line the
# program prints, and the same exit status.
# Arguments: the source folder, the program.
set -euo pipefail
source_dir=$1 program=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
status=0
script_line=$("${headless[@]}" bash "$source_dir/scripts/run" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "scripts/run exited with $status, not 1"
status=0
program_line=$("${headless[@]}" "$program" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "the program exited with $status, not 1"
[ "$script_line" = "$program_line" ] ||
  fail "scripts/run says '$script_line' where the program says '$program_line'"
grep -q "sonavel-cli" <<<"$script_line" || fail "the line does not point to sonavel-cli"
echo "both say: $script_line"
