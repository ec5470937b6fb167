#!/usr/bin/env bash
# The installer's round trip under Wine, in a prefix of this test's own:
# `msiexec /i` installs every program into Program Files (and the window into
# the Start menu), the installed sonavel-cli.exe makes the Linux program's
# bytes, and `msiexec /x` leaves nothing of ours behind: no file, folder,
# Start-menu entry or registry key, by listings of the prefix taken before
# and after.
# A later version, made from the same source, replaces it, and the earlier
# one is then refused.
# Usage: installer_round_trip.sh MSI WXS LINUX_CLI WINDOW_EXE|"" PROGRAM_EXE...
set -uo pipefail
msi=$1 wxs=$2 linux=$3 window=$4
shift 4
programs=("$@")
here=$(cd "$(dirname "$0")" && pwd)
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
for needed in "$msi" "$wxs" "$linux"; do
  [ -e "$needed" ] || { echo "missing: $needed" >&2; exit 1; }
done

dir=$(mktemp -d)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all
# The Start-menu entry stays inside the prefix: no menu of the desktop's.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export HOME=$dir/home XDG_DATA_HOME=$dir/home/.local/share XDG_CONFIG_HOME=$dir/home/.config
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
# Wine saves the registry when its server ends; it ends once the prefix's
# last program has.
settle() { /usr/lib/wine/wineserver -w; }
trap 'settle; rm -rf "$dir"' EXIT
listing() { python3 "$here/prefix_listing.py" take "$WINEPREFIX" "$dir/$1.json"; }

"$wine" wineboot --init >/dev/null 2>&1
settle
listing before

# What names us in the registry: the product and upgrade codes and each
# component's, as the package itself declares them (msiinfo's lines end in
# "\r\n").
ours=(Sonavel)
product=
while IFS=$'\t' read -r name value; do
  value=${value%$'\r'}
  case $name in
    ProductCode) product=$value ours+=("$value") ;;
    UpgradeCode) ours+=("$value") ;;
  esac
done < <(msiinfo export "$msi" Property)
while IFS=$'\t' read -r _ guid _; do
  [[ $guid == \{*\} ]] && ours+=("$guid")
done < <(msiinfo export "$msi" Component)
[ -n "$product" ] && [ ${#ours[@]} -eq $((3 + ${#programs[@]} + 1)) ] ||
  fail "the package's codes were not read: ${ours[*]}"

cp "$msi" "$dir/sonavel.msi"
cd "$dir" || exit 1
if "$wine" msiexec /i sonavel.msi /qn /l*v install.log; then pass; else
  fail "msiexec /i: status $?"
  iconv -f UTF-16LE -t UTF-8 install.log 2>/dev/null | tail -40 || tail -40 install.log
fi
settle
listing installed

# The install is seen by the listing that must find nothing after: the
# programs, the licence, the Start-menu entry and the uninstall entry.
installed=$(python3 "$here/prefix_listing.py" added before.json installed.json "${ours[@]}")
program_files="C:/Program Files/Sonavel"
expected=("file $program_files" "file $program_files/copyright.txt")
for program in "${programs[@]}"; do expected+=("file $program_files/$program"); done
for line in "${expected[@]}"; do
  grep -qxF "$line" <<<"$installed" && pass || fail "not installed: $line"
done
# Add or Remove Programs names it, its version and its maker.
version=$("$linux" --version)
version=${version#sonavel-cli }
entry=$(grep -F "\\Uninstall\\$product]" <<<"$installed")
for value in "'\"DisplayName\"': '\"Sonavel\"'" "'\"DisplayVersion\"': '\"$version\"'" \
    "'\"Publisher\"': '\"Sonavel authors\"'"; do
  grep -qF "$value" <<<"$entry" && pass || fail "the uninstall entry for $product has no $value: $entry"
done
# With the window's icon, which Windows Installer keeps as the product's.
if [ -n "$window" ]; then
  grep -qF "'\"ProductIcon\"'" <<<"$installed" && pass || fail "the product has no icon"
fi
menu=$(grep -E '^file C:/.*/Start Menu/Programs/Sonavel\.lnk$' <<<"$installed")
if [ -n "$window" ]; then
  # The entry starts the installed window.
  [ -n "$menu" ] && grep -aqF "C:\\Program Files\\Sonavel\\$window" "$WINEPREFIX/drive_c/${menu#file C:/}" &&
    pass || fail "no Start-menu entry for $window: '$menu'"
else
  [ -z "$menu" ] && pass || fail "a Start-menu entry with no window to start: $menu"
fi

# The installed command line, started from where it was installed.
cli="C:\\Program Files\\Sonavel\\sonavel-cli.exe"
said=$("$wine" "$cli" --version)
[ "${said%$'\r'}" = "sonavel-cli $version" ] && pass || fail "--version: '$said'"
"$linux" -s 20:20000 --log -d 2 -l -6 -o linux.wav
"$wine" "$cli" -s 20:20000 --log -d 2 -l -6 -o installed.wav &&
  cmp -s linux.wav installed.wav && pass || fail "the installed sonavel-cli.exe wrote other bytes"
rm -f linux.wav installed.wav
settle

# The next version: the same package but for its version and product code.
IFS=. read -r major minor build _ <<<"$version"
later=$major.$minor.$((build + 1)).0
later_product=$(python3 -c 'import uuid; print("{%s}" % str(uuid.uuid4()).upper())')
(cd "$(dirname "$wxs")" && wixl --arch x64 -D Version="$later" -D ProductCode="$later_product" \
  -o "$dir/later.msi" "$(basename "$wxs")") || fail "wixl could not make version $later"
ours+=("$later_product")
if "$wine" msiexec /i later.msi /qn /l*v upgrade.log; then pass; else fail "msiexec /i later.msi: status $?"; fi
settle
listing upgraded
upgraded=$(python3 "$here/prefix_listing.py" added before.json upgraded.json "${ours[@]}")
for line in "${expected[@]}"; do
  grep -qxF "$line" <<<"$upgraded" && pass || fail "not there after the upgrade: $line"
done
grep -qF "\\Uninstall\\$later_product]" <<<"$upgraded" && ! grep -qF "\\Uninstall\\$product]" <<<"$upgraded" &&
  pass || fail "version $later did not replace $version in Add or Remove Programs"
if "$wine" msiexec /i sonavel.msi /qn /l*v downgrade.log; then
  fail "version $version was installed over $later"
else
  # Refused as older: the installed newer version was found.
  grep -qF "WIX_DOWNGRADE_DETECTED = $later_product" downgrade.log && pass ||
    fail "version $version was refused, but not for being older: $(tail -20 downgrade.log)"
fi
settle
listing refused
python3 "$here/prefix_listing.py" added upgraded.json refused.json "${ours[@]}" >/dev/null &&
  [ -f "$WINEPREFIX/drive_c/Program Files/Sonavel/sonavel-cli.exe" ] && pass ||
  fail "refusing version $version changed the installed $later"

if "$wine" msiexec /x later.msi /qn /l*v uninstall.log; then pass; else
  fail "msiexec /x: status $?"
  iconv -f UTF-16LE -t UTF-8 uninstall.log 2>/dev/null | tail -40 || tail -40 uninstall.log
fi
settle
listing after
if left=$(python3 "$here/prefix_listing.py" added before.json after.json "${ours[@]}"); then
  pass
else
  fail "left behind by the uninstall:"
  echo "$left"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
