// bitmap_t and its pixel operations. Each operation converts whole rows;
// operations on unsupported depths or empty bitmaps leave them alone.
#include "gfx/bitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Does the byte-level work on images and glyph masks: reordering, joining, blending, scaling,
// blurring and measuring. Operations that keep the row layout write into the existing buffer,
// while those that change dimensions or depth fill a new one and pass it to set_buffer, which
// frees the old. Stacking builds a temporary bitmap and swaps it in. Because rows have no padding,
// several loops run straight over width * height pixels. The Gaussian blur is composed from the
// kernel, the row pass and the transpose.
const float kInv255 = 0.003921569f;

// Fractions are cut off, not rounded: 150.9 becomes 150.
uint8_t clamp_byte(float v)
{
    if (v <= 0.0f)
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint8_t)v;
}

}  // namespace

uint8_t* pixels_alloc(int64_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    return (uint8_t*)calloc((size_t)bytes, 1);
}

void pixels_free(uint8_t* buffer) { free(buffer); }

bitmap_t::bitmap_t(int32_t w, int32_t h, int32_t bits)
{
    // pixels is already null from its member initialiser, so set_buffer has nothing to free here.
    // A size of zero leaves it null while the dimensions are still recorded.
    set_buffer(pixels_alloc((int64_t)w * bits / 8 * h), w, h, bits);
}

bitmap_t::~bitmap_t() { pixels_free(pixels); }

void bitmap_t::set_buffer(uint8_t* buffer, int32_t w, int32_t h, int32_t bits)
{
    // Passing the current buffer again just changes the dimensions; freeing it would leave pixels
    // dangling. format and depth are not touched here.
    if (buffer != pixels)
        pixels_free(pixels);
    pixels = buffer;
    width = w;
    height = h;
    bpp = bits;
}

uint8_t* bitmap_t::release()
{
    // The caller now has to free the buffer with pixels_free. format and depth keep their values.
    uint8_t* p = pixels;
    pixels = nullptr;
    width = height = bpp = 0;
    return p;
}

void bitmap_t::swap(bitmap_t& o)
{
    bitmap_t t;
    t.width = width, t.height = height, t.bpp = bpp, t.pixels = pixels, t.format = format, t.depth = depth;
    width = o.width, height = o.height, bpp = o.bpp, pixels = o.pixels, format = o.format, depth = o.depth;
    o.width = t.width, o.height = t.height, o.bpp = t.bpp, o.pixels = t.pixels, o.format = t.format, o.depth = t.depth;
    // The buffer now belongs to the other bitmap, so t must let go of it or its destructor would
    // free it.
    t.pixels = nullptr;
}

void bitmap_flip_vertical(bitmap_t& b)
{
    if (!b.pixels || (b.bpp != 8 && b.bpp != 24 && b.bpp != 32))
        return;
    int32_t n = b.row_bytes();
    uint8_t* tmp = (uint8_t*)malloc((size_t)n);
    // With an odd height the middle row is never visited, as it already sits in its place.
    for (int32_t i = 0, j = b.height - 1; i < j; i++, j--) {
        memcpy(tmp, b.row(i), (size_t)n);
        memcpy(b.row(i), b.row(j), (size_t)n);
        memcpy(b.row(j), tmp, (size_t)n);
    }
    free(tmp);
}

void bitmap_swap_red_blue(bitmap_t& b)
{
    if (!b.pixels || b.bpp == 8 || b.bpp < 24)
        return;
    int step = b.bpp / 8;
    uint8_t* p = b.pixels;
    for (int64_t i = 0, n = (int64_t)b.width * b.height; i < n; i++, p += step) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void bitmap_to_32(bitmap_t& b, uint8_t c0, uint8_t c1, uint8_t c2)
{
    if (!b.pixels || (b.bpp != 8 && b.bpp != 24))
        return;
    int64_t n = (int64_t)b.width * b.height;
    uint8_t* out = pixels_alloc(n * 4);
    const uint8_t* s = b.pixels;
    uint8_t* d = out;
    if (b.bpp == 8) {
        for (int64_t i = 0; i < n; i++, d += 4) {
            d[0] = c0, d[1] = c1, d[2] = c2, d[3] = *s++;
        }
    } else {
        for (int64_t i = 0; i < n; i++, d += 4, s += 3) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    }
    // The old buffer can only go now, because s was reading from it.
    b.set_buffer(out, b.width, b.height, 32);
}

void bitmap_stack_vertically(bitmap_t& out, const bitmap_t& a, const bitmap_t& b)
{
    // Building the result apart lets out be the same bitmap as a or b. The zero fill supplies the
    // padding when b's rows are shorter than a's.
    bitmap_t r(a.width, a.height + b.height, a.bpp);
    if (r.pixels) {
        int32_t n = r.row_bytes();
        if (a.pixels)
            memcpy(r.pixels, a.pixels, (size_t)((int64_t)n * a.height));
        // The two images may differ in width or depth; each row of b gives
        // at most one row of the page.
        int32_t bn = b.row_bytes() < n ? b.row_bytes() : n;
        if (b.pixels && bn > 0)
            for (int32_t y = 0; y < b.height; y++)
                memcpy(r.row(a.height + y), b.row(y), (size_t)bn);
    }
    out.swap(r);
}

void bitmap_copy_into(bitmap_t& dst, int32_t x, int32_t y, const bitmap_t& src)
{
    // Negative positions are refused outright, not clipped, so only the right and bottom edges
    // need trimming below.
    if (!dst.pixels || !src.pixels || dst.bpp != src.bpp || dst.bpp < 8 || x < 0 || y < 0)
        return;
    // With dst 10 wide, x = 7 and src 5 wide, 3 pixels are copied. A start beyond the edge gives
    // zero or less and ends the call.
    int32_t w = dst.width - x < src.width ? dst.width - x : src.width;
    int32_t h = dst.height - y < src.height ? dst.height - y : src.height;
    if (w <= 0 || h <= 0)
        return;
    int k = dst.bpp / 8;
    for (int32_t r = 0; r < h; r++)
        memcpy(dst.row(y + r) + (int64_t)x * k, src.row(r), (size_t)w * k);
}

void bitmap_composite_over(bitmap_t& dst, const bitmap_t& src, int32_t x, int32_t y)
{
    if (!dst.pixels || !src.pixels || src.bpp != 32 || (dst.bpp != 24 && dst.bpp != 32))
        return;
    int dk = dst.bpp / 8;
    for (int32_t sy = 0; sy < src.height; sy++) {
        int32_t dy = y + sy;
        if (dy < 0 || dy >= dst.height)
            continue;
        const uint8_t* s = src.row(sy);
        for (int32_t sx = 0; sx < src.width; sx++, s += 4) {
            int32_t dx = x + sx;
            if (dx < 0 || dx >= dst.width)
                continue;
            uint8_t* d = dst.row(dy) + (int64_t)dx * dk;
            // Source colours are expected unmultiplied. With alpha 128, source 200 over 100 gives
            // about 150.2, stored as 150.
            float a = (float)s[3] * kInv255;
            for (int c = 0; c < 3; c++)
                d[c] = clamp_byte((float)s[c] * a + (float)d[c] * (1.0f - a));
            // Alphas combine so that coverage only grows: 128 over 128 gives 255 - 127 * 127 / 255
            // = 192.
            if (dk == 4)
                d[3] = (uint8_t)(255 - (255 - d[3]) * (255 - s[3]) / 255);
        }
    }
}

void bitmap_screen(bitmap_t& dst, const bitmap_t& src)
{
    if (!dst.pixels || !src.pixels || dst.bpp != 8 || src.bpp != 8 || dst.width != src.width ||
        dst.height != src.height)
        return;
    // A source of 0 leaves the pixel alone and 255 makes it 255, so overlapping masks join without
    // overflow.
    uint8_t* d = dst.pixels;
    const uint8_t* s = src.pixels;
    for (int64_t i = 0, n = (int64_t)dst.width * dst.height; i < n; i++)
        d[i] = (uint8_t)(255 - (255 - d[i]) * (255 - s[i]) / 255);
}

void bitmap_halve(bitmap_t& b)
{
    // Odd sizes are left unhalved, since the last column or row would have no partner.
    if (!b.pixels || b.bpp != 8 || (b.width & 1) || (b.height & 1))
        return;
    int32_t w = b.width / 2, h = b.height / 2;
    uint8_t* out = pixels_alloc((int64_t)w * h);
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* r0 = b.row(2 * y);
        const uint8_t* r1 = b.row(2 * y + 1);
        // The average is cut off: 0, 0, 0 and 255 give 63.
        uint8_t* d = out + (int64_t)y * w;
        for (int32_t x = 0; x < w; x++)
            d[x] = (uint8_t)((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2);
    }
    b.set_buffer(out, w, h, 8);
}

void bitmap_transpose(bitmap_t& b)
{
    if (!b.pixels || b.bpp != 8)
        return;
    int32_t w = b.width, h = b.height;
    uint8_t* out = pixels_alloc((int64_t)w * h);
    // The new rows are h bytes long, so source pixel (x, y) lands at row x, column y.
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* s = b.row(y);
        for (int32_t x = 0; x < w; x++)
            out[(int64_t)x * h + y] = s[x];
    }
    b.set_buffer(out, h, w, 8);
}

// Returns 0 and writes nothing when the weights would not fit; otherwise the centre weight of 1000
// keeps the sum positive.
int blur_kernel(int radius, int* weights, int capacity)
{
    if (radius < 0)
        radius = 0;
    int n = 2 * radius + 1;
    if (n > capacity)
        return 0;
    if (radius == 0) {
        weights[0] = 1000;
        return 1000;
    }
    // Radius 1 gives big_r = 2 and q = -0.25, 0, 0.25, hence weights 457, 1000, 457 and a sum of
    // 1914.
    int big_r = radius + 1;
    int sum = 0;
    for (int i = 1; i <= 2 * radius + 1; i++) {
        double q = (double)(i - big_r) / (2.0 * big_r);
        float w = (float)exp(-12.499999999999998 * q * q);
        weights[i - 1] = (int)(w * 1000.0f);
        sum += weights[i - 1];
    }
    return sum;
}

void bitmap_blur_rows(bitmap_t& b, int radius)
{
    if (!b.pixels || b.bpp != 8 || b.width <= 0)
        return;
    if (radius < 0)
        radius = 0;
    // Outlines are at most a cell wide; a larger radius than that cannot come from a skin.
    if (radius > 512)
        radius = 512;
    // 1025 is 2 * 512 + 1, so after the clamp above the kernel fits and sum cannot be 0. Raising
    // the limit means raising this size too.
    int kernel[1025];
    int sum = blur_kernel(radius, kernel, 1025);
    int32_t w = b.width;
    // The row is copied with its end pixels repeated radius times on both sides. Borders then do
    // not darken, and writing r[x] cannot disturb later sums.
    uint8_t* ext = (uint8_t*)malloc((size_t)(w + 2 * radius));
    for (int32_t y = 0; y < b.height; y++) {
        uint8_t* r = b.row(y);
        memset(ext, r[0], (size_t)radius);
        memcpy(ext + radius, r, (size_t)w);
        memset(ext + radius + w, r[w - 1], (size_t)radius);
        for (int32_t x = 0; x < w; x++) {
            int acc = 0;
            for (int j = 0; j <= 2 * radius; j++)
                acc += kernel[j] * ext[x + j];
            int v = acc / sum;
            r[x] = (uint8_t)(v > 255 ? 255 : v);
        }
    }
    free(ext);
}

void bitmap_gaussian_blur(bitmap_t& b, int radius)
{
    // The blur is separable, so two row passes cover both directions. The second transpose
    // restores the original width and height.
    bitmap_blur_rows(b, radius);
    bitmap_transpose(b);
    bitmap_blur_rows(b, radius);
    bitmap_transpose(b);
}

rect_t bitmap_ink_bounds(const bitmap_t& b, uint8_t key)
{
    rect_t r;
    if (!b.pixels || (b.bpp != 8 && b.bpp != 32))
        return r;
    int k = b.bpp / 8;
    int off = k - 1;   // the byte compared: grey, or alpha
    bool any = false;
    for (int32_t y = 0; y < b.height; y++) {
        const uint8_t* p = b.row(y) + off;
        for (int32_t x = 0; x < b.width; x++, p += k) {
            if (*p == key)
                continue;
            if (!any) {
                // Rows are scanned from the top, so the first hit fixes the top edge for good.
                // right and bottom are exclusive: a lone pixel at (3, 2) gives 3, 2, 4, 3.
                r = make_rect(x, y, x + 1, y + 1);
                any = true;
                continue;
            }
            if (x < r.left) r.left = x;
            if (x + 1 > r.right) r.right = x + 1;
            if (y + 1 > r.bottom) r.bottom = y + 1;
        }
    }
    return r;
}
