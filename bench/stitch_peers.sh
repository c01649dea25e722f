# Shared by compare_long.sh, compare_column.sh and compare_grid.sh: writes
# $scratch/pages.txt (the PNG pages of $dir in page-number order, on one line)
# and $scratch/pillow_stitch.py (the Pillow peer).
ls "$dir" | grep '^page_[0-9]*\.png$' | sort -t_ -k2 -n | sed "s|^|$dir/|" | tr '\n' ' ' >"$scratch/pages.txt"
[ -s "$scratch/pages.txt" ] || { echo "no page_N.png in $dir" >&2; exit 2; }
cat >"$scratch/pillow_stitch.py" <<'PY'
# Pillow peer: paste pages into one canvas per output image, mode and size
# of the first page, as a Pillow user would write it.
import os, sys
from PIL import Image

job, listing, out = sys.argv[1], sys.argv[2], sys.argv[3]
paths = open(listing).read().split()
os.makedirs(out, exist_ok=True)
first = Image.open(paths[0])
w, h, mode = first.width, first.height, first.mode

def column(group):
    for x in range(0, len(paths), group):
        part = paths[x:x + group]
        canvas = Image.new(mode, (w, h * len(part)))
        for y, p in enumerate(part):
            canvas.paste(Image.open(p), (0, y * h))
        canvas.save(f"{out}/page_{x // group}.png")

def grid(rows, cols, gap):
    cells = rows * cols
    for x in range(0, len(paths), cells):
        part = [Image.open(p) for p in paths[x:x + cells]]
        n = len(part)
        if n <= cols:
            size = (n * w + (n - 1) * gap, h)
        else:
            used = -(-n // cols)
            size = (cols * w + (cols - 1) * gap, used * h + (used - 1) * gap)
            if n < cells and cols != 1:
                part += [Image.new("RGB", (w, h), "#FFFFFF")] * (used * cols - n)
        canvas = Image.new(mode, size)
        for k, im in enumerate(part):
            canvas.paste(im, ((k % cols) * (w + gap), (k // cols) * (h + gap)))
        canvas.save(f"{out}/page_{x // cells}.png")

if job == "long":
    column(len(paths))
elif job == "column":
    column(int(sys.argv[4]))
else:
    grid(int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
PY
