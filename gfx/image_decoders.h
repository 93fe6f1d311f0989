// The skin image decoders: PSD, TGA, DDS, JPEG and BMP from a byte buffer.
// Each keeps its own depth and channel order and delivers bottom-up rows;
// turning them over and building pages is the image loader's job.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/bitmap.h"

// Images larger than this, or larger than their file could hold, are
// rejected before any pixel buffer is allocated.
const int64_t IMAGE_MAX_PIXELS = 64ll * 1024 * 1024;

// Chooses the decoder from the name (".psd", ".tga", ".dds", ".jpg", ".bmp",
// anywhere in it, tested in that order); unknown names fail.
bool image_decode(bitmap_t& out, const char* name, const uint8_t* data, size_t size);

bool decode_psd(bitmap_t& out, const uint8_t* data, size_t size);
bool decode_tga(bitmap_t& out, const uint8_t* data, size_t size, const char* name);
bool decode_dds(bitmap_t& out, const uint8_t* data, size_t size);
bool decode_jpeg(bitmap_t& out, const uint8_t* data, size_t size);
bool decode_bmp(bitmap_t& out, const uint8_t* data, size_t size);

// The libjpeg step on its own: a bottom-up buffer (from pixels_alloc) or null.
uint8_t* jpeg_decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* bpp);

// The D3DFORMAT code of a DDS pixel format description (0 when none matches)
// and the bits per pixel of a code (0 when unknown).
uint32_t dds_identify_format(uint32_t caps, uint32_t pf_flags, uint32_t fourcc, uint32_t bits, uint32_t r_mask,
                             uint32_t g_mask, uint32_t b_mask, uint32_t a_mask);
int32_t dds_format_bpp(uint32_t code);
