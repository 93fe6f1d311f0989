// DirectDraw Surface: identifies the D3DFORMAT of the pixel format and keeps
// the top level's bytes as stored (no decompression or conversion).
#include <cstring>

#include "common/core/log.h"
#include "gfx/byte_reader.h"
#include "gfx/image_decoders.h"

namespace {

// Reads a DDS header, matches its pixel format against a table, and copies the stored surface
// bytes unchanged into a bitmap tagged with the format code. decode_dds drives the steps:
// dds_identify_format yields the code, dds_format_bpp turns it into bits per pixel, and the
// dimensions and layers give the byte count. Limits are checked before that count is used, and out
// changes only once everything has succeeded. Adding a format means an entry in both tables, since
// one identifies it and the other sizes it.
const uint32_t kMagic = 0x20534444;   // "DDS "
const uint32_t kPfFourcc = 0x4;
const uint32_t kCaps2Cubemap = 0x200;
const uint32_t kCaps2Volume = 0x200000;

#pragma pack(push, 1)
struct dds_pixelformat_t {
    uint32_t size;
    uint32_t flags;        // 0x4: the FourCC names the format
    uint32_t fourcc;
    uint32_t bit_count;
    uint32_t r_mask, g_mask, b_mask, a_mask;
};
// Copied straight from the file, so the integers are right only on a little-endian host. Packing
// and the asserts below keep the layout equal to the file's.
struct dds_header_t {
    uint32_t size;         // normally 124; the data start at size + 4
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitch_or_linear_size;
    uint32_t depth;        // volume depth
    uint32_t mipmap_count;
    uint32_t reserved1[11];
    dds_pixelformat_t pf;
    uint32_t caps;
    uint32_t caps2;        // 0x200 cube map, 0x200000 volume
    uint32_t caps3, caps4;
    uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(dds_pixelformat_t) == 32, "DDS_PIXELFORMAT is 32 bytes");
static_assert(sizeof(dds_header_t) == 124, "DDS_HEADER is 124 bytes");

// The first character lands in the lowest byte, matching how a FourCC reads as a little-endian
// integer. The casts through uint8_t stop a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t cc(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 | (uint32_t)(uint8_t)d << 24;
}

// One recognisable format. Entries whose flags contain kPfFourcc match on fourcc; the others need
// flags, bits and all four masks to agree. caps filters both kinds.
struct dds_format_t {
    uint32_t code;
    uint32_t fourcc;
    uint32_t bits, r, g, b, a;
    uint32_t flags;
    uint32_t caps;
};

// Scanned in this order; the first match wins.
const dds_format_t kFormats[] = {
    {52, 0, 8, 0xF, 0, 0, 0xF0, 0x20001, 0x1002},
    {28, 0, 8, 0, 0, 0, 0xFF, 0x2, 0x1002},
    {50, 0, 8, 0xFF, 0, 0, 0, 0x20000, 0x1000},
    {27, 0, 8, 0xE0, 0x1C, 0x3, 0, 0x40, 0x1000},
    {25, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0x41, 0x1002},
    {26, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, 0x41, 0x1002},
    {51, 0, 16, 0xFF, 0, 0, 0xFF00, 0x20001, 0x1002},
    {29, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0x41, 0x1002},
    {81, 0, 16, 0xFFFF, 0, 0, 0, 0x20000, 0x1000},
    {23, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 0x40, 0x1000},
    {24, 0, 16, 0x7C00, 0x3E0, 0x1F, 0, 0x40, 0x1000},
    {30, 0, 16, 0xF00, 0xF0, 0xF, 0, 0x40, 0x1000},
    {20, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0x40, 0x1000},
    {31, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0x41, 0x1002},
    {35, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0x41, 0x1002},
    {32, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x41, 0x1002},
    {21, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x41, 0x1002},
    {34, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 0x40, 0x1000},
    {33, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0x40, 0x1000},
    {22, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x40, 0x1000},
    {36, 36, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {61, 0, 16, 0x1F, 0x3E0, 0xFC00, 0, 0x40000, 0x1000},
    {67, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0x80001, 0x1002},
    {62, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0x40000, 0x1000},
    {117, 117, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {60, 0, 16, 0xFF, 0xFF00, 0, 0, 0x80000, 0x1000},
    {63, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x80000, 0x1000},
    {64, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 0x80000, 0x1000},
    {110, 110, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('G', 'R', 'G', 'B'), cc('G', 'R', 'G', 'B'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('R', 'G', 'B', 'G'), cc('R', 'G', 'B', 'G'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('U', 'Y', 'V', 'Y'), cc('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('Y', 'U', 'Y', '2'), cc('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('D', 'X', 'T', '1'), cc('D', 'X', 'T', '1'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('D', 'X', 'T', '2'), cc('D', 'X', 'T', '2'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('D', 'X', 'T', '3'), cc('D', 'X', 'T', '3'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('D', 'X', 'T', '4'), cc('D', 'X', 'T', '4'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {cc('D', 'X', 'T', '5'), cc('D', 'X', 'T', '5'), 0, 0, 0, 0, 0, 0x4, 0x1000},
    {111, 111, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {112, 112, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {113, 113, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {116, 116, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {114, 114, 0, 0, 0, 0, 0, 0x4, 0x1000},
    {115, 115, 0, 0, 0, 0, 0, 0x4, 0x1000},
};

// Size of one pixel in bits. For block-compressed formats it is an average, as the pixels of a
// block share their bytes.
struct format_bpp_t {
    uint32_t code;
    int32_t bpp;
};

// DXT1 at 4 bits makes a 256 x 256 surface 32768 bytes; the other DXT formats take twice that.
const format_bpp_t kBpp[] = {
    {cc('D', 'X', 'T', '1'), 4}, {cc('D', 'X', 'T', '2'), 8}, {cc('D', 'X', 'T', '3'), 8},
    {cc('D', 'X', 'T', '4'), 8}, {cc('D', 'X', 'T', '5'), 8}, {cc('Y', 'U', 'Y', '2'), 16},
    {cc('U', 'Y', 'V', 'Y'), 16}, {20, 24},
    {21, 32}, {22, 32}, {31, 32}, {32, 32}, {33, 32}, {34, 32}, {35, 32}, {62, 32}, {63, 32}, {64, 32},
    {67, 32}, {71, 32}, {75, 32}, {77, 32}, {79, 32}, {112, 32}, {114, 32},
    {23, 16}, {24, 16}, {25, 16}, {26, 16}, {29, 16}, {30, 16}, {40, 16}, {51, 16}, {60, 16}, {61, 16},
    {70, 16}, {73, 16}, {80, 16}, {81, 16}, {111, 16}, {117, 16},
    {27, 8}, {28, 8}, {41, 8}, {50, 8}, {52, 8},
    {36, 64}, {110, 64}, {113, 64}, {115, 64},
    {116, 128},
};

}  // namespace

// Returns the code of the first matching entry, or 0 for none. Flags 0x41, 32 bits, masks
// 0xFF0000, 0xFF00, 0xFF and 0xFF000000 with caps 0x1000 give code 21.
uint32_t dds_identify_format(uint32_t caps, uint32_t pf_flags, uint32_t fourcc, uint32_t bits, uint32_t r_mask,
                             uint32_t g_mask, uint32_t b_mask, uint32_t a_mask)
{
    for (const dds_format_t& f : kFormats) {
        // One shared bit is enough to consider an entry, but a header with caps 0 matches nothing.
        if (!(f.caps & caps))
            continue;
        if ((pf_flags & kPfFourcc) && fourcc == f.fourcc)
            return f.code;
        // FourCC entries have no masks to compare ("-" in the table).
        if (!(f.flags & kPfFourcc) && pf_flags == f.flags && bits == f.bits && r_mask == f.r && g_mask == f.g && b_mask == f.b && a_mask == f.a)
            return f.code;
    }
    return 0;
}

// An unlisted code is logged and gives 0, which is not an error to decode_dds: its byte count
// simply becomes 0.
int32_t dds_format_bpp(uint32_t code)
{
    for (const format_bpp_t& f : kBpp)
        if (f.code == code)
            return f.bpp;
    log_printf("getformat_bpp failed!(Unknow D3DFORMAT)");
    return 0;
}

bool decode_dds(bitmap_t& out, const uint8_t* data, size_t size)
{
    // Data too short for the magic makes the reader return zeros for what is absent, so the
    // comparison fails without a separate length test.
    byte_reader_t r(data, size);
    if (r.u32le() != kMagic)
        return false;
    const uint8_t* raw = r.take(sizeof(dds_header_t));
    if (!raw)
        return false;
    dds_header_t h;
    // Copying avoids reading integers through a pointer that may not be aligned.
    memcpy(&h, raw, sizeof h);
    uint32_t code = dds_identify_format(h.caps, h.pf.flags, h.pf.fourcc, h.pf.bit_count, h.pf.r_mask, h.pf.g_mask,
                                        h.pf.b_mask, h.pf.a_mask);
    if (!code)
        return false;
    int32_t bpp = dds_format_bpp(code);
    // Both values become int32_t later, and the limit also keeps their product within int64_t.
    if (h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
        return false;
    int64_t pixels = (int64_t)h.width * h.height;
    int64_t layers = 1;
    int32_t depth = 0;
    // A cube map has six faces of equal size, each counted as a layer.
    if (h.caps2 & kCaps2Cubemap)
        layers *= 6;
    // depth stays 0 unless the volume bit is set, whatever the header's field says. A volume that
    // declares depth 0 has no layers and so no bytes.
    if (h.caps2 & kCaps2Volume) {
        if (h.depth > 0x7FFFFFFF)
            return false;
        depth = (int32_t)h.depth;
        layers *= depth;
    }
    // pixels is tested alone first, so the multiplication only happens with a bounded factor.
    if (pixels > IMAGE_MAX_PIXELS || pixels * layers > IMAGE_MAX_PIXELS)
        return false;
    // A 64 x 64 volume of 4 slices at 32 bits needs 4096 * 32 / 8 * 4 = 65536 bytes.
    int64_t bytes = pixels * bpp / 8 * layers;
    // The data must all be there: a truncated file is not padded out.
    if (!r.seek((size_t)h.size + 4) || bytes > (int64_t)r.remaining())
        return false;
    bitmap_t img;
    // height is that of a single layer, so for cube maps and volumes the buffer is larger than
    // byte_count() reports.
    img.set_buffer(pixels_alloc(bytes), (int32_t)h.width, (int32_t)h.height, bpp);
    // The remaining length was checked above, so take cannot return null here. With no bytes
    // pixels is null and the copy is skipped.
    if (bytes > 0)
        memcpy(img.pixels, r.take((size_t)bytes), (size_t)bytes);
    out.swap(img);
    // These must follow the swap, which brings in the zeros of img for both fields.
    out.format = code;
    out.depth = depth;
    return true;
}
