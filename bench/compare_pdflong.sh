# Sourced by bench/compare.sh: compare.sh pdflong FILE.pdf
# Every page of a PDF stacked into one PNG. Ours draws the pages straight
# into the long image (writes 一键长图 beside the PDF, so it gets a copy in the
# scratch folder). Peers: `mutool draw -r 144` to page files, then `vips
# arrayjoin --across 1` of them in page order; the page files are removed.
[ $# -eq 1 ] || { echo "usage: compare.sh [-n RUNS] pdflong FILE.pdf" >&2; exit 2; }
pdf="$(realpath "$1")"
mkdir -p "$scratch/ours"
cp "$pdf" "$scratch/ours/in.pdf"
cat >"$scratch/mutool_vips.sh" <<'EOF'
set -e
pdf="$1" pages="$2" out="$3"
rm -rf "$pages"; mkdir -p "$pages"
mutool draw -q -r 144 -o "$pages/p%d.png" "$pdf"
n="$(ls "$pages" | wc -l)"
vips arrayjoin "$(for ((i = 1; i <= n; i++)); do printf '%s ' "$pages/p$i.png"; done)" "$out" --across 1
rm -rf "$pages"
EOF
add "lumarel long" "'$bench_bin' long '$scratch/ours/in.pdf'" "rm -rf '$scratch/ours/一键长图'" \
  "$scratch/ours/一键长图"
add "mutool draw + arrayjoin" "bash '$scratch/mutool_vips.sh' '$pdf' '$scratch/pages' '$scratch/peer/long.png'" \
  "rm -rf '$scratch/peer'; mkdir -p '$scratch/peer'" "$scratch/peer"
