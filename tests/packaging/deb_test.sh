#!/usr/bin/env bash
# deb_test.sh BUILD_DIR APP_ID VERSION: cpack -G DEB, dpkg -x into a scratch root, and the
# programs answer --version from there; the package holds what a desktop needs.
set -euo pipefail
build=$1 app_id=$2 version=$3
command -v dpkg >/dev/null || { echo "dpkg is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "built $(basename "$deb")"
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
  share/man/man1/lumivex.1 share/man/man1/lumivex-tool.1 \
  share/icons/hicolor/scalable/apps/lumivex.svg \
  share/icons/hicolor/symbolic/apps/lumivex-symbolic.svg \
  share/icons/hicolor/16x16/apps/lumivex.png share/icons/hicolor/256x256/apps/lumivex.png; do
  [ -s "$root/$file" ] || { echo "missing from the package: /usr/$file"; exit 1; }
done
ls "$root"/lib*/lumivex/libkbdmouse.so* >/dev/null 2>&1 || ls "$root"/lib/*/lumivex/libkbdmouse.so* >/dev/null \
  || { echo "missing from the package: the input activity library"; exit 1; }
echo "the package installs and both programs answer --version"
