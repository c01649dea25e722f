#!/bin/bash
# Puts one Lumarel job side by side with its peers on the same input.
#   bench/compare.sh [-n RUNS] convert FILE.pdf
#   bench/compare.sh [-n RUNS] long DIR | column N DIR | grid ROWS COLS GAP DIR
#   bench/compare.sh [-n RUNS] compress MODE TYPE QUALITY DIR
# Each command runs RUNS times (default 5), alternating with the others;
# prints the median wall time and peak RSS of each, and each peer's ratio
# (ours / peer). Needs the peers' Debian packages: mupdf-tools,
# poppler-utils, libvips-tools, imagemagick, python3-pil, time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench_bin="${LUMAREL_BENCH:-$here/../build/bin/lumarel-bench}"
runs=5
if [ "${1:-}" = "-n" ]; then runs="$2"; shift 2; fi
[ $# -ge 1 ] || { sed -n '2,10p' "$0"; exit 2; }
job="$1"; shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

names=()   # names[i] is the label of command i
cmds=()    # cmds[i] is a shell command line
prepare=() # prepare[i] runs before each run of command i (untimed)
add() { names+=("$1"); cmds+=("$2"); prepare+=("${3:-true}"); }

# Each job file adds "ours" first, then its peers, with add NAME CMD [PREPARE].
job_file="$here/compare_${job}.sh"
[ -f "$job_file" ] || { echo "unknown job: $job" >&2; exit 2; }
# shellcheck source=/dev/null
source "$job_file"

declare -A walls rsss
for ((r = 0; r < runs; r++)); do
  for i in "${!cmds[@]}"; do
    bash -c "${prepare[$i]}" >/dev/null 2>&1
    out="$(/usr/bin/time -f 'TIME %e %M' bash -c "${cmds[$i]}" 2>&1 >/dev/null | grep '^TIME' | tail -1)"
    read -r _ wall rss <<<"$out"
    walls[$i]+="$wall "; rsss[$i]+="$rss "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf '%-28s %10s %12s %8s %8s\n' command wall_s peak_rss_mb time_x rss_x
ours_wall="$(echo "${walls[0]}" | median)"; ours_rss="$(echo "${rsss[0]}" | median)"
for i in "${!cmds[@]}"; do
  w="$(echo "${walls[$i]}" | median)"; m="$(echo "${rsss[$i]}" | median)"
  awk -v n="${names[$i]}" -v w="$w" -v m="$m" -v ow="$ours_wall" -v om="$ours_rss" \
    'BEGIN { printf "%-28s %10.2f %12.1f %8.2f %8.2f\n", n, w, m/1024, (w>0? ow/w : 0), (m>0? om/m : 0) }'
done
echo "($runs runs each, alternating; time_x and rss_x are ours / that command)"
