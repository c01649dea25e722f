# Sourced by compare.sh:  compare.sh compress MODE TYPE QUALITY DIR
# MODE is "720p", "1080p" or anything else for the normal mode; TYPE "jpg" or "png".
# Our job writes beside DIR, as the program does; the peers write into $scratch.
[ $# -eq 4 ] || { echo "usage: compare.sh compress MODE TYPE QUALITY DIR" >&2; exit 2; }
mode="$1"; type="$2"; quality="$3"; dir="$(cd "$4" && pwd)"
shopt -s nullglob
files=("$dir"/*.png "$dir"/*jpg)
shopt -u nullglob
[ ${#files[@]} -gt 0 ] || { echo "no png or jpg image in $dir" >&2; exit 2; }
quoted="$(printf '%q ' "${files[@]}")"

case "$mode" in
  720p) width=720 ;;
  1080p) width=1080 ;;
  *) width= ;;
esac
if [ -n "$width" ]; then
  vips_size="${width}x"; magick_size="${width}x"
else
  # The normal mode divides by sqrt(size of the first page / 1 MiB); the
  # peers get the same factor as a percentage (never above 100).
  first="$(ls "$dir" | sort -t_ -k2 -n | head -1)"
  percent="$(stat -c %s "$dir/$first" | awk '{ e = sqrt($1 / 1048576); p = (e > 1 ? 100 / e : 100); printf "%.4f", p }')"
  w="$(vipsheader -f width "${files[0]}")"
  vips_size="$(awk -v w="$w" -v p="$percent" 'BEGIN { printf "%dx", w * p / 100 }')"
  magick_size="${percent}%"
fi
save_options=""
[ "$type" = jpg ] && save_options="[Q=$quality]"

case "$mode" in
  720p) ours_out="$(dirname "$dir")/720P图(压缩后)" ;;
  1080p) ours_out="$(dirname "$dir")/1080P图(压缩后)" ;;
  *) ours_out="$(dirname "$dir")/普通图(压缩后)" ;;
esac
add ours "$(printf '%q' "$bench_bin") compress $(printf '%q ' "$mode" "$type" "$quality" "$dir")" \
  "rm -rf $(printf '%q' "$ours_out")" "$ours_out"

add vipsthumbnail \
  "vipsthumbnail $quoted --size $vips_size -o '$scratch/vips/%s.$type$save_options'" \
  "rm -rf '$scratch/vips' && mkdir -p '$scratch/vips'" "$scratch/vips"

add mogrify \
  "mogrify -resize '$magick_size' -quality $quality -format $type -path '$scratch/magick' $quoted" \
  "rm -rf '$scratch/magick' && mkdir -p '$scratch/magick'" "$scratch/magick"

cat >"$scratch/pillow.py" <<'EOF'
import os, sys
from PIL import Image
mode, kind, quality, percent, out = sys.argv[1:6]
for path in sys.argv[6:]:
    with Image.open(path) as im:
        w, h = im.size
        if mode in ("720p", "1080p"):
            box = int(mode[:-1]), int(int(mode[:-1]) * h / w)
        else:
            box = int(w * float(percent) / 100), int(h * float(percent) / 100)
        im.thumbnail(box)
        if kind == "jpg" and im.mode != "RGB":
            im = im.convert("RGB")
        name = os.path.splitext(os.path.basename(path))[0] + "." + kind
        im.save(os.path.join(out, name), quality=int(quality))
EOF
add pillow \
  "/usr/bin/python3 '$scratch/pillow.py' $(printf '%q ' "$mode" "$type" "$quality" "${percent:-100}") '$scratch/pillow' $quoted" \
  "rm -rf '$scratch/pillow' && mkdir -p '$scratch/pillow'" "$scratch/pillow"
