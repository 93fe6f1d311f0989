#!/usr/bin/env python3
"""Draws the skin images and writes the skin document.

    python3 devtools/skingen/skingen.py [--check]

Writes, under data/skin/:
  skin.tga, skin_hover.tga          the framework's two pages (normal, hover)
  celdramap.tga, celdramap_hover.tga the analyzer's images, stacked below them
  common.xml                        devtools/skingen/common.xml.in with the
                                    region list filled in, as GB2312 bytes

Page 1 (the hover page) is drawn from the same code with hover=True: it is
what a control looks like under the mouse and what a window's frame looks
like while the window is the active (top) one.

With --check nothing is written: the script only verifies that the template
names no region that is missing and that the committed files are current.
"""

import os
import re
import sys

sys.dont_write_bytecode = True   # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from canvas import Canvas, mix, rgb, with_alpha  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SKIN_DIR = os.path.join(ROOT, 'data', 'skin')
TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'common.xml.in')

FRAME_W, FRAME_H = 512, 512      # framework page; the application image goes below it
APP_W, APP_H = 512, 64
APP_LAYER = FRAME_H // 256       # "layer" of application regions: 256 rows per layer
assert FRAME_H % 256 == 0, 'the application image must start on a layer boundary'

# -- palette -------------------------------------------------------------------

ACCENT = rgb('2f6bd8')
ACCENT_DARK = rgb('2456b5')
ACCENT_LIGHT = rgb('dde8fb')
ACCENT_WASH = rgb('edf3fd')
BODY = rgb('f3f5f8')
WHITE = rgb('ffffff')
BORDER = rgb('c4ccd7')
BORDER_STRONG = rgb('9aa6b5')
SEPARATOR = rgb('dde2e9')
INK = rgb('1f2933')
INK_SOFT = rgb('4b5563')
MUTED = rgb('6b7583')
TITLE_INACTIVE = rgb('5f6a79')
FRAME_INACTIVE = rgb('8a94a1')
TRACK = rgb('eef1f5')
THUMB = rgb('c3cad4')
THUMB_HOVER = rgb('a6b0bd')
THUMB_HELD = rgb('8893a3')
STATUS = rgb('e9edf2')
DANGER = rgb('e5484d')
FOLDER = rgb('f2b42f')
FOLDER_DARK = rgb('d99a16')
GREEN = rgb('1f9d55')
ORANGE = rgb('e8702a')
CLEAR = (0, 0, 0, 0)

# The colour picker's named colours: name and value in the fixed list order.
COLOR_NAMES = """lightpink pink crimson palevioletred lavenderblush hotpink deeppink mediumvioletred orchid
thistle plum purple darkmagenta violet fuchsia magenta mediumorchid darkviolet darkorchid indigo blueviolet
mediumpurple mediumslateblue darkslateblue slateblue navy ghostwhite darkblue midnightblue lavender mediumblue
blue royalblue cornflowerblue lightsteelblue slategray lightslategray dodgerblue aliceblue steelblue
lightskyblue skyblue deepskyblue lightblue powderblue cadetblue darkturquoise lightcyan azure paleturquoise
cyan aqua darkcyan teal darkslategray mediumturquoise lightseagreen turquoise aquamarine mediumaquamarine
mediumspringgreen mintcream springgreen mediumseagreen seagreen honeydew darkgreen green forestgreen limegreen
darkseagreen lime palegreen lightgreen lawngreen chartreuse greenyellow darkolivegreen yellowgreen olivedrab
beige lightgoldenrodyellow ivory lightyellow olive yellow darkkhaki palegoldenrod lemonchiffon khaki gold
cornsilk goldenrod darkgoldenrod floralwhite oldlace wheat orange moccasin papayawhip blanchedalmond
navajowhite antiquewhite tan burlywood darkorange bisque linen peru peachpuff sandybrown chocolate saddlebrown
seashell sienna lightsalmon orangered coral darksalmon tomato salmon mistyrose darkgray gray dimgray silver
lightgrey gainsboro whitesmoke black white snow rosybrown lightcoral indianred red brown firebrick darkred
maroon""".split()

COLOR_VALUES = """FFB6C1 FFC0CB DC143C DB7093 FFF0F5 FF69B4 FF1493 C71585 DA70D6 D8BFD8 DDA0DD 800080 8B008B
EE82EE FF00FF FF00FF BA55D3 9400D3 9932CC 4B0082 8A2BE2 9370DB 7B68EE 483D8B 6A5ACD 000080 F8F8FF 00008B
191970 E6E6FA 0000CD 0000FF 4169E1 6495ED B0C4DE 708090 778899 1E90FF F0F8FF 4682B4 87CEFA 87CEEB 00BFFF
ADD8E6 B0E0E6 5F9EA0 00CED1 E0FFFF F0FFFF AFEEEE 00FFFF 00FFFF 008B8B 008080 2F4F4F 48D1CC 20B2AA 40E0D0
7FFFD4 66CDAA 00FA9A F5FFFA 00FF7F 3CB371 2E8B57 F0FFF0 006400 008000 228B22 32CD32 8FBC8F 00FF00 98FB98
90EE90 7CFC00 7FFF00 ADFF2F 556B2F 9ACD32 6B8E23 F5F5DC FAFAD2 FFFFF0 FFFFE0 808000 FFFF00 BDB76B EEE8AA
FFFACD F0E68C FFD700 FFF8DC DAA520 B8860B FFFAF0 FDF5E6 F5DEB3 FFA500 FFE4B5 FFEFD5 FFEBCD FFDEAD FAEBD7
D2B48C DEB887 FF8C00 FFE4C4 FAF0E6 CD853F FFDAB9 F4A460 D2691E 8B4513 FFF5EE A0522D FFA07A FF4500 FF7F50
E9967A FF6347 FA8072 FFE4E1 A9A9A9 808080 696969 C0C0C0 D3D3D3 DCDCDC F5F5F5 000000 FFFFFF FFFAFA BC8F8F
F08080 CD5C5C FF0000 A52A2A B22222 8B0000 800000""".split()

assert len(COLOR_NAMES) == 140 and len(COLOR_VALUES) == 140

# -- layout ------------------------------------------------------------------------
#
# Every named region: name -> (image, x, y, w, h, drawer). image is 'frame'
# (the framework page) or 'app' (the analyzer image; written to the document
# with layer=APP_LAYER so that its y counts from the top of that image).
# Rectangles that the program itself addresses by coordinates are listed in
# FIXED; no region may overlap another or a fixed rectangle unless it is one
# of them (ALIASES).

REGIONS = {}
FIXED = {
    'checkcells': (220, 100, 60, 20),     # tree list check boxes: unchecked, alternative, checked
    'sortarrows': (240, 160, 10, 20),     # table title: descending above ascending
    'scrollbar': (200, 190, 120, 56),     # scroll bar parts relative to (200, 190)
    'whitepatch': (464, 208, 48, 32),     # holds the solid-fill texels (480, 220)-(490, 230)
}
ALIASES = {'checkbox': 'checkcells'}


def region(name, image, x, y, w, h):
    def wrap(fn):
        # the colour picker's names share the namespace: "white" is a swatch
        assert name not in REGIONS, 'region %s is drawn twice' % name
        REGIONS[name] = (image, x, y, w, h, fn)
        return fn
    return wrap


def frame_region(name, x, y, w, h):
    return region(name, 'frame', x, y, w, h)


def app_region(name, x, y, w, h):
    return region(name, 'app', x, y, w, h)


# -- window frame (page 1 = active window) ---------------------------------------

TITLE_H = 25
EDGE = 8


def frame_colors(hover):
    if hover:
        return ACCENT_DARK, ACCENT
    return FRAME_INACTIVE, TITLE_INACTIVE


def frame_piece(c, x, y, w, h, hover, title, left, right, top, bottom):
    border, bar = frame_colors(hover)
    c.rect(x, y, w, h, bar if title else BODY)
    if left:
        c.rect(x, y, 1, h, border)
    if right:
        c.rect(x + w - 1, y, 1, h, border)
    if top:
        c.rect(x, y, w, 1, border)
    if bottom:
        c.rect(x, y + h - 1, w, 1, border)


@frame_region('topleft', 0, 0, EDGE, TITLE_H)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, True, True, False, True, False)


@frame_region('top', 8, 0, 16, TITLE_H)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, True, False, False, True, False)


@frame_region('topright', 24, 0, EDGE, TITLE_H)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, True, False, True, True, False)


@frame_region('left', 32, 0, EDGE, 16)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, False, True, False, False, False)


@frame_region('right', 40, 0, EDGE, 16)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, False, False, True, False, False)


@frame_region('center', 48, 0, 16, 16)
def _(c, x, y, w, h, hover):
    c.rect(x, y, w, h, BODY)


@frame_region('bottomleft', 64, 0, EDGE, EDGE)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, False, True, False, False, True)


@frame_region('bottom', 72, 0, 16, EDGE)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, False, False, False, False, True)


@frame_region('bottomright', 88, 0, EDGE, EDGE)
def _(c, x, y, w, h, hover):
    frame_piece(c, x, y, w, h, hover, False, False, True, False, True)


# -- flat fills and bars ---------------------------------------------------------

def solid(color):
    def draw(c, x, y, w, h, hover):
        c.rect(x, y, w, h, color)
    return draw


frame_region('paper', 96, 0, 16, 16)(solid(WHITE))
frame_region('line', 112, 0, 16, 16)(solid(BORDER))
frame_region('menu_border', 176, 0, 16, 16)(solid(BORDER_STRONG))
frame_region('menu_fill', 192, 0, 16, 16)(solid(WHITE))
frame_region('transparent', 208, 0, 20, 20)(solid(CLEAR))


@frame_region('menubar', 128, 0, 16, 25)
def _(c, x, y, w, h, hover):
    c.rect(x, y, w, h, BODY)
    c.rect(x, y + h - 1, w, 1, SEPARATOR)


@frame_region('statusbar', 144, 0, 16, 23)
def _(c, x, y, w, h, hover):
    c.rect(x, y, w, h, STATUS)
    c.rect(x, y, w, 1, SEPARATOR)


@frame_region('menu_item', 232, 0, 40, 25)
def _(c, x, y, w, h, hover):
    # The bar draws the first 10 columns as the item's left cap and repeats
    # the rest, so the picture is the same in every column.
    c.rect(x, y, w, h, ACCENT_LIGHT if hover else BODY)
    c.rect(x, y + h - 1, w, 1, ACCENT if hover else SEPARATOR)


@frame_region('splitter', 276, 0, 10, 16)
def _(c, x, y, w, h, hover):
    c.rect(x, y, w, h, ACCENT_LIGHT if hover else BODY)
    c.rect(x + 4, y, 2, h, ACCENT if hover else SEPARATOR)


@frame_region('tree_btn', 290, 0, 20, 20)
def _(c, x, y, w, h, hover):
    ink = ACCENT if hover else MUTED
    # collapsed: a small triangle pointing right; expanded: pointing down
    c.polygon([(x + 3, y + 6), (x + 8, y + 10), (x + 3, y + 14)], ink)
    c.polygon([(x + 11, y + 8), (x + 19, y + 8), (x + 15, y + 13)], ink)


@frame_region('resize', 314, 0, 20, 20)
def _(c, x, y, w, h, hover):
    dot = with_alpha(BORDER_STRONG, 255)
    for i, j in ((15, 15), (11, 15), (15, 11), (7, 15), (11, 11), (15, 7)):
        c.rect(x + i, y + j, 2, 2, dot)


@frame_region('im_icon', 338, 0, 16, 16)
def _(c, x, y, w, h, hover):
    # the program's mark: a white sheet with table rows and a blue header
    c.round_rect(x + 1, y + 1, 14, 14, 3, WHITE)
    c.round_rect(x + 1, y + 1, 14, 5, 2, rgb('9cc0ff'))
    c.rect(x + 1, y + 4, 14, 2, rgb('9cc0ff'))
    for r in (8, 11):
        c.rect(x + 3, y + r, 10, 1, ACCENT)
    c.rect(x + 6, y + 7, 1, 6, with_alpha(ACCENT, 140))


def msgbox_disc(c, x, y, color):
    c.circle(x + 16, y + 16, 14, color)


@frame_region('msgbox_info', 358, 0, 32, 32)
def _(c, x, y, w, h, hover):
    msgbox_disc(c, x, y, ACCENT)
    c.circle(x + 16, y + 9.5, 2.2, WHITE)
    c.round_rect(x + 14, y + 13.5, 4, 11, 1.5, WHITE)


@frame_region('msgbox_question', 394, 0, 32, 32)
def _(c, x, y, w, h, hover):
    msgbox_disc(c, x, y, ACCENT)
    c.ring(x + 16, y + 12, 5, 3.2, WHITE, start=-60, end=200)
    c.line(x + 18.5, y + 16.3, x + 16, y + 19, 3.2, WHITE)
    c.line(x + 16, y + 19, x + 16, y + 20, 3.2, WHITE)
    c.circle(x + 16, y + 24.8, 2.1, WHITE)


@frame_region('msgbox_warning', 430, 0, 32, 32)
def _(c, x, y, w, h, hover):
    c.polygon([(x + 16, y + 2), (x + 30.5, y + 29), (x + 1.5, y + 29)], rgb('f0a020'))
    c.round_rect(x + 14.3, y + 10, 3.4, 11, 1.5, WHITE)
    c.circle(x + 16, y + 25, 1.9, WHITE)


# -- buttons and inputs ----------------------------------------------------------

def push_button(kind):
    def draw(c, x, y, w, h, hover):
        if kind == 'primary':
            border, fill = (ACCENT_DARK, ACCENT_DARK) if hover else (ACCENT_DARK, ACCENT)
        else:
            border, fill = (ACCENT, ACCENT_WASH) if hover else (BORDER, WHITE)
        c.round_frame(x + 0.5, y + 0.5, w - 1, h - 1, 3.5, border, fill)
        if kind != 'primary' and not hover:
            c.rect(x + 3, y + h - 1, w - 6, 1, with_alpha(rgb('000000'), 18))
    return draw


frame_region('button', 0, 40, 80, 24)(push_button('normal'))
frame_region('button_primary', 84, 40, 80, 24)(push_button('primary'))
frame_region('button_wide', 168, 40, 128, 24)(push_button('normal'))
frame_region('button_small', 0, 100, 56, 22)(push_button('normal'))


def caption_button(glyph):
    def draw(c, x, y, w, h, hover):
        if hover:
            c.rect(x, y, w, h, DANGER if glyph == 'close' else with_alpha(WHITE, 46))
        cx, cy = x + w // 2, y + h // 2
        if glyph == 'min':
            c.rect(cx - 5, cy, 10, 1, WHITE)
        elif glyph == 'max':
            c.rect(cx - 5, cy - 5, 10, 1, WHITE)
            c.rect(cx - 5, cy + 4, 10, 1, WHITE)
            c.rect(cx - 5, cy - 5, 1, 10, WHITE)
            c.rect(cx + 4, cy - 5, 1, 10, WHITE)
        else:
            c.line(cx - 4.5, cy - 4.5, cx + 4.5, cy + 4.5, 1.3, WHITE, cap=False)
            c.line(cx + 4.5, cy - 4.5, cx - 4.5, cy + 4.5, 1.3, WHITE, cap=False)
    return draw


frame_region('btn_min', 0, 70, 36, 24)(caption_button('min'))
frame_region('btn_max', 36, 70, 36, 24)(caption_button('max'))
frame_region('btn_close', 72, 70, 36, 24)(caption_button('close'))


@frame_region('input', 352, 40, 20, 22)
def _(c, x, y, w, h, hover):
    # Only the 20 x 20 square at the top is read: 2-pixel corners and edges.
    # The inside stays clear; a white tile lies under every box.
    c.round_frame(x + 0.5, y + 0.5, 19, 19, 2.5, ACCENT if hover else BORDER_STRONG, None)


@frame_region('input_frame', 376, 40, 20, 20)
def _(c, x, y, w, h, hover):
    # the tree list's in-place editor: always shown as the focused box
    c.round_frame(x + 0.5, y + 0.5, 19, 19, 1.5, ACCENT, None)


@frame_region('btncombo', 400, 40, 18, 22)
def _(c, x, y, w, h, hover):
    # Drawn inside the right end of the box: the outer pixel stays clear so
    # that the box's own frame shows through.
    if hover:
        c.rect(x + 1, y + 2, w - 3, h - 4, ACCENT_LIGHT)
    c.rect(x, y + 4, 1, h - 8, SEPARATOR)
    ink = ACCENT if hover else INK_SOFT
    c.polyline([(x + 5.5, y + 9.5), (x + 8.5, y + 12.5), (x + 11.5, y + 9.5)], 1.4, ink)


def panel_button(selected):
    def draw(c, x, y, w, h, hover):
        if selected:
            c.rect(x, y, w, h, ACCENT_LIGHT)
            c.rect(x, y, 3, h, ACCENT)
        elif hover:
            c.rect(x, y, w, h, ACCENT_WASH)
    return draw


frame_region('panelbtn', 112, 70, 90, 24)(panel_button(False))
frame_region('panelbtn_select', 206, 70, 90, 24)(panel_button(True))


# -- check boxes (tree list cells at fixed coordinates) ----------------------------

def check_mark(c, x, y, color, width=1.8):
    c.polyline([(x + 6, y + 10.2), (x + 8.8, y + 13), (x + 14, y + 7.6)], width, color)


def draw_check_cells(c, hover):
    x, y = FIXED['checkcells'][:2]
    # unchecked
    c.round_frame(x + 3, y + 3, 14, 14, 2.5, ACCENT if hover else BORDER_STRONG, WHITE)
    # alternative look (partly checked, or a disabled box)
    c.round_frame(x + 23, y + 3, 14, 14, 2.5, BORDER, rgb('e9edf2'))
    c.rect(x + 26, y + 9, 8, 2, BORDER_STRONG)
    # checked
    fill = ACCENT_DARK if hover else ACCENT
    c.round_frame(x + 43, y + 3, 14, 14, 2.5, fill, fill)
    check_mark(c, x + 40, y, WHITE)


def draw_sort_arrows(c, hover):
    x, y = FIXED['sortarrows'][:2]
    ink = INK_SOFT
    c.polygon([(x + 1.5, y + 3), (x + 8.5, y + 3), (x + 5, y + 7.5)], ink)          # descending
    c.polygon([(x + 1.5, y + 17), (x + 8.5, y + 17), (x + 5, y + 12.5)], ink)      # ascending


def chevron(c, cx, cy, direction, color, size=3.0, width=1.5):
    s = size
    pts = {
        'up': [(cx - s, cy + s / 2), (cx, cy - s / 2), (cx + s, cy + s / 2)],
        'down': [(cx - s, cy - s / 2), (cx, cy + s / 2), (cx + s, cy - s / 2)],
        'left': [(cx + s / 2, cy - s), (cx - s / 2, cy), (cx + s / 2, cy + s)],
        'right': [(cx - s / 2, cy - s), (cx + s / 2, cy), (cx - s / 2, cy + s)],
    }[direction]
    c.polyline(pts, width, color)


def draw_scrollbar(c, hover):
    sx, sy = FIXED['scrollbar'][:2]
    thumb = THUMB_HOVER if hover else THUMB
    # vertical track and thumbs (16 x 40, repeated along the bar)
    c.rect(sx, sy, 16, 40, TRACK)
    for dx, color in ((20, thumb), (40, THUMB_HELD)):
        c.rect(sx + dx, sy, 16, 40, TRACK)
        c.rect(sx + dx + 4, sy, 8, 40, color)
    # arrows (16 x 16)
    ink = INK_SOFT if hover else MUTED
    for dx, dy, d in ((60, 0, 'up'), (60, 20, 'down'), (80, 0, 'left'), (80, 20, 'right')):
        c.rect(sx + dx, sy + dy, 16, 16, TRACK)
        chevron(c, sx + dx + 8, sy + dy + 8, d, ink)
    # horizontal track and thumbs (40 x 16)
    c.rect(sx, sy + 40, 40, 16, TRACK)
    for dx, color in ((40, thumb), (80, THUMB_HELD)):
        c.rect(sx + dx, sy + 40, 40, 16, TRACK)
        c.rect(sx + dx, sy + 44, 40, 8, color)


def draw_white_patch(c, hover):
    x, y, w, h = FIXED['whitepatch']
    c.rect(x, y, w, h, WHITE)


# -- 20 x 20 icons -----------------------------------------------------------------

ICON_ROW = 130


def icon(name, column, image='frame', row_y=None):
    y = ICON_ROW if row_y is None else row_y
    return region(name, image, column * 20, y, 20, 20)


def drive_body(c, x, y, color):
    c.round_frame(x + 2, y + 7, 16, 8, 2, rgb('7b8796'), color)
    c.rect(x + 4, y + 12, 8, 1, with_alpha(rgb('ffffff'), 170))


@icon('icon_computer', 0)
def _(c, x, y, w, h, hover):
    c.round_frame(x + 2, y + 3, 16, 11, 2, rgb('4b5563'), rgb('6fa3f7'))
    c.rect(x + 8, y + 14, 4, 2, rgb('6b7583'))
    c.round_rect(x + 5, y + 16, 10, 2, 1, rgb('6b7583'))


@icon('icon_floppy', 1)
def _(c, x, y, w, h, hover):
    c.round_rect(x + 3, y + 3, 14, 14, 2, rgb('3f6fb8'))
    c.rect(x + 6, y + 3, 8, 5, rgb('d7dde6'))
    c.rect(x + 11, y + 4, 2, 3, rgb('3f6fb8'))
    c.rect(x + 5, y + 11, 10, 6, WHITE)


@icon('icon_harddisk', 2)
def _(c, x, y, w, h, hover):
    drive_body(c, x, y, rgb('b9c2ce'))
    c.circle(x + 15, y + 11, 1.2, GREEN)


@icon('icon_fdisk', 3)
def _(c, x, y, w, h, hover):
    drive_body(c, x, y, rgb('c8cfd9'))
    c.circle(x + 15, y + 11, 1.2, ORANGE)


@icon('icon_netdisk', 4)
def _(c, x, y, w, h, hover):
    c.round_frame(x + 2, y + 3, 16, 8, 2, rgb('7b8796'), rgb('b9c2ce'))
    c.circle(x + 15, y + 7, 1.2, GREEN)
    c.rect(x + 9, y + 11, 2, 4, rgb('4b5563'))
    c.rect(x + 3, y + 15, 14, 2, rgb('4b5563'))


@icon('icon_cdrom', 5)
def _(c, x, y, w, h, hover):
    c.circle(x + 10, y + 10, 7.5, rgb('9aa6b5'))
    c.circle(x + 10, y + 10, 6.5, rgb('e4e9f0'))
    c.ring(x + 10, y + 10, 4.5, 1.0, with_alpha(rgb('9cc0ff'), 200), start=20, end=110)
    c.circle(x + 10, y + 10, 2.2, rgb('9aa6b5'))
    c.circle(x + 10, y + 10, 1.2, WHITE)


def folder(c, x, y):
    c.round_rect(x + 2, y + 4, 7, 4, 1.2, FOLDER_DARK)
    c.round_rect(x + 2, y + 6, 16, 11, 1.5, FOLDER)
    c.rect(x + 2, y + 8, 16, 1, with_alpha(WHITE, 90))


@icon('icon_folder', 6)
def _(c, x, y, w, h, hover):
    folder(c, x, y)


@icon('icon_upfolder', 7)
def _(c, x, y, w, h, hover):
    folder(c, x, y)
    c.polyline([(x + 7, y + 12), (x + 10, y + 9), (x + 13, y + 12)], 1.6, WHITE)
    c.line(x + 10, y + 9.5, x + 10, y + 15, 1.6, WHITE)


def page(c, x, y, fill=WHITE, edge=rgb('8a94a1')):
    pts = [(x + 4.5, y + 2.5), (x + 12.5, y + 2.5), (x + 16.5, y + 6.5), (x + 16.5, y + 17.5), (x + 4.5, y + 17.5)]
    c.polygon(pts, edge)
    inner = [(x + 5.5, y + 3.5), (x + 12, y + 3.5), (x + 15.5, y + 7), (x + 15.5, y + 16.5), (x + 5.5, y + 16.5)]
    c.polygon(inner, fill)
    c.polygon([(x + 12, y + 3), (x + 12, y + 7), (x + 16, y + 7)], edge)


@icon('icon_file', 8)
def _(c, x, y, w, h, hover):
    page(c, x, y)
    for r in (9, 11, 13):
        c.rect(x + 7, y + r, 7, 1, rgb('b6bfcb'))


def menu_glyph(glyph):
    def draw(c, x, y, w, h, hover):
        ink = INK_SOFT
        if glyph == 'min':
            c.rect(x + 5, y + 10, 10, 1, ink)
        elif glyph == 'max':
            c.rect(x + 5, y + 5, 10, 1, ink)
            c.rect(x + 5, y + 14, 10, 1, ink)
            c.rect(x + 5, y + 5, 1, 10, ink)
            c.rect(x + 14, y + 5, 1, 10, ink)
        else:
            c.line(x + 5.5, y + 5.5, x + 14.5, y + 14.5, 1.3, ink, cap=False)
            c.line(x + 14.5, y + 5.5, x + 5.5, y + 14.5, 1.3, ink, cap=False)
    return draw


icon('icon_min', 9)(menu_glyph('min'))
icon('icon_max', 10)(menu_glyph('max'))
icon('icon_close', 11)(menu_glyph('close'))
icon('check', 12)(solid(CLEAR))


@icon('check_select', 13)
def _(c, x, y, w, h, hover):
    check_mark(c, x, y, ACCENT, 2.0)


# -- colour picker swatches (36 x 16, one per named colour) ---------------------------

SWATCH_Y = 256
SWATCH_W, SWATCH_H = 36, 16
SWATCHES_PER_ROW = FRAME_W // SWATCH_W


def swatch(value):
    color = rgb(value)

    def draw(c, x, y, w, h, hover):
        if hover:
            c.rect(x, y, w, h, INK)
            c.rect(x + 1, y + 1, w - 2, h - 2, WHITE)
            c.rect(x + 2, y + 2, w - 4, h - 4, color)
        else:
            c.rect(x, y, w, h, mix(color, rgb('000000'), 0.22))
            c.rect(x + 1, y + 1, w - 2, h - 2, color)
    return draw


for i, (name, value) in enumerate(zip(COLOR_NAMES, COLOR_VALUES)):
    sx = (i % SWATCHES_PER_ROW) * SWATCH_W
    sy = SWATCH_Y + (i // SWATCHES_PER_ROW) * SWATCH_H
    frame_region(name, sx, sy, SWATCH_W, SWATCH_H)(swatch(value))


# -- the analyzer's icons (application image) -----------------------------------------

def app_icon(name, column):
    return icon(name, column, 'app', 0)


@app_icon('icon_openmap', 0)
def _(c, x, y, w, h, hover):
    folder(c, x, y)
    c.polygon([(x + 5, y + 10), (x + 19, y + 10), (x + 16, y + 17), (x + 2, y + 17)], rgb('f7c95a'))


@app_icon('icon_excel', 1)
def _(c, x, y, w, h, hover):
    c.round_rect(x + 3, y + 2, 14, 16, 2, GREEN)
    for r in (6, 10, 14):
        c.rect(x + 5, y + r, 10, 1, with_alpha(WHITE, 200))
    c.rect(x + 9, y + 4, 1, 12, with_alpha(WHITE, 200))


@app_icon('icon_html', 2)
def _(c, x, y, w, h, hover):
    page(c, x, y, WHITE, ORANGE)
    c.polyline([(x + 9, y + 9), (x + 7, y + 11.5), (x + 9, y + 14)], 1.3, ORANGE)
    c.polyline([(x + 12, y + 9), (x + 14, y + 11.5), (x + 12, y + 14)], 1.3, ORANGE)


@app_icon('icon_find', 3)
def _(c, x, y, w, h, hover):
    c.ring(x + 8.5, y + 8.5, 4.8, 2.0, INK_SOFT)
    c.line(x + 12, y + 12, x + 16.5, y + 16.5, 2.6, INK_SOFT)


@app_icon('icon_lang', 4)
def _(c, x, y, w, h, hover):
    # a globe: outline, equator and one meridian
    c.ring(x + 10, y + 10, 7, 1.4, ACCENT)
    c.line(x + 3.5, y + 10, x + 16.5, y + 10, 1.2, ACCENT, cap=False)
    c.ellipse_ring(x + 10, y + 10, 3.2, 7, 1.2, ACCENT)


@app_icon('icon_about', 5)
def _(c, x, y, w, h, hover):
    c.circle(x + 10, y + 10, 7.5, ACCENT)
    c.circle(x + 10, y + 6.3, 1.3, WHITE)
    c.round_rect(x + 9, y + 8.5, 2, 6.5, 0.8, WHITE)


@app_icon('icon_quit', 6)
def _(c, x, y, w, h, hover):
    c.ring(x + 10, y + 11, 6, 1.8, DANGER, start=120, end=420)
    c.line(x + 10, y + 3.5, x + 10, y + 10, 1.8, DANGER)


@app_icon('icon_table', 7)
def _(c, x, y, w, h, hover):
    c.round_frame(x + 2.5, y + 3.5, 15, 13, 1.5, rgb('7b8796'), WHITE)
    c.rect(x + 3, y + 4, 14, 3, rgb('9cc0ff'))
    for r in (9, 12):
        c.rect(x + 3, y + r, 14, 1, rgb('c4ccd7'))
    c.rect(x + 8, y + 4, 1, 12, rgb('c4ccd7'))


@app_icon('icon_treemap', 8)
def _(c, x, y, w, h, hover):
    # nested blocks in the treemap window's library colours, largest on the left
    c.round_frame(x + 2.5, y + 3.5, 15, 13, 1.5, rgb('7b8796'), WHITE)
    c.rect(x + 3, y + 4, 7, 12, rgb('6fa3f7'))
    c.rect(x + 11, y + 4, 6, 6, rgb('f2b36b'))
    c.rect(x + 11, y + 11, 3, 5, rgb('7cc46f'))
    c.rect(x + 15, y + 11, 2, 5, rgb('e58a8a'))


# -- drawing ---------------------------------------------------------------------------

def draw_page(image, hover):
    if image == 'frame':
        c = Canvas(FRAME_W, FRAME_H)
        draw_check_cells(c, hover)
        draw_sort_arrows(c, hover)
        draw_scrollbar(c, hover)
        draw_white_patch(c, hover)
    else:
        c = Canvas(APP_W, APP_H)
    for name, (img, x, y, w, h, fn) in REGIONS.items():
        if img == image and name not in ALIASES:
            fn(c, x, y, w, h, hover)
    return c


frame_region('checkbox', 220, 100, 20, 20)(None)   # a check control: its cells are the fixed ones


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def check_layout():
    problems = []
    boxes = [(n, r[0], r[1:5]) for n, r in REGIONS.items() if n not in ALIASES]
    boxes += [(n, 'frame', r) for n, r in FIXED.items()]
    for i, (na, ia, ra) in enumerate(boxes):
        limit = (FRAME_W, FRAME_H) if ia == 'frame' else (APP_W, APP_H)
        if ra[0] < 0 or ra[1] < 0 or ra[0] + ra[2] > limit[0] or ra[1] + ra[3] > limit[1]:
            problems.append('%s lies outside its image' % na)
        for nb, ib, rb in boxes[i + 1:]:
            if ia == ib and overlaps(ra, rb):
                problems.append('%s overlaps %s' % (na, nb))
    for alias, target in ALIASES.items():
        a = REGIONS[alias]
        f = FIXED[target]
        if not (f[0] <= a[1] and a[1] + a[3] <= f[0] + f[2] and f[1] <= a[2] and a[2] + a[4] <= f[1] + f[3]):
            problems.append('%s is not inside %s' % (alias, target))
    return problems


# -- the document ------------------------------------------------------------------------

MARKER = '<!--@regions@-->'
FRAME_MARKER = '<!--@frame@-->'

# The nine tiles of a window frame, in the order they are drawn.
FRAME_TILES = [
    ('topleft', '0,0,w,h'), ('top', '8,0,-8,h'), ('topright', '-8,0,w,h'),
    ('left', '0,25,8,-8'), ('center', '8,25,-8,-8'), ('right', '-8,25,w,-8'),
    ('bottomleft', '0,-8,w,h'), ('bottom', '8,-8,-8,h'), ('bottomright', '-8,-8,w,h'),
]

# Regions the program asks for by name, whatever the windows use.
REQUIRED_REGIONS = [
    'input_frame', 'btncombo', 'icon_cdrom', 'icon_computer', 'icon_floppy', 'icon_harddisk', 'icon_netdisk',
    'icon_fdisk', 'icon_folder', 'icon_upfolder', 'icon_file', 'icon_min', 'icon_max', 'icon_close', 'check',
    'check_select', 'msgbox_question', 'msgbox_info', 'panelbtn', 'panelbtn_select',
] + COLOR_NAMES


def region_lines():
    lines = []
    for name, (img, x, y, w, h, fn) in REGIONS.items():
        if img == 'frame':
            lines.append('    <region id="%s" pos="%d,%d" size="%d,%d"/>' % (name, x, y, w, h))
        else:
            lines.append('    <region id="%s" pos="%d,%d" size="%d,%d" layer="%d"/>' % (name, x, y, w, h, APP_LAYER))
    return '\n'.join(lines)


def build_document():
    with open(TEMPLATE, encoding='utf-8') as f:
        text = f.read()
    if text.count(MARKER) != 1:
        sys.exit('skingen: %s must hold the marker %s once' % (TEMPLATE, MARKER))
    text = text.replace(MARKER, '<!-- regions written by devtools/skingen/skingen.py -->\n' + region_lines())
    out = []
    for line in text.split('\n'):
        if line.strip() == FRAME_MARKER:
            indent = line[:len(line) - len(line.lstrip())]
            out += ['%s<tile src="%s" move="%s"/>' % (indent, src, move) for src, move in FRAME_TILES]
        else:
            out.append(line)
    return '\n'.join(out)


def check_document(text):
    problems = []
    used = set(re.findall(r'\b(?:src|icon)="([^"]*)"', text))
    for name in sorted(used | set(REQUIRED_REGIONS)):
        if name and name not in REGIONS:
            problems.append('region "%s" is used but not drawn' % name)
    return problems


def same_output(name, old, new):
    """Documents must match exactly; images within 2 per byte, since the
    antialiased edges may round differently under another Python's maths."""
    if old is None or len(old) != len(new):
        return False
    if not name.endswith('.tga') or old == new:
        return old == new
    if old[:18] != new[:18]:
        return False
    return max(abs(a - b) for a, b in zip(old[18:], new[18:])) <= 2


def main(argv):
    check_only = '--check' in argv
    problems = check_layout()
    text = build_document()
    problems += check_document(text)
    if problems:
        for p in problems:
            print('skingen: ' + p, file=sys.stderr)
        return 1
    encoded = text.encode('gb2312')
    outputs = {'common.xml': encoded}
    for image, base in (('frame', 'skin'), ('app', 'celdramap')):
        for hover, suffix in ((False, ''), (True, '_hover')):
            outputs[base + suffix + '.tga'] = draw_page(image, hover)
    stale = []
    for name, data in outputs.items():
        path = os.path.join(SKIN_DIR, name)
        if isinstance(data, Canvas):
            tmp = path + '.new'
            data.save_tga(tmp)
            with open(tmp, 'rb') as f:
                data = f.read()
            os.remove(tmp)
        old = open(path, 'rb').read() if os.path.exists(path) else None
        if not same_output(name, old, data):
            stale.append(name)
            if not check_only:
                os.makedirs(SKIN_DIR, exist_ok=True)
                with open(path, 'wb') as f:
                    f.write(data)
    if check_only and stale:
        print('skingen: out of date: ' + ', '.join(stale), file=sys.stderr)
        return 1
    for name in stale:
        print('skingen: wrote data/skin/' + name)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
