// The image decoders on small images written here in every depth they
// read, malformed ones too, and the image loader's stacking.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gfx/image_decoders.h"
#include "gfx/image_loader.h"

namespace {

typedef std::vector<uint8_t> bytes_t;

// Keeps the low 16 bits, low byte first. The 32-bit writers below are built from the 16-bit ones,
// so the order of their halves must match too.
void put16le(bytes_t& b, uint32_t v) { b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8)); }
void put32le(bytes_t& b, uint32_t v) { put16le(b, v & 0xFFFF), put16le(b, v >> 16); }
void put16be(bytes_t& b, uint32_t v) { b.push_back((uint8_t)(v >> 8)), b.push_back((uint8_t)v); }
void put32be(bytes_t& b, uint32_t v) { put16be(b, v >> 16), put16be(b, v & 0xFFFF); }

// The name matters as much as the bytes: it selects the decoder, so each test passes a name with
// the extension it means to reach.
bool decode(bitmap_t& out, const char* name, const bytes_t& b) { return image_decode(out, name, b.data(), b.size()); }

// --- PSD -------------------------------------------------------------------

// planes[c] holds the w * h bytes of channel c, top row first.
bytes_t make_psd(int channels, uint32_t w, uint32_t h, int mode, const std::vector<bytes_t>& planes, bool packbits)
{
    // The parts before the pixels have fixed sizes: the compression word is at byte 42 and what
    // follows it starts at 44. The malformed-file test changes bytes by these offsets, so a field
    // added or resized here moves its targets.
    bytes_t b = {'8', 'B', 'P', 'S'};
    put16be(b, 1);
    b.insert(b.end(), 6, 0);
    put16be(b, (uint32_t)channels);
    // PSD stores the height before the width, the reverse of this function's parameters.
    put32be(b, h);
    put32be(b, w);
    put16be(b, 8);
    put16be(b, (uint32_t)mode);
    put32be(b, 0);                     // colour mode data
    put32be(b, 4);                     // image resources: four bytes to skip
    // Non-zero filler: a reader that failed to skip these four bytes would take them for the
    // length of the next section.
    b.insert(b.end(), 4, 0xEE);
    put32be(b, 0);                     // layers
    put16be(b, packbits ? 1 : 0);
    if (!packbits) {
        for (const bytes_t& p : planes)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    }
    for (size_t i = 0; i < (size_t)h * planes.size(); i++)
        put16be(b, 0);                 // row lengths (skipped by the reader)
    // Header 257 - n repeats the next byte n times, here twice. The run stands for p[0] and p[1],
    // so a plane survives the round trip only if these two are equal: 10, 10, 12, 13 becomes 255,
    // 10, 128, 1, 12, 13.
    for (const bytes_t& p : planes) {
        // A run of the first byte, then the rest literally.
        b.push_back((uint8_t)(257 - 2));
        b.push_back(p[0]);
        b.push_back(128);              // no-op packet
        // A literal packet stores its count less one. After the run p.size() - 2 bytes remain, so
        // a plane needs at least three bytes; four give header 1 and two literals.
        b.push_back((uint8_t)(p.size() - 3));
        b.insert(b.end(), p.begin() + 2, p.end());
    }
    return b;
}

TEST(gfx_decode_psd, rgb_raw_and_rgba_packbits)
{
    // 2 x 2: top row (R1, R2), bottom row (R3, R4) per channel.
    std::vector<bytes_t> rgb = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};
    bitmap_t b;
    ASSERT_TRUE(decode(b, "skin.psd", make_psd(3, 2, 2, 3, rgb, false)));
    EXPECT_EQ(b.bpp, 24);
    // Bottom-up, B G R: memory row 0 is the picture's bottom row.
    const uint8_t want[] = {32, 22, 12, 33, 23, 13, 30, 20, 10, 31, 21, 11};
    EXPECT_EQ(0, memcmp(b.pixels, want, sizeof want));

    // Each plane starts with two equal bytes because make_psd packs them as one run.
    std::vector<bytes_t> rgba = {{10, 10, 12, 13}, {20, 20, 22, 23}, {30, 30, 32, 33}, {40, 40, 42, 43}};
    bitmap_t c;
    ASSERT_TRUE(decode(c, "skin.psd", make_psd(4, 2, 2, 3, rgba, true)));
    EXPECT_EQ(c.bpp, 32);
    // The fourth plane becomes the alpha byte, and the rows are turned over just as in the raw
    // case.
    const uint8_t want4[] = {32, 22, 12, 42, 33, 23, 13, 43, 30, 20, 10, 40, 30, 20, 10, 40};
    EXPECT_EQ(0, memcmp(c.pixels, want4, sizeof want4));
}

TEST(gfx_decode_psd, grey_and_five_channels)
{
    bitmap_t g;
    ASSERT_TRUE(decode(g, "a.psd", make_psd(1, 2, 1, 1, {{7, 9}}, false)));
    EXPECT_EQ(g.bpp, 8);
    EXPECT_EQ(g.pixels[0], 7);   // no channel swap
    EXPECT_EQ(g.pixels[1], 9);

    bitmap_t five;
    // With five channels the alpha comes from the last plane, 5; the fourth, 4, is dropped.
    ASSERT_TRUE(decode(five, "a.psd", make_psd(5, 1, 1, 3, {{1}, {2}, {3}, {4}, {5}}, false)));
    EXPECT_EQ(five.bpp, 32);
    EXPECT_EQ(0, memcmp(five.pixels, "\x03\x02\x01\x05", 4));
}

TEST(gfx_decode_psd, rejects_malformed_files)
{
    std::vector<bytes_t> rgb = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    // This has the shape that the first test decodes, so each case fails through its one change.
    // It is 56 bytes long, 12 of them pixels: cutting it to 50 leaves half the pixels. Byte 29 is
    // the low byte of the colour mode data length, and 127 runs past the end.
    bytes_t good = make_psd(3, 2, 2, 3, rgb, false);
    // Losing the last byte leaves the final literal packet one byte short of its count.
    bytes_t packed = make_psd(3, 2, 2, 3, rgb, true);
    struct {
        const char* what;
        size_t at;      // byte to change, or size to cut to when value < 0
        int value;
        const bytes_t* base;
    } cases[] = {
        {"signature", 0, 'X', &good},   {"version", 5, 2, &good},        {"depth 16", 23, 16, &good},
        {"CMYK", 25, 4, &good},         {"compression 2", 43, 2, &good}, {"no channels", 13, 0, &good},
        {"truncated raw", 50, -1, &good}, {"truncated PackBits", packed.size() - 1, -1, &packed},
        {"section past the end", 29, 0x7F, &good},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that the changes do not add up.
        bytes_t b = *c.base;
        if (c.value < 0)
            b.resize(c.at);
        else
            b[c.at] = (uint8_t)c.value;
        bitmap_t out;
        EXPECT_FALSE(decode(out, "x.psd", b)) << c.what;
    }
    // Sizes that the file cannot hold are refused before allocating: raw,
    // PackBits past its best ratio, and past the 64-megapixel limit.
    bitmap_t out;
    EXPECT_FALSE(decode(out, "x.psd", make_psd(1, 40000, 40000, 1, {{0}}, false)));
    // One million pixels are within the limit, but two PackBits bytes yield at most 128, far too
    // few from this handful. The plane has three bytes because make_psd needs them.
    EXPECT_FALSE(decode(out, "x.psd", make_psd(1, 1000000, 1, 1, {{0, 0, 0}}, true)));
    EXPECT_FALSE(decode(out, "x.psd", make_psd(1, 0x7FFFFFFF, 1, 1, {{0, 0, 0}}, true)));
}

// --- TGA -------------------------------------------------------------------

bytes_t tga_header(int type, int w, int h, int bits, int descriptor, int id_length = 0, int cmap_len = 0,
                   int cmap_bits = 0)
{
    // The fixed TGA header is 18 bytes, with its two-byte fields low byte first; fields not set
    // here stay 0.
    bytes_t b(18, 0);
    b[0] = (uint8_t)id_length;
    b[2] = (uint8_t)type;
    b[5] = (uint8_t)cmap_len, b[6] = (uint8_t)(cmap_len >> 8);
    b[7] = (uint8_t)cmap_bits;
    b[12] = (uint8_t)w, b[13] = (uint8_t)(w >> 8);
    b[14] = (uint8_t)h, b[15] = (uint8_t)(h >> 8);
    b[16] = (uint8_t)bits;
    b[17] = (uint8_t)descriptor;
    // The ID and the colour map lie between header and pixels, so the reader must skip both: two
    // 24-bit entries take 6 bytes. A wrong skip would show as 0xAB in the pixels.
    b.insert(b.end(), (size_t)id_length + (size_t)cmap_len * cmap_bits / 8, 0xAB);
    return b;
}

TEST(gfx_decode_tga, true_colour_rows_are_bottom_up_whatever_the_origin)
{
    // Picture: top row (1,2,3)(4,5,6), bottom row (7,8,9)(10,11,12), B G R bytes.
    bytes_t bottom_first = tga_header(2, 2, 2, 24, 0);
    for (int v : {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6})
        bottom_first.push_back((uint8_t)v);
    // Bit 0x20 of the descriptor says that the top row comes first. The decoder has to turn these
    // rows over, while those of the first file already lie in the wanted order.
    bytes_t top_first = tga_header(2, 2, 2, 24, 0x20);
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        top_first.push_back((uint8_t)v);
    bitmap_t a, b;
    ASSERT_TRUE(decode(a, "a.tga", bottom_first));
    // The upper-case extension also shows that the choice of decoder ignores case.
    ASSERT_TRUE(decode(b, "b.TGA", top_first));
    EXPECT_EQ(a.bpp, 24);
    EXPECT_EQ(0, memcmp(a.pixels, b.pixels, 12));
    EXPECT_EQ(a.pixels[0], 7);
}

TEST(gfx_decode_tga, eight_and_thirty_two_bits_after_id_and_colour_map)
{
    bytes_t grey = tga_header(3, 2, 1, 8, 0, 3);
    grey.push_back(5), grey.push_back(6);
    bitmap_t g;
    ASSERT_TRUE(decode(g, "g.tga", grey));
    EXPECT_EQ(g.bpp, 8);
    EXPECT_EQ(g.pixels[1], 6);

    // One pixel after a map of two 24-bit entries, six bytes to skip.
    bytes_t mapped = tga_header(1, 1, 1, 8, 0, 0, 2, 24);
    mapped.push_back(1);
    bitmap_t m;
    ASSERT_TRUE(decode(m, "m.tga", mapped));
    EXPECT_EQ(m.pixels[0], 1);   // the index; the map is not applied

    bytes_t rgba = tga_header(2, 1, 1, 32, 0);
    for (int v : {1, 2, 3, 4})
        rgba.push_back((uint8_t)v);
    bitmap_t c;
    ASSERT_TRUE(decode(c, "c.tga", rgba));
    EXPECT_EQ(0, memcmp(c.pixels, "\x01\x02\x03\x04", 4));

    // An uncompressed 16-bit image counts as decoded but has no pixels, so a caller must test the
    // pixel pointer as well as the result.
    bytes_t sixteen = tga_header(2, 2, 2, 16, 0);
    sixteen.insert(sixteen.end(), 8, 0);
    bitmap_t s;
    ASSERT_TRUE(decode(s, "s.tga", sixteen));
    EXPECT_EQ(s.pixels, nullptr);
}

TEST(gfx_decode_tga, run_length_packets)
{
    // 4 pixels: a run of 3 of (1,2,3), then one raw (4,5,6); stored red first.
    bytes_t b = tga_header(10, 4, 1, 24, 0);
    // A packet header holds the count less one, and its high bit marks a run: 0x82 repeats one
    // pixel three times, 0x00 is followed by one raw pixel.
    for (int v : {0x82, 1, 2, 3, 0x00, 4, 5, 6})
        b.push_back((uint8_t)v);
    bitmap_t out;
    ASSERT_TRUE(decode(out, "r.tga", b));
    // Type 10 has the first and third byte of each pixel exchanged, 1, 2, 3 to 3, 2, 1, whereas
    // type 2 above keeps its bytes as stored.
    EXPECT_EQ(0, memcmp(out.pixels, "\x03\x02\x01\x03\x02\x01\x03\x02\x01\x06\x05\x04", 12));

    bytes_t alpha = tga_header(10, 2, 1, 32, 0);
    for (int v : {0x81, 1, 2, 3, 9})
        alpha.push_back((uint8_t)v);
    bitmap_t a;
    ASSERT_TRUE(decode(a, "r.tga", alpha));
    // The exchange leaves the fourth byte, alpha, in its place.
    EXPECT_EQ(0, memcmp(a.pixels, "\x03\x02\x01\x09\x03\x02\x01\x09", 8));

    bytes_t over = tga_header(10, 4, 1, 24, 0);
    for (int v : {0x00, 1, 2, 3, 0x83, 4, 5, 6})   // one raw pixel, then a run of 4: 5 > 4
        over.push_back((uint8_t)v);
    bitmap_t o;
    // A packet that would pass the last pixel fails the image; it is not cut to fit.
    EXPECT_FALSE(decode(o, "r.tga", over));

    bytes_t cut = tga_header(10, 4, 1, 24, 0);
    // Header 0x01 announces two raw pixels, six bytes, but only four follow.
    for (int v : {0x01, 1, 2, 3, 4})
        cut.push_back((uint8_t)v);
    EXPECT_FALSE(decode(o, "r.tga", cut));
}

TEST(gfx_decode_tga, rejects_malformed_files)
{
    bitmap_t o;
    bytes_t type9 = tga_header(9, 1, 1, 8, 0);
    type9.push_back(0);
    EXPECT_FALSE(decode(o, "x.tga", type9));
    // 10 x 10 pixels of 3 bytes need 300 bytes; 100 are there.
    bytes_t short_data = tga_header(2, 10, 10, 24, 0);
    short_data.insert(short_data.end(), 100, 0);
    EXPECT_FALSE(decode(o, "x.tga", short_data));
    // 65535 * 65535 * 4 is about 17 thousand million bytes, more than 32 bits hold: a size worked
    // out in 32 bits would wrap to a smaller one.
    bytes_t huge = tga_header(2, 65535, 65535, 32, 0);
    EXPECT_FALSE(decode(o, "x.tga", huge));
    bytes_t map_past_end = tga_header(2, 1, 1, 8, 0);
    // The map fields are set after tga_header has run, since it would otherwise append the map's
    // bytes. They claim 65535 entries of 4 bytes in a file that ends at its header.
    map_past_end[5] = 0xFF, map_past_end[6] = 0xFF, map_past_end[7] = 32;
    EXPECT_FALSE(decode(o, "x.tga", map_past_end));
    // Grey with 16 bits is refused outright, unlike 16-bit true colour, which decodes to no
    // pixels.
    bytes_t grey16 = tga_header(3, 2, 2, 16, 0);
    grey16.insert(grey16.end(), 8, 0);
    EXPECT_FALSE(decode(o, "x.tga", grey16));
    // One byte less than the header.
    EXPECT_FALSE(decode(o, "x.tga", bytes_t(17, 0)));
}

// --- DDS -------------------------------------------------------------------

bytes_t make_dds(uint32_t w, uint32_t h, uint32_t pf_flags, uint32_t fourcc, uint32_t bits, uint32_t r, uint32_t g,
                 uint32_t bl, uint32_t a, uint32_t caps, uint32_t caps2, uint32_t depth, size_t data_bytes)
{
    // The magic and the 124-byte header make 128 bytes, and the pixel data follows directly. The
    // order of the calls is the file layout.
    bytes_t b;
    put32le(b, 0x20534444);
    put32le(b, 124);
    put32le(b, 0);
    put32le(b, h);
    put32le(b, w);
    put32le(b, 0);
    put32le(b, depth);
    put32le(b, 0);
    b.insert(b.end(), 44, 0);
    put32le(b, 32);
    put32le(b, pf_flags);
    put32le(b, fourcc);
    put32le(b, bits);
    put32le(b, r), put32le(b, g), put32le(b, bl), put32le(b, a);
    put32le(b, caps);
    put32le(b, caps2);
    b.insert(b.end(), 12, 0);
    // Each data byte is its own offset (modulo 256), so a test can tell from a value where it was
    // read.
    for (size_t i = 0; i < data_bytes; i++)
        b.push_back((uint8_t)i);
    return b;
}

// The letters "DXT1" with D in the lowest byte, so that put32le writes them in reading order.
const uint32_t kDxt1 = 0x31545844;

TEST(gfx_decode_dds, formats_by_masks_and_fourcc)
{
    bitmap_t argb;
    ASSERT_TRUE(decode(argb, "a.dds",
                       make_dds(2, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x1002, 0, 0, 16)));
    EXPECT_EQ(argb.format, 21u);
    EXPECT_EQ(argb.bpp, 32);
    // 2 x 2 x 4 = 16 bytes, and the last one is still the file's last: rows stay in file order.
    // Turned over, this place would hold 7.
    EXPECT_EQ(argb.pixels[15], 15);

    bitmap_t rgb565;
    ASSERT_TRUE(decode(rgb565, "a.dds", make_dds(4, 1, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 0x1000, 0, 0, 8)));
    EXPECT_EQ(rgb565.format, 23u);
    EXPECT_EQ(rgb565.bpp, 16);

    bitmap_t cube;
    // A cube map stores six faces of 64 * 64 * 4 / 8 = 2048 bytes each; the file must hold them
    // all, while byte_count gives a single face.
    ASSERT_TRUE(decode(cube, "c.dds", make_dds(64, 64, 0x4, kDxt1, 0, 0, 0, 0, 0, 0x1000, 0x200, 0, 64 * 64 * 4 / 8 * 6)));
    EXPECT_EQ(cube.format, kDxt1);
    EXPECT_EQ(cube.bpp, 4);
    EXPECT_EQ(cube.byte_count() * 6, 64 * 64 * 4 / 8 * 6);

    bitmap_t volume;
    // Three slices of 2 x 2 pixels at one byte make the 12 data bytes.
    ASSERT_TRUE(decode(volume, "v.dds", make_dds(2, 2, 0x40, 0, 8, 0xE0, 0x1C, 0x3, 0, 0x1000, 0x200000, 3, 12)));
    EXPECT_EQ(volume.format, 27u);
    EXPECT_EQ(volume.depth, 3);
}

TEST(gfx_decode_dds, rejects_unknown_formats_and_short_files)
{
    // The short file below is one byte short: 8 x 8 pixels at 4 bits take 32 bytes and it has 31.
    bitmap_t o;
    // Masks of no listed format.
    EXPECT_FALSE(decode(o, "a.dds", make_dds(1, 1, 0x41, 0, 32, 1, 2, 3, 4, 0x1002, 0, 0, 4)));
    // A listed format but no caps bit in common.
    EXPECT_FALSE(decode(o, "a.dds", make_dds(1, 1, 0x4, kDxt1, 0, 0, 0, 0, 0, 0x2, 0, 0, 8)));
    // Data shorter than the top level.
    EXPECT_FALSE(decode(o, "a.dds", make_dds(8, 8, 0x4, kDxt1, 0, 0, 0, 0, 0, 0x1000, 0, 0, 31)));
    // Valid but for the first byte, so only the magic can be the reason for refusal.
    bytes_t bad_magic = make_dds(1, 1, 0x4, kDxt1, 0, 0, 0, 0, 0, 0x1000, 0, 0, 8);
    bad_magic[0] = 'X';
    EXPECT_FALSE(decode(o, "a.dds", bad_magic));
    // 100000 * 100000 / 2 is 5 thousand million bytes, beyond 32 bits, against 8 in the file.
    EXPECT_FALSE(decode(o, "a.dds", make_dds(100000, 100000, 0x4, kDxt1, 0, 0, 0, 0, 0, 0x1000, 0, 0, 8)));
    // A known FourCC without a bit count ("RGBG") decodes to an image without pixels.
    ASSERT_TRUE(decode(o, "a.dds", make_dds(2, 2, 0x4, 0x47424752, 0, 0, 0, 0, 0, 0x1000, 0, 0, 0)));
    // The call succeeds with 0 bits per pixel, another case where true does not promise pixels.
    EXPECT_EQ(o.bpp, 0);
    EXPECT_EQ(o.pixels, nullptr);
}

// --- JPEG ------------------------------------------------------------------

// Encodes w x h pixels (top row first) with libjpeg.
bytes_t make_jpeg(int w, int h, int components, const std::vector<uint8_t>& pixels)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the output itself and enlarges it as needed; out and
    // size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so the input fields have to be set first, and the
    // quality after, or the defaults would replace it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. The vector must hold w
        // * h * components bytes without row padding.
        JSAMPROW row = (JSAMPROW)&pixels[(size_t)c.next_scanline * w * components];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Copied after the finish, which flushes the last bytes, and before the free.
    bytes_t b(out, out + size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the memory destination's buffer; that is left to
    // the caller.
    free(out);
    return b;
}

TEST(gfx_decode_jpeg, colour_and_grey_bottom_up)
{
    // Top half red, bottom half blue.
    std::vector<uint8_t> px;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            px.push_back(y < 8 ? 255 : 0);
            px.push_back(0);
            px.push_back(y < 8 ? 0 : 255);
        }
    bitmap_t b;
    ASSERT_TRUE(decode(b, "photo.jpg", make_jpeg(16, 16, 3, px)));
    EXPECT_EQ(b.bpp, 24);
    EXPECT_EQ(b.width, 16);
    // Memory row 0 is the bottom (blue) line; bytes are R G B.
    EXPECT_LT(b.pixels[0], 40);
    // JPEG is lossy even at quality 100, so the test uses wide limits, not exact bytes.
    EXPECT_GT(b.pixels[2], 200);
    EXPECT_GT(b.row(15)[0], 200);

    std::vector<uint8_t> grey(8 * 8, 128);
    bitmap_t g;
    ASSERT_TRUE(decode(g, "g.jpg", make_jpeg(8, 8, 1, grey)));
    EXPECT_EQ(g.bpp, 8);
    EXPECT_NEAR(g.pixels[0], 128, 2);
}

TEST(gfx_decode_jpeg, truncated_and_garbage_fail)
{
    std::vector<uint8_t> px(32 * 32 * 3);
    // A varied pattern gives the stream real picture data, so that cutting it in half loses rows
    // as well as the end marker.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 7);
    bytes_t j = make_jpeg(32, 32, 3, px);
    bitmap_t o;
    bytes_t cut(j.begin(), j.begin() + (long)j.size() / 2);
    EXPECT_FALSE(decode(o, "a.jpg", cut));
    // The failure must not leave a partly filled picture behind.
    EXPECT_EQ(o.pixels, nullptr);
    EXPECT_FALSE(decode(o, "a.jpg", bytes_t(100, 0x55)));
    // An empty vector may hand over a null pointer with size 0; that too must just fail.
    EXPECT_FALSE(decode(o, "a.jpg", bytes_t()));
}

// --- BMP -------------------------------------------------------------------

bytes_t bmp_header(int32_t w, int32_t h, int bits, uint32_t colors, uint32_t data_offset)
{
    // File header (14 bytes) and info header (40) end at byte 54, where the palette or the rows
    // follow. Negative sizes pass through the unsigned cast with their bits unchanged.
    bytes_t b = {'B', 'M'};
    put32le(b, 0);
    put32le(b, 0);
    put32le(b, data_offset);
    put32le(b, 40);
    put32le(b, (uint32_t)w);
    put32le(b, (uint32_t)h);
    put16le(b, 1);
    put16le(b, (uint32_t)bits);
    put32le(b, 0);
    put32le(b, 0);
    put32le(b, 0);
    put32le(b, 0);
    put32le(b, colors);
    put32le(b, 0);
    return b;
}

TEST(gfx_decode_bmp, depths)
{
    // 24 bits, 1 x 2, rows padded to 4 bytes; the data offset field is ignored.
    bytes_t b24 = bmp_header(1, 2, 24, 0, 999);
    for (int v : {1, 2, 3, 0, 4, 5, 6, 0})
        b24.push_back((uint8_t)v);
    bitmap_t a;
    ASSERT_TRUE(decode(a, "a.bmp", b24));
    EXPECT_EQ(a.bpp, 24);
    // Rows stay in file order without their padding byte, and the first and third byte of each
    // pixel are exchanged.
    EXPECT_EQ(0, memcmp(a.pixels, "\x03\x02\x01\x06\x05\x04", 6));

    bytes_t b32 = bmp_header(1, 1, 32, 0, 54);
    for (int v : {1, 2, 3, 4})
        b32.push_back((uint8_t)v);
    bitmap_t c;
    ASSERT_TRUE(decode(c, "c.bmp", b32));
    EXPECT_EQ(0, memcmp(c.pixels, "\x03\x02\x01\x04", 4));

    // Two palette entries of 4 bytes, then one row of two indexes padded to 4 bytes.
    bytes_t b8 = bmp_header(2, 1, 8, 2, 0);
    for (int v : {10, 20, 30, 0, 40, 50, 60, 0})   // palette B G R x
        b8.push_back((uint8_t)v);
    for (int v : {1, 0, 0, 0})
        b8.push_back((uint8_t)v);
    bitmap_t p;
    ASSERT_TRUE(decode(p, "p.bmp", b8));
    EXPECT_EQ(p.bpp, 24);
    // Index 1 comes first: 40, 50, 60 turns into 60, 50, 40 (3C 32 28), then index 0 gives 30, 20,
    // 10.
    EXPECT_EQ(0, memcmp(p.pixels, "\x3C\x32\x28\x1E\x14\x0A", 6));

    // One-bit files do follow the data offset: 54 + 8 = 62 leads past the two palette entries.
    bytes_t b1 = bmp_header(10, 1, 1, 0, 62);
    b1.insert(b1.end(), 8, 0);         // palette the reader skips by the offset
    for (int v : {0xA0, 0x40, 0, 0})
        b1.push_back((uint8_t)v);
    bitmap_t m;
    ASSERT_TRUE(decode(m, "m.bmp", b1));
    EXPECT_EQ(m.bpp, 8);
    // Bits are read from the highest down, a set bit giving 0 and a clear one 255. 0xA0 is 1010
    // 0000 and 0x40 supplies the last two pixels, 0 and 1.
    EXPECT_EQ(0, memcmp(m.pixels, "\x00\xFF\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 10));
}

TEST(gfx_decode_bmp, malformed_and_odd_files)
{
    bitmap_t o;
    // A negative height is accepted but yields no pixels.
    bytes_t neg = bmp_header(2, -2, 24, 0, 54);
    neg.insert(neg.end(), 16, 0);
    ASSERT_TRUE(decode(o, "n.bmp", neg));
    EXPECT_EQ(o.pixels, nullptr);
    bytes_t b16 = bmp_header(1, 1, 16, 0, 54);
    b16.insert(b16.end(), 4, 0);
    EXPECT_FALSE(decode(o, "x.bmp", b16));
    // 1000 palette entries would need 4000 bytes; 40 follow the header.
    bytes_t palette = bmp_header(1, 1, 8, 1000, 54);
    palette.insert(palette.end(), 40, 0);
    EXPECT_FALSE(decode(o, "x.bmp", palette));
    // 100 rows of 300 bytes need 30000 bytes.
    bytes_t short_rows = bmp_header(100, 100, 24, 0, 54);
    short_rows.insert(short_rows.end(), 1000, 0);
    EXPECT_FALSE(decode(o, "x.bmp", short_rows));
    // Width times height times 4 exceeds even a signed 64-bit number, so the sizes must be limited
    // before they are multiplied.
    bytes_t huge = bmp_header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 54);
    EXPECT_FALSE(decode(o, "x.bmp", huge));
    // One bit per pixel, since that is the depth whose reader uses the offset; here it points far
    // past the end.
    bytes_t offset_past_end = bmp_header(8, 1, 1, 0, 0xFFFFFFF0);
    offset_past_end.insert(offset_past_end.end(), 4, 0);
    EXPECT_FALSE(decode(o, "x.bmp", offset_past_end));
    bytes_t magic = bmp_header(1, 1, 24, 0, 54);
    magic[0] = 'X';
    magic.insert(magic.end(), 4, 0);
    EXPECT_FALSE(decode(o, "x.bmp", magic));
}

TEST(gfx_decode, choice_by_name)
{
    bytes_t b24 = bmp_header(1, 1, 24, 0, 54);
    b24.insert(b24.end(), 4, 9);
    bitmap_t o;
    EXPECT_TRUE(decode(o, "SKIN.BMP", b24));
    // The name decides, not the content: these same bytes decode under a .bmp name.
    EXPECT_FALSE(decode(o, "skin.PNG", b24));
    EXPECT_FALSE(decode(o, "skin.bmp.psd", b24));   // ".psd" is tested first
    std::vector<bytes_t> grey = {{1, 2}};
    // ".psd" is found anywhere in the name, not only at its end.
    EXPECT_TRUE(decode(o, "skin.psd.bak", make_psd(1, 2, 1, 1, grey, false)));
    EXPECT_FALSE(decode(o, nullptr, b24));
}

// --- loader ------------------------------------------------------------------

struct fake_resources_t {
    std::map<std::string, bytes_t> files;
    // Stands in for the resource source. An unknown name returns false and leaves out untouched,
    // which is how the loader learns that a file is missing.
    bool load(const char* name, memfile_t& out)
    {
        auto it = files.find(name);
        if (it == files.end())
            return false;
        // The bytes are copied into a block from memfile_t's own allocator because open_memory is
        // given the block, and nothing here frees it.
        char* block = memfile_t::alloc_block((int32_t)it->second.size());
        memcpy(block, it->second.data(), it->second.size());
        return out.open_memory(name, block, (int32_t)it->second.size());
    }
};

TEST(gfx_image_loader, stacks_the_application_image_below_the_framework_image)
{
    fake_resources_t res;
    // Framework: 2 x 2, 32 bits, rows bottom-up in the file: bottom (1..), top (2..).
    bytes_t fw = bmp_header(2, 2, 32, 0, 54);
    for (int v : {1, 1, 1, 255, 1, 1, 1, 255, 2, 2, 2, 255, 2, 2, 2, 255})
        fw.push_back((uint8_t)v);
    bytes_t app = bmp_header(2, 1, 32, 0, 54);
    for (int v : {3, 3, 3, 255, 3, 3, 3, 255})
        app.push_back((uint8_t)v);
    res.files["skin.bmp"] = fw;
    res.files["app.bmp"] = app;
    // Present but too short for a BMP header: it loads and then fails to decode, unlike a missing
    // file.
    res.files["broken.bmp"] = bytes_t(10, 0);
    resource_loader_t loader = resource_loader_of(res);

    drawlist_t list;
    // The heights add up, 2 + 1 = 3, with both images 2 pixels wide.
    texpage_t* page = load_image_page(list, loader, "skin.bmp", "app.bmp");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->index, 0u);
    ASSERT_EQ(page->bitmap.height, 3);
    EXPECT_EQ(page->bitmap.row(0)[0], 2);   // top-down now: the framework's top row first
    EXPECT_EQ(page->bitmap.row(1)[0], 1);
    EXPECT_EQ(page->bitmap.row(2)[0], 3);
    // A single slot covers the joined picture, so its bottom is the full height, 3.
    ASSERT_EQ(page->slots.count(), 1);
    EXPECT_EQ(page->slots[0].key, SLOT_IMAGE);
    EXPECT_EQ(page->slots[0].bottom, 3);

    // Without the first image there is no page at all: the result is null and the list still holds
    // one page.
    EXPECT_EQ(load_image_page(list, loader, "missing.bmp", nullptr), nullptr);
    EXPECT_EQ(list.pages.count(), 1);
    // A file that exists but cannot be decoded still takes a page and an index, with null pixels,
    // and the missing second image does not change that. A caller has to check the pixels, not
    // just the page.
    texpage_t* broken = load_image_page(list, loader, "broken.bmp", "missing.bmp");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->bitmap.pixels, nullptr);
    EXPECT_EQ(broken->index, 1u);
}

}  // namespace
