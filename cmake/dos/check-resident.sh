#!/bin/sh
# Checks that the link kept its order: every function that the resident
# reaches (the ordering file) ends at or before halyard_resident_end, where
# HALYARD cuts its code when it stays resident.
# Usage: check-resident.sh NM PROGRAM.elf ORDER
set -eu
nm=$1 elf=$2 order=$3
"$nm" -S --defined-only "$elf" | awk -v order="$order" '
  function hex(text,    i, value) {
    value = 0
    for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(tolower(text), i, 1)) - 1
    return value
  }
  BEGIN { while ((getline line < order) > 0) wanted[line] = 1 }
  $NF == "halyard_resident_end" { cut = hex($1) }
  NF == 4 && ($3 ~ /^[tTwW]$/) && ($4 in wanted) && $4 != "halyard_resident_end" {
    end[$4] = hex($1) + hex($2)
  }
  END {
    if (cut == "") { print "check-resident: no halyard_resident_end" > "/dev/stderr"; exit 1 }
    bad = 0
    for (s in end) if (end[s] > cut) { print "check-resident: " s " lies past the cut" > "/dev/stderr"; bad = 1 }
    exit bad
  }'
