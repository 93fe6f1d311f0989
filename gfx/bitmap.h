// bitmap_t: a decoded image, a glyph or an intermediate result, with the
// pixel operations the glyph pipeline and the image loader use.
// Rows are stored back to back without padding; who made a bitmap owns it.
#pragma once
#include <cstdint>

#include "gfx/color.h"
#include "gfx/rect.h"

struct bitmap_t {
    int32_t width = 0;           // pixels per row
    int32_t height = 0;          // rows
    int32_t bpp = 0;             // 8, 24, 32, or the packed size of a DDS format
    uint8_t* pixels = nullptr;   // owned; width * bpp / 8 bytes per row, or null
    uint32_t format = 0;         // DDS pixel format code (0 for every other source)
    int32_t depth = 0;           // DDS volume depth (0 otherwise)

    bitmap_t() = default;
    bitmap_t(int32_t w, int32_t h, int32_t bits);   // zero-filled
    bitmap_t(const bitmap_t&) = delete;
    bitmap_t& operator=(const bitmap_t&) = delete;
    virtual ~bitmap_t();

    int32_t row_bytes() const { return (int32_t)((int64_t)width * bpp / 8); }
    int64_t byte_count() const { return (int64_t)width * bpp / 8 * height; }
    uint8_t* row(int32_t y) const { return pixels + (int64_t)y * row_bytes(); }

    // Frees the old buffer and takes ownership of the new one.
    void set_buffer(uint8_t* buffer, int32_t w, int32_t h, int32_t bits);
    // Gives the buffer up to the caller; the bitmap is then empty.
    uint8_t* release();
    void swap(bitmap_t& other);
};

// Pixel buffers come from here so every decoder frees them the same way.
uint8_t* pixels_alloc(int64_t bytes);   // zero-filled; null for bytes <= 0
void pixels_free(uint8_t* buffer);

void bitmap_flip_vertical(bitmap_t& b);      // 8, 24 and 32 bpp only
void bitmap_swap_red_blue(bitmap_t& b);      // bytes 0 and 2 of every pixel; not for 8 bpp
// 8 bpp v -> (c0, c1, c2, v); 24 bpp gains alpha 255; 32 bpp unchanged.
void bitmap_to_32(bitmap_t& b, uint8_t c0, uint8_t c1, uint8_t c2);
inline void bitmap_to_32(bitmap_t& b, color_t c) { bitmap_to_32(b, color_blue(c), color_green(c), color_red(c)); }
// a above b: width a.width, bpp a.bpp; b's rows are cut or padded to a's row length.
void bitmap_stack_vertically(bitmap_t& out, const bitmap_t& a, const bitmap_t& b);
// Same bpp only; src row 0 lands on dst row y; clipped to both bitmaps.
void bitmap_copy_into(bitmap_t& dst, int32_t x, int32_t y, const bitmap_t& src);
// 32-bit src over a 24 or 32-bit dst, clipped to dst.
void bitmap_composite_over(bitmap_t& dst, const bitmap_t& src, int32_t x, int32_t y);
// Both 8 bpp, same size: dst = 255 - (255 - dst)(255 - src)/255.
void bitmap_screen(bitmap_t& dst, const bitmap_t& src);
// 8 bpp with even sizes: 2 x 2 averages, half size.
void bitmap_halve(bitmap_t& b);
// 8 bpp: rows and columns exchanged.
void bitmap_transpose(bitmap_t& b);
// 8 bpp: horizontal pass, transpose, horizontal pass, transpose back.
void bitmap_gaussian_blur(bitmap_t& b, int radius);
// 8 bpp: one horizontal pass of the blur kernel over every row.
void bitmap_blur_rows(bitmap_t& b, int radius);
// Smallest box holding a pixel (8 bpp) or an alpha (32 bpp) other than key;
// empty when there is none.
rect_t bitmap_ink_bounds(const bitmap_t& b, uint8_t key);

// The integer blur kernel for a radius: 2r + 1 weights, returns their sum.
int blur_kernel(int radius, int* weights, int capacity);
