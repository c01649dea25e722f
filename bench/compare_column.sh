# Single-column stitching: N pages of DIR per long image.
#   bench/compare.sh [-n RUNS] column N DIR
# Peers: one `vips arrayjoin` per group, and a Pillow script.
[ $# -eq 2 ] || { echo "usage: compare.sh column N DIR" >&2; exit 2; }
group="$1"; dir="$(cd "$2" && pwd)"
# shellcheck source=/dev/null
source "$here/stitch_peers.sh"
xargs -n "$group" <"$scratch/pages.txt" | awk -v s="$scratch" \
  '{ printf "vips arrayjoin \"%s\" %s/vips_col/page_%d.png --across 1\n", $0, s, NR - 1 }' >"$scratch/vips_column.sh"
ours_out="$(dirname "$dir")/单列长图"  # where the program writes; emptied before each run
add ours "\"$bench_bin\" column $group \"$dir\"" "rm -rf \"$ours_out\"" "$ours_out"
add vips-arrayjoin "bash $scratch/vips_column.sh" "rm -rf $scratch/vips_col; mkdir -p $scratch/vips_col" "$scratch/vips_col"
add pillow "/usr/bin/python3 $scratch/pillow_stitch.py column $scratch/pages.txt $scratch/pil $group" "rm -rf $scratch/pil" "$scratch/pil"
