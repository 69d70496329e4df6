# Sourced by the demo scripts: sets build to the build folder holding the
# programs. TARN_BUILD names one that already holds them (the tests use it);
# without it the named targets are built in build/ (no tests), after the
# packages they need are installed.
#   build_programs TARGET...
build_programs() {
  if [ -n "${TARN_BUILD:-}" ]; then
    build=$TARN_BUILD
    return
  fi
  build=$root/build
  "$root/scripts/install-deps.sh" build
  cmake -S "$root" -B "$build" -G Ninja -DTARN_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@"
}
