#!/usr/bin/env bash
# Builds a Release tree (build-rel/, or KEL_BENCH_BUILD_DIR) and runs every benchmark program,
# then prints each job a season repeats: its figure, its baseline measured in the same run, and
# the ratio of the two. The generated databases and workbooks are kept in KEL_BENCH_DIR
# (default: a folder under the system's temporary folder) and reused by later runs.
#   scripts/bench.sh            all programs
#   scripts/bench.sh exchange   only the programs whose names contain the word
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KEL_BENCH_BUILD_DIR:-$root/build-rel}
only=${1:-}
"$root/scripts/install-deps.sh"
KEL_BUILD_DIR=$build KEL_BUILD_TYPE=Release "$root/scripts/build.sh" >&2 \
  -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=ON

export QT_QPA_PLATFORM=offscreen
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in "$build"/bench/kel_bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  [ -n "$only" ] && [[ "$name" != *"$only"* ]] && continue
  echo "running $name..." >&2
  "$program" --benchmark_out_format=json --benchmark_out="$results/$name.json" \
    >"$results/$name.log" 2>&1 || {
    echo "$name failed:" >&2
    tail -20 "$results/$name.log" >&2
    exit 1
  }
done

# job | program | benchmark | baseline program | baseline benchmark (empty: none)
jobs=(
  "registration window on 100,000 applicants|registration|BM_CreateAndShowWindow|applicants|BM_StepApplicantRows"
  "moving to another applicant|registration|BM_MoveToAnotherRow||"
  "name search over 100,000|registration|BM_NameSearch||"
  "\"全部数据\" in the query window, 100,000|query|BM_AllData||"
  "staging 10,000 chosen applicants|query|BM_StageChosen||"
  "workbook read, 50,000 x 40, shared strings|workbook|BM_ReadWorkbookSharedStrings||"
  "workbook read, 50,000 x 40, inline strings|workbook|BM_ReadWorkbookInlineStrings||"
  "the same streamed and forgotten, shared strings|workbook|BM_StreamWorkbookSharedStrings||"
  "the same streamed and forgotten, inline strings|workbook|BM_StreamWorkbookInlineStrings||"
  "Excel check of 10,000 rows|excel_import|BM_Check||"
  "Excel import of 10,000 rows with work history|excel_import|BM_Import|excel_import|BM_BareInsert"
  "upload package, 10,000 with 20 KB photos|exchange|BM_UploadPackage10000|exchange|BM_ZipMinusP10000"
  "merge of a 100,000-applicant copy|exchange|BM_Merge100000||"
  "package import, 20,000 code rows|package|BM_ImportPackage20000||"
  "1,000 certificates into one PDF|print|BM_EngineToPdf|print|BM_BareQPainterToPdf"
)

# The median of the repetitions (or the only run) of one benchmark, in seconds, and its peak
# memory counter when it has one: "SECONDS MB". Google Benchmark writes its JSON one member a
# line; a run's members lie between its "name" and the closing brace.
figure() {
  local file="$results/kel_bench_$1.json"
  [ -f "$file" ] || return 0
  awk -v want="$2" '
    function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
    /^ *"name":/ { name = value($0); t = ""; unit = ""; mb = "" }
    /^ *"real_time":/ { t = value($0) }
    /^ *"time_unit":/ { unit = value($0) }
    /^ *"peak_rss_(MB|mb)":/ { mb = value($0) }
    /^ *}/ && name != "" {
      if (name == want || name == want "_median" || index(name, want "/") == 1) {
        scale = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1
        line = sprintf("%.4f %s", t * scale, mb == "" ? "" : sprintf("%.0f", mb))
        if (name ~ /_median$/) median = line; else if (first == "" && name !~ /_(mean|stddev|cv)$/) first = line
      }
      name = ""
    }
    END { print (median != "" ? median : first) }' "$file"
}

printf '%-48s %12s %9s %14s %7s\n' "job" "seconds" "peak MB" "baseline (s)" "ratio"
for job in "${jobs[@]}"; do
  IFS='|' read -r label program bench baseProgram baseBench <<<"$job"
  [ -f "$results/kel_bench_$program.json" ] || continue
  read -r seconds mb <<<"$(figure "$program" "$bench")"
  base="" ratio=""
  if [ -n "$baseBench" ]; then
    read -r base _ <<<"$(figure "$baseProgram" "$baseBench")"
    [ -n "$base" ] && [ -n "$seconds" ] && ratio=$(awk -v a="$seconds" -v b="$base" \
      'BEGIN { if (b > 0) printf "%.2f", a / b }')
  fi
  printf '%-48s %12s %9s %14s %7s\n' "$label" "${seconds:--}" "${mb:--}" "${base:--}" \
    "${ratio:--}"
done
