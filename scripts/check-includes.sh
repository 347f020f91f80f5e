#!/usr/bin/env bash
# Fails when a page folder, or the shell below the pages, includes a header of
# the main window (mainwnd/): pages reach the main window only through
# shell/host/PageHost.h (docs/LAYOUT.md). An include counts when it names
# mainwnd/ or, not found beside the including file, names a file under
# mainwnd/ (the main window's folder is an include path of its own targets).
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(search playback fences devconfig shell)
# One grep and one awk: the known files first (those of the page folders and
# of mainwnd/), then every quoted include of the page folders.
{
  find "${folders[@]}" mainwnd -type f -printf 'file %p\n'
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' "${folders[@]}"
} | awk '
  $1 == "file" && NF == 2 { known[$2] = 1; next }
  {
    split($0, part, ":"); file = part[1]; line = part[2]
    include = $0; sub(/^[^"]*"/, "", include); sub(/".*$/, "", include)
    dir = file; sub(/\/[^\/]*$/, "", dir)
    if (include !~ /^mainwnd\// && ((dir "/" include) in known)) next  # beside the including file
    if (include ~ /^mainwnd\// || (("mainwnd/" include) in known)) {
      printf "%s:%s: includes the main window'"'"'s \"%s\"; use shell/host/PageHost.h\n", file, line, include > "/dev/stderr"
      bad = 1
    }
  }
  END {
    if (bad) { print "check-includes: a page folder includes mainwnd/ (see docs/LAYOUT.md)" > "/dev/stderr"; exit 1 }
    print "check-includes: no page folder includes mainwnd/"
  }'
