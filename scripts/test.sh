#!/usr/bin/env bash
# Checks the include rule of the page folders, installs what is missing, builds
# every test and fuzz target, and runs them: the fuzz targets for a bounded time first, then every test under AddressSanitizer
# and UndefinedBehaviorSanitizer, whose summary closes the output. Each stage's
# wall and CPU time (user + sys of everything it ran) is printed when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

# Cores this process may run on (taskset, cgroups), not the machine's.
jobs=$(nproc)

times_file=$(mktemp)
cpu_seconds() {  # user + sys of every finished child, from bash's `times` (in this shell, not a subshell)
  times >"$times_file"
  awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, a, "m"); s += a[1] * 60 + a[2] } printf "%.1f", s }' "$times_file"
}
stage_report=()
stage() {  # stage NAME command...: runs it and records its times
  local name=$1; shift
  local t0 c0 t1 c1
  t0=$(date +%s.%N); cpu_seconds >"$times_file.c0"; c0=$(cat "$times_file.c0")
  "$@"
  t1=$(date +%s.%N); cpu_seconds >"$times_file.c1"; c1=$(cat "$times_file.c1")
  stage_report+=("$(awk -v n="$name" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" \
    'BEGIN { printf "%-10s wall %6.1f min   cpu %6.1f min", n, (t1 - t0) / 60, (c1 - c0) / 60 }')")
  printf 'stage: %s\n' "${stage_report[-1]}"
}
trap 'printf "\nstage times (%s cores):\n" "$jobs"; printf "  %s\n" "${stage_report[@]}"; rm -f "$times_file"*' EXIT

# The cheap checks first: no page folder includes the main window's headers.
stage includes scripts/check-includes.sh
stage deps scripts/install-deps.sh

stage fuzz-build bash -c "cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $jobs"
stage fuzz-run ctest --preset fuzz -j "$jobs"

stage test-build bash -c "cmake --preset test >/dev/null && cmake --build --preset test -j $jobs"
# Tests wait on windows, sockets and clocks more than they compute: more of
# them than cores run at once, though not so many on a large machine that the
# heavy ones (each claims several cores from ctest) starve.
test_jobs=$(( jobs >= 4 ? jobs * 3 / 2 : jobs * 2 ))
stage tests ctest --preset test -j "$test_jobs"
