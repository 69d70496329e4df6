#!/bin/sh
# Installs the Debian packages a task needs, when missing.
#   scripts/install-deps.sh          everything: build, tests, fuzzing, peers
#   scripts/install-deps.sh build    only what the seven programs need
set -eu
BUILD="cmake ninja-build g++ pkgconf libncurses-dev"
# dpkg-dev, debhelper, lintian: the package test (scripts/package.sh adds the
# rest of debian/control's Build-Depends). strace: the editor's save watched,
# the stops injected by the crash tests and the fault-injection sweep
# (tests/faults). binkd: the far side of the binkp test.
PACKAGES="$BUILD libgtest-dev libgmock-dev libbenchmark-dev tmux clang crashmail binkd man-db
          dpkg-dev debhelper lintian strace"
[ "${1:-}" = "build" ] && PACKAGES="$BUILD"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
