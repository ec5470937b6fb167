#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a Linux desktop
# finds the program, its desktop entry, icon and metainfo, all carrying the
# project's version; that the command-line program and its manual page are
# there; and that the Windows version resource carries the version too.
# Arguments: the build directory, the expected file version, product version.
set -euo pipefail
build=$1 version=$2 product_version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.sonavel.Sonavel
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg

[ -x "$prefix/bin/sonavel" ] || fail "no program in bin/"
for f in "$desktop" "$metainfo" "$icon" "$prefix/share/man/man1/sonavel.1"; do [ -s "$f" ] || fail "missing $f"; done
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
  appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
grep -qx "Exec=sonavel" "$desktop" || fail "desktop entry does not start sonavel"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry names another icon"
grep -qx "X-Sonavel-Version=$version" "$desktop" || fail "desktop entry lacks version $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo lacks version $version"
grep -q "<svg" "$icon" || fail "icon is not SVG"

# The command-line program and its manual page, which renders without warnings.
man1=$prefix/share/man/man1/sonavel-cli.1
[ -x "$prefix/bin/sonavel-cli" ] || fail "no sonavel-cli in bin/"
[ "$("$prefix/bin/sonavel-cli" --version)" = "sonavel-cli $version" ] || fail "sonavel-cli version"
[ -s "$man1" ] || fail "missing $man1"
grep -qF "sonavel-cli $version" "$man1" || fail "manual page lacks version $version"
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$man1" 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"

rc=$build/app/sonavel.rc
for line in "FILEVERSION ${version//./,}" "PRODUCTVERSION ${version//./,}" 'BLOCK "080904E4"' \
  "\"FileVersion\", \"$version\\0\"" "\"ProductVersion\", \"$product_version\\0\"" \
  '"FileDescription", "Sonavel\0"' '"ProductName", "Sonavel\0"' '"Translation", 0x0809, 1252'; do
  grep -qF -- "$line" "$rc" || fail "version resource lacks: $line"
done
echo "installed and checked under $prefix"
