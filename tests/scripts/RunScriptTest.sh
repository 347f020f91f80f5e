#!/usr/bin/env bash
# scripts/run.sh in a tree of stand-ins (no package installation, no build,
# programs that only say what the real ones say): whether Norvane ends by
# itself or Ctrl+C ends the run, the platform is stopped and nothing of the
# run is left in the temporary folder.
#   RunScriptTest.sh <path of run.sh>
set -u
run_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/dev/bin/sim" "$work/path" "$work/tmp"
cp "$run_sh" "$tree/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/path/cmake"
# The platform says where it listens, notes its pid and waits to be stopped.
cat >"$tree/build/dev/bin/norvane-sim" <<SIM
#!/bin/sh
echo \$\$ >"$work/sim.pid"
echo "device 127.0.0.1:6601"
exec sleep 60
SIM
chmod +x "$tree/scripts/"*.sh "$work/path/cmake" "$tree/build/dev/bin/norvane-sim"

check() {  # <case>
  if [ -n "$(ls -A "$work/tmp")" ]; then
    echo "FAIL $1: left in the temporary folder: $(ls -A "$work/tmp")"
    fail=1
  fi
  if [ -f "$work/sim.pid" ] && kill -0 "$(cat "$work/sim.pid")" 2>/dev/null; then
    echo "FAIL $1: the platform still runs"
    kill "$(cat "$work/sim.pid")"
    fail=1
  fi
  rm -f "$work/sim.pid"
  rm -rf "${work:?}/tmp/"* "$work/norvane.up"
}

run() {  # runs run.sh in a session of its own; answers its pid in $pid
  # A job of this script would ignore SIGINT; a terminal's would not.
  DISPLAY=:stand-in TMPDIR="$work/tmp" PATH="$work/path:$PATH" setsid env --default-signal=INT \
    "$tree/scripts/run.sh" >"$work/out.log" 2>&1 &
  pid=$!
}

# Norvane ends by itself.
printf '#!/bin/sh\nexit 0\n' >"$tree/build/dev/bin/Norvane"
chmod +x "$tree/build/dev/bin/Norvane"
run
wait "$pid" || { echo "FAIL closed: run.sh answered $?"; cat "$work/out.log"; fail=1; }
check closed

# Ctrl+C while Norvane runs: the whole foreground group gets SIGINT.
printf '#!/bin/sh\ntouch "%s/norvane.up"\nexec sleep 60\n' "$work" >"$tree/build/dev/bin/Norvane"
run
for _ in $(seq 100); do [ -f "$work/norvane.up" ] && break; sleep 0.05; done
kill -INT -- "-$pid"
wait "$pid"
[ $? -eq 130 ] || { echo "FAIL interrupted: run.sh did not end as interrupted"; cat "$work/out.log"; fail=1; }
check interrupted

exit $fail
