# Grid stitching: ROWS x COLS pages of DIR per image, GAP pixels apart.
#   bench/compare.sh [-n RUNS] grid ROWS COLS GAP DIR
# Peers: one `vips arrayjoin` per grid (cells spaced by page size + gap, no
# white tiles), and a Pillow script with white tiles.
[ $# -eq 4 ] || { echo "usage: compare.sh grid ROWS COLS GAP DIR" >&2; exit 2; }
rows="$1"; cols="$2"; gap="$3"; dir="$(cd "$4" && pwd)"
# shellcheck source=/dev/null
source "$here/stitch_peers.sh"
first="$(cut -d' ' -f1 "$scratch/pages.txt")"
w="$(vipsheader -f width "$first")"; h="$(vipsheader -f height "$first")"
xargs -n $((rows * cols)) <"$scratch/pages.txt" | awk -v s="$scratch" -v c="$cols" -v hs=$((w + gap)) -v vs=$((h + gap)) \
  '{ printf "vips arrayjoin \"%s\" %s/vips_grid/page_%d.png --across %d --hspacing %d --vspacing %d\n", $0, s, NR - 1, c, hs, vs }' \
  >"$scratch/vips_grid.sh"
ours_out="$(dirname "$dir")/矩阵长图"  # where the program writes; emptied before each run
add ours "\"$bench_bin\" grid $rows $cols $gap \"$dir\"" "rm -rf \"$ours_out\"" "$ours_out"
add vips-arrayjoin "bash $scratch/vips_grid.sh" "rm -rf $scratch/vips_grid; mkdir -p $scratch/vips_grid" "$scratch/vips_grid"
add pillow "/usr/bin/python3 $scratch/pillow_stitch.py grid $scratch/pages.txt $scratch/pil $rows $cols $gap" "rm -rf $scratch/pil" "$scratch/pil"
