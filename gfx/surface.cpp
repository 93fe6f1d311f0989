// The compositor: change detection against the previous frame, execution of
// the records inside the dirty rectangle (clip commands, tiling, blend), and
// the hand-over of the dirty rectangle to the window layer.
#include "gfx/surface.h"

#include <cstdlib>
#include <cstring>

namespace {

const float kInv255 = 0.003921569f;   // single precision, as the blend has always used

inline int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

inline uint8_t trunc_byte(float v)
{
    if (v <= 0.0f)
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint8_t)v;
}

// While the union is empty it takes the next rectangle whole.
void unite(rect_t& u, const drawcmd_t& r)
{
    if (r.page == DRAW_CLIP)
        return;
    if (u.empty()) {
        u = make_rect(r.x1, r.y1, r.x2, r.y2);
        return;
    }
    u.left = min32(u.left, r.x1);
    u.top = min32(u.top, r.y1);
    u.right = max32(u.right, r.x2);
    u.bottom = max32(u.bottom, r.y2);
}

rect_t clamp_into(const rect_t& r, const rect_t& bounds)
{
    rect_t c;
    c.left = min32(max32(r.left, bounds.left), bounds.right);
    c.top = min32(max32(r.top, bounds.top), bounds.bottom);
    c.right = min32(max32(r.right, bounds.left), bounds.right);
    c.bottom = min32(max32(r.bottom, bounds.top), bounds.bottom);
    return c;
}

bool rect_is_empty_win(const rect_t& r) { return r.right <= r.left || r.bottom <= r.top; }

// The blend of one texel and colour: the destination keeps `keep` of
// itself and gains `add` per channel. Every path computes its bytes from
// the pieces below, so all of them give the same results.
struct blend_color_t {
    uint8_t k[3];    // B G R of the colour
    uint8_t ka;      // its alpha
    float ka_part;   // alpha / 255, used when below 255

    explicit blend_color_t(color_t color)
    {
        k[0] = color_blue(color), k[1] = color_green(color), k[2] = color_red(color);
        ka = color_alpha(color);
        ka_part = (float)ka * kInv255;
    }
    // The texel's channel value as the colour modulates it.
    float mix(int c, uint8_t s) const { return k[c] < 255 ? (float)(s * k[c]) * kInv255 : (float)s; }
    float cover(uint8_t a) const
    {
        float v = (float)a * kInv255;
        if (ka < 255)
            v *= ka_part;
        return v;
    }
};

struct blend_params_t {
    float keep;
    float add[3];   // B G R
};

blend_params_t blend_params(uint32_t texel, color_t color)
{
    const blend_color_t k(color);
    const float cover = k.cover((uint8_t)(texel >> 24));
    blend_params_t p;
    p.keep = 1.0f - cover;
    for (int c = 0; c < 3; c++)
        p.add[c] = cover * k.mix(c, (uint8_t)(texel >> (8 * c)));
    return p;
}

inline uint8_t blend_byte(uint8_t d, float keep, float add) { return trunc_byte((float)d * keep + add); }

// The blend of one texel and colour over each possible destination byte,
// for a rectangle of one texel: the arithmetic runs once per value instead
// of once per pixel. The table holds exactly what blend_byte gives.
struct blend_lut_t {
    uint8_t out[3][256];   // per channel: destination byte -> result
};

void blend_lut(blend_lut_t& lut, uint32_t texel, color_t color)
{
    const blend_params_t p = blend_params(texel, color);
    for (int c = 0; c < 3; c++)
        for (int d = 0; d < 256; d++)
            lut.out[c][d] = blend_byte((uint8_t)d, p.keep, p.add[c]);
}

// Glyph edges change their texel from one pixel to the next, so a table per
// texel (tried: a cache of 64 of them) was rebuilt more often than used.
// The blend is worked out per pixel; a glyph's texels share their colour
// and differ in alpha, so the colour's part is kept while it repeats and
// the alpha's part while that does.
void blend_row(uint8_t* d, const uint8_t* s, int32_t n, color_t color)
{
    const bool white = color == COLOR_WHITE;
    const bool black = color == COLOR_BLACK;
    const blend_color_t k(color);
    uint32_t last_rgb = 0;
    uint8_t last_a = 0;   // 0 never reaches the blend: nothing cached yet
    bool have_rgb = false;
    float mix[3] = {0, 0, 0}, keep = 0, add[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; i++, d += 3, s += 4) {
        uint8_t a = s[3];
        if (a == 0)
            continue;
        if (a == 255 && white) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
            continue;
        }
        if (a == 255 && black) {
            d[0] = d[1] = d[2] = 0;
            continue;
        }
        const uint32_t rgb = (uint32_t)s[0] | (uint32_t)s[1] << 8 | (uint32_t)s[2] << 16;
        if (!have_rgb || rgb != last_rgb) {
            for (int c = 0; c < 3; c++)
                mix[c] = k.mix(c, s[c]);
            last_rgb = rgb;
            have_rgb = true;
            last_a = 0;
        }
        if (a != last_a) {
            const float cover = k.cover(a);
            keep = 1.0f - cover;
            for (int c = 0; c < 3; c++)
                add[c] = cover * mix[c];
            last_a = a;
        }
        d[0] = blend_byte(d[0], keep, add[0]);
        d[1] = blend_byte(d[1], keep, add[1]);
        d[2] = blend_byte(d[2], keep, add[2]);
    }
}

// What a record's source rectangle holds, judged once per compose for
// records that repeat their source: most of a window's area is skin tiles
// of one colour, fully clear text carriers and the white fill patch, drawn
// as thousands of small tiles. Knowing the source lets such a record be
// drawn as one rectangle with exactly the bytes the tiles would give.
enum source_kind_t : uint8_t {
    SOURCE_MIXED,     // anything else: drawn tile by tile
    SOURCE_CLEAR,     // every texel has alpha 0: draws nothing
    SOURCE_UNIFORM,   // every texel is the same value
    SOURCE_OPAQUE     // every texel has alpha 255
};

struct source_info_t {
    uint32_t page = 0;
    int16_t sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    bool valid = false;
    source_kind_t kind = SOURCE_MIXED;
    uint32_t texel = 0;   // the value of a uniform source
};

// Direct-mapped over (page, source rectangle); emptied at every compose,
// because glyph pages gain glyphs between frames.
struct source_cache_t {
    static const int kSlots = 64;
    source_info_t slots[kSlots];
};

source_info_t classify_source(const bitmap_t& page, const drawcmd_t& r)
{
    source_info_t info;
    info.page = r.page;
    info.sx1 = r.sx1, info.sy1 = r.sy1, info.sx2 = r.sx2, info.sy2 = r.sy2;
    info.valid = true;
    uint32_t first;
    memcpy(&first, page.row(r.sy1) + (int64_t)r.sx1 * 4, 4);
    bool clear = true, uniform = true, opaque = true;
    for (int32_t y = r.sy1; y < r.sy2 && (clear || uniform || opaque); y++) {
        const uint8_t* s = page.row(y) + (int64_t)r.sx1 * 4;
        for (int32_t x = r.sx1; x < r.sx2; x++, s += 4) {
            uint32_t texel;
            memcpy(&texel, s, 4);
            clear = clear && s[3] == 0;
            opaque = opaque && s[3] == 255;
            uniform = uniform && texel == first;
        }
    }
    info.kind = clear ? SOURCE_CLEAR : uniform ? SOURCE_UNIFORM : opaque ? SOURCE_OPAQUE : SOURCE_MIXED;
    info.texel = first;
    return info;
}

const source_info_t& source_of(source_cache_t& cache, const bitmap_t& page, const drawcmd_t& r)
{
    uint32_t h = r.page * 2654435761u ^ (uint32_t)(uint16_t)r.sx1 * 40503u ^ (uint32_t)(uint16_t)r.sy1 * 9973u ^
                 (uint32_t)(uint16_t)r.sx2 * 131u ^ (uint32_t)(uint16_t)r.sy2;
    source_info_t& e = cache.slots[(h ^ (h >> 16)) % source_cache_t::kSlots];
    if (!(e.valid && e.page == r.page && e.sx1 == r.sx1 && e.sy1 == r.sy1 && e.sx2 == r.sx2 && e.sy2 == r.sy2))
        e = classify_source(page, r);
    return e;
}

// The window-coordinate rectangle that the tiles of a record write:
// its destination within the clip and the surface.
rect_t record_area(const drawcmd_t& r, const window_rect_t& window, const rect_t& wclip, const bitmap_t& dst)
{
    rect_t a;
    a.left = max32(max32(r.x1 - window.x, wclip.left), 0);
    a.top = max32(max32(r.y1 - window.y, wclip.top), 0);
    a.right = min32(min32(r.x2 - window.x, wclip.right), dst.width);
    a.bottom = min32(min32(r.y2 - window.y, wclip.bottom), dst.height);
    return a;
}

inline uint8_t* surface_row(bitmap_t& dst, int32_t y, int32_t x)
{
    return dst.pixels + (int64_t)(dst.height - y - 1) * ((int64_t)dst.width * 3) + (int64_t)x * 3;
}

// A uniform texel over the area: one colour when the blend does not depend
// on what lies beneath (as for every opaque fill), the blend table otherwise.
void fill_uniform(bitmap_t& dst, const rect_t& a, uint32_t texel, color_t color)
{
    const uint8_t alpha = (uint8_t)(texel >> 24);
    if (alpha == 0 || a.right <= a.left || a.bottom <= a.top)
        return;
    const int32_t n = a.right - a.left;
    uint8_t out[3];
    bool constant = true;
    blend_params_t p = {};
    if (alpha == 255 && color == COLOR_WHITE) {
        out[0] = (uint8_t)texel, out[1] = (uint8_t)(texel >> 8), out[2] = (uint8_t)(texel >> 16);
    } else if (alpha == 255 && color == COLOR_BLACK) {
        out[0] = out[1] = out[2] = 0;
    } else {
        p = blend_params(texel, color);
        // The blend is monotonic in the destination byte: equal ends, equal throughout.
        for (int c = 0; c < 3; c++) {
            out[c] = blend_byte(0, p.keep, p.add[c]);
            constant = constant && out[c] == blend_byte(255, p.keep, p.add[c]);
        }
    }
    if (!constant) {
        blend_lut_t lut;
        blend_lut(lut, texel, color);
        for (int32_t y = a.top; y < a.bottom; y++) {
            uint8_t* d = surface_row(dst, y, a.left);
            for (int32_t i = 0; i < n; i++, d += 3) {
                d[0] = lut.out[0][d[0]];
                d[1] = lut.out[1][d[1]];
                d[2] = lut.out[2][d[2]];
            }
        }
        return;
    }
    uint8_t* first = surface_row(dst, a.top, a.left);
    for (int32_t i = 0; i < n; i++)
        first[i * 3] = out[0], first[i * 3 + 1] = out[1], first[i * 3 + 2] = out[2];
    for (int32_t y = a.top + 1; y < a.bottom; y++)
        memcpy(surface_row(dst, y, a.left), first, (size_t)n * 3);
}

// An opaque source drawn unchanged: each source row, once in surface
// bytes, is copied along the destination row tile by tile.
bool copy_opaque(bitmap_t& dst, const rect_t& a, const drawcmd_t& r, const window_rect_t& window, const bitmap_t& page)
{
    const int32_t kMaxTile = 512;
    const int32_t sw = r.sx2 - r.sx1, sh = r.sy2 - r.sy1;
    if (sw > kMaxTile)
        return false;
    if (a.right <= a.left || a.bottom <= a.top)
        return true;
    uint8_t tile[kMaxTile * 3];
    const int32_t rx = r.x1 - window.x, ry = r.y1 - window.y;
    int32_t converted = -1;
    for (int32_t y = a.top; y < a.bottom; y++) {
        const int32_t sy = r.sy1 + (y - ry) % sh;
        if (sy != converted) {
            const uint8_t* s = page.row(sy) + (int64_t)r.sx1 * 4;
            for (int32_t i = 0; i < sw; i++)
                tile[i * 3] = s[i * 4], tile[i * 3 + 1] = s[i * 4 + 1], tile[i * 3 + 2] = s[i * 4 + 2];
            converted = sy;
        }
        uint8_t* d = surface_row(dst, y, a.left);
        int32_t x = a.left;
        int32_t in_tile = (x - rx) % sw;
        while (x < a.right) {
            const int32_t run = min32(sw - in_tile, a.right - x);
            memcpy(d, tile + in_tile * 3, (size_t)run * 3);
            d += run * 3;
            x += run;
            in_tile = 0;
        }
    }
    return true;
}

// Draws a record that repeats its source in one pass when its source allows;
// false leaves it to the tiles.
bool draw_repeated(bitmap_t& dst, const drawcmd_t& r, const window_rect_t& window, const rect_t& wclip,
                   const bitmap_t& page, source_cache_t& cache)
{
    const int32_t sw = r.sx2 - r.sx1, sh = r.sy2 - r.sy1;
    if (r.x2 - r.x1 <= sw && r.y2 - r.y1 <= sh)
        return false;   // a single tile: nothing to gain
    if (page.bpp != 32 || dst.bpp != 24 || !page.pixels || !dst.pixels || r.sx1 < 0 || r.sy1 < 0 ||
        r.sx2 > page.width || r.sy2 > page.height)
        return false;
    const source_info_t& info = source_of(cache, page, r);
    const rect_t a = record_area(r, window, wclip, dst);
    switch (info.kind) {
    case SOURCE_CLEAR: return true;
    case SOURCE_UNIFORM: fill_uniform(dst, a, info.texel, r.color); return true;
    case SOURCE_OPAQUE: return r.color == COLOR_WHITE && copy_opaque(dst, a, r, window, page);
    case SOURCE_MIXED: return false;
    }
    return false;
}

}  // namespace

surface_t::~surface_t() { free(previous); }

// Every pixel but the last is read as four bytes, the fourth being the next
// pixel's blue, which the alpha byte covers: a third fewer loads and shifts
// than byte by byte (a 1920 x 1200 copy went from 1.6 to 1.0 ms).
void surface_row_to_xrgb(uint32_t* out, const uint8_t* bgr, int32_t n)
{
    int32_t i = 0;
    for (; i + 1 < n; i++) {
        uint32_t v;
        memcpy(&v, bgr + (int64_t)i * 3, 4);
        out[i] = v | 0xFF000000u;
    }
    for (; i < n; i++) {
        const uint8_t* p = bgr + (int64_t)i * 3;
        out[i] = 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
}

void surface_blit(bitmap_t& dst, int32_t x, int32_t y, int32_t w, int32_t h, const bitmap_t& src, int32_t sx,
                  int32_t sy, color_t color, const rect_t& clip)
{
    if (!dst.pixels || !src.pixels)
        return;
    int32_t ew = min32(w, min32(src.width - sx, dst.width - x));
    int32_t eh = min32(h, min32(src.height - sy, dst.height - y));
    if (ew < 0 || eh < 1)
        return;
    // Columns i and rows j of the tile that land inside both bitmaps (a source
    // rectangle from a record may start left of or above the page).
    int32_t i0 = max32(max32(0, -x), -sx), j0 = max32(max32(0, -y), -sy);
    if (src.bpp == 32 && dst.bpp == 24) {
        i0 = max32(i0, clip.left - x);
        j0 = max32(j0, clip.top - y);
        int32_t i1 = min32(ew, clip.right - x), j1 = min32(eh, clip.bottom - y);
        if (i1 <= i0)
            return;
        int64_t pitch = (int64_t)dst.width * 3;
        for (int32_t j = j0; j < j1; j++) {
            uint8_t* d = dst.pixels + (int64_t)(dst.height - (y + j) - 1) * pitch + (int64_t)(x + i0) * 3;
            const uint8_t* s = src.row(sy + j) + (int64_t)(sx + i0) * 4;
            blend_row(d, s, i1 - i0, color);
        }
        return;
    }
    if (src.bpp == dst.bpp && src.bpp >= 8 && (src.bpp & 7) == 0) {
        int k = src.bpp / 8;
        if (ew <= i0)
            return;
        for (int32_t j = j0; j < eh; j++)
            memcpy(dst.row(y + j) + (int64_t)(x + i0) * k, src.row(sy + j) + (int64_t)(sx + i0) * k,
                   (size_t)(ew - i0) * k);
    }
}

void surface_t::compose(drawlist_t& list, const window_rect_t& requested, present_sink_t* sink)
{
    // A minimised window can report a negative size; it has nothing to show.
    window_rect_t window = requested;
    if (window.width < 0)
        window.width = 0;
    if (window.height < 0)
        window.height = 0;
    int32_t rounded = (window.width + 3) & ~3;
    int64_t need = (int64_t)rounded * window.height * 3;
    if (!(bitmap.pixels && need < (int64_t)alloc_width * alloc_height * 3)) {
        alloc_width = window.width + 16;
        alloc_height = window.height + 16;
        bitmap.set_buffer(pixels_alloc((int64_t)alloc_width * alloc_height * 3), rounded, window.height, 24);
    } else {
        bitmap.width = rounded;
        bitmap.height = window.height;
    }

    int32_t count = list.used;
    if (previous_capacity < count) {
        previous_capacity = count + 64;
        drawcmd_t* grown = (drawcmd_t*)malloc(sizeof(drawcmd_t) * (size_t)previous_capacity);
        if (previous_bytes)
            memcpy(grown, previous, (size_t)previous_bytes);
        free(previous);
        previous = grown;
    }

    int32_t prev_count = previous_count();
    size_t bytes = sizeof(drawcmd_t) * (size_t)count;
    if (prev_count >= 1 && prev_count == count && memcmp(previous, list.records, bytes) == 0) {
        list.clear();
        return;
    }

    const drawcmd_t* cur = list.records;
    int32_t first = 0;
    while (first < count && first < prev_count && memcmp(&cur[first], &previous[first], sizeof(drawcmd_t)) == 0)
        first++;
    int32_t cur_last = count - 1, prev_last = prev_count - 1;
    while (cur_last >= first && prev_last >= first &&
           memcmp(&cur[cur_last], &previous[prev_last], sizeof(drawcmd_t)) == 0)
        cur_last--, prev_last--;
    rect_t changed;
    for (int32_t i = first; i <= cur_last; i++)
        unite(changed, cur[i]);
    for (int32_t i = first; i <= prev_last; i++)
        unite(changed, previous[i]);
    rect_t win = make_rect(window.x, window.y, window.x + window.width, window.y + window.height);
    changed = clamp_into(changed, win);
    if (bytes)
        memcpy(previous, cur, bytes);
    previous_bytes = (int32_t)bytes;

    dirty = changed;

    clip = changed;
    source_cache_t sources;
    if (!changed.empty()) {
        for (int32_t i = 0; i < count; i++) {
            const drawcmd_t& r = cur[i];
            if (drawcmd_is_marker(r.page))
                continue;
            if (r.page == DRAW_CLIP) {
                rect_t d = make_rect(r.x1, r.y1, r.x2, r.y2);
                clip = d.empty() ? changed : clamp_into(d, changed);
                continue;
            }
            if (!(r.x2 > clip.left && r.x1 < clip.right && r.y2 > clip.top && r.y1 < clip.bottom) ||
                r.y2 - r.y1 < 1)
                continue;
            texpage_t* p = list.page(r.page);
            int32_t sw = r.sx2 - r.sx1, sh = r.sy2 - r.sy1;
            if (!p || sw <= 0 || sh <= 0)
                continue;
            rect_t wclip = make_rect(clip.left - window.x, clip.top - window.y, clip.right - window.x,
                                     clip.bottom - window.y);
            if (draw_repeated(bitmap, r, window, wclip, p->bitmap, sources))
                continue;
            // Tiles wholly outside the clip would write nothing: start at the
            // first one that reaches into it.
            int32_t ty = r.y1;
            if (clip.top > ty)
                ty += (clip.top - ty) / sh * sh;
            for (; ty < r.y2 && ty < clip.bottom; ty += sh) {
                int32_t th = min32(sh, r.y2 - ty);
                int32_t tx = r.x1;
                if (clip.left > tx)
                    tx += (clip.left - tx) / sw * sw;
                for (; tx < r.x2 && tx < clip.right; tx += sw)
                    surface_blit(bitmap, tx - window.x, ty - window.y, min32(sw, r.x2 - tx), th, p->bitmap, r.sx1,
                                 r.sy1, r.color, wclip);
            }
        }
    }
    list.clear();

    header = dib_header_t{};
    header.size = 40;
    header.width = bitmap.width;
    header.height = window.height;
    header.planes = 1;
    header.bit_count = 24;
    header.image_size = (uint32_t)((int64_t)window.height * bitmap.width * 3);

    if (!changed.empty() && sink)
        sink->invalidate(make_rect(changed.left - window.x, changed.top - window.y, changed.right - window.x,
                                   changed.bottom - window.y));
}

void surface_t::present(const window_rect_t& window, const rect_t& update, present_sink_t& sink)
{
    rect_t d = make_rect(dirty.left - window.x, dirty.top - window.y, dirty.right - window.x,
                         dirty.bottom - window.y);
    rect_t u;
    if (rect_is_empty_win(d))
        u = update;
    else if (rect_is_empty_win(update))
        u = d;
    else
        u = make_rect(min32(d.left, update.left), min32(d.top, update.top), max32(d.right, update.right),
                      max32(d.bottom, update.bottom));
    if (rect_is_empty_win(u))
        u = make_rect(0, 0, window.width, window.height);
    // The window may report an update region larger than the buffer.
    u = clamp_into(u, make_rect(0, 0, window.width, bitmap.height));
    dirty = rect_t();
    if (!bitmap.pixels || rect_is_empty_win(u))
        return;
    sink.show(*this, u, bitmap.height - u.height() - u.top);
}
