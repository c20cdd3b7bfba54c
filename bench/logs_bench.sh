#!/usr/bin/env bash
# `reelcraft logs` on a 1 GiB log file against `wc -l` on the same file, the two in turn for
# at least 5 rounds (REELCRAFT_BENCH_ROUNDS for more), with the median of the per-round
# ratios, their minimum and maximum and the load average; plus the peak memory of
# `reelcraft logs` on that file and on a small one (it should not grow with the file).
#
#   bench/logs_bench.sh [path/to/reelcraft] [size in MiB, default 1024]
#
# Use a Release build (the default path is the release preset's binary). Needs GNU time
# (/usr/bin/time, Debian package "time") for the memory figures.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/release/reelcraft}
size_mib=${2:-1024}
runs=${REELCRAFT_BENCH_ROUNDS:-5}
if ((runs < 5)); then runs=5; fi

if [[ ! -x "$binary" ]]; then
  echo "logs_bench: no executable at $binary (build the release preset first)" >&2
  exit 1
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "logs_bench: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi
binary=$(realpath "$binary")

work=$(mktemp -d "${TMPDIR:-/tmp}/reelcraft-logs-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One block of realistic lines (about 100 to 200 bytes each), repeated up to the size.
awk 'BEGIN {
  srand(7)
  split("[SYS] [UI] [MODULE] [FFMPEG] [CLI]", cats, " ")
  split("probe finished for /home/user/Videos/holiday/clip|ffmpeg progress frame=1234 fps=240.5 q=28.0 size=10240kB time=00:01:02.50 bitrate=1342.2kbits/s speed=9.6x|queue worker started job|drop routed to module convert with files|preview frame written to /tmp/reelcraft-preview", msgs, "|")
  for (i = 0; i < 20000; i++) {
    line = sprintf("2025-03-14T09:%02d:%02d.%09d+01:00 %s %s %d", int(i / 60) % 60, i % 60,
                   int(rand() * 999999999) + 1, cats[i % 5 + 1], msgs[int(rand() * 5) + 1], i)
    pad = int(rand() * 90)
    while (length(line) < 100 + pad) line = line " key=value"
    print line
  }
}' >"$work/block.log"

make_log() {  # path, size in bytes
  local path=$1 bytes=$2
  : >"$path"
  while (( $(stat -c %s "$path") < bytes )); do
    cat "$work/block.log" "$work/block.log" "$work/block.log" "$work/block.log" >>"$path"
  done
  truncate -s "$bytes" "$path"
  # End on a whole line.
  printf '\n' >>"$path"
}

big="$work/big.log"
small="$work/small.log"
make_log "$big" $((size_mib * 1024 * 1024))
make_log "$small" $((4 * 1024 * 1024))

# Wall time in milliseconds of one run of the command given.
wall_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

peak_kib() {  # log path
  REELCRAFT_LOG_FILE=$1 REELCRAFT_DEBUG='' /usr/bin/time -f %M "$binary" logs 2>&1 >/dev/null | tail -n 1
}

run_logs() { REELCRAFT_LOG_FILE=$1 REELCRAFT_DEBUG='' "$binary" logs; }

cat "$big" >/dev/null  # both commands read from the page cache
if ! run_logs "$big" >/dev/null; then
  echo "logs_bench: reelcraft logs failed" >&2
  exit 1
fi

# The two sides in turn, A B A B, so that both meet the same load; one ratio per round.
load_before=$(cut -d' ' -f1 /proc/loadavg)
logs_all=()
wc_all=()
ratios=()
for ((i = 0; i < runs; i++)); do
  logs_ms=$(wall_ms run_logs "$big")
  wc_ms=$(wall_ms wc -l "$big")
  logs_all+=("$logs_ms")
  wc_all+=("$wc_ms")
  ratios+=("$(awk -v a="$logs_ms" -v b="$wc_ms" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

# min / median / max of the values given, with a printf format for each.
summary() {
  local format=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v f="$format" '{ v[NR] = $1 } END {
    m = (NR % 2 == 1) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "min " f "   median " f "   max " f "\n", v[1], m, v[NR] }'
}
ratio_median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2 == 1) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
big_kib=$(peak_kib "$big")
small_kib=$(peak_kib "$small")

echo "file:                $(numfmt --to=iec-i --suffix=B --round=nearest "$(stat -c %s "$big")"), $(wc -l <"$big") lines"
echo "rounds:              $runs, interleaved (logs, wc -l), load average $load_before before, $load_after after"
echo "reelcraft logs:      $(summary '%6d ms' "${logs_all[@]}")"
echo "wc -l:               $(summary '%6d ms' "${wc_all[@]}")"
echo "ratio logs / wc -l:  $(summary '%6.2f' "${ratios[@]}")  (per-round ratios)"
awk -v r="$ratio_median" 'BEGIN { printf "target:              median ratio %.2f (target <= 1.15): %s\n", r, (r <= 1.15 ? "met" : "NOT met") }'
printf 'peak RSS, %-9s %s KiB\n' "${size_mib} MiB:" "$big_kib"
printf 'peak RSS, %-9s %s KiB\n' "4 MiB:" "$small_kib"
