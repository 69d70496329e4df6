#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -eu
PACKAGES="cmake ninja-build g++ pkgconf libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux clang crashmail"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
