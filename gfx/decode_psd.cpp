// Photoshop PSD: the flattened composite image only (layers are not read),
// raw or PackBits, planar channels into interleaved B G R A pixels.
#include "gfx/byte_reader.h"
#include "gfx/image_decoders.h"

namespace {

// PackBits: a two-byte run packet yields at most 128 bytes.
const int64_t kPackBitsMaxRatio = 64;

// Reads a big-endian 32-bit length and steps over that many bytes; false if the length can't be
// read or the skip fails.
bool skip_section(byte_reader_t& r)
{
    uint32_t n = r.u32be();
    return r.ok() && r.skip(n);
}

// Unpacks one channel's bytes into byte `lane` of each k-byte pixel;
// bytes past the channel's pixel count are dropped.
bool unpack_channel(byte_reader_t& r, uint8_t* pixels, int64_t count, int k, int lane)
{
    int64_t produced = 0;
    uint8_t* d = pixels + lane;
    while (produced < count) {
        uint8_t n = r.u8();
        if (!r.ok())
            return false;
        if (n == 128)
            continue;
        // A literal packet carries n + 1 bytes, so n = 2 copies three. The whole packet is taken
        // even when the loop stops early at count, so the reader still ends on a packet boundary.
        if (n < 128) {
            const uint8_t* src = r.take((size_t)n + 1);
            if (!src)
                return false;
            for (int i = 0; i <= n && produced < count; i++, produced++)
                d[produced * k] = src[i];
        } else {
            // A run repeats one byte 257 - n times: 129 gives 128 copies, 255 gives two.
            uint8_t v = r.u8();
            if (!r.ok())
                return false;
            for (int i = 0; i < 257 - n && produced < count; i++, produced++)
                d[produced * k] = v;
        }
    }
    return true;
}

}  // namespace

bool decode_psd(bitmap_t& out, const uint8_t* data, size_t size)
{
    byte_reader_t r(data, size);
    const uint8_t* sig = r.take(4);
    if (!sig || sig[0] != '8' || sig[1] != 'B' || sig[2] != 'P' || sig[3] != 'S')
        return false;
    if (r.u16be() != 1 || !r.skip(6))
        return false;
    int channels = r.u16be();
    uint32_t height = r.u32be();
    uint32_t width = r.u32be();
    int depth = r.u16be();
    int mode = r.u16be();
    if (!r.ok() || depth != 8 || (mode != 1 && mode != 2 && mode != 3) || channels < 1)
        return false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    // Widened before multiplying: two 31-bit sides give a product below 2^62, which fits.
    int64_t count = (int64_t)width * height;
    if (count > IMAGE_MAX_PIXELS)
        return false;
    if (!skip_section(r) || !skip_section(r) || !skip_section(r))
        return false;
    int compression = r.u16be();
    if (!r.ok() || (compression != 0 && compression != 1))
        return false;
    int k = channels < 4 ? channels : 4;
    int64_t planar = count * channels;
    if (compression == 0 && planar > (int64_t)r.remaining())
        return false;
    // The table of packed row lengths, two bytes per row and channel (600 bytes for 100 rows of 3
    // channels), is skipped: unpack_channel() reads a channel as one stream and stops by pixel
    // count.
    if (compression == 1) {
        if (!r.skip((size_t)height * channels * 2))
            return false;
        // Tested before the bitmap is allocated, so a tiny file can't demand a huge one.
        if (planar > (int64_t)r.remaining() * kPackBitsMaxRatio)
            return false;
    }

    bitmap_t img((int32_t)width, (int32_t)height, 8 * k);
    if (!img.pixels)
        return false;
    for (int c = 0; c < channels; c++) {
        int lane = c < 3 ? c : 3;
        if (compression == 0) {
            const uint8_t* src = r.take((size_t)count);
            // Byte i of the plane lands at i * k + lane: with k = 3 and lane 1, pixel 2 goes to
            // offset 7.
            uint8_t* d = img.pixels + lane;
            for (int64_t i = 0; i < count; i++)
                d[i * k] = src[i];
        } else if (!unpack_channel(r, img.pixels, count, k, lane)) {
            return false;
        }
    }
    if (img.bpp == 24 || img.bpp == 32)
        bitmap_swap_red_blue(img);
    bitmap_flip_vertical(img);
    // Only a complete image reaches out; the failure returns above leave it untouched.
    out.swap(img);
    out.format = 0;
    out.depth = 0;
    return true;
}
