#!/usr/bin/env bash
# What a second monitor adds on still screens: `lumivex-tool detect` on one 1920x1080 monitor,
# and on two (a 3840x1080 screen split into two 1920x1080 RandR monitors, each watched by a
# detector of its own). After WARMUP seconds (the first frames, the models made) its CPU is
# measured over SECONDS from /proc, ROUNDS times side by side.
# Usage: bench/monitor_cost.sh [SECONDS [ROUNDS [WARMUP]]]; run from the project folder after building.
set -uo pipefail
seconds=${1:-60}
rounds=${2:-3}
warmup=${3:-20}
tool=$PWD/build/bin/lumivex-tool
if [ "${MONITOR_COST_INSIDE:-}" = 1 ]; then
  # Inside the X server, with NAME and SETUP after the figures. CPU nanoseconds of every
  # thread, from the scheduler.
  name=$4
  setup=$5
  cpu() { local n=0 t; for t in /proc/"$1"/task/*; do n=$((n + $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0))); done; echo $n; }
  eval "$setup"
  "$tool" detect --seconds $((warmup + seconds + 5)) >/dev/null 2>&1 &
  pid=$!
  sleep "$warmup"
  before=$(cpu $pid)
  sleep "$seconds"
  after=$(cpu $pid)
  kill $pid 2>/dev/null
  wait 2>/dev/null
  awk -v n="$name" -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN { printf "%-4s cpu %6.3f %%\n", n, 100 * (b - a) / 1e9 / s }'
  exit 0
fi
run() { # run NAME SCREEN SETUP
  MONITOR_COST_INSIDE=1 tests/support/with_xvfb.sh "$2" bash "$0" "$seconds" "$rounds" "$warmup" "$1" "$3"
}
for _ in $(seq "$rounds"); do
  run one 1920x1080x24 ""
  run two 3840x1080x24 "xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null;
                        xrandr --setmonitor B 1920/508x1080/286+1920+0 none;"
done
