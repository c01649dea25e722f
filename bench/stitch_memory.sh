#!/bin/bash
# Peak memory of PDF pages drawn straight into long images:
#   bench/stitch_memory.sh [--book BOOK.pdf] [CLI]
# Makes the largest pages the PDF format allows (14,400 points a side) and a
# wide strip, runs `lumarel-cli long` on each under /usr/bin/time -v, and
# prints wall time and peak RSS beside `convert` of the same page. --book
# adds a long image of that PDF (bench/make_corpus.sh --big writes
# book2000.pdf, 1,989 pages). CLI defaults to build/bin/lumarel-cli. Needs
# python3 and GNU time (Debian: time).
set -euo pipefail
book=""
if [ "${1:-}" = "--book" ]; then book="$(realpath "$2")"; shift 2; fi
here="$(cd "$(dirname "$0")" && pwd)"
cli="$(realpath "${1:-$here/../build/bin/lumarel-cli}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# PAGES pages of W x H points: a blue box, a red diagonal, a line of text.
make_pdf() {
  python3 - "$@" <<'EOF'
import sys
path, w, h, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
objs, kids = [b"<< /Type /Catalog /Pages 2 0 R >>", None], []
for i in range(n):
    content = (b"0.2 0.4 0.8 rg 100 100 %d %d re f 1 0 0 RG 5 w 0 0 m %d %d l S "
               b"BT /F1 200 Tf 300 %d Td (Big page %d) Tj ET" % (w // 2, h // 3, w, h, h - 400, i))
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 << /Type /Font "
                b"/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents %d 0 R >>" % (w, h, len(objs) + 2))
    kids.append(len(objs))
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
objs[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), n)
pdf, offsets = b"%PDF-1.7\n", []
for i, body in enumerate(objs):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
start = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, start)
open(path, "wb").write(pdf)
EOF
}

# One run: its wall time and peak RSS, then its output removed.
measure() {
  local label="$1" dir="$2"
  shift 2
  /usr/bin/time -v "$cli" "$@" >"$work/out" 2>"$work/err" || { echo "$label: failed" >&2; tail -5 "$work/err" >&2; }
  local wall rss
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err")"
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")"
  printf '%-44s %10s %10.1f\n' "$label" "$wall" "$(awk -v kb="$rss" 'BEGIN { print kb / 1024 }')"
  rm -rf "$dir"/一键长图 "$dir"/导出图片
}

mkdir -p "$work/one" "$work/three" "$work/wide"
make_pdf "$work/one/p.pdf" 14400 14400 1
make_pdf "$work/three/p.pdf" 14400 14400 3
make_pdf "$work/wide/p.pdf" 14400 400 1
printf '%-44s %10s %10s\n' case wall peak_mb
measure "long, 14400 x 14400 pt, 144 dpi" "$work/one" long "$work/one/p.pdf"
measure "convert, 14400 x 14400 pt, 144 dpi" "$work/one" convert "$work/one/p.pdf"
measure "long --dpi 100, 3 pages of 14400 x 14400 pt" "$work/three" long --dpi 100 "$work/three/p.pdf"
measure "convert --dpi 100, the same 3 pages" "$work/three" convert --dpi 100 "$work/three/p.pdf"
measure "long --dpi 600, 14400 x 400 pt" "$work/wide" long --dpi 600 "$work/wide/p.pdf"
measure "convert --dpi 600, 14400 x 400 pt" "$work/wide" convert --dpi 600 "$work/wide/p.pdf"
if [ -n "$book" ]; then
  mkdir -p "$work/book"
  cp "$book" "$work/book/b.pdf"
  measure "long, $(basename "$book")" "$work/book" long "$work/book/b.pdf"
fi
