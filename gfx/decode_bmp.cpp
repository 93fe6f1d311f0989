// Windows BMP: 24, 32, 8 (palette) and 1 bits. Compression is not looked
// at; rows stay in file order.
#include <cstring>

#include "gfx/byte_reader.h"
#include "gfx/image_decoders.h"

namespace {

// Unpacks a BMP into tightly packed rows: 24 and 32 bits keep their depth, 8 bits are expanded
// through the palette to 24, and 1 bit becomes 8-bit grey. Dimensions are checked before any size
// is computed from them, and each block of input is claimed from the reader before output is
// allocated. The result is built in a local bitmap and swapped in at the end, so a failed decode
// leaves out as it was.
const size_t kHeaderBytes = 54;   // file header + BITMAPINFOHEADER: where 24/32/8-bit data start

#pragma pack(push, 1)
// Fields are byte arrays, so nothing depends on alignment or host byte order; get_u16le and
// get_u32le assemble them.
struct bmp_header_t {
    char magic[2];              // "BM"
    uint8_t file_size[4];
    uint8_t reserved[4];
    uint8_t data_offset[4];     // where the pixel rows start (only the 1-bit reader uses it)
    uint8_t info_size[4];
    uint8_t width[4];
    uint8_t height[4];          // negative: top-down file, read as no pixels
    uint8_t planes[2];
    uint8_t bit_count[2];
    uint8_t compression[4];
    uint8_t image_size[4];
    uint8_t x_per_meter[4], y_per_meter[4];
    uint8_t colors_used[4];
    uint8_t colors_important[4];
};
#pragma pack(pop)
static_assert(sizeof(bmp_header_t) == 54, "file header and info header are 54 bytes");

// Rounds up to a multiple of 4, as BMP rows require: a 24-bit row of 3 pixels takes 9 bytes and is
// stored in 12.
int64_t padded(int64_t bytes) { return (bytes + 3) & ~(int64_t)3; }

}  // namespace

bool decode_bmp(bitmap_t& out, const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderBytes)
        return false;
    bmp_header_t h;
    memcpy(&h, data, sizeof h);
    if (h.magic[0] != 'B' || h.magic[1] != 'M')
        return false;
    int32_t width = (int32_t)get_u32le(h.width), height = (int32_t)get_u32le(h.height);
    int bits = get_u16le(h.bit_count);
    uint32_t colors = get_u32le(h.colors_used);
    if (bits != 24 && bits != 32 && bits != 8 && bits != 1)
        return false;
    if (width < 0)
        return false;
    bitmap_t img;
    // This counts as success: out gets a depth but zero dimensions and no buffer, so callers must
    // check pixels.
    if (height < 0 || width == 0 || height == 0) {
        img.bpp = bits == 1 ? 8 : bits == 32 ? 32 : 24;
        out.swap(img);
        return true;
    }
    // The product is formed in 64 bits and limited before strides and buffer sizes are derived
    // from it.
    int64_t count = (int64_t)width * height;
    if (count > IMAGE_MAX_PIXELS)
        return false;
    byte_reader_t r(data, size);

    if (bits == 24 || bits == 32) {
        int k = bits / 8;
        int64_t stride = bits == 24 ? padded((int64_t)width * 3) : (int64_t)width * 4;
        r.seek(kHeaderBytes);
        const uint8_t* src = r.take((size_t)(stride * height));
        if (!src)
            return false;
        img.set_buffer(pixels_alloc(count * k), width, height, bits);
        uint8_t* d = img.pixels;
        for (int32_t y = 0; y < height; y++) {
            const uint8_t* s = src + y * stride;
            for (int32_t x = 0; x < width; x++, s += k, d += k) {
                // BMP stores blue first; the output has red first.
                d[0] = s[2], d[1] = s[1], d[2] = s[0];
                if (k == 4)
                    d[3] = s[3];
            }
        }
    } else if (bits == 8) {
        // A count of 0 stands for the full 256 entries. The pixel rows are read directly after the
        // palette.
        int64_t entries = colors ? colors : 256;
        r.seek(kHeaderBytes);
        const uint8_t* pal = r.take((size_t)(entries * 4));
        if (!pal)
            return false;
        // Indexes past a short palette read black instead of the pixel rows.
        uint8_t palette[256 * 4] = {};
        // A palette may declare more than 256 entries: all are skipped in the input, but an 8-bit
        // index can reach only these.
        memcpy(palette, pal, (size_t)(entries < 256 ? entries : 256) * 4);
        int64_t stride = padded(width);
        const uint8_t* src = r.take((size_t)(stride * height));
        if (!src)
            return false;
        img.set_buffer(pixels_alloc(count * 3), width, height, 24);
        uint8_t* d = img.pixels;
        for (int32_t y = 0; y < height; y++) {
            const uint8_t* s = src + y * stride;
            for (int32_t x = 0; x < width; x++, d += 3) {
                const uint8_t* e = palette + s[x] * 4;
                d[0] = e[2], d[1] = e[1], d[2] = e[0];
            }
        }
    } else {
        // Width 10 needs 2 bytes, padded to 4. The leftmost pixel is the top bit, so x = 10 is bit
        // 5 of byte 1; set bits become 0 and clear ones 255, whatever the palette says.
        int64_t stride = padded(((int64_t)width + 7) / 8);
        if (!r.seek(get_u32le(h.data_offset)))
            return false;
        const uint8_t* src = r.take((size_t)(stride * height));
        if (!src)
            return false;
        img.set_buffer(pixels_alloc(count), width, height, 8);
        uint8_t* d = img.pixels;
        for (int32_t y = 0; y < height; y++) {
            const uint8_t* s = src + y * stride;
            for (int32_t x = 0; x < width; x++)
                *d++ = (s[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
        }
    }
    out.swap(img);
    out.format = 0;
    out.depth = 0;
    return true;
}
