#!/usr/bin/env python3
"""Draws the setup program's pictures; run by the build, nothing is downloaded.

  make_assets.py icon OUT.ico          the product icon: 32 x 32, 16 colours
  make_assets.py side PROFILE OUT.bmp  the wizard's side picture: 119 x 259,
                                       24 bits per pixel

Both profiles share the side picture's design; each marks it with a few
pixels of its own (see MARKS), so a build shows which profile it carries.
The output depends on nothing but the arguments.
"""

import struct
import sys

# The 16 colours every display of the platform's first versions could show;
# the icon's pixels are indexes into them.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GREY, RED, YELLOW, WHITE, TEAL = 0, 4, 7, 8, 9, 11, 15, 6

SIDE_WIDTH, SIDE_HEIGHT = 119, 259

# Pixels that tell the profiles' pictures apart: (x, y) from the top left,
# and their colour.
MARKS = {
    "darvex": [],
    "plenta": [((x, 247), (255, 255, 255)) for x in (8, 10, 12, 14, 16)],
}


def icon_pixels():
    """A floppy disk with a red arrow going into it: 32 rows of 32 indexes,
    None where the icon is transparent."""
    px = [[None] * 32 for _ in range(32)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # Disk body with a black outline, the top-right corner cut.
    fill(4, 6, 29, 31, BLACK)
    fill(5, 7, 28, 30, NAVY)
    for k in range(4):
        for y in range(6, 6 + 4 - k):
            px[y][29 - k] = None
        px[6 + 4 - k - 1][29 - k] = BLACK
    # Metal shutter with its window.
    fill(9, 7, 22, 15, SILVER)
    fill(18, 8, 20, 14, NAVY)
    fill(9, 15, 22, 15, GREY)
    # Paper label with writing lines.
    fill(8, 19, 25, 30, WHITE)
    for y in (22, 25, 28):
        fill(10, y, 23, y, GREY)
    # Arrow pointing down into the disk.
    fill(13, 0, 16, 4, RED)
    for k in range(5):
        fill(10 + k, 5 + k, 19 - k, 5 + k, RED)
    return px


def write_icon(path):
    px = icon_pixels()
    xor = bytearray()
    mask = bytearray()
    # Rows are stored bottom-up; a 32-pixel row is 16 bytes of colour and 4
    # bytes of mask, both already multiples of 4.
    for y in reversed(range(32)):
        row = px[y]
        for x in range(0, 32, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(32):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += bits.to_bytes(4, "big")
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    # The icon's bitmap header counts the colour and mask rows together, so
    # its height is twice the icon's.
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image),
                        6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


def side_pixels(profile):
    """A navy-to-teal sky over rolling hills, with a rising sun."""
    rows = []
    for y in range(SIDE_HEIGHT):
        row = []
        for x in range(SIDE_WIDTH):
            t = y / (SIDE_HEIGHT - 1)
            colour = (int(10 + 20 * t), int(20 + 110 * t), int(120 + 90 * t))
            # Sun: a disc with a soft rim.
            d2 = (x - 78) ** 2 + (y - 70) ** 2
            if d2 <= 22 ** 2:
                colour = (255, 220, 90)
            elif d2 <= 26 ** 2:
                colour = (250, 190, 100)
            # Hills: two parabolas, integer arithmetic only.
            hill1 = 170 + ((x - 30) ** 2) // 60
            hill2 = 205 + ((x - 95) ** 2) // 80
            if y >= hill2:
                colour = (20, 90 + (y - hill2) // 3 % 40, 40)
            elif y >= hill1:
                colour = (40, 130 + (y - hill1) // 2 % 30, 60)
            row.append(colour)
        rows.append(row)
    for (x, y), colour in MARKS[profile]:
        rows[y][x] = colour
    return rows


def write_side(profile, path):
    rows = side_pixels(profile)
    stride = (SIDE_WIDTH * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        data += line
    info = struct.pack("<IiiHHIIiiII", 40, SIDE_WIDTH, SIDE_HEIGHT, 1, 24, 0,
                       len(data), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0,
                              offset)
    with open(path, "wb") as out:
        out.write(file_header + info + bytes(data))


def main(argv):
    if len(argv) == 3 and argv[1] == "icon":
        write_icon(argv[2])
    elif len(argv) == 4 and argv[1] == "side" and argv[2] in MARKS:
        write_side(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
