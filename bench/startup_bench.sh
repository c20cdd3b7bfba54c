#!/usr/bin/env bash
# Start-up time of the GUI: from launching the executable to the first frame of the main menu
# on screen, on a real X server (Xvfb). The moment of the first frame is read from the log:
# Qt's own painting diagnostics (category qt.widgets.painting), which the application routes
# into its log with nanosecond time stamps, mark when the drawn main menu is flushed to the
# window. Also shows where the time goes: up to main(), and up to the menu being built.
#
#   bench/startup_bench.sh DISPLAY_NUMBER [path/to/reelcraft] [runs, default 15]
#
# The X server is started on the display number given (99 for :99), which must be free; it is
# stopped at the end. Use a Release build (the default path is the release preset's binary).
# Needs Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

number=${1:-}
number=${number#:}
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
  echo "usage: bench/startup_bench.sh DISPLAY_NUMBER [path/to/reelcraft] [runs]" >&2
  exit 2
fi
binary=${2:-build/release/reelcraft}
runs=${3:-15}

if [[ ! -x "$binary" ]]; then
  echo "startup_bench: no executable at $binary (build the release preset first)" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "startup_bench: Xvfb is missing (apt-get install xvfb)" >&2
  exit 1
fi
binary=$(realpath "$binary")

work=$(mktemp -d "${TMPDIR:-/tmp}/reelcraft-startup-bench-XXXXXX")
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# One X server for every run, on the display asked for.
if [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]]; then
  echo "startup_bench: display :$number is taken" >&2
  exit 1
fi
Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 300); do
  [[ -e "/tmp/.X11-unix/X$number" ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.01
done
if [[ ! -e "/tmp/.X11-unix/X$number" ]]; then
  echo "startup_bench: Xvfb did not start on :$number: $(cat "$work/xvfb.err")" >&2
  exit 1
fi
display=":$number"

# Nanoseconds since the epoch of a log line's time stamp.
stamp_ns() {
  date -d "${1%% *}" +%s%N
}

first_frame=()
to_main=()
to_menu=()
for run in $(seq "$runs"); do
  log="$work/run-$run.log"
  start=$(date +%s%N)
  DISPLAY="$display" WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb REELCRAFT_LOG_FILE="$log" \
    XDG_DATA_HOME="$work/data" QT_LOGGING_RULES="qt.widgets.painting=true" \
    "$binary" >/dev/null 2>&1 &
  pid=$!
  # The first flush of the window after the menu's tiles were drawn into it.
  line=
  for _ in $(seq 1000); do
    line=$(awk '/name="tile-convert"/ { drawn = 1 }
                drawn && /Flushing QRegion.*of reelcraft::MainWindow/ { print; exit }' \
             "$log" 2>/dev/null || true)
    [[ -n "$line" ]] && break
    sleep 0.01
  done
  kill -TERM "$pid"
  wait "$pid" || true
  if [[ -z "$line" ]]; then
    echo "startup_bench: run $run painted no main menu (log: $(tail -3 "$log"))" >&2
    exit 1
  fi
  first_frame+=($(( ($(stamp_ns "$line") - start) / 1000 )))
  to_main+=($(( ($(stamp_ns "$(head -1 "$log")") - start) / 1000 )))
  to_menu+=($(( ($(stamp_ns "$(grep -m1 'main menu rendered' "$log")") - start) / 1000 )))
done

# min / median / max of microsecond values, printed in milliseconds.
summary() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    printf "min %7.1f ms   median %7.1f ms   max %7.1f ms\n", v[1] / 1000, v[int((NR + 1) / 2)] / 1000, v[NR] / 1000 }'
}

echo "startup_bench: $runs runs of $binary on Xvfb $display 1280x800, load average $(cut -d' ' -f1 /proc/loadavg)"
echo "  launch to main()                 $(summary "${to_main[@]}")"
echo "  launch to main menu built        $(summary "${to_menu[@]}")"
echo "  launch to first painted menu     $(summary "${first_frame[@]}")"
