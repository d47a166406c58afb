#!/usr/bin/env bash
# CPU time of `lumivex-tool detect` over SECONDS on still screens: one 1920x1080 monitor, and
# two (a 3840x1080 screen split into two 1920x1080 RandR monitors, each watched by a detector of
# its own), ROUNDS times side by side. Usage: bench/monitor_cost.sh [SECONDS [ROUNDS]]; run from
# the project folder after building.
set -uo pipefail
seconds=${1:-30}
rounds=${2:-3}
tool=$PWD/build/bin/lumivex-tool
run() { # run NAME SCREEN SETUP: prints NAME and the user+system CPU seconds
  tests/support/with_xvfb.sh "$2" sh -c "$3 /usr/bin/time -f '%U %S' $tool detect --seconds $seconds 2>&1 >/dev/null | tail -n 1" |
    awk -v n="$1" '{ printf "%-4s cpu-s %6.2f\n", n, $1 + $2 }'
}
for _ in $(seq "$rounds"); do
  run one 1920x1080x24 ""
  run two 3840x1080x24 "xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null;
                        xrandr --setmonitor B 1920/508x1080/286+1920+0 none;"
done
