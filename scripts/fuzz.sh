#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs them from their seed corpora.
#   scripts/fuzz.sh TARGET [SECONDS]   one target (default 600 s); what it finds new goes to
#                                      build-fuzz/corpus/TARGET, a crash to build-fuzz/findings
#   scripts/fuzz.sh --all [SECONDS]    every target in turn (default 30 s each, as CI runs them)
#   scripts/fuzz.sh --list             the targets
# A finding stops the run with libFuzzer's report and a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzzdir="$root/tests/fuzz"

targets() {
  sed -n 's/^kel_fuzz_target(\([a-z_]*\) .*/\1/p' "$fuzzdir/CMakeLists.txt"
}

if [ "${1:-}" = "--list" ]; then
  targets
  exit 0
fi
[ $# -ge 1 ] || { sed -n '2,9p' "$0" >&2; exit 2; }

"$root/scripts/install-deps.sh"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
KEL_BUILD_DIR="$build" KEL_BUILD_TARGETS=kel_fuzz_all "$root/scripts/build.sh" \
  -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF -DKEL_BUILD_FUZZ=ON -DKEL_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

# The suppressions of the sanitizer build: findings inside system libraries, each explained.
supp="$root/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen

run() {
  local name=$1 seconds=$2
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  local dict=()
  case $name in
    xml_table | issued_xml) dict=(-dict="$fuzzdir/xml.dict") ;;
    template) dict=(-dict="$fuzzdir/template.dict") ;;
  esac
  echo "== $name: $seconds s"
  # New inputs go to the build folder's corpus; the seeds in the repository stay as they are.
  # -timeout and -rss_limit_mb: an input that takes longer or more memory is a finding.
  local log="$build/logs/$name.log"
  mkdir -p "$build/logs"
  if ! "$build/tests/fuzz/kel_fuzz_$name" "$corpus" "$fuzzdir/corpus/$name" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=262144 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $name: a finding (whole log: $log; the input: $findings/)" >&2
    return 1
  fi
  # The last coverage line and the run's figures.
  grep -E '^#[0-9]+' "$log" | tail -n 1
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log"
}

if [ "$1" = "--all" ]; then
  seconds=${2:-30}
  for t in $(targets); do
    run "$t" "$seconds"
  done
else
  run "$1" "${2:-600}"
fi
