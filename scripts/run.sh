#!/usr/bin/env bash
# Builds Norvane and the simulated platform, starts the platform with its
# default scenario and starts Norvane with its login window filled with the
# platform's address, port and demo user (password: admin123).
# Closing Norvane or Ctrl+C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display. Norvane is a desktop program; to run it without one, use Xvfb:" >&2
  echo "  xvfb-run -a -s '-screen 0 1600x900x24' scripts/run.sh" >&2
  exit 1
fi

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target Norvane norvane-sim

bin=build/dev/bin
log=$(mktemp -t norvane-sim.XXXXXX.log)
trap 'rm -f "$log"' EXIT
"$bin/norvane-sim" --scenario "$bin/sim/default.ini" >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$log"' EXIT
trap 'exit 130' INT TERM

# Wait until the platform listens (it prints one line per service).
for _ in $(seq 50); do
  grep -q '^device ' "$log" && break
  kill -0 "$sim" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
device_port=$(sed -n 's/^device [^:]*:\([0-9]*\)$/\1/p' "$log")
echo "simulated platform: $(tr '\n' ' ' <"$log")"

# The WebKit web process cannot start its sandbox as root.
if [ "$(id -u)" = 0 ]; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

"$bin/Norvane" /loginto "127.0.0.1&${device_port:-6601}&admin&"
