"""A small RGBA canvas with antialiased flat shapes, and a TGA writer.

Only the standard library: shapes are distance functions sampled at pixel
centres (coverage = 0.5 - distance, clamped), polygons are supersampled.
Colours are (r, g, b) or (r, g, b, a) tuples of 0..255.
"""

import math
import struct


def rgb(text, alpha=255):
    """'#rrggbb' or 'rrggbb' -> (r, g, b, a)."""
    t = text.lstrip('#')
    return (int(t[0:2], 16), int(t[2:4], 16), int(t[4:6], 16), alpha)


def with_alpha(color, alpha):
    return (color[0], color[1], color[2], alpha)


def mix(a, b, t):
    """Straight interpolation from colour a (t = 0) to colour b (t = 1)."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3)) + (255,)


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = bytearray(width * height * 4)   # R, G, B, A, straight alpha, top-down

    # -- pixel level ---------------------------------------------------------

    def blend(self, x, y, color, coverage=1.0):
        """Source-over of one pixel with straight alpha."""
        if x < 0 or y < 0 or x >= self.width or y >= self.height or coverage <= 0:
            return
        a = (color[3] if len(color) > 3 else 255) / 255.0 * min(coverage, 1.0)
        if a <= 0:
            return
        i = (y * self.width + x) * 4
        p = self.px
        da = p[i + 3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for c in range(3):
            sc = color[c] / 255.0
            dc = p[i + c] / 255.0
            p[i + c] = int(round((sc * a + dc * da * (1 - a)) / oa * 255))
        p[i + 3] = int(round(oa * 255))

    def put(self, x, y, color):
        """Replaces one pixel (no blending)."""
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            a = color[3] if len(color) > 3 else 255
            self.px[i:i + 4] = bytes((color[0], color[1], color[2], a))

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.px[i:i + 4])

    def clear(self, x0, y0, w, h, color=(0, 0, 0, 0)):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, color)

    def rect(self, x0, y0, w, h, color):
        """Pixel-exact filled rectangle, blended."""
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.blend(x, y, color)

    # -- distance-function shapes --------------------------------------------

    def sdf(self, bbox, dist, color):
        """Fills where dist(x, y) < 0, antialiased over one pixel."""
        x0, y0, x1, y1 = bbox
        for y in range(int(math.floor(y0)), int(math.ceil(y1))):
            for x in range(int(math.floor(x0)), int(math.ceil(x1))):
                d = dist(x + 0.5, y + 0.5)
                cov = 0.5 - d
                if cov > 0:
                    self.blend(x, y, color, cov)

    def round_rect(self, x, y, w, h, r, color):
        """Filled rectangle with corner radius r; (x, y, w, h) in pixel edges."""
        cx, cy = x + w / 2.0, y + h / 2.0
        hx, hy = w / 2.0 - r, h / 2.0 - r

        def dist(px, py):
            qx = abs(px - cx) - hx
            qy = abs(py - cy) - hy
            ox, oy = max(qx, 0.0), max(qy, 0.0)
            return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
        self.sdf((x - 1, y - 1, x + w + 1, y + h + 1), dist, color)

    def round_frame(self, x, y, w, h, r, border, fill, width=1.0):
        """A rounded rectangle with a border of `width` pixels and a fill."""
        cx, cy = x + w / 2.0, y + h / 2.0

        def box(px, py, hw, hh, rr):
            qx = abs(px - cx) - (hw - rr)
            qy = abs(py - cy) - (hh - rr)
            return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - rr
        if border is not None:
            self.sdf((x - 1, y - 1, x + w + 1, y + h + 1),
                     lambda px, py: max(box(px, py, w / 2.0, h / 2.0, r),
                                        -box(px, py, w / 2.0 - width, h / 2.0 - width, max(r - width, 0.0))),
                     border)
        if fill is not None:
            self.sdf((x, y, x + w, y + h),
                     lambda px, py: box(px, py, w / 2.0 - width, h / 2.0 - width, max(r - width, 0.0)), fill)

    def circle(self, cx, cy, r, color):
        self.sdf((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1),
                 lambda px, py: math.hypot(px - cx, py - cy) - r, color)

    def ring(self, cx, cy, r, width, color, start=None, end=None):
        """A circle outline of the given stroke width; with start/end (degrees,
        0 = right, counter-clockwise on screen) only that arc, with round caps."""
        def dist(px, py):
            d = abs(math.hypot(px - cx, py - cy) - r) - width / 2.0
            if start is None:
                return d
            ang = math.degrees(math.atan2(cy - py, px - cx)) % 360
            s, e = start % 360, end % 360
            inside = (s <= ang <= e) if s <= e else (ang >= s or ang <= e)
            if inside:
                return d
            caps = []
            for a in (s, e):
                ex = cx + r * math.cos(math.radians(a))
                ey = cy - r * math.sin(math.radians(a))
                caps.append(math.hypot(px - ex, py - ey) - width / 2.0)
            return min(caps)
        self.sdf((cx - r - width, cy - r - width, cx + r + width + 1, cy + r + width + 1), dist, color)

    def ellipse_ring(self, cx, cy, rx, ry, width, color):
        """An ellipse outline; the distance is the usual first-order estimate."""
        def dist(px, py):
            k = math.hypot((px - cx) / rx, (py - cy) / ry)
            return abs(k - 1.0) * min(rx, ry) - width / 2.0
        self.sdf((cx - rx - width, cy - ry - width, cx + rx + width + 1, cy + ry + width + 1), dist, color)

    def line(self, x0, y0, x1, y1, width, color, cap=True):
        """A stroke between two points; round caps unless cap is False."""
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy

        def dist(px, py):
            t = 0.0 if ll == 0 else ((px - x0) * dx + (py - y0) * dy) / ll
            if not cap and (t < 0 or t > 1):
                return 1e9
            t = max(0.0, min(1.0, t))
            return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) - width / 2.0
        m = width + 1
        self.sdf((min(x0, x1) - m, min(y0, y1) - m, max(x0, x1) + m, max(y0, y1) + m), dist, color)

    def polyline(self, points, width, color):
        """Joined strokes; drawn as one coverage so joints are not doubled."""
        segs = list(zip(points, points[1:]))

        def seg_dist(px, py, a, b):
            dx, dy = b[0] - a[0], b[1] - a[1]
            ll = dx * dx + dy * dy
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - a[0]) * dx + (py - a[1]) * dy) / ll))
            return math.hypot(px - (a[0] + t * dx), py - (a[1] + t * dy))
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        m = width + 1
        self.sdf((min(xs) - m, min(ys) - m, max(xs) + m, max(ys) + m),
                 lambda px, py: min(seg_dist(px, py, a, b) for a, b in segs) - width / 2.0, color)

    def polygon(self, points, color, samples=4):
        """Even-odd filled polygon, supersampled samples x samples per pixel."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        n = len(points)
        step = 1.0 / samples
        for y in range(int(math.floor(min(ys))), int(math.ceil(max(ys)))):
            for x in range(int(math.floor(min(xs))), int(math.ceil(max(xs)))):
                hits = 0
                for sy in range(samples):
                    py = y + (sy + 0.5) * step
                    for sx in range(samples):
                        px = x + (sx + 0.5) * step
                        inside = False
                        j = n - 1
                        for i in range(n):
                            xi, yi = points[i]
                            xj, yj = points[j]
                            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                                inside = not inside
                            j = i
                        hits += inside
                if hits:
                    self.blend(x, y, color, hits / float(samples * samples))

    # -- output ----------------------------------------------------------------

    def save_tga(self, path):
        """Uncompressed 32-bit true-colour TGA (type 2), rows stored top-down
        (descriptor 0x28: 8 alpha bits, origin at the top). The pixel bytes are
        B, G, R, A, which is the order the program's blit reads."""
        header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, self.width, self.height, 32, 0x28)
        assert len(header) == 18
        body = bytearray(len(self.px))
        p = self.px
        body[0::4] = p[2::4]
        body[1::4] = p[1::4]
        body[2::4] = p[0::4]
        body[3::4] = p[3::4]
        with open(path, 'wb') as f:
            f.write(header)
            f.write(bytes(body))
