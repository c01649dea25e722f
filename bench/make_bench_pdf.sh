#!/bin/bash
# Writes a report-like PDF for the conversion benchmark:
#   bench/make_bench_pdf.sh OUT.pdf [PAGES]
# A4 pages of body text in two fonts, a vector chart on every page (axes,
# grid, bars, a curve of many segments) and a photo-like JPEG on every third
# page. Needs mupdf-tools (mutool create) and libvips-tools.
set -euo pipefail
out="${1:?usage: make_bench_pdf.sh OUT.pdf [PAGES]}"
pages="${2:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A smooth colour image that compresses like a photograph (fixed seeds:
# the same file on every run).
vips perlin "$work/r.v" 1200 900 --cell-size 160 --seed 1
vips perlin "$work/g.v" 1200 900 --cell-size 90 --seed 2
vips perlin "$work/b.v" 1200 900 --cell-size 250 --seed 3
for c in r g b; do vips linear "$work/$c.v" "$work/${c}8.v" 110 128 --uchar; done
vips bandjoin "$work/r8.v $work/g8.v $work/b8.v" "$work/photo.jpg[Q=85]"

words=(quarterly revenue growth market analysis segment customer retention margin forecast
  operating expenses capital investment region product service delivery quality risk
  assessment strategy outlook performance indicator benchmark efficiency compliance audit
  supply chain inventory logistics demand pricing competition share volume trend)
# Sets $sent; no $(...) subshell, which would reseed RANDOM and make every
# run different.
RANDOM=42
sentence() {
  local n=$((8 + RANDOM % 6)) s="" i
  for ((i = 0; i < n; i++)); do s+="${words[RANDOM % ${#words[@]}]} "; done
  sent="${s% }"
}

files=()
for ((p = 0; p < pages; p++)); do
  f="$work/page_$p.txt"
  {
    echo "%%MediaBox 0 0 595 842"
    echo "%%Font TR Times-Roman"
    echo "%%Font HB Helvetica-Bold"
    if ((p % 3 == 0)); then echo "%%Image Im1 $work/photo.jpg"; fi
    sentence
    echo "BT /HB 18 Tf 56 780 Td (Section $((p + 1)): ${sent:0:40}) Tj ET"
    echo "BT /TR 10.5 Tf 13 TL 56 750 Td"
    lines=$((p % 3 == 0 ? 10 : 30))
    for ((l = 0; l < lines; l++)); do sentence; echo "($sent) '"; done
    echo "ET"
    # Chart: grid, axes, bars, and a curve of many short segments.
    y0=$((p % 3 == 0 ? 120 : 90))
    echo "q 0.85 0.85 0.85 RG 0.5 w"
    for ((g = 0; g <= 8; g++)); do echo "70 $((y0 + g * 20)) m 540 $((y0 + g * 20)) l S"; done
    echo "Q q 0 0 0 RG 1.2 w 70 $y0 m 70 $((y0 + 170)) l S 70 $y0 m 540 $y0 l S Q"
    for ((b = 0; b < 12; b++)); do
      h=$((20 + (RANDOM % 140)))
      echo "q 0.$((2 + b % 7)) 0.$((4 + b % 5)) 0.8 rg $((80 + b * 38)) $y0 24 $h re f Q"
    done
    echo "q 0.8 0.1 0.1 RG 1.5 w 1 j 70 $((y0 + 80)) m"
    for ((x = 72; x <= 540; x += 4)); do echo "$x $((y0 + 80 + (RANDOM % 60) - 30)) l"; done
    echo "S Q"
    echo "q 0.1 0.5 0.2 RG 2 w 70 $((y0 + 20)) m 200 $((y0 + 190)) 380 $((y0 - 10)) 540 $((y0 + 150)) c S Q"
    if ((p % 3 == 0)); then echo "q 400 0 0 300 97 305 cm /Im1 Do Q"; fi
    echo "BT /TR 9 Tf 290 40 Td ($((p + 1))) Tj ET"
  } >"$f"
  files+=("$f")
done
mutool create -o "$out" -O compress "${files[@]}"
