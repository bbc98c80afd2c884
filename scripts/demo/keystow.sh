# Demo fragment for KEYSTOW, sourced by the main demo script with BIN (the
# built programs), EXAMPLES (examples/) and WORK (a scratch directory) set
# and a private resident running (HALYARD_DIR exported). Runs in a subshell
# so that nothing here leaks into the caller; safe under set -euo pipefail.
(
  echo
  echo "== KEYSTOW: loading the example macros into the resident"
  dir="$WORK/keystow"
  mkdir -p "$dir"
  cp "$EXAMPLES/MAIN.ksm" "$dir/MAIN.ksm"
  cd "$dir" || exit 1
  echo "\$ keystow            (no name: loads MAIN.ksm)"
  "$BIN/keystow"

  echo
  echo "== What the resident now holds, as a macro file that loads back the same"
  echo "\$ halyard slots"
  "$BIN/halyard" slots

  echo
  echo "== KEYPLAY: running the macro described \"Greeting\""
  echo "\$ keyplay \"Greeting\""
  "$BIN/keyplay" "Greeting"
  echo "\$ halyard played      (the slot that ran and its body)"
  "$BIN/halyard" played
)
