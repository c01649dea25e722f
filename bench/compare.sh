#!/bin/bash
# Puts one Lumarel job side by side with its peers on the same input.
#   bench/compare.sh [-n RUNS] convert FILE.pdf | pdflong FILE.pdf
#   bench/compare.sh [-n RUNS] corpus DIR   (one row per kind: compare_kinds.sh)
#   bench/compare.sh [-n RUNS] long DIR | column N DIR | grid ROWS COLS GAP DIR
#   bench/compare.sh [-n RUNS] compress MODE TYPE QUALITY DIR
# BENCH_SKIP="pillow ..." leaves out the peers named (a 2,000-page long
# image would need 12 GB in Pillow).
# Each command runs RUNS times (default 5), alternating with the others;
# prints the median wall time and peak RSS of each, the total bytes it wrote
# (its output file or folder after its last run), and each ratio ours / that
# command: time_x, rss_x, bytes_x. Needs the peers' Debian packages:
# mupdf-tools, poppler-utils, libvips-tools, imagemagick, python3-pil, time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench_bin="${LUMAREL_BENCH:-$here/../build/bin/lumarel-bench}"
runs=5
if [ "${1:-}" = "-n" ]; then runs="$2"; shift 2; fi
[ $# -ge 1 ] || { sed -n '2,13p' "$0"; exit 2; }
job="$1"; shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

names=()   # names[i] is the label of command i
cmds=()    # cmds[i] is a shell command line
prepare=() # prepare[i] runs before each run of command i (untimed)
outputs=() # outputs[i] is the file or folder command i writes ("" when not known)
add() {
  [[ " ${BENCH_SKIP:-} " == *" $1 "* ]] && return 0
  names+=("$1"); cmds+=("$2"); prepare+=("${3:-true}"); outputs+=("${4:-}")
}

# Each job file adds "ours" first, then its peers, with
# add NAME CMD [PREPARE [OUTPUT]]; PREPARE empties OUTPUT.
job_file="$here/compare_${job}.sh"
[ -f "$job_file" ] || { echo "unknown job: $job" >&2; exit 2; }
# shellcheck source=/dev/null
source "$job_file"

declare -A walls rsss bytes
for ((r = 0; r < runs; r++)); do
  for i in "${!cmds[@]}"; do
    bash -c "${prepare[$i]}" >/dev/null 2>&1
    out="$(/usr/bin/time -f 'TIME %e %M' bash -c "${cmds[$i]}" 2>&1 >/dev/null | grep '^TIME' | tail -1)"
    read -r _ wall rss <<<"$out"
    walls[$i]+="$wall "; rsss[$i]+="$rss "
    bytes[$i]=0
    [ -n "${outputs[$i]}" ] && [ -e "${outputs[$i]}" ] && bytes[$i]="$(du -sb "${outputs[$i]}" | cut -f1)"
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf '%-24s %8s %12s %12s %8s %8s %8s\n' command wall_s peak_rss_mb out_mb time_x rss_x bytes_x
ours_wall="$(echo "${walls[0]}" | median)"; ours_rss="$(echo "${rsss[0]}" | median)"; ours_bytes="${bytes[0]}"
for i in "${!cmds[@]}"; do
  w="$(echo "${walls[$i]}" | median)"; m="$(echo "${rsss[$i]}" | median)"
  awk -v n="${names[$i]}" -v w="$w" -v m="$m" -v b="${bytes[$i]}" -v ow="$ours_wall" -v om="$ours_rss" -v ob="$ours_bytes" \
    'BEGIN { printf "%-24s %8.2f %12.1f %12s %8.2f %8.2f %8s\n", n, w, m/1024,
             (b>0? sprintf("%.2f", b/1e6) : "-"), (w>0? ow/w : 0), (m>0? om/m : 0), (b>0 && ob>0? sprintf("%.3f", ob/b) : "-") }'
done
echo "($runs runs each, alternating; out_mb: bytes written / 10^6; time_x, rss_x, bytes_x: ours / that command)"
