#!/usr/bin/env bash
# Runs every step of `make test` in turn, even after one fails, and ends
# with one line for the whole run: "N passed, M failed, K skipped".
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
skipped=0
failed_steps=()
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# A JUnit report's count of one kind ("tests", "failures", ...), 0 if none.
count_of() {
  local n
  n=$(grep -m 1 -oE "\\b$1=\"[0-9]+\"" "$2" | grep -oE '[0-9]+')
  echo "${n:-0}"
}

# A step that writes a JUnit report (the ctest steps, the fuzz step) counts
# its cases from it; any other step counts as one case, passed or failed by
# its status. A step that fails with no failed case in its report counts
# one failure more: it failed around its cases.
count_step() {
  local name=$1 status=$2 report=$3
  if [ -s "$report" ]; then
    local t f d s
    t=$(count_of tests "$report")
    f=$(count_of failures "$report")
    d=$(count_of disabled "$report")
    s=$(count_of skipped "$report")
    passed=$((passed + t - f - d - s))
    failed=$((failed + f))
    skipped=$((skipped + d + s))
    [ "$f" -eq 0 ] && [ "$status" -ne 0 ] && failed=$((failed + 1))
    echo "=== $name: $((t - f - d - s)) passed, $f failed, $((d + s)) skipped"
  elif [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  [ "$status" -eq 0 ] || failed_steps+=("$name")
}

for step in "$@"; do
  echo "=== make $step"
  report=$reports/$step.xml
  make --no-print-directory "$step" REPORT="$report"
  count_step "$step" "$?" "$report"
done

[ ${#failed_steps[@]} -eq 0 ] || echo "failed steps: ${failed_steps[*]}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ ${#failed_steps[@]} -eq 0 ]
