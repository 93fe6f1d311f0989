// Helpers shared by the graphics tests: a skin page with the white fill
// patch, a sink that records what the compositor asks of the window, and a
// writer that saves a surface as a BMP file to look at.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/drawlist.h"
#include "gfx/surface.h"

struct recording_sink_t : present_sink_t {
    std::vector<rect_t> invalidated;
    std::vector<rect_t> shown;
    std::vector<int32_t> shown_src_y;
    void invalidate(const rect_t& r) override { invalidated.push_back(r); }
    void show(const surface_t&, const rect_t& r, int32_t src_y) override
    {
        shown.push_back(r);
        shown_src_y.push_back(src_y);
    }
};

// Page 0: a 512 x 256 32-bit skin, transparent except the opaque white fill
// patch at (480, 220)-(490, 230).
texpage_t* add_test_skin_page(drawlist_t& list);

// Pixel (x, y) of the window (y from the top) as 0xRRGGBB.
uint32_t surface_pixel(const surface_t& s, int32_t x, int32_t y);
// Sets every byte of the surface's buffer.
void surface_fill(surface_t& s, uint8_t value);

// Writes the surface's visible part (window width x height) as a 24-bit BMP.
bool write_surface_bmp(const surface_t& s, int32_t width, const std::string& path);
// A 32-bit bitmap of one colour (B G R A bytes from 0xAARRGGBB).
void fill_bitmap32(bitmap_t& b, int32_t w, int32_t h, uint32_t argb);
// Directory for pictures written by the tests (created on demand).
std::string test_output_dir();
