# Demo fragment for PBKCONV, sourced by the main demo script with BIN (the
# built programs), EXAMPLES (examples/) and WORK (a scratch directory) set
# and a private resident running. Runs in a subshell so that nothing here
# leaks into the caller; safe under set -euo pipefail.
(
  echo "== PBKCONV: a text file of phone-book entries becomes a phone book"
  dir="$WORK/pbkconv"
  mkdir -p "$dir"
  cp "$EXAMPLES/phones.txt" "$dir/phones.txt"
  cd "$dir" || exit 1

  echo "phones.txt holds entries of several lines, separated by lines of ----;"
  echo "one name is in code page 437 bytes, and one entry is too long to fit."
  echo "\$ pbkconv phones.txt phones n"
  status=0
  "$BIN/pbkconv" phones.txt phones n || status=$?
  echo "(exit status $status; phones.pbk: $(wc -c <phones.pbk | tr -d ' ') bytes)"

  echo
  echo "-- The phone book, in index order:"
  echo "\$ pbkdump phones.pbk"
  "$BIN/pbkdump" phones.pbk

  echo
  echo "-- Converting again: the file exists, and the answer n asks for a new name"
  echo "\$ printf 'nphones2\\n' | pbkconv phones.txt phones n"
  status=0
  printf 'nphones2\n' | "$BIN/pbkconv" phones.txt phones n || status=$?
  echo "(exit status $status)"
  if cmp -s phones.pbk phones2.pbk; then
    echo "phones2.pbk and phones.pbk are the same, byte for byte."
  fi
  echo
)
