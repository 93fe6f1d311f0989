// Truevision TGA: colour-mapped, true-colour, grey and run-length true-colour.
// The colour map is skipped, not applied.
#include <cstring>

#include "common/core/log.h"
#include "gfx/byte_reader.h"
#include "gfx/image_decoders.h"

namespace {

const size_t kHeaderBytes = 18;

#pragma pack(push, 1)
struct tga_header_t {
    uint8_t id_length;        // bytes of image id after the header
    uint8_t colormap_type;
    uint8_t image_type;       // 1, 2, 3 or 10 are read
    uint8_t colormap_first[2];
    uint8_t colormap_length[2];
    uint8_t colormap_bits;    // bits per colour-map entry
    uint8_t origin[4];
    uint8_t width[2];
    uint8_t height[2];
    uint8_t bits;             // bits per pixel
    uint8_t descriptor;       // bit 5: origin at the top
};
#pragma pack(pop)
static_assert(sizeof(tga_header_t) == 18, "the TGA header is 18 bytes");

const uint8_t kOriginTop = 0x20;

// Run-length pixels: raw packets of h + 1 pixels, runs of h - 127 copies;
// each pixel stored red first. A packet that overshoots fails.
bool unpack_rle(byte_reader_t& r, uint8_t* out, int64_t count, int k)
{
    int64_t produced = 0;
    while (produced < count) {
        uint8_t h = r.u8();
        if (!r.ok())
            return false;
        int64_t n = h < 128 ? h + 1 : h - 127;
        if (produced + n > count)
            return false;
        if (h < 128) {
            const uint8_t* src = r.take((size_t)(n * k));
            if (!src)
                return false;
            for (int64_t i = 0; i < n; i++, src += k, out += k) {
                out[0] = src[2], out[1] = src[1], out[2] = src[0];
                if (k == 4)
                    out[3] = src[3];
            }
        } else {
            const uint8_t* src = r.take((size_t)k);
            if (!src)
                return false;
            for (int64_t i = 0; i < n; i++, out += k) {
                out[0] = src[2], out[1] = src[1], out[2] = src[0];
                if (k == 4)
                    out[3] = src[3];
            }
        }
        produced += n;
    }
    return true;
}

}  // namespace

bool decode_tga(bitmap_t& out, const uint8_t* data, size_t size, const char* name)
{
    if (!data || size < kHeaderBytes)
        return false;
    tga_header_t h;
    memcpy(&h, data, sizeof h);
    int type = h.image_type;
    if (type != 1 && type != 2 && type != 3 && type != 10) {
        log_printf("decode_tga() not .tga or not supported %s\n", name ? name : "");
        return false;
    }
    int32_t width = get_u16le(h.width), height = get_u16le(h.height);
    int32_t bits = h.bits;
    int64_t count = (int64_t)width * height;
    if (count > IMAGE_MAX_PIXELS)
        return false;
    byte_reader_t r(data, size);
    if (!r.seek(kHeaderBytes + h.id_length + (size_t)get_u16le(h.colormap_length) * h.colormap_bits / 8))
        return false;

    bitmap_t img;
    img.width = width;
    img.height = height;
    img.bpp = bits;
    if (type == 1 || type == 3) {
        // One byte per pixel is all these types store here; another depth
        // would describe a buffer larger than the one read.
        if (bits != 8)
            return false;
        const uint8_t* src = r.take((size_t)count);
        if (!src)
            return false;
        img.set_buffer(pixels_alloc(count), width, height, 8);
        if (count)
            memcpy(img.pixels, src, (size_t)count);
    } else if (type == 2 && (bits == 8 || bits == 24 || bits == 32)) {
        int64_t bytes = count * (bits / 8);
        const uint8_t* src = r.take((size_t)bytes);
        if (!src)
            return false;
        img.set_buffer(pixels_alloc(bytes), width, height, bits);
        if (bytes)
            memcpy(img.pixels, src, (size_t)bytes);
    } else if (type == 10 && (bits == 24 || bits == 32)) {
        int k = bits / 8;
        // A run packet of 1 + k bytes gives at most 128 pixels.
        if (count > (int64_t)(r.remaining() / (size_t)(1 + k)) * 128)
            return false;
        img.set_buffer(pixels_alloc(count * k), width, height, bits);
        if (count && !unpack_rle(r, img.pixels, count, k))
            return false;
    }
    if (h.descriptor & kOriginTop)
        bitmap_flip_vertical(img);
    out.swap(img);
    out.format = 0;
    out.depth = 0;
    return true;
}
