# Sourced by bench/compare.sh: compare.sh convert FILE.pdf
# Our job writes into 导出图片 beside the PDF, so it converts a copy in the
# scratch folder; every command starts from an empty output folder.
[ $# -eq 1 ] || { echo "usage: compare.sh [-n RUNS] convert FILE.pdf" >&2; exit 2; }
pdf="$(realpath "$1")"
mkdir -p "$scratch/ours" "$scratch/mutool" "$scratch/pdftoppm"
cp "$pdf" "$scratch/ours/in.pdf"
add "lumarel convert" "'$bench_bin' convert '$scratch/ours/in.pdf'" "rm -rf '$scratch/ours/导出图片'" \
  "$scratch/ours/导出图片"
add "mutool draw -r 144" "mutool draw -q -r 144 -o '$scratch/mutool/page_%d.png' '$pdf'" \
  "rm -f '$scratch'/mutool/*.png" "$scratch/mutool"
add "pdftoppm -r 144 -png" "pdftoppm -r 144 -png '$pdf' '$scratch/pdftoppm/page'" \
  "rm -f '$scratch'/pdftoppm/*.png" "$scratch/pdftoppm"
