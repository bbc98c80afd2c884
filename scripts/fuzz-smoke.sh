#!/usr/bin/env bash
# Runs every built fuzz target for a short while on a copy of its corpus.
# With FUZZ_REPORT set, also writes a JUnit report there, a case a target.
set -uo pipefail
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
passed=0
failed=0
cases=""
for target in "$build"/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=$(find "$root/fuzz" -type d -path "*/corpus/$name" | head -n 1)
  work=$(mktemp -d)
  [ -n "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "== $name for ${seconds}s"
  log=$(mktemp)
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" >"$log" 2>&1; then
    passed=$((passed + 1))
    tail -n 3 "$log"
    cases+="  <testcase name=\"$name\"/>"$'\n'
  else
    failed=$((failed + 1))
    tail -n 60 "$log"
    cases+="  <testcase name=\"$name\"><failure message=\"$name found a fault\"/></testcase>"$'\n'
  fi
  rm -rf "$work" "$log"
done
[ "$found" = 1 ] || { echo "no fuzz targets were built" >&2; exit 1; }
if [ -n "${FUZZ_REPORT:-}" ]; then
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuite name=\"fuzz\" tests=\"$((passed + failed))\" failures=\"$failed\" disabled=\"0\" skipped=\"0\">"
    printf '%s' "$cases"
    echo '</testsuite>'
  } >"$FUZZ_REPORT"
fi
echo "fuzz targets: $passed ran clean, $failed found a fault"
[ "$failed" -eq 0 ]
