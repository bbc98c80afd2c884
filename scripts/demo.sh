#!/usr/bin/env bash
# A short tour of the five utilities on the files in examples/, against a
# private resident that lives only for the tour, and then of the DOS
# programs under DOSBox.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BIN:-$root/build/bin}
DOS_BIN=${DOS_BIN:-$root/build-dos/bin}
EXAMPLES=$root/examples
WORK=$(mktemp -d "${TMPDIR:-/tmp}/halyard-demo.XXXXXX")
export HALYARD_DIR=$WORK/resident
export BIN DOS_BIN EXAMPLES WORK
cleanup() {
  "$BIN/halyard" stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

heading() { printf '\n=== %s ===\n' "$*"; }
show() { printf '$ %s\n' "$*"; "$@"; }

heading "Loading the resident"
show "$BIN/halyard" start

for part in keystow shell pbkconv aptconv isolder; do
  if [ -f "$root/scripts/demo/$part.sh" ]; then
    # shellcheck source=/dev/null
    source "$root/scripts/demo/$part.sh"
  fi
done

heading "Unloading the resident"
show "$BIN/halyard" stop

# The DOS programs need no resident: their tour comes last.
# shellcheck source=scripts/demo/dos.sh
source "$root/scripts/demo/dos.sh"
echo "Done."
