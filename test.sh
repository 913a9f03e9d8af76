#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (Qt offscreen).
#   ./test.sh [CTEST ARGS...]             the normal build, in build/
#   ./test.sh --sanitize [CTEST ARGS...]  the same suite built with AddressSanitizer and
#                                         UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"

if [ "${1:-}" = "--sanitize" ]; then
  shift
  export KEL_BUILD_DIR=${KEL_SANITIZE_BUILD_DIR:-$root/build-sanitize}
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # -O1 and line tables only: the sanitizers' reports keep their files and lines, and the
  # build takes about half as long as with -O2 and full debug information.
  "$root/scripts/build.sh" -DKEL_BUILD_BENCH=OFF -DKEL_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
  supp="$root/scripts/sanitizers"
  # Any finding fails its test: the sanitizers stop the program with a non-zero status.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:suppressions=$supp/asan.supp"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
else
  "$root/scripts/build.sh" -DKEL_WARNINGS_AS_ERRORS=ON
fi

build=${KEL_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
