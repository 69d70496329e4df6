#!/bin/sh
# Builds the Debian package tarn_VERSION_ARCH.deb into the top folder of the
# repository, installing through apt-get what the build needs (the
# Build-Depends of debian/control, dpkg-dev; lintian and man-db too for the
# package test). Then: apt install ./tarn_*.deb
#   scripts/package.sh
# The build runs on a copy of the source in build-deb/ (tracked files and
# untracked ones git does not ignore), so the work tree stays clean; the
# source package (.dsc), .changes and .buildinfo stay in build-deb/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

# What is missing: the packaging tools, then the Build-Depends (checked by
# dpkg-checkbuilddeps, installed by apt-get build-dep from debian/control).
tools="dpkg-dev build-essential lintian man-db"
missing=""
for p in $tools; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ] || ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  echo "Installing the build dependencies:$missing"
  $SUDO apt-get update -qq
  [ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get build-dep -y -qq "$root"
fi

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
out=$root/build-deb
src=$out/tarn-$version
rm -rf "$out"
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude='./demo*' --exclude='./tarn_*' \
      --exclude='./.git' -cf - . | tar -C "$src" -xf -
fi

(cd "$out" && dpkg-source -b "tarn-$version" >/dev/null)
(cd "$src" && dpkg-buildpackage -us -uc -b) > "$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "package.sh: the build failed; the whole log is $out/build.log" >&2
  exit 1
}
deb=tarn_${version}_${arch}.deb
rm -f "$root"/tarn_*.deb
cp "$out/$deb" "$root/$deb"
echo "$root/$deb"
