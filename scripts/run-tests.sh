#!/usr/bin/env bash
# Runs every step of `make test` in turn, even after one fails, and ends
# with one line for the whole run: "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
failed_steps=()

# A step's own count: ctest's "X tests failed out of Y", or a line "N passed,
# M failed" of the project's scripts; a step without one counts as one test.
count_step() {
  local name=$1 status=$2 log=$3 line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f))
    failed=$((failed + f))
    [ "$f" -eq 0 ] && [ "$status" -ne 0 ] && failed=$((failed + 1))
  else
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
    if [ -n "$line" ]; then
      passed=$((passed + $(cut -d' ' -f1 <<<"$line")))
      failed=$((failed + $(cut -d' ' -f3 <<<"$line")))
      [ "$status" -ne 0 ] && [ "$(cut -d' ' -f3 <<<"$line")" -eq 0 ] && failed=$((failed + 1))
    elif [ "$status" -eq 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  fi
  [ "$status" -eq 0 ] || failed_steps+=("$name")
}

for step in "$@"; do
  echo "=== make $step"
  log=$(mktemp)
  make --no-print-directory "$step" 2>&1 | tee "$log"
  count_step "$step" "${PIPESTATUS[0]}" "$log"
  rm -f "$log"
done

[ ${#failed_steps[@]} -eq 0 ] || echo "failed steps: ${failed_steps[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ ${#failed_steps[@]} -eq 0 ]
