#!/bin/bash
# Every job against its peer, per kind of document:
#   bench/compare_kinds.sh [-n RUNS] [-j "JOB..."|both|all] DIR
# (also `bench/compare.sh [-n RUNS] corpus DIR`). DIR is what
# bench/make_corpus.sh wrote; each of book, slides, scan, sheet and report
# found in it gets, per JOB, one compare.sh run:
#   convert   `convert FILE.pdf` against mutool draw (pdftoppm left out)
#   pdflong   `pdflong FILE.pdf` against mutool draw + vips arrayjoin
#   long      `long PAGES` of its pages drawn by mutool at 144 dpi (untimed)
#             against vips arrayjoin
#   compress  `compress 720p jpg 92 PAGES` against vipsthumbnail
# -j both: convert and pdflong (the default); all: the four. Prints one row
# per kind and job with the medians of both sides, time_x and bytes_x
# (ours / the peer), then a sum row per job: summed medians and bytes, the
# larger peak RSS of the kinds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runs=3 jobs="convert pdflong"
while [ $# -gt 1 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -j) jobs="$2"; [ "$jobs" = both ] && jobs="convert pdflong"
        [ "$jobs" = all ] && jobs="convert pdflong long compress"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,16p' "$0"; exit 2; }
dir="$1"
log="$(mktemp)"
pages_root="$(mktemp -d)"
trap 'rm -rf "$log" "$pages_root"' EXIT

# The pages of a kind as page files, for the jobs that take a folder; each in
# a folder of its own, since our jobs write beside it.
pages_of() {
  local kind="$1" pdf="$2" out="$pages_root/$1/pages"
  if [ ! -d "$out" ]; then
    mkdir -p "$out"
    mutool draw -q -r 144 -o "$out/page_%d.png" "$pdf"
  fi
  printf '%s' "$out"
}

printf '%-8s %-8s %5s %8s %8s %8s %8s %9s %9s %7s %7s\n' \
  job kind pages ours_s peer_s ours_mb peer_mb ours_rss peer_rss time_x bytes_x
for job in $jobs; do
  sums=""
  for kind in book slides scan sheet report; do
    pdf="$dir/$kind.pdf"
    [ -f "$pdf" ] || continue
    pages="$(mutool info "$pdf" 2>/dev/null | sed -n 's/^Pages: //p')"
    case "$job" in
      convert | pdflong) BENCH_SKIP="pdftoppm -r 144 -png" "$here/compare.sh" -n "$runs" "$job" "$pdf" >"$log" ;;
      long) BENCH_SKIP=pillow "$here/compare.sh" -n "$runs" long "$(pages_of "$kind" "$pdf")" >"$log" ;;
      compress) BENCH_SKIP="mogrify pillow" "$here/compare.sh" -n "$runs" compress 720p jpg 92 "$(pages_of "$kind" "$pdf")" >"$log" ;;
      *) echo "unknown job: $job" >&2; exit 2 ;;
    esac
    # Rows of compare.sh: NAME... wall_s peak_rss_mb out_mb time_x rss_x bytes_x;
    # the first is ours, the second the peer's.
    row="$(awk 'NR == 2 { ow = $(NF-5); om = $(NF-4); ob = $(NF-3) }
                NR == 3 { printf "%s %s %s %s %s %s %s", ow, $(NF-5), ob, $(NF-3), om, $(NF-4), $NF }' "$log")"
    read -r ow pw ob pb om pm bx <<<"$row"
    awk -v j="$job" -v k="$kind" -v n="$pages" -v ow="$ow" -v pw="$pw" -v ob="$ob" -v pb="$pb" -v om="$om" -v pm="$pm" -v bx="$bx" \
      'BEGIN { printf "%-8s %-8s %5d %8.2f %8.2f %8.2f %8.2f %9.1f %9.1f %7.2f %7s\n", j, k, n, ow, pw, ob, pb, om, pm, (pw > 0 ? ow / pw : 0), bx }'
    sums+="$pages $ow $pw $ob $pb $om $pm"$'\n'
  done
  printf '%s' "$sums" | awk -v j="$job" '
    { n += $1; ow += $2; pw += $3; ob += $4; pb += $5; if ($6 > om) om = $6; if ($7 > pm) pm = $7 }
    END { if (NR) printf "%-8s %-8s %5d %8.2f %8.2f %8.2f %8.2f %9.1f %9.1f %7.2f %7.3f\n", j, "sum", n, ow, pw, ob, pb, om, pm, (pw > 0 ? ow / pw : 0), (pb > 0 ? ob / pb : 0) }'
done
echo "($runs runs each, alternating; seconds and MB (10^6 bytes) are medians per kind; rss in MB; time_x, bytes_x: ours / the peer)"
