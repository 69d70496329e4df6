#!/bin/bash
# The coverage the fuzz corpora reach, by clang's source-based coverage:
# builds every target's replay program instrumented in build-cov/, runs it
# over the target's seeds, its regression inputs and what fuzzing has added
# in build-fuzz/corpus/<target>/ (when scripts/fuzz.sh ran), and prints
# llvm-cov's report (regions, functions, lines, branches) of the sources of
# the reader each target is about; the report over all the program's sources
# the target links is kept in build-cov/report/<target>.txt. A figure is only
# shown, never checked.
#   scripts/fuzz-coverage.sh [target...]   every target, or only these
#   COVERAGE_HTML=1 ...                    also build-cov/html/<target>/,
#                                          the sources with every line's count
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
src=$(pwd)
dir=$src/build-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTARN_TESTS=ON -DTARN_FUZZ=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
# The list of targets: one line tarn_fuzzer(<name> ...) each.
all=$(sed -n 's/^tarn_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
targets=${*:-$all}
cmake --build "$dir" --target $(for t in $targets; do echo "${t}_replay"; done)

# The sources of each target's reader.
reader() {
  case $1 in
    ini) echo tarnedit/compilers/inicomp.cpp tarnedit/compilers/textnum.cpp ;;
    event) echo tarnedit/compilers/eventcomp.cpp tarnedit/compilers/textnum.cpp ;;
    fidonodelist*) echo tarnedit/nodelist/fidocomp.cpp ;;
    indexbuild*) echo tarnedit/nodelist/indexbuild.cpp tarnedit/nodelist/btree.cpp ;;
    btree) echo tarnedit/nodelist/btree.cpp ;;
    store) echo lib/mailstore/store.cpp ;;
    gateway) echo tovenet/*.cpp lib/mailstore/*.cpp lib/formats/host.cpp ;;
    crunch_run) echo crunch/main.cpp crunch/codec.cpp crunch/huffman.cpp ;;
    crunch_*) echo crunch/codec.cpp crunch/huffman.cpp ;;
    keys) echo lib/screen/keys.cpp ;;
    *courier*|*stasher*|*rozaduru*|*quern*)
      p=${1#utils_}; p=${p%_run}; echo utils/$p/$p.cpp utils/common/mail.cpp ;;
    editor) echo tarnedit/editor/editor.cpp tarnedit/editor/store.cpp lib/screen/line_fields.cpp ;;
    nodeedit) echo tarnedit/nodeedit/recedit.cpp tarnedit/nodeedit/nodefile.cpp \
                   tarnedit/nodeedit/images.cpp lib/screen/fields.cpp ;;
    browser) echo tarnedit/nodeedit/browser.cpp lib/screen/fields.cpp ;;
    tarnedit) echo tarnedit/shell/*.cpp lib/screen/menu.cpp lib/screen/popup.cpp \
                   lib/screen/picklist.cpp lib/screen/msgbox.cpp ;;
    bsolink_packet) echo utils/bsolink/pktread.cpp ;;
    hostpath) echo lib/dosserv/hostpath.cpp ;;
    clock) echo lib/dosserv/clock.cpp ;;
  esac
}

mkdir -p "$dir/profiles" "$dir/report"
# Only the program's sources: not the targets, tests or system headers.
ignore='(/fuzz/|/tests?/|_test\.cpp|/usr/)'
for t in $targets; do
  rm -f "$dir/profiles/$t".*
  LLVM_PROFILE_FILE="$dir/profiles/$t.%p.profraw" \
    "$dir/fuzz/${t}_replay" "$src/fuzz/corpus/$t" "$src/fuzz/regress/$t" \
    "$src/build-fuzz/corpus/$t" >/dev/null 2>&1 || echo "note: $t's replay failed (see ctest -R fuzz_replay)"
  llvm-profdata merge -sparse "$dir/profiles/$t".*.profraw -o "$dir/profiles/$t.profdata"
  llvm-cov report "$dir/fuzz/${t}_replay" -instr-profile="$dir/profiles/$t.profdata" \
    -ignore-filename-regex="$ignore" >"$dir/report/$t.txt"
  echo "== $t ($(ls "$src/fuzz/corpus/$t" "$src/build-fuzz/corpus/$t" 2>/dev/null | grep -vc ':$') inputs)"
  # llvm-cov's table: per file regions, functions, lines and branches
  # (count, missed, cover), and the total.
  files=$(reader "$t")
  if [ -n "$files" ]; then
    llvm-cov report "$dir/fuzz/${t}_replay" -instr-profile="$dir/profiles/$t.profdata" \
      $(for f in $files; do echo "$src/$f"; done) | sed -e "s|$src/||"
  else
    sed -e "s|$src/||" "$dir/report/$t.txt"
  fi
  if [ -n "${COVERAGE_HTML:-}" ]; then
    llvm-cov show "$dir/fuzz/${t}_replay" -instr-profile="$dir/profiles/$t.profdata" \
      -ignore-filename-regex="$ignore" -show-branches=count -format=html -output-dir="$dir/html/$t"
  fi
done
