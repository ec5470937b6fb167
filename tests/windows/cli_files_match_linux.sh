#!/usr/bin/env bash
# sonavel-cli.exe under Wine writes, for a table of signals, the very bytes
# the Linux sonavel-cli writes: raw PCM in every encoding, WAV, and raw PCM on
# standard output (which a text mode would spoil); a file name outside ASCII
# is kept; analyze and measure say in one line that they are not in the build.
# Usage: cli_files_match_linux.sh LINUX_CLI WINE_RUN CLI_EXE
set -uo pipefail
linux=$1 wine=$2 exe=$3
if [ -z "$linux" ] || [ ! -x "$linux" ]; then
  echo "no Linux sonavel-cli to compare with: configure with -DSONAVEL_LINUX_CLI=..." >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

signals=(
  "-f 1000"
  "-f 997 -l -20 -d 2"
  "-w square -f 1000 -l -6"
  "-w triangular -f 11025"
  "-s 20:20000 -d 3"
  "-w square -s 100:10000 -d 3 -l -3.5"
  "-w triangular -s 22050:10 -d 5 -l -3.5"
  "-s 20:20000 --log -d 2 -r 48000 -b 24"
  "-s 20:20000 --log --sync -d 2 -r 96000 -b 32"
  "-f 440 -l -37 -r 192000 -b float -c left"
  "-f 1000 -c right -l -0.5"
  "-f 1000 -c both --fade 50"
  "-w white -l -20 -d 2"
  "-w pink -l -20 -d 2 --seed 7"
  "-w white --band 40:80 -l -20 -d 2 -b 24"
  "-w pink -l -20 -c left -r 48000 -b float"
)
for signal in "${signals[@]}"; do
  # shellcheck disable=SC2086
  "$linux" $signal -o "$dir/linux.raw" || { fail "$signal: the Linux program failed"; continue; }
  (cd "$dir" && "$wine" "$exe" $signal -o windows.raw) || { fail "$signal: the .exe failed"; continue; }
  cmp -s "$dir/linux.raw" "$dir/windows.raw" && passes=$((passes + 1)) || fail "$signal: raw files differ"
  # shellcheck disable=SC2086
  (cd "$dir" && "$wine" "$exe" $signal -o - >stdout.raw) || { fail "$signal: -o - failed"; continue; }
  cmp -s "$dir/linux.raw" "$dir/stdout.raw" && passes=$((passes + 1)) ||
    fail "$signal: standard output differs from the file"
  case $signal in
    *"-b "* | *"-r "*) ;;
    *)
      # shellcheck disable=SC2086
      "$linux" $signal -o "$dir/linux.wav" && (cd "$dir" && "$wine" "$exe" $signal -o windows.wav) &&
        cmp -s "$dir/linux.wav" "$dir/windows.wav" && passes=$((passes + 1)) ||
        fail "$signal: WAV files differ"
      ;;
  esac
done

# A name in other scripts reaches the file system whole.
name=$'t\xc3\xb6ne-\xce\xbb-\xe9\x9f\xb3.wav'
"$linux" -f 1000 -o "$dir/expected.wav"
if (cd "$dir" && "$wine" "$exe" -f 1000 -o "$name") && cmp -s "$dir/expected.wav" "$dir/$name"; then
  passes=$((passes + 1))
else
  fail "a file named outside ASCII: $(ls "$dir")"
fi

# What this build leaves out is refused in one line, as a command it cannot
# follow.
for command in analyze measure; do
  # Standard error is text: its lines end in "\r\n" on Windows.
  message=$(cd "$dir" && "$wine" "$exe" $command x.wav 2>&1 >/dev/null)
  status=$?
  message=${message%$'\r'}
  if [ $status -eq 2 ] && [ "$message" = "sonavel-cli: $command is not in this build" ]; then
    passes=$((passes + 1))
  else
    fail "$command: status $status, message '$message'"
  fi
done
message=$(cd "$dir" && "$wine" "$exe" -w square -f 1000 -b 24 -o x.wav 2>&1 >/dev/null)
status=$?
message=${message%$'\r'}
[ $status -eq 2 ] && [ "$message" = "sonavel-cli: --output: Cannot write 44100 Hz, 1 channel, 24-bit integer samples as WAV: not in this build" ] &&
  passes=$((passes + 1)) || fail "24-bit WAV: status $status, message '$message'"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
