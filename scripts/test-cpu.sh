#!/usr/bin/env bash
# Where the tests' time goes: runs the suite (or the tests ctest's other
# arguments select) with every test's wall and CPU time logged by its launcher
# (user + sys of the test and all it ran: simulators, the X server, Norvane),
# then lists the costliest by CPU and by wall time.
#
#   scripts/test-cpu.sh [LOG] [-- CTEST-ARGS...]   e.g. scripts/test-cpu.sh /tmp/cpu.log -- -j6 -R Screenshot
#
# With only LOG it lists what an earlier run logged.
set -euo pipefail
cd "$(dirname "$0")/.."
log=${1:-build/test/test-cpu.log}
[[ $# -gt 0 ]] && shift
if [[ ${1:-} == -- ]]; then
  shift
  : >"$log"
  NORVANE_TEST_CPU_LOG=$(realpath "$log") ctest --preset test "$@" || true
fi
# Fields: wall, cpu of everything, cpu of the test's own process tree, sys of everything, command.
# Launchers that tests start themselves log too: only the tests' own lines count.
awk '{
  name = ""; for (i = 5; i <= NF; i++) if ($i ~ /^--gtest_filter=/) name = substr($i, 16)
  if (name == "") next
  printf "%8.1f %8.1f %8.1f %7.1f  %s\n", $2, $1, $3, $4, name
  cpu += $2; wall += $1; n++
} END { printf "%d tests: cpu %.1f min, summed wall %.1f min\n", n, cpu / 60, wall / 60 > "/dev/stderr" }' "$log" >"$log.table"
echo "     cpu     wall own-cpu     sys  test (by cpu, seconds)"
sort -rn "$log.table" | head -n "${TOP:-25}"
echo "     cpu     wall own-cpu     sys  test (by wall)"
sort -rn -k2 "$log.table" | head -n "${TOP:-25}"
