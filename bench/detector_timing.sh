#!/usr/bin/env bash
# CPU time per detector tick (capture and model) at 1920x1080 over TICKS ticks, for a static
# and a changing screen, the XDamage and XShm back-ends, full and half scale. Each run gets its
# own Xvfb. Usage: bench/detector_timing.sh [TICKS [SCREEN-BACKEND]] (default 60 ticks, all cases);
# run from the project folder after building.
set -uo pipefail
ticks=${1:-60}
only=${2:-}
mode=${3:-noise} # how the changing screen changes: noise or region (see screen_changer)
tool=build/bin/lumivex-tool
changer=build/bin/screen_changer
for screen in static changing; do
  for backend in XDamage XShm; do
    for scale in full half; do
      [ -n "$only" ] && [ "$only" != "$screen-$backend" ] && continue
      # A static screen under XDamage ticks about every two seconds (one of them waiting for damage).
      seconds=$((ticks + 8))
      [ "$screen-$backend" = static-XDamage ] && seconds=$((ticks * 2 + 5))
      out=$(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "
        [ $screen = changing ] && $changer $((ticks * 3)) $mode & 
        sleep 1
        $tool detect --seconds $seconds --backend $backend --scale $scale --timing
        kill %1 2>/dev/null || true" 2>/dev/null | grep '^tick' | head -n $((ticks + 1)) | tail -n $ticks)
      echo "$out" | awk -v s="$screen" -v b="$backend" -v sc="$scale" -v m2="$mode" '
        { for (i = 1; i <= NF; i++) { if ($i == "capture-ms") c += $(i+1); if ($i == "model-ms") m += $(i+1) } n++ }
        END { if (n) printf "%-8s %-8s %-5s %s ticks %3d capture-ms %7.3f model-ms %7.3f total-ms %7.3f\n", s, b, sc, (s == "changing" ? m2 : "-"), n, c/n, m/n, (c+m)/n }'
    done
  done
done
