#!/usr/bin/env bash
# CPU time per detector tick (capture and model) at 1920x1080 over TICKS ticks, for a static
# and a changing screen, the XDamage and XShm back-ends, full and half scale. Each run gets its
# own Xvfb. Usage: bench/detector_timing.sh [TICKS] (default 60); run from the build folder's parent.
set -euo pipefail
ticks=${1:-60}
tool=build/bin/lumivex-tool
changer=build/bin/screen_changer
for screen in static changing; do
  for backend in XDamage XShm; do
    for scale in full half; do
      out=$(xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
        [ $screen = changing ] && $changer $((ticks * 3)) & 
        sleep 1
        $tool detect --seconds $((ticks * 2 + 5)) --backend $backend --scale $scale --timing
        kill %1 2>/dev/null || true" 2>/dev/null | grep '^tick' | head -n $((ticks + 1)) | tail -n $ticks)
      echo "$out" | awk -v s="$screen" -v b="$backend" -v sc="$scale" '
        { for (i = 1; i <= NF; i++) { if ($i == "capture-ms") c += $(i+1); if ($i == "model-ms") m += $(i+1) } n++ }
        END { if (n) printf "%-8s %-8s %-5s ticks %3d capture-ms %7.3f model-ms %7.3f total-ms %7.3f\n", s, b, sc, n, c/n, m/n, (c+m)/n }'
    done
  done
done
