#!/usr/bin/env bash
# deb_test.sh BUILD_DIR APP_ID VERSION: cpack -G DEB, dpkg -x into a scratch root, and the
# programs answer --version from there; the package holds what a desktop needs. Its binaries are
# stripped, and lumivex-dbgsym holds their debug information by build id: an error report names
# our functions and lines with it, and says what it lacks without it. lintian finds no error
# where it is installed.
set -euo pipefail
build=$1 app_id=$2 version=$3
command -v dpkg >/dev/null || { echo "dpkg is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
ddeb=$(ls "$scratch"/out/*-dbgsym_*.ddeb) || { echo "no debug package was built"; exit 1; }
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes) and $(basename "$ddeb") ($(stat -c %s "$ddeb") bytes)"
[ "$(dpkg-deb --field "$ddeb" Package)" = lumivex-dbgsym ] || { echo "the debug package is not lumivex-dbgsym"; exit 1; }
dpkg-deb --field "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6core6 libqt6svg6 qt6-image-formats-plugins; do
  grep -q "$package" <<<"$depends" || { echo "the package does not depend on $package"; exit 1; }
done
dpkg -x "$deb" "$scratch/root"
root=$scratch/root/usr
"$root/bin/lumivex" --version | grep -qx "lumivex $version"
"$root/bin/lumivex-tool" --version | grep -qx "lumivex-tool $version"
for file in \
  "share/applications/$app_id.desktop" \
  "share/metainfo/$app_id.metainfo.xml" \
  share/man/man1/lumivex.1.gz share/man/man1/lumivex-tool.1.gz \
  share/doc/lumivex/copyright share/doc/lumivex/changelog.gz \
  share/icons/hicolor/scalable/apps/lumivex.svg \
  share/icons/hicolor/symbolic/apps/lumivex-symbolic.svg \
  share/icons/hicolor/16x16/apps/lumivex.png share/icons/hicolor/256x256/apps/lumivex.png; do
  [ -s "$root/$file" ] || { echo "missing from the package: /usr/$file"; exit 1; }
done
ls "$root"/lib*/lumivex/libkbdmouse.so* >/dev/null 2>&1 || ls "$root"/lib/*/lumivex/libkbdmouse.so* >/dev/null \
  || { echo "missing from the package: the input activity library"; exit 1; }

# Stripped, each with a build id whose debug file the debug package holds.
kbdmouse=$(ls "$root"/lib/lumivex/libkbdmouse.so "$root"/lib/*/lumivex/libkbdmouse.so 2>/dev/null | head -n1 || true)
dpkg -x "$ddeb" "$scratch/debug"
for binary in "$root/bin/lumivex" "$root/bin/lumivex-tool" "$kbdmouse"; do
  sections=$(readelf -S --wide "$binary")
  ! grep -q '\.debug_' <<<"$sections" || { echo "$binary is not stripped"; exit 1; }
  id=$(readelf -n "$binary" | awk '/Build ID:/ { print $3 }')
  [ -n "$id" ] || { echo "$binary has no build id"; exit 1; }
  debug=$scratch/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  readelf -S --wide "$debug" 2>/dev/null | grep -q '\.debug_line' || { echo "no debug file for $binary ($id)"; exit 1; }
done

# An error report of the packaged tool, without the debug package and then with it.
report() { HOME=$scratch/home "$root/bin/lumivex-tool" errorlog crash-test throw; }
without=$(report)
grep -q 'CallStack-00.*(no debug info)' <<<"$without" || { echo "a report without debug information:"; echo "$without"; exit 1; }
grep -q 'need its debug package, lumivex-dbgsym' <<<"$without" || { echo "the report does not name lumivex-dbgsym:"; echo "$without"; exit 1; }
dpkg -x "$ddeb" "$scratch/root"
# Every file of both packages is where its md5sums says (what debsums checks once installed).
for package in "$deb" "$ddeb"; do
  dpkg-deb -I "$package" md5sums | (cd "$scratch/root" && md5sum --quiet -c -) \
    || { echo "$(basename "$package"): its md5sums does not match its files"; exit 1; }
done
with=$(report)
grep -q 'CallStack-00.*Module errorlog_command.cpp .*ThrowFromHere() line [0-9]' <<<"$with" \
  || { echo "a report with the debug package names no function of ours:"; echo "$with"; exit 1; }
! grep -q 'lumivex-dbgsym' <<<"$with" || { echo "the report asks for the debug package it has"; exit 1; }

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" "$ddeb" >"$scratch/lintian.txt" 2>&1 || true
  cat "$scratch/lintian.txt"
  ! grep -q '^E: ' "$scratch/lintian.txt" || { echo "lintian found errors"; exit 1; }
fi
echo "the package installs, both programs answer --version, and the debug package names our functions"
