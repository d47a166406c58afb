#!/bin/sh
# Runs a command on an Xvfb of its own: usage with_xvfb.sh WxHxDEPTH COMMAND [ARGUMENTS...]
# The server picks a free display itself (-displayfd), so any number of these run side by side.
# It never resets: a reset when the last client leaves would refuse whoever connects meanwhile.
# The command gets a runtime folder of its own too: the program's locks and its zero-voltage
# signal live there, and tests running side by side must not see each other's.
set -u
screen=$1
shift
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
tries=0
until grep -q . "$scratch/display" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $server 2>/dev/null; then
    echo "with_xvfb.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    rm -rf "$scratch"
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY
mkdir -m 700 "$scratch/runtime"
XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_RUNTIME_DIR
"$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$scratch"
exit $status
