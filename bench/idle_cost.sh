#!/usr/bin/env bash
# What Lumivex costs on a still screen: the real program (protection on, started hidden) and
# `lumivex-tool detect` side by side on one 1920x1080 Xvfb that nothing changes. After WARMUP
# seconds each is measured over SECONDS: CPU in percent of one core, wake-ups per second
# (context switches of all its threads) and resident memory at the end, from /proc.
# With --gnome the same runs in a headless GNOME Wayland session (tests/support/with_gnome.py):
# both watch the screen through the desktop portal and PipeWire, one after the other, and the
# session's own gnome-shell and pipewire are measured beside each (what its screen cast costs
# the desktop).
# On X11 bench/wake_floor runs beside them: one wake-up and one X round trip a second, the least
# a program of this kind costs on the machine.
# Usage: bench/idle_cost.sh [--gnome] [SECONDS [WARMUP]]; run from the project folder after
# building.
set -uo pipefail
gnome=${IDLE_COST_GNOME:-}
if [ "${1:-}" = --gnome ]; then
  gnome=1
  shift
fi
seconds=${1:-60}
warmup=${2:-20}
build=${LUMIVEX_BIN:-$PWD/build/bin} # another build's programs side by side: LUMIVEX_BIN=DIR
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CPU time in nanoseconds (the scheduler's own account, finer than the clock ticks of
# /proc/PID/stat) and context switches, summed over every thread of PID.
sample() {
  local pid=$1 ns=0 switches=0 task
  for task in /proc/"$pid"/task/*; do
    ns=$((ns + $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)))
    switches=$((switches + $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status" 2>/dev/null || echo 0)))
  done
  echo "$ns $switches"
}

# One line per thread: id, name, CPU nanoseconds, context switches.
threads() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(cut -d' ' -f1 "$task/schedstat")" "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
  done 2>/dev/null
}

rss_mb() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

measure() { # measure NAME PID
  local name=$1 pid=$2 before after rss t
  sleep "$warmup"
  before=$(sample "$pid")
  threads "$pid" >"$scratch/$name.before"
  # Resident memory every RSS_EVERY seconds when asked (the curve over a long run).
  if [ -n "${RSS_EVERY:-}" ]; then
    for ((t = 0; t < seconds; t += RSS_EVERY)); do
      echo "$name rss at $((warmup + t)) s: $(rss_mb "$pid") MB"
      sleep "$RSS_EVERY"
    done
  else
    sleep "$seconds"
  fi
  after=$(sample "$pid")
  threads "$pid" >"$scratch/$name.after"
  rss=$(rss_mb "$pid")
  set -- $before $after
  awk -v n="$name" -v t0="$1" -v s0="$2" -v t1="$3" -v s1="$4" -v secs="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-13s cpu %6.3f %%  wake-ups %6.1f /s  rss %6.1f MB\n", n, 100 * (t1 - t0) / 1e9 / secs, (s1 - s0) / secs, rss }'
  # The threads that woke or worked, by name.
  awk -v n="$name" -v secs="$seconds" '
    NR == FNR { ticks[$1] = $3; sw[$1] = $4; next }
    ($1 in sw) { c = 100 * ($3 - ticks[$1]) / 1e9 / secs; w = ($4 - sw[$1]) / secs
                 if (c > 0 || w >= 0.1) printf "  %-13s thread %-16s cpu %6.3f %%  wake-ups %6.1f /s\n", n, $2, c, w }
  ' "$scratch/$name.before" "$scratch/$name.after"
}

# The process called NAME of this session (its runtime folder), not of another one beside it.
session_process() {
  local pid
  for pid in $(pgrep -x "$1"); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

run() {
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_STATE_HOME=$scratch/home/state
  mkdir -p "$XDG_CONFIG_HOME/Lumivex"
  # Nobody touches this screen: after IdleMinutes the program would count the user as away and
  # start a removal run. A long time keeps the measure on the still screen itself.
  "$build/lumivex-tool" settings set "$XDG_CONFIG_HOME/Lumivex/Lumivex.dat" FirstRunDate=46000 StartMinimized=true \
    ProtectionEnabled=true IdleMinutes=600 >/dev/null
  local detect_options=()
  if [ -n "$gnome" ]; then
    # The screen-sharing permissions that the session's portal already grants: one for the
    # program, one for the tool, so that no dialog waits for an answer.
    mkdir -p "$XDG_STATE_HOME/lumivex"
    chmod 700 "$XDG_STATE_HOME/lumivex"
    printf '%s' "$LUMIVEX_TEST_SCREENCAST_TOKEN" >"$XDG_STATE_HOME/lumivex/screencast-token"
    printf '%s' "$LUMIVEX_TEST_SCREENCAST_TOKEN2" >"$scratch/tool-token"
    detect_options=(--backend PipeWire --token-file "$scratch/tool-token")
  # A tray to hide in, as on a desktop: without one the main window stays open and its chart draws.
  elif command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request >/dev/null 2>&1 &
    sleep 0.5
  else
    echo "(no trayer: the main window stays open)"
  fi
  if [ -n "$gnome" ]; then
    # One screen cast at a time: with two (the program's and the tool's) Mutter repaints all the
    # time, and the shell alone takes 12 % of a core instead of 0.2 %. So the program is measured
    # first and the tool after it, each with the session's shell and PipeWire beside it.
    "$build/lumivex" -start >"$scratch/program.log" 2>&1 &
    local program=$!
    measure_with_session program $program
    kill $program 2>/dev/null
    wait $program 2>/dev/null
    "$build/lumivex-tool" detect "${detect_options[@]}" --seconds $((warmup + seconds + 5)) >/dev/null 2>&1 &
    local tool=$!
    measure_with_session detect $tool
    kill $tool 2>/dev/null
    wait 2>/dev/null
    return
  fi
  "$build/lumivex" -start >"$scratch/program.log" 2>&1 & # as the session starts it: into the tray
  local program=$!
  "$build/lumivex-tool" detect "${detect_options[@]}" --seconds $((warmup + seconds + 5)) >/dev/null 2>&1 &
  local tool=$!
  measure program $program &
  local measuring=($!)
  measure detect $tool &
  measuring+=($!)
  # The floor of this machine beside them: a program that only wakes once a second for one X
  # round trip (what a wake-up costs here, in a virtual machine more than on bare metal).
  local floor=
  if [ -x "$build/wake_floor" ]; then
    "$build/wake_floor" &
    floor=$!
    measure floor $floor &
    measuring+=($!)
  fi
  wait "${measuring[@]}"
  kill $program $tool $floor 2>/dev/null
  pkill -P $$ trayer 2>/dev/null
  wait 2>/dev/null
}

# measure_with_session NAME PID: NAME, and the session's gnome-shell and pipewire beside it.
measure_with_session() {
  local measuring=() shell pipewire
  measure "$1" "$2" &
  measuring+=($!)
  shell=$(session_process gnome-shell) && { measure "$1:shell" "$shell" & measuring+=($!); }
  pipewire=$(session_process pipewire) && { measure "$1:pw" "$pipewire" & measuring+=($!); }
  wait "${measuring[@]}"
}
if [ "${IDLE_COST_INSIDE:-}" = 1 ]; then
  run
elif [ -n "$gnome" ]; then
  # With the notification area a GNOME desktop has (the AppIndicator extension): the program
  # hides there, as on the X11 screen, instead of drawing its chart in an open window.
  IDLE_COST_INSIDE=1 IDLE_COST_GNOME=1 tests/support/with_gnome.py --size 1920x1080 --tray bash "$0" "$seconds" "$warmup"
else
  # with_xvfb.sh is a POSIX shell script, which passes no bash functions on: run this script again.
  IDLE_COST_INSIDE=1 tests/support/with_xvfb.sh 1920x1080x24 bash "$0" "$seconds" "$warmup"
fi
