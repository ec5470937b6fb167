#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian,
# installs it, checks the installed programs, removes it and checks that
# nothing of it is left behind.
#
# Usage: package_test.sh BUILD_DIR host|chroot
#   host    installs it on this machine with apt-get (its dependencies are
#           already there) and purges it again.
#   chroot  installs it with apt-get into a throwaway Debian 12 root made by
#           debootstrap --variant=minbase, so that only the package's declared
#           dependencies are there to run it. Needs Debian's archive
#           (SONAVEL_DEBIAN_MIRROR, default http://deb.debian.org/debian).
# Both need root: they install a package.
set -euo pipefail
[ $# -eq 2 ] && [[ $2 =~ ^(host|chroot)$ ]] || {
  echo "usage: $0 BUILD_DIR host|chroot" >&2
  exit 2
}
build=$(realpath "$1") mode=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "the package test installs a package: run it as root"

# The mounts of the throwaway root live in a mount namespace of their own, so
# they go when the test ends, however it ends.
if [ "$mode" = chroot ] && [ -z "${SONAVEL_PACKAGE_TEST_NAMESPACE:-}" ]; then
  SONAVEL_PACKAGE_TEST_NAMESPACE=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

work=$(mktemp -d /tmp/sonavel-package.XXXXXX)
pids=()
installed_here=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # A failed test does not leave the package on this machine.
  if [ -n "$installed_here" ] && dpkg-query -W sonavel >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q sonavel >/dev/null 2>&1 || true
  fi
  if mountpoint -q "$work/root/proc"; then umount "$work/root/proc"; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
elapsed() { echo "   ($SECONDS s) $*"; }

# --- The package ------------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/sonavel_${version}_${arch}.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
}
[ -s "$deb" ] || fail "cpack made no $(basename "$deb")"
elapsed "built $(basename "$deb")"

lintian --pedantic -I "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian" || true
if grep -qE '^[EW]: ' "$work/lintian"; then fail "lintian reports errors or warnings"; fi
elapsed "lintian has nothing to object to"

# What it carries, all owned by root.
contents=$(dpkg-deb -c "$deb")
for path in usr/bin/sonavel usr/share/man/man1/sonavel.1.gz \
  usr/bin/sonavel-cli usr/share/man/man1/sonavel-cli.1.gz \
  usr/share/applications/org.sonavel.Sonavel.desktop \
  usr/share/metainfo/org.sonavel.Sonavel.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.sonavel.Sonavel.svg \
  usr/share/doc/sonavel/copyright usr/share/doc/sonavel/changelog.gz; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
done
if awk '$2 != "root/root"' <<<"$contents" | grep -q .; then fail "files not owned by root"; fi

# Its relations: the libraries found by dpkg-shlibdeps and what is loaded at
# run time; the Wayland plugin recommended; never the sound server's tools.
depends=$(dpkg-deb -f "$deb" Depends) recommends=$(dpkg-deb -f "$deb" Recommends)
echo "   Depends: $depends"
echo "   Recommends: $recommends"
depends_names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libpulse0 libsndfile1 \
  libqt6svg6 fonts-liberation2; do
  grep -qFx "$package" <<<"$depends_names" || fail "Depends lacks $package"
done
[ "$recommends" = qt6-wayland ] || fail "Recommends is '$recommends', not qt6-wayland"
if grep -q pulseaudio-utils <<<"$depends $recommends"; then fail "pulseaudio-utils is a dependency"; fi

# --- The system it goes into ------------------------------------------------
if [ "$mode" = chroot ]; then
  root=$work/root
  mirror=${SONAVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    fail "debootstrap could not make a Debian 12 root from $mirror"
  }
  mount -t proc proc "$root/proc"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  elapsed "made a minimal Debian 12 root"
  in_system=(chroot "$root")
  "${in_system[@]}" apt-get update -qq
  cp "$deb" "$root/tmp/"
  installed_deb=/tmp/$(basename "$deb")
else
  root=
  in_system=()
  installed_deb=$deb
  if dpkg-query -W sonavel >/dev/null 2>&1; then
    fail "a sonavel package is installed already; the test would replace and remove it"
  fi
  while read -r _ _ _ _ _ path; do
    path=${path#.}
    if [ -f "$path" ] || [ -L "$path" ]; then fail "$path exists; installing would overwrite it"; fi
  done <<<"$contents"
fi
apt() { "${in_system[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }

# Everything but caches, logs, run-time state and the package database.
listing() {
  local top=()
  for dir in etc usr opt srv var; do [ -d "$root/$dir" ] && top+=("$dir"); done
  # Files that vanish while the list is made (run-time state) are no error.
  (cd "$root/" && { find "${top[@]}" -xdev \
    \( -path var/cache -o -path var/log -o -path var/tmp -o -path var/lib/apt \
    -o -path var/lib/dpkg -o -path var/run -o -path var/lock \) -prune -o -print 2>/dev/null ||
    true; } | sort)
}

# The declared dependencies first, so that what stays after removal can be
# told from what they brought.
apt --no-install-recommends satisfy "$depends" >"$work/depends.log" 2>&1 || {
  tail -20 "$work/depends.log" >&2
  fail "the declared dependencies do not install"
}
listing >"$work/before"
[ "$mode" = host ] && installed_here=1
apt --no-install-recommends install "$installed_deb" >"$work/install.log" 2>&1 || {
  tail -20 "$work/install.log" >&2
  fail "apt-get install of the package failed"
}
elapsed "installed the package"

# --- The installed programs -------------------------------------------------
# A home and run-time folder of their own, in the installed system's /tmp.
scratch=/tmp/sonavel-package-test
[ "$mode" = host ] && scratch=$work
mkdir -p -m 700 "$root$scratch/home" "$root$scratch/runtime"
run=("${in_system[@]}" env -i PATH=/usr/bin:/bin HOME="$scratch/home"
  XDG_RUNTIME_DIR="$scratch/runtime")

# The command line: its version, and a signal the same as the build makes.
cli_version=$("${run[@]}" sonavel-cli --version) || fail "the installed sonavel-cli --version failed"
[ "$cli_version" = "sonavel-cli $version" ] || fail "sonavel-cli --version says '$cli_version'"
signal=(--wave triangular --sweep 100:5000 --duration 1 --level -6.5)
"${run[@]}" sonavel-cli "${signal[@]}" --output "$scratch/installed.wav" ||
  fail "the installed sonavel-cli could not write a signal"
"$build/cli/sonavel-cli" "${signal[@]}" --output "$work/built.wav"
cmp "$root$scratch/installed.wav" "$work/built.wav" ||
  fail "the installed sonavel-cli writes another signal than the build"
elapsed "the installed sonavel-cli runs and writes the same signal as the build"

# The window: started as a desktop would start it, on an X server of its own,
# it shows the notice, then the main window after OK, and File > Exit ends it
# with status 0. The X server runs outside the installed system; the program
# reaches it through its abstract socket. The server keeps running between
# clients (-noreset): one that resets when the last client leaves refuses a
# client that connects meanwhile, and the window searches run alongside the
# program's start.
Xvfb -displayfd 9 -nolisten tcp -noreset -screen 0 1024x768x24 9>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
# The number is whole once its line ends.
for _ in $(seq 300); do [ "$(wc -l <"$work/display")" -ge 1 ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
[ "$display" != : ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=$display

window() {  # title: waits up to 60 s for one visible top-level window so titled
  for _ in $(seq 600); do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ "$(wc -w <<<"$ids")" -eq 1 ] && echo "$ids" && return 0
    sleep 0.1
  done
  return 1
}
"${run[@]}" DISPLAY="$display" sonavel >"$work/sonavel.log" 2>&1 &
program=$!
pids+=($program)
notice=$(window sonavel) || {
  cat "$work/sonavel.log" "$work/xvfb.log" >&2
  fail "the installed sonavel showed no start-up notice"
}
keys() { xdotool windowfocus --sync "$1" key --clearmodifiers --delay 60 "${@:2}"; }
keys "$notice" Return
main=$(window Sonavel) || fail "no main window after the notice"
keys "$main" alt+f e
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "File > Exit did not end sonavel"
wait "$program" || fail "sonavel ended with status $?: $(cat "$work/sonavel.log")"
elapsed "the installed sonavel showed its notice and its window, and ended"

# --- Removal ----------------------------------------------------------------
apt purge sonavel >"$work/purge.log" 2>&1 || {
  tail -20 "$work/purge.log" >&2
  fail "apt-get purge failed"
}
listing >"$work/after"
if ! diff -u "$work/before" "$work/after" >"$work/left"; then
  cat "$work/left" >&2
  fail "removing the package changed the files above"
fi
if ls "$root/var/lib/dpkg/info/sonavel".* >/dev/null 2>&1; then
  fail "the package database still knows sonavel"
fi
elapsed "purged the package; nothing of it is left"
echo "package test ($mode) passed in $SECONDS s"
