# Demo fragment for APTCONV, sourced by the main demo script with BIN (the
# built programs), EXAMPLES (examples/) and WORK (a scratch directory) set.
# Runs in a subshell so that nothing here leaks into the caller; safe under
# set -euo pipefail.
(
  echo "== APTCONV: WEEKLY.DAT becomes WEEKLY.APT"
  dir="$WORK/aptconv"
  mkdir -p "$dir"
  cp "$EXAMPLES/WEEKLY.DAT" "$dir/WEEKLY.DAT"
  cd "$dir" || exit 1

  # The name is asked for when none is given; here the answer is piped in.
  echo "\$ echo WEEKLY.DAT | aptconv"
  status=0
  echo WEEKLY.DAT | "$BIN/aptconv" || status=$?
  echo "(exit status $status)"

  # hex BYTES FILE OFFSET COUNT: COUNT bytes of FILE from OFFSET, in hex.
  hex() { od -A n -t x1 -j "$2" -N "$3" "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

  dat_size=$(wc -c <WEEKLY.DAT | tr -d ' ')
  apt_size=$(wc -c <WEEKLY.APT | tr -d ' ')
  echo "WEEKLY.DAT: $dat_size bytes; WEEKLY.APT: $apt_size bytes."
  echo "Header: $(hex WEEKLY.DAT 0 4)  ->  $(hex WEEKLY.APT 0 4)"
  echo "Each record's bytes 43-55 (bytes 0-42, the text, are carried unchanged):"
  places=$(((dat_size - 4) / 56))
  k=0
  j=0
  while [ "$k" -lt "$places" ]; do
    at=$((4 + 56 * k))
    text=$(dd if=WEEKLY.DAT bs=1 skip="$at" count=28 2>/dev/null | LC_ALL=C tr -c '[:print:]' '.')
    mark=$(hex WEEKLY.DAT $((at + 47)) 4)
    if [ "$mark" = "00 00 00 00" ]; then
      result=$(hex WEEKLY.APT $((4 + 56 * j + 43)) 13)
      j=$((j + 1))
    else
      result="dropped (drop mark $mark)"
    fi
    printf '  %s  %s\n      -> %s\n' "$text" "$(hex WEEKLY.DAT $((at + 43)) 13)" "$result"
    k=$((k + 1))
  done
  echo "(In a kept record, byte 43 becomes 0 and bytes 43-54 move up one place;"
  echo " byte 55 is left behind.)"
  echo "WEEKLY.APT in full:"
  od -A d -t x1 WEEKLY.APT

  echo "\$ aptconv NOTES.DAT"
  status=0
  "$BIN/aptconv" NOTES.DAT || status=$?
  echo "(exit status $status)"
  echo
)
