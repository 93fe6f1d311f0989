// Bitmap operations: row order, channel swaps, depth conversion, stacking,
// compositing, screen, halving, transposition, the blur kernel, ink bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/bitmap.h"

namespace {

// Fills from pixels[0] in memory order, with no regard to rows; the list must not be longer than
// the buffer, and bytes after a shorter list keep their value.
void set_bytes(bitmap_t& b, std::initializer_list<int> bytes)
{
    int i = 0;
    for (int v : bytes)
        b.pixels[i++] = (uint8_t)v;
}

}  // namespace

TEST(gfx_bitmap, flip_and_swap)
{
    bitmap_t b(2, 3, 8);
    set_bytes(b, {1, 2, 3, 4, 5, 6});
    // Rows (1,2)(3,4)(5,6) change places from the outside in; with an odd height the middle row
    // stays.
    bitmap_flip_vertical(b);
    EXPECT_EQ(0, memcmp(b.pixels, "\x05\x06\x03\x04\x01\x02", 6));

    bitmap_t c(2, 1, 24);
    set_bytes(c, {1, 2, 3, 4, 5, 6});
    bitmap_swap_red_blue(c);
    EXPECT_EQ(0, memcmp(c.pixels, "\x03\x02\x01\x06\x05\x04", 6));
    bitmap_swap_red_blue(b);   // 8 bits: unchanged
    EXPECT_EQ(b.pixels[0], 5);
}

TEST(gfx_bitmap, to_32_bits)
{
    bitmap_t g(2, 1, 8);
    set_bytes(g, {0, 200});
    // The 8-bit value becomes the alpha (200 is 0xC8) and the argument gives B G R only: its own
    // alpha 0xFF appears nowhere.
    bitmap_to_32(g, 0xFF102030);
    ASSERT_EQ(g.bpp, 32);
    EXPECT_EQ(0, memcmp(g.pixels, "\x30\x20\x10\x00\x30\x20\x10\xC8", 8));
    bitmap_t t(1, 1, 24);
    set_bytes(t, {7, 8, 9});
    // Pixels of 24 bits already have a colour, so they keep it and gain alpha 255; the argument 0
    // leaves no trace.
    bitmap_to_32(t, 0);
    EXPECT_EQ(0, memcmp(t.pixels, "\x07\x08\x09\xFF", 4));
}

TEST(gfx_bitmap, stack_and_copy)
{
    bitmap_t a(2, 1, 8), b(2, 2, 8), out;
    set_bytes(a, {1, 2});
    set_bytes(b, {3, 4, 5, 6});
    bitmap_stack_vertically(out, a, b);
    ASSERT_EQ(out.height, 3);
    EXPECT_EQ(0, memcmp(out.pixels, "\x01\x02\x03\x04\x05\x06", 6));

    bitmap_t dst(3, 3, 8);
    // Only b's first pixel, 3, lands inside, at index 2 * 3 + 2 = 8.
    bitmap_copy_into(dst, 2, 2, b);   // clipped to one pixel
    EXPECT_EQ(dst.pixels[8], 3);
    EXPECT_EQ(dst.pixels[7], 0);
}

TEST(gfx_bitmap, composite_over_and_screen)
{
    bitmap_t dst(1, 1, 32), src(1, 1, 32);
    set_bytes(dst, {0, 100, 200, 100});
    set_bytes(src, {255, 255, 255, 100});
    bitmap_composite_over(dst, src, 0, 0);
    // a = 100/255: 255a = 100.0, colour bytes mix; alpha 255 - 155 * 155 / 255.
    EXPECT_EQ(dst.pixels[0], 100);
    // 100 + 155 * 100 / 255 = 160.8, cut to 160; the next byte is 200 + 55 * 100 / 255 = 221.6,
    // cut to 221.
    EXPECT_EQ(dst.pixels[1], 160);
    EXPECT_EQ(dst.pixels[2], 221);
    EXPECT_EQ(dst.pixels[3], 161);

    bitmap_t x(2, 1, 8), y(2, 1, 8);
    set_bytes(x, {100, 0});
    set_bytes(y, {100, 255});
    // Screen is 255 - (255 - x) * (255 - y) / 255, written to x: 155 * 155 / 255 is cut to 94,
    // giving 161.
    bitmap_screen(x, y);
    EXPECT_EQ(x.pixels[0], 161);
    EXPECT_EQ(x.pixels[1], 255);
}

TEST(gfx_bitmap, halve_and_transpose)
{
    bitmap_t b(2, 2, 8);
    set_bytes(b, {1, 2, 3, 5});
    bitmap_halve(b);
    ASSERT_EQ(b.width, 1);
    EXPECT_EQ(b.pixels[0], 2);   // 11 >> 2

    bitmap_t t(3, 2, 8);
    set_bytes(t, {1, 2, 3, 4, 5, 6});
    bitmap_transpose(t);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 3);
    EXPECT_EQ(0, memcmp(t.pixels, "\x01\x04\x02\x05\x03\x06", 6));
}

TEST(gfx_bitmap, blur_kernels)
{
    int k[8];
    // The return value is the sum of the 2 * radius + 1 weights, which the blur divides by: 457 +
    // 1000 + 457.
    EXPECT_EQ(blur_kernel(1, k, 8), 1914);
    EXPECT_EQ(k[0], 457);
    EXPECT_EQ(k[1], 1000);
    EXPECT_EQ(k[2], 457);
    EXPECT_EQ(blur_kernel(2, k, 8), 249 + 706 + 1000 + 706 + 249);
    EXPECT_EQ(k[0], 249);
    EXPECT_EQ(k[1], 706);
    EXPECT_EQ(blur_kernel(0, k, 8), 1000);

    // One bright pixel spreads by the kernel; edges repeat their pixel.
    bitmap_t b(3, 1, 8);
    set_bytes(b, {0, 255, 0});
    bitmap_blur_rows(b, 1);
    EXPECT_EQ(b.pixels[0], 457 * 255 / 1914);
    EXPECT_EQ(b.pixels[1], 1000 * 255 / 1914);
    bitmap_t e(1, 1, 8);
    set_bytes(e, {200});
    bitmap_gaussian_blur(e, 2);
    EXPECT_EQ(e.pixels[0], 200);   // a flat row stays flat: 2910 * 200 / 2910
}

TEST(gfx_bitmap, ink_bounds)
{
    bitmap_t b(5, 4, 8);
    EXPECT_TRUE(bitmap_ink_bounds(b, 0).empty());
    b.pixels[1 * 5 + 1] = 9;
    b.pixels[2 * 5 + 3] = 9;
    // Ink lies at (1,1) and (3,2); right and bottom are exclusive, hence 4 and 3.
    rect_t r = bitmap_ink_bounds(b, 0);
    EXPECT_TRUE(r.left == 1 && r.top == 1 && r.right == 4 && r.bottom == 3);
    bitmap_t c(3, 1, 32);
    c.pixels[2 * 4 + 3] = 1;   // alpha of the last pixel
    rect_t q = bitmap_ink_bounds(c, 0);
    EXPECT_TRUE(q.left == 2 && q.right == 3);
}
