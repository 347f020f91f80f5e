#!/usr/bin/env bash
# Times CI as a two-core CI machine runs it: .ci/run on a clean clone of the
# given commit (default HEAD), no build folder and no compiler cache, pinned to
# two cores. Prints each stage's wall and CPU time and the whole run's.
#   scripts/ci-time.sh [commit] [cores, default 0,1]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
cores=${2:-0,1}
work=$(mktemp -d -t norvane-ci.XXXXXX)
git clone -q "$src" "$work/norvane"
git -C "$work/norvane" checkout -q "$(git -C "$src" rev-parse "$rev")"
cd "$work/norvane"
echo "ci-time: $(git log -1 --format='%h %s') in $work, cores $cores"
start=$(date +%s)
status=0
CI=true taskset -c "$cores" bash -c 'time bash .ci/run' || status=$?
echo "ci-time: exit $status after $(( ($(date +%s) - start) / 60 )) min"
exit $status
