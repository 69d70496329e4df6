#!/bin/sh
# Installs what is missing, builds, prepares the demo installation in demo/
# and starts the main program there.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
root=$(pwd)
mkdir -p demo/mail
if [ -x build/bin/tarnedit ]; then
  cd demo && exec "$root/build/bin/tarnedit"
fi
echo
echo "Built programs, in build/bin/:"
ls build/bin | grep -v _test || true
echo
echo "The demo installation is demo/ (messages in demo/mail/). Run a program from it, e.g.:"
echo "  cd demo && ../build/bin/<program>"
