# One-click long image: every page of DIR stacked into one PNG.
#   bench/compare.sh [-n RUNS] long DIR
# Peers: `vips arrayjoin` over the same files (page order) and a Pillow
# script that pastes every page into one canvas, as most people would write it.
[ $# -eq 1 ] || { echo "usage: compare.sh long DIR" >&2; exit 2; }
dir="$(cd "$1" && pwd)"
# shellcheck source=/dev/null
source "$here/stitch_peers.sh"
ours_out="$(dirname "$dir")/一键长图"  # where the program writes; emptied before each run
add ours "\"$bench_bin\" long \"$dir\"" "rm -rf \"$ours_out\"" "$ours_out"
add vips-arrayjoin "vips arrayjoin \"\$(cat $scratch/pages.txt)\" $scratch/vips_long.png --across 1" "rm -f $scratch/vips_long.png" "$scratch/vips_long.png"
add pillow "/usr/bin/python3 $scratch/pillow_stitch.py long $scratch/pages.txt $scratch/pil" "rm -rf $scratch/pil" "$scratch/pil"
