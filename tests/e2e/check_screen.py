#!/usr/bin/python3
# check_screen.py SHOT.png WX WY WW WH open|closed
# Reads a screenshot of the root window and judges the demo window inside it
# (WX, WY, WW, WH: its place on the screen) the way a person would look at it:
#   open    the grid shows the data: red, green and white quantity cells with
#           their numbers, part names over the data columns, customer rows;
#   closed  the grid is back to its empty shape: no coloured cell, no text in
#           the header or the data cells.
# Prints what it found; the exit code says whether the picture passed.
# Only the standard library: the test machine has no imaging module for Python.
import struct
import sys
import zlib

WHITE = (0xFF, 0xFF, 0xFF)
RED, GREEN = (0xFF, 0, 0), (0, 0x80, 0)
# The grid lines are the palette's (Shadow for the fixed cells, Midlight for the
# data cells): on a bare X display that is Fusion's light palette.
FIXED_LINE, DATA_LINE = (0x76, 0x76, 0x76), (0xCA, 0xCA, 0xCA)
LINE_COLOURS = (FIXED_LINE, DATA_LINE)

# The window's stored layout and the widths "open" gives the columns.
GRID_LEFT, GRID_TOP = 16, 48
FIXED_WIDTHS = (40, 140, 80)
DATA_COL_WIDTH = 160
MIN_TEXT_PIXELS = 6  # a single bold digit has more dark pixels than this


def read_png(path):
    """An 8-bit RGB or RGBA, non-interlaced PNG as (width, height, rows of RGB tuples)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: want an 8-bit RGB PNG, got depth %d colour type %d" % (path, depth, colour))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind = raw[base]
        line = bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class Window:
    """The demo window's pixels, addressed relative to the window."""

    def __init__(self, rows, wx, wy, ww, wh):
        self.rows, self.wx, self.wy, self.w, self.h = rows, wx, wy, ww, wh

    def at(self, x, y):
        return self.rows[self.wy + y][self.wx + x]


def is_dark(p):
    return max(p) < 100


def text_pixels(win, left, top, right, bottom):
    """Dark pixels inside [left, right) x [top, bottom), two pixels clear of the cell's lines."""
    return sum(1 for y in range(top + 2, bottom - 2) for x in range(left + 2, right - 2) if is_dark(win.at(x, y)))


def background(win, left, top, right, bottom):
    counts = {}
    for y in range(top + 2, bottom - 2):
        for x in range(left + 2, right - 2):
            p = win.at(x, y)
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get) if counts else None


def spans(lines, end):
    """Cells between consecutive lines, and the clipped one after the last line if it is wide enough to judge."""
    cells = [(a + 1, b) for a, b in zip(lines, lines[1:])]
    if lines and end - lines[-1] - 1 >= 12:
        cells.append((lines[-1] + 1, end))
    return cells


def layout(win, problems):
    """Finds the header line, the column lines and the row lines of the grid."""
    # Column 0 is at least this wide whatever widths it has; its lines are the fixed cells' ones.
    band0 = range(GRID_LEFT + 4, GRID_LEFT + 34)
    fixed_hlines = [y for y in range(GRID_TOP, win.h) if all(win.at(x, y) == FIXED_LINE for x in band0)]
    if len(fixed_hlines) < 2:
        problems.append("no fixed rows found at the grid's place (fixed-cell lines under row 0 and row 1)")
        return None
    header_line, row1_line = fixed_hlines[0], fixed_hlines[1]
    # In row 1 every column has a line at its right edge, a fixed or a data one; text never fills a column of it.
    band1 = range(header_line + 1, row1_line)
    vlines = [x for x in range(GRID_LEFT, win.w) if all(win.at(x, y) in LINE_COLOURS for y in band1)]
    if len(vlines) < 4:
        problems.append("found %d column lines in row 1, want the three fixed columns and a data column" % len(vlines))
        return None
    data_left = vlines[2]
    # Row lines across the first data column, below the header.
    band_x = range(data_left + 1, vlines[3])
    hlines = [y for y in range(header_line, win.h) if all(win.at(x, y) in LINE_COLOURS for x in band_x)]
    return header_line, vlines, hlines


def check(win, mode):
    problems, notes = [], []
    found = layout(win, problems)
    if not found:
        return problems, notes
    header_line, vlines, hlines = found
    data_cols = spans(vlines[2:], win.w - 1)
    rows = spans(hlines, win.h - 1)
    header_top = GRID_TOP + 1
    notes.append("%d data columns and %d rows in view" % (len(data_cols), len(rows)))

    header_text = [text_pixels(win, l, header_top, r, header_line) for l, r in data_cols]
    cells = []  # (column, row, background, text pixels)
    for ci, (l, r) in enumerate(data_cols):
        for ri, (t, b) in enumerate(rows):
            cells.append((ci, ri, background(win, l, t, r, b), text_pixels(win, l, t, r, b)))

    def with_text(colour):
        return [c for c in cells if c[2] == colour and c[3] >= MIN_TEXT_PIXELS]

    if mode == "open":
        # Column 0 starts after the grid's frame, one pixel here; the others are measured line to line.
        widths = [vlines[0] - GRID_LEFT - 1] + [b - a - 1 for a, b in zip(vlines, vlines[1:])]
        fixed_ok = abs(widths[0] - FIXED_WIDTHS[0]) <= 1 and widths[1:3] == list(FIXED_WIDTHS[1:])
        if not fixed_ok:
            problems.append("fixed columns are %s wide, want %s" % (widths[:3], list(FIXED_WIDTHS)))
        if any(w != DATA_COL_WIDTH for w in widths[3:]):
            problems.append("data columns are %s wide, want %d each" % (widths[3:], DATA_COL_WIDTH))
        if len(data_cols) < 3 or len(rows) < 10:
            problems.append("the grid shows %d data columns and %d rows; the sample data fills the window"
                            % (len(data_cols), len(rows)))
        full = [i for i, (l, r) in enumerate(data_cols) if r - l == DATA_COL_WIDTH]
        blank_headers = [i for i in full if header_text[i] < MIN_TEXT_PIXELS]
        if not full or blank_headers:
            problems.append("header cells over data columns %s carry no text" % (blank_headers or "(none in view)"))
        fixed_cols = list(zip([GRID_LEFT] + vlines[:2], vlines[:3]))
        t, b = rows[0] if rows else (0, 0)
        blank_fixed = [i for i, (l, r) in enumerate(fixed_cols) if text_pixels(win, l, t, r, b) < MIN_TEXT_PIXELS]
        if blank_fixed:
            problems.append("the first order row has no text in fixed columns %s" % blank_fixed)
        for name, colour in (("red", RED), ("green", GREEN), ("white", WHITE)):
            n = len(with_text(colour))
            notes.append("%d %s cells with a number" % (n, name))
            if n == 0:
                problems.append("no %s quantity cell with a number" % name)
        # A number is right-aligned, so a cell clipped by the window edge may have lost it.
        whole = {(c, r) for c, (l, rt) in enumerate(data_cols) for r, (t, b) in enumerate(rows)
                 if rt - l == DATA_COL_WIDTH and b - t >= 20}
        mute = [(c, r) for c, r, bg, n in cells if bg in (RED, GREEN) and n < MIN_TEXT_PIXELS and (c, r) in whole]
        if mute:
            problems.append("coloured cells without their number at (column, row) %s" % mute[:10])
        # The current cell is drawn in the highlight colour; every other cell is one of the three.
        odd = [(c, r, "#%02X%02X%02X" % bg) for c, r, bg, _ in cells if bg not in (RED, GREEN, WHITE)]
        if len(odd) > 1:
            problems.append("%d cells have a background other than red, green or white: %s" % (len(odd), odd[:5]))
    else:
        coloured = sum(1 for y in range(win.h) for x in range(win.w) if win.at(x, y) in (RED, GREEN))
        if coloured:
            problems.append("%d red or green pixels are left in the window" % coloured)
        texts = [(c, r) for c, r, _, n in cells if n >= MIN_TEXT_PIXELS]
        if texts:
            problems.append("data cells still show text at (column, row) %s" % texts[:10])
        headers = [i for i, n in enumerate(header_text) if n >= MIN_TEXT_PIXELS]
        if headers:
            problems.append("header cells over data columns %s still show text" % headers)
    return problems, notes


def main():
    if len(sys.argv) != 7 or sys.argv[6] not in ("open", "closed"):
        sys.exit("usage: check_screen.py SHOT.png WX WY WW WH open|closed")
    width, height, rows = read_png(sys.argv[1])
    wx, wy, ww, wh = (int(v) for v in sys.argv[2:6])
    if wx < 0 or wy < 0 or wx + ww > width or wy + wh > height:
        sys.exit("the window %dx%d+%d+%d is not inside the %dx%d screenshot" % (ww, wh, wx, wy, width, height))
    problems, notes = check(Window(rows, wx, wy, ww, wh), sys.argv[6])
    for n in notes:
        print("  " + n)
    for p in problems:
        print("  problem: " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
