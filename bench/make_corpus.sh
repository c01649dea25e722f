#!/bin/bash
# Writes the benchmark corpus, one PDF per kind of document, into OUTDIR:
#   bench/make_corpus.sh [--big] OUTDIR
# book.pdf    117 letter pages of a maths book: justified Times text, headings,
#             displayed formulas (Symbol), footnotes, plots of thin curves
# slides.pdf  40 pages 960 x 540: flat colour bands, 28-44 pt Helvetica, charts
# scan.pdf    30 page photos (JPEG Q75 inside): book pages at 150 dpi with
#             paper tint, noise, a slight turn and blur; every 5th in colour
# sheet.pdf   20 landscape A4 pages: 0.25 pt grid, 6.5-7 pt numbers
# report.pdf  bench/make_bench_pdf.sh's 120-page report
# --big also writes book2000.pdf: book.pdf merged 17 times (1,989 pages).
# Fixed seeds: the same bytes on every run with the same MuPDF and Pillow.
# Needs mupdf-tools, libvips-tools (report) and python3-pil (/usr/bin/python3).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
big=0
if [ "${1:-}" = "--big" ]; then big=1; shift; fi
out="${1:?usage: make_corpus.sh [--big] OUTDIR}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
py=/usr/bin/python3   # Debian's, where python3-pil is
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Glyph widths of the base-14 fonts as MuPDF has them, for justified lines.
cat >"$work/widths.js" <<'EOF'
var names = ["Times-Roman", "Times-Italic", "Times-Bold", "Helvetica", "Helvetica-Bold"];
for (var i = 0; i < names.length; i++) {
  var f = new Font(names[i]), s = names[i];
  for (var c = 32; c < 127; c++) s += " " + Math.round(f.advanceGlyph(f.encodeCharacter(c), 0) * 1000);
  print(s);
}
EOF
mutool run "$work/widths.js" >"$work/widths.txt"

for kind in book slides sheet; do
  "$py" "$here/corpus_pdf.py" "$kind" "$out/$kind.pdf" "$work/widths.txt"
done

# Scan: photograph-like pages made from the book's first 30 pages.
mutool draw -q -r 150 -c gray -o "$work/g%d.png" "$out/book.pdf" 1-30
mutool draw -q -r 150 -c rgb -o "$work/c%d.png" "$out/book.pdf" 5,10,15,20,25,30
cat >"$work/age.py" <<'EOF'
# Paper tint, sensor noise, a slight turn and blur, then JPEG Q75.
import random, sys
from PIL import Image, ImageChops, ImageFilter
work = sys.argv[1]
for p in range(1, 31):
    rnd = random.Random(p)
    colour = p % 5 == 0
    im = Image.open(f"{work}/{'c' if colour else 'g'}{p}.png")
    im = im.convert("RGB" if colour else "L")
    im = im.rotate(rnd.uniform(-0.8, 0.8), resample=Image.BICUBIC, fillcolor=(255,) * len(im.getbands()))
    im = im.filter(ImageFilter.GaussianBlur(0.7))
    noise = Image.frombytes("L", im.size, rnd.randbytes(im.width * im.height))
    if colour:
        noise = Image.merge("RGB", (noise,) * 3)
        tint = Image.new("RGB", im.size, (246, 238, 218))
    else:
        tint = Image.new("L", im.size, 236)
    im = Image.blend(ImageChops.multiply(im, tint), noise, 0.07)
    im.save(f"{work}/s{p:02d}.jpg", quality=75)
EOF
"$py" "$work/age.py" "$work"
"$py" "$here/corpus_pdf.py" scan "$out/scan.pdf" "$work"/s*.jpg

"$here/make_bench_pdf.sh" "$out/report.pdf" 120

if [ "$big" = 1 ]; then
  copies=()
  for ((i = 0; i < 17; i++)); do copies+=("$out/book.pdf"); done
  mutool merge -o "$out/book2000.pdf" "${copies[@]}"
fi

for f in "$out"/*.pdf; do
  printf '%-14s %5s pages %10s bytes\n' "$(basename "$f")" \
    "$(mutool info "$f" 2>/dev/null | sed -n 's/^Pages: //p')" "$(stat -c %s "$f")"
done
