#!/usr/bin/env bash
# A short tour of the five utilities on the files in examples/, against a
# private resident that lives only for the tour.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BIN:-$root/build/bin}
EXAMPLES=$root/examples
WORK=$(mktemp -d "${TMPDIR:-/tmp}/halyard-demo.XXXXXX")
export HALYARD_DIR=$WORK/resident
export BIN EXAMPLES WORK
cleanup() {
  "$BIN/halyard" stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

heading() { printf '\n=== %s ===\n' "$*"; }
show() { printf '$ %s\n' "$*"; "$@"; }

heading "Loading the resident"
show "$BIN/halyard" start
echo "(its directory: $HALYARD_DIR)"

for part in keystow pbkconv aptconv isolder; do
  if [ -f "$root/scripts/demo/$part.sh" ]; then
    # shellcheck source=/dev/null
    source "$root/scripts/demo/$part.sh"
  fi
done

heading "Unloading the resident"
show "$BIN/halyard" stop
echo "Done."
