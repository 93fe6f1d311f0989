// JPEG through libjpeg from a memory buffer. A fatal library error jumps
// straight back here: control never continues inside the library after it.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "gfx/image_decoders.h"

namespace {

// Baseline JPEG spends at least about two bits on each 8 x 8 block of a
// flat picture; progressive end-of-band runs go further, but no skin image
// comes near this many pixels per file byte.
const int64_t kMaxPixelsPerByte = 2048;

struct jpeg_error_t {
    jpeg_error_mgr mgr;    // first, so the library's pointer is ours too
    jmp_buf escape;
};

struct jpeg_memory_source_t {
    jpeg_source_mgr mgr;   // first, for the same reason
    const uint8_t* data;
    size_t size;
};

void on_fatal_error(j_common_ptr cinfo)
{
    jpeg_error_t* err = (jpeg_error_t*)cinfo->err;
    longjmp(err->escape, 1);
}

void on_message(j_common_ptr) {}

void source_nothing(j_decompress_ptr) {}

// The whole buffer was handed over at once: asking for more means the file is cut short.
boolean source_fill(j_decompress_ptr cinfo)
{
    on_fatal_error((j_common_ptr)cinfo);
    return FALSE;
}

void source_skip(j_decompress_ptr cinfo, long n)
{
    if (n <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    size_t step = (size_t)n < src->bytes_in_buffer ? (size_t)n : src->bytes_in_buffer;
    src->next_input_byte += step;
    src->bytes_in_buffer -= step;
}

struct jpeg_job_t {
    jpeg_decompress_struct cinfo;
    jpeg_error_t err;
    jpeg_memory_source_t src;
    uint8_t* pixels = nullptr;
};

bool run(jpeg_job_t& job, const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* bpp)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.err.escape))
        return false;
    jpeg_read_header(&cinfo, TRUE);
    int64_t count = (int64_t)cinfo.image_width * cinfo.image_height;
    if (count > IMAGE_MAX_PIXELS || count > (int64_t)size * kMaxPixelsPerByte)
        return false;
    jpeg_start_decompress(&cinfo);
    int32_t w = (int32_t)cinfo.output_width, h = (int32_t)cinfo.output_height;
    int comps = cinfo.output_components;
    int64_t row = (int64_t)w * comps;
    job.pixels = pixels_alloc(row * h);
    if (!job.pixels)
        return false;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = job.pixels + (int64_t)(h - 1 - (int32_t)cinfo.output_scanline) * row;
        jpeg_read_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_decompress(&cinfo);
    *width = w;
    *height = h;
    *bpp = 8 * comps;
    return true;
}

}  // namespace

uint8_t* jpeg_decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* bpp)
{
    if (!data || size == 0)
        return nullptr;
    jpeg_job_t* job = new jpeg_job_t;
    job->cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = on_fatal_error;
    job->err.mgr.output_message = on_message;
    jpeg_create_decompress(&job->cinfo);
    job->src.data = data;
    job->src.size = size;
    jpeg_source_mgr& s = job->src.mgr;
    s.next_input_byte = data;
    s.bytes_in_buffer = size;
    s.init_source = source_nothing;
    s.fill_input_buffer = source_fill;
    s.skip_input_data = source_skip;
    s.resync_to_restart = jpeg_resync_to_restart;
    s.term_source = source_nothing;
    job->cinfo.src = &s;

    bool ok = run(*job, data, size, width, height, bpp);
    jpeg_destroy_decompress(&job->cinfo);
    uint8_t* pixels = job->pixels;
    delete job;
    if (!ok) {
        pixels_free(pixels);
        return nullptr;
    }
    return pixels;
}

bool decode_jpeg(bitmap_t& out, const uint8_t* data, size_t size)
{
    int32_t w = 0, h = 0, bpp = 0;
    uint8_t* pixels = jpeg_decode(data, size, &w, &h, &bpp);
    if (!pixels)
        return false;
    out.set_buffer(pixels, w, h, bpp);
    out.format = 0;
    out.depth = 0;
    return true;
}
