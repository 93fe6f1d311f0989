// Shared helpers of the graphics tests.
#include "tests/gfx/gfx_test_util.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Helpers that build test bitmaps and read, fill and save surfaces. Surface pixels are three
// bytes, blue first, in unpadded rows stored bottom line first.
texpage_t* add_test_skin_page(drawlist_t& list)
{
    bitmap_t skin(512, 256, 32);
    for (int32_t y = DRAW_WHITE_PATCH.top; y < DRAW_WHITE_PATCH.bottom; y++)
        memset(skin.row(y) + DRAW_WHITE_PATCH.left * 4, 0xFF, (size_t)DRAW_WHITE_PATCH.width() * 4);
    return list.register_image_page(skin);
}

uint32_t surface_pixel(const surface_t& s, int32_t x, int32_t y)
{
    // Flips y, which counts from the top: at height 10, y 0 reads stored row 9. Coordinates must
    // lie inside the bitmap.
    const uint8_t* p = s.bitmap.pixels + (int64_t)(s.bitmap.height - 1 - y) * s.bitmap.width * 3 + x * 3;
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

void surface_fill(surface_t& s, uint8_t value)
{
    if (s.bitmap.pixels)
        memset(s.bitmap.pixels, value, (size_t)s.bitmap.width * s.bitmap.height * 3);
}

bool write_surface_bmp(const surface_t& s, int32_t width, const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // BMP rows are padded to four bytes: width 5 needs 15, so the stride is 16.
    int32_t stride = (width * 3 + 3) & ~3;
    int32_t h = s.bitmap.height;
    uint8_t hdr[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { memcpy(hdr + at, &v, 4); };
    put32(2, 54 + (uint32_t)(stride * h));
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)width);
    // A positive height marks the rows as bottom-up, so they are written in stored order.
    put32(22, (uint32_t)h);
    hdr[26] = 1;
    hdr[28] = 24;
    put32(34, (uint32_t)(stride * h));
    fwrite(hdr, 1, sizeof hdr, f);
    std::vector<uint8_t> line((size_t)stride, 0);
    for (int32_t y = 0; y < h; y++) {
        // Steps by the bitmap's width but copies only the requested one, which must not be larger.
        // Padding bytes stay zero.
        memcpy(line.data(), s.bitmap.pixels + (int64_t)y * s.bitmap.width * 3, (size_t)width * 3);
        fwrite(line.data(), 1, line.size(), f);
    }
    return fclose(f) == 0;
}

void fill_bitmap32(bitmap_t& b, int32_t w, int32_t h, uint32_t argb)
{
    bitmap_t fresh(w, h, 32);
    for (int64_t i = 0; i < (int64_t)w * h; i++)
        memcpy(fresh.pixels + i * 4, &argb, 4);
    b.swap(fresh);
}

std::string test_output_dir()
{
    std::string dir = std::string(CELDRA_BINARY_DIR) + "/gfx-pictures";
    // An existing directory just makes this call fail, which is ignored.
    mkdir(dir.c_str(), 0755);
    return dir;
}
