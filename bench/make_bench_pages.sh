#!/bin/bash
# Makes COUNT page images like the converter writes them: an A4 PDF of text
# pages (heading, a shaded box, 44 lines of body text, a page footer) made
# with `mutool create`, rendered at 144 dpi and trimmed to 1191 x 1684 RGB, into
# DIR/page_0.png ... DIR/page_{COUNT-1}.png. Past 120 pages the first 120
# repeat (page_120.png is a copy of page_0.png), so 2,000 pages take no longer
# to make than 120.
#   bench/make_bench_pages.sh COUNT DIR
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,8p' "$0"; exit 2; }
total="$1"; dir="$2"
count=$((total < 120 ? total : 120))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir"

words=(lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor
  incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud
  exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure
  in reprehenderit voluptate velit esse cillum fugiat nulla pariatur)
RANDOM=7
pages=()
for ((p = 0; p < count; p++)); do
  f="$work/p$p.txt"
  {
    echo "%%MediaBox 0 0 596 842"
    echo "%%Font F1 Times-Roman"
    echo "%%Font F2 Helvetica-Bold"
    echo "0.93 0.95 0.98 rg 56 690 483 70 re f"
    echo "0.2 0.3 0.6 RG 1.5 w 56 685 m 539 685 l S"
    echo "BT /F2 20 Tf 0.1 0.1 0.3 rg 66 725 Td (Chapter $((p / 10 + 1)), section $((p + 1))) Tj ET"
    echo "BT /F1 11 Tf 0 0 0 rg 14 TL 56 660 Td"
    for ((l = 0; l < 44; l++)); do
      line=""
      n=$((9 + RANDOM % 5))
      for ((w = 0; w < n; w++)); do line+="${words[RANDOM % ${#words[@]}]} "; done
      echo "($line) Tj T*"
    done
    echo "ET"
    echo "BT /F1 9 Tf 0.4 0.4 0.4 rg 285 30 Td ($((p + 1))) Tj ET"
  } >"$f"
  pages+=("$f")
done
mutool create -o "$work/doc.pdf" "${pages[@]}"
mutool draw -q -r 144 -c rgb -o "$work/page_%d.png" "$work/doc.pdf" 2>/dev/null
# mutool create keeps whole points only (596 pt -> 1192 px): trim to A4's 1191.
for ((p = 1; p <= count; p++)); do
  vips crop "$work/page_$p.png" "$dir/page_$((p - 1)).png" 0 0 1191 1684
done
for ((p = count; p < total; p++)); do
  cp "$dir/page_$((p % count)).png" "$dir/page_$p.png"
done
