#!/usr/bin/env bash
# uninstall.sh MANIFEST: removes the files that the last install of a build
# put in place, as its install manifest lists them, and then the manifest.
# Directories stay: they may hold other programs' files.
set -euo pipefail
manifest=$1
if [ ! -f "$manifest" ]; then
  echo "uninstall: nothing to remove: $manifest is missing (make install writes it)" >&2
  exit 1
fi
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "Removed: $file"
  fi
done <"$manifest"
rm -f -- "$manifest"
