# Demo fragment for ISOLDER, sourced by the main demo script with BIN (the
# built programs), EXAMPLES (examples/) and WORK (a scratch directory) set.
# Runs in a subshell so that nothing here leaks into the caller; safe under
# set -euo pipefail.
(
  echo "== ISOLDER: was the first file written before the second? (exit status 1 = yes)"
  dir="$WORK/isolder"
  mkdir -p "$dir"
  cp "$EXAMPLES/isolder-old.txt" "$dir/old.txt"
  cp "$EXAMPLES/isolder-new.txt" "$dir/new.txt"
  cd "$dir" || exit 1
  # Certain ages for the copies.
  touch -d 2024-03-01T09:00:00 old.txt
  touch -d 2024-03-01T09:01:00 new.txt
  echo "old.txt last written 2024-03-01 09:00:00, new.txt one minute later."

  ask() {
    local status=0
    "$BIN/isolder" "$@" || status=$?
    printf '  $ isolder %-20s -> exit status %s\n' "$*" "$status"
  }
  ask old.txt new.txt
  ask new.txt old.txt
  ask old.txt old.txt
  ask old.txt missing.txt
  ask 'old.*' new.txt
  echo "(Nothing is ever printed: a batch file tests the status.)"
  echo
)
