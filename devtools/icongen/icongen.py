#!/usr/bin/env python3
"""Draws the program's desktop icon.

    python3 devtools/icongen/icongen.py [--check]

Writes, under packaging/icons/:
  celdramap-N.png   for every size N of the icon theme's fixed-size folders
  celdramap.svg     the same drawing as a scalable icon
and data/skin/appicon.tga, the window icon that the program sets on its
windows (for window lists that do not look the desktop entry up).

The drawing is one list of shapes on a 64-unit square (a sheet of table rows
with a lens over it), rendered by skingen's canvas for the PNGs and written
as SVG elements for the scalable icon, so both always show the same picture.
Below 32 pixels the rows are fewer and snapped to whole pixels: at 16 pixels
six antialiased rows read as a grey smear.

With --check nothing is written: the script only verifies that the committed
files are current.
"""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True   # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'skingen'))

from canvas import Canvas, rgb  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
ICON_DIR = os.path.join(ROOT, 'packaging', 'icons')
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
WINDOW_ICON = os.path.join(ROOT, 'data', 'skin', 'appicon.tga')
WINDOW_ICON_SIZE = 64   # window lists scale it down; 64 keeps the package small
UNITS = 64.0

# The skin's palette, so the icon and the window look of one piece.
ACCENT = rgb('2f6bd8')
ACCENT_DARK = rgb('2456b5')
ACCENT_LIGHT = rgb('dde8fb')
SHEET = rgb('ffffff')
SHEET_EDGE = rgb('9aa6b5')
ROW = rgb('c3cad4')
ROW_STRONG = rgb('6b7583')
LENS_GLASS = rgb('dde8fb', 110)
ORANGE = rgb('e8702a')


def shapes(size):
    """The drawing for one pixel size, in 64-unit coordinates."""
    small = size < 32
    out = [
        # The sheet: a table with a title band; its edge is drawn last.
        ('rect', 8, 4, 44, 56, 4, SHEET),
        ('rect', 8, 4, 44, 13, 4, ACCENT),
        ('rect', 8, 12, 44, 5, 0, ACCENT),
    ]
    # Rows of differing length: the functions and their code sizes; the
    # orange one is the function that holds a crash address.
    if small:
        rows = [(22, 30, ROW_STRONG), (32, 22, ROW_STRONG), (42, 30, ORANGE)]
        bar = 4
    else:
        rows = [(21, 32, ROW_STRONG), (27.5, 22, ROW), (34, 28, ROW), (40.5, 34, ORANGE), (47, 25, ROW), (53.5, 12, ROW)]
        bar = 3.2
    for y, length, color in rows:
        out.append(('rect', 14, y, length, bar, bar / 2, color))
    out.append(('edge', 8, 4, 44, 56, 4, 1.5, SHEET_EDGE))
    # The lens over the found row.
    out += [
        ('line', 51, 51, 59, 59, 7 if small else 6, ACCENT_DARK),
        ('circle', 42, 42, 12, LENS_GLASS),
        ('ring', 42, 42, 12, 5 if small else 4, ACCENT_DARK),
    ]
    return out


def render(size):
    c = Canvas(size, size)
    k = size / UNITS

    def px(v):
        # Whole pixels for the small sizes; the large ones keep the exact shape.
        return round(v * k) if size < 32 else v * k
    for s in shapes(size):
        kind, color = s[0], s[-1]
        if kind == 'rect':
            _, x, y, w, h, r, _ = s
            x0, y0 = px(x), px(y)
            c.round_rect(x0, y0, max(px(x + w) - x0, 1), max(px(y + h) - y0, 1), r * k, color)
        elif kind == 'edge':
            _, x, y, w, h, r, width, _ = s
            x0, y0 = px(x), px(y)
            c.round_frame(x0, y0, px(x + w) - x0, px(y + h) - y0, r * k, color, None, max(width * k, 1.0))
        elif kind == 'circle':
            _, cx, cy, r, _ = s
            c.circle(cx * k, cy * k, r * k, color)
        elif kind == 'ring':
            _, cx, cy, r, width, _ = s
            c.ring(cx * k, cy * k, r * k, max(width * k, 1.0), color)
        elif kind == 'line':
            _, x0, y0, x1, y1, width, _ = s
            c.line(x0 * k, y0 * k, x1 * k, y1 * k, max(width * k, 1.0), color)
    return c



def svg_text():
    """The scalable icon: the large drawing as SVG elements."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">']
    for s in shapes(256):
        kind, color = s[0], s[-1]
        rgb_text = '#%02x%02x%02x' % color[:3]
        opacity = '' if len(color) < 4 or color[3] == 255 else ' opacity="%.3f"' % (color[3] / 255.0)
        if kind == 'rect':
            _, x, y, w, h, r, _ = s
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"%s/>'
                         % (x, y, w, h, r, rgb_text, opacity))
        elif kind == 'edge':
            # An SVG stroke is centred on the outline; the canvas draws it inside.
            _, x, y, w, h, r, width, _ = s
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="none" stroke="%s" '
                         'stroke-width="%g"%s/>' % (x + width / 2, y + width / 2, w - width, h - width,
                                                    r - width / 2, rgb_text, width, opacity))
        elif kind == 'circle':
            _, cx, cy, r, _ = s
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"%s/>' % (cx, cy, r, rgb_text, opacity))
        elif kind == 'ring':
            _, cx, cy, r, width, _ = s
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"%s/>'
                         % (cx, cy, r, rgb_text, width, opacity))
        elif kind == 'line':
            _, x0, y0, x1, y1, width, _ = s
            lines.append('  <line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" '
                         'stroke-linecap="round"%s/>' % (x0, y0, x1, y1, rgb_text, width, opacity))
    lines.append('</svg>')
    return ('\n'.join(lines) + '\n').encode('utf-8')


def png_bytes(c):
    """8-bit RGBA PNG, every row unfiltered; no time or text chunks, so the
    bytes depend on the pixels alone."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    stride = c.width * 4
    raw = b''.join(b'\x00' + bytes(c.px[y * stride:(y + 1) * stride]) for y in range(c.height))
    ihdr = struct.pack('>IIBBBBB', c.width, c.height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def png_pixels(data):
    """(width, height, raw rows) of a PNG that png_bytes wrote, or None."""
    if not data or data[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    pos, width, height, idat = 8, 0, 0, b''
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    try:
        return width, height, zlib.decompress(idat)
    except zlib.error:
        return None


def tga_bytes(c):
    path = WINDOW_ICON + '.new'
    c.save_tga(path)
    with open(path, 'rb') as f:
        data = f.read()
    os.remove(path)
    return data


def same_output(name, old, new):
    """The SVG must match exactly; images within 2 per byte, since the
    antialiased edges may round differently under another Python's maths."""
    if old is None:
        return False
    if name.endswith('.tga') and len(old) == len(new) and old[:18] == new[:18]:
        return max(abs(x - y) for x, y in zip(old[18:], new[18:])) <= 2
    if not name.endswith('.png') or old == new:
        return old == new
    a, b = png_pixels(old), png_pixels(new)
    if a is None or b is None or a[:2] != b[:2] or len(a[2]) != len(b[2]):
        return False
    return max(abs(x - y) for x, y in zip(a[2], b[2])) <= 2


def main(argv):
    check_only = '--check' in argv
    outputs = {os.path.join(ICON_DIR, 'celdramap.svg'): svg_text()}
    for size in SIZES:
        outputs[os.path.join(ICON_DIR, 'celdramap-%d.png' % size)] = png_bytes(render(size))
    outputs[WINDOW_ICON] = tga_bytes(render(WINDOW_ICON_SIZE))
    stale = []
    for path, data in outputs.items():
        name = os.path.relpath(path, ROOT)
        old = open(path, 'rb').read() if os.path.exists(path) else None
        if not same_output(name, old, data):
            stale.append(name)
            if not check_only:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(data)
    if check_only and stale:
        print('icongen: out of date: ' + ', '.join(stale), file=sys.stderr)
        return 1
    for name in stale:
        print('icongen: wrote ' + name)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
