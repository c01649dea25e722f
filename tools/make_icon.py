#!/usr/bin/python3
"""Draws the window icon, a crossed wrench and screwdriver, and embeds it.

The icon is a 200 x 200 RGBA PNG (8 bits per channel, not interlaced) on a
transparent background. Each tool is drawn upright at four times the final
size, rotated into its diagonal and scaled down, which gives smooth edges.
Dark outlines keep the shapes readable at 16-32 px on light and dark
backgrounds alike.

    /usr/bin/python3 tools/make_icon.py [--png out.png]

rewrites src/gui/tools_png.cpp with the image's Base64 text; --png also writes
the PNG itself (for looking at it).

    /usr/bin/python3 tools/make_icon.py --size 256 --png data/icon-256.png

draws the same picture at another size and writes only that PNG (the
desktop icons in data/; the embedded window icon stays 200 x 200). Needs
Pillow.
"""
import argparse
import base64
import io
import pathlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter

SIZE = 200
SCALE = 4
CANVAS = SIZE * SCALE          # drawing size of the finished icon
LAYER = 1200                   # upright tools are drawn here, centred
MID = LAYER // 2

OUTLINE = (38, 44, 52, 255)
STEEL = (150, 160, 172, 255)
STEEL_LIGHT = (206, 213, 221, 255)
HANDLE = (222, 72, 44, 255)
HANDLE_LIGHT = (245, 126, 92, 255)
GROOVE = (160, 40, 24, 255)


def blank(mode="L"):
    return Image.new(mode, (LAYER, LAYER), 0)


def wrench_mask():
    """Open jaw at the top, ring at the bottom, along the vertical axis."""
    mask = blank()
    d = ImageDraw.Draw(mask)
    half = 50                                   # half the shaft width
    d.rounded_rectangle((MID - half, MID - 240, MID + half, MID + 270), radius=20, fill=255)
    # Open end: a disc with a round-bottomed slot.
    head_y = MID - 285
    d.ellipse((MID - 140, head_y - 140, MID + 140, head_y + 140), fill=255)
    d.rectangle((MID - 54, 0, MID + 54, head_y - 10), fill=0)
    d.ellipse((MID - 54, head_y - 64, MID + 54, head_y + 44), fill=0)
    # Ring end.
    ring_y = MID + 330
    d.ellipse((MID - 112, ring_y - 112, MID + 112, ring_y + 112), fill=255)
    d.ellipse((MID - 54, ring_y - 54, MID + 54, ring_y + 54), fill=0)
    return mask


def screwdriver_masks():
    """Blade tip at the top, handle at the bottom; gives (metal, handle, grooves)."""
    metal = blank()
    d = ImageDraw.Draw(metal)
    half = 27
    tip = MID - 440
    d.rectangle((MID - half, tip + 70, MID + half, MID + 80), fill=255)
    # Flat blade: widens a little, then ends square.
    d.polygon([(MID - half, tip + 70), (MID - 36, tip + 20), (MID - 36, tip),
               (MID + 36, tip), (MID + 36, tip + 20), (MID + half, tip + 70)], fill=255)
    # Collar between shaft and handle.
    d.rounded_rectangle((MID - 55, MID + 40, MID + 55, MID + 100), radius=10, fill=255)

    handle = blank()
    d = ImageDraw.Draw(handle)
    d.rounded_rectangle((MID - 92, MID + 90, MID + 92, MID + 440), radius=70, fill=255)

    grooves = blank()
    d = ImageDraw.Draw(grooves)
    for x in (-40, 0, 40):
        d.rounded_rectangle((MID + x - 9, MID + 160, MID + x + 9, MID + 370), radius=9, fill=255)
    return metal, handle, grooves


def paint(layer, mask, colour):
    layer.paste(Image.new("RGBA", layer.size, colour), (0, 0), mask)


def left_half(mask, shift=0):
    """The part of mask left of the axis: the lit side of an upright tool."""
    side = blank()
    ImageDraw.Draw(side).rectangle((0, 0, MID - shift, LAYER), fill=255)
    return ImageChops.multiply(mask, side)


def outlined(parts, width=18):
    """Dark outline around the union of the masks, then each part in its colour."""
    union = blank()
    for mask, _ in parts:
        union = ImageChops.lighter(union, mask)
    layer = Image.new("RGBA", (LAYER, LAYER), (0, 0, 0, 0))
    paint(layer, union.filter(ImageFilter.MaxFilter(2 * width + 1)), OUTLINE)
    for mask, colour in parts:
        paint(layer, mask, colour)
    return layer


def place(layer, angle):
    """Rotate an upright tool about its centre and cut out the icon area."""
    turned = layer.rotate(angle, resample=Image.BICUBIC, center=(MID, MID))
    off = (LAYER - CANVAS) // 2
    return turned.crop((off, off, off + CANVAS, off + CANVAS))


def draw_icon(size=SIZE):
    wrench = wrench_mask()
    wrench_inner = wrench.filter(ImageFilter.MinFilter(13))
    wrench_layer = outlined([(wrench, STEEL), (left_half(wrench_inner, 6), STEEL_LIGHT)])

    metal, handle, grooves = screwdriver_masks()
    handle_inner = handle.filter(ImageFilter.MinFilter(21))
    screwdriver_layer = outlined([
        (metal, STEEL),
        (left_half(metal.filter(ImageFilter.MinFilter(9)), 4), STEEL_LIGHT),
        (handle, HANDLE),
        (left_half(handle_inner, 30), HANDLE_LIGHT),
        (grooves, GROOVE),
    ])

    icon = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    icon.alpha_composite(place(wrench_layer, -45))        # jaw to the upper right
    icon.alpha_composite(place(screwdriver_layer, 45))    # blade to the upper left
    # Centre the drawing: the two tools do not reach equally far.
    left, top, right, bottom = icon.getchannel("A").getbbox()
    shift = ((CANVAS - right - left) // 2, (CANVAS - bottom - top) // 2)
    centred = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    centred.alpha_composite(icon, dest=(max(shift[0], 0), max(shift[1], 0)),
                            source=(max(-shift[0], 0), max(-shift[1], 0)))
    return centred.resize((size, size), Image.LANCZOS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--png", help="also write the PNG to this path")
    parser.add_argument("--size", type=int,
                        help="draw at this many pixels a side and write only the --png file")
    args = parser.parse_args()
    if args.size is not None and (not args.png or not 16 <= args.size <= CANVAS):
        parser.error(f"--size needs --png and a size from 16 to {CANVAS}")

    buffer = io.BytesIO()
    draw_icon(args.size or SIZE).save(buffer, format="PNG", optimize=True)
    data = buffer.getvalue()
    if args.png:
        pathlib.Path(args.png).write_bytes(data)
    if args.size is not None:
        return

    source = pathlib.Path(__file__).resolve().parent.parent / "src" / "gui" / "tools_png.cpp"
    text = base64.b64encode(data).decode("ascii")
    source.write_text('#include "tools_png.h"\n\n'
                      '// Made by tools/make_icon.py; regenerate rather than edit.\n'
                      f'const char *const img = "{text}";\n')


if __name__ == "__main__":
    main()
