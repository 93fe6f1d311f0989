// Compositor figures: an unchanged frame of 5,000 records, a full redraw of
// a 1280 x 800 window holding a 40 x 6 text table, a cached glyph look-up.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/core/xmlnode.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "gfx/surface.h"

namespace {

// Steady, so a change of the wall clock during a run cannot distort an interval.
typedef std::chrono::steady_clock clock_type;

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

const int kRows = 40, kCols = 6, kWidth = 1280, kHeight = 800;

// About 21 characters a cell, as a grouped function table shows them.
const char* const kCells[kCols] = {
    "LIBCMT.lib kernel32.dll",
    "crt0dat.obj mapview.obj",
    "CApp::CMainFrame::Base",
    "\xBA\xAF\xCA\xFD::Run(int,char *)",
    "0x00401A2C 0x0040FFFF",
    "1,234 bytes 5,678 ok",
};

// One frame of the table: background, row stripes, grid lines, the text.
void build_frame(drawlist_t& list, font_gdi_t& font, color_t background)
{
    // The background must stay the first record: main varies its colour to force a full redraw.
    list.add(0, 0, kWidth, kHeight, nullptr, background, DRAW_PAGE_SKIN);
    for (int r = 0; r < kRows; r++) {
        // Rows are 19 pixels high: the last, r = 39, starts at y = 751 and ends at 770, inside the
        // 800-pixel window.
        int32_t y = 10 + r * 19;
        if (r & 1)
            list.add(0, y, kWidth, 19, nullptr, 0xFFEEF2F8, DRAW_PAGE_SKIN);
        list.add(0, y + 18, kWidth, 1, nullptr, 0xFFD0D0D0, DRAW_PAGE_SKIN);
        for (int c = 0; c < kCols; c++) {
            char text[64];
            // The running number, 0 to 239, makes each cell's text different.
            snprintf(text, sizeof text, "%s %d", kCells[c], r * kCols + c);
            draw_run(font, &list, text, 8 + c * 210, y + 2, 0xFF202020, RUN_DRAW);
        }
    }
    for (int c = 1; c < kCols; c++)
        list.add(c * 210, 0, 1, kHeight, nullptr, 0xFFB0B0B0, DRAW_PAGE_SKIN);
}

// Discards what compose presents, so the timings leave out the cost of putting pixels on a screen.
struct null_sink_t : present_sink_t {
    void invalidate(const rect_t&) override {}
    void show(const surface_t&, const rect_t&, int32_t) override {}
};

}  // namespace

int main()
{
    drawlist_t list;
    bitmap_t skin(512, 256, 32);
    // Fills a 10 x 10 block at (480, 220) with 0xFF bytes: 40 bytes a row at 4 bytes a pixel.
    for (int32_t y = 220; y < 230; y++)
        memset(skin.row(y) + 480 * 4, 0xFF, 40);
    list.register_image_page(skin);
    xmlnode_t n("font");
    n.attr("fontname") = "\xCB\xCE\xCC\xE5";
    n.attr("fontsize") = "12";
    n.attr("fontcolor") = "ffffff";
    font_gdi_t* font = font_create(n, list, resource_loader_t());

    surface_t surface;
    null_sink_t sink;
    window_rect_t win;
    win.width = kWidth;
    win.height = kHeight;

    build_frame(list, *font, 0xFFFFFFFF);   // rasterises the glyphs
    // Read after a single build_frame, so it counts one frame's records.
    int records = list.used;
    surface.compose(list, win, &sink);

    const int kIdle = 2000;
    double idle = 0, build = 0;
    for (int i = 0; i < kIdle; i++) {
        auto t0 = clock_type::now();
        build_frame(list, *font, 0xFFFFFFFF);
        build += ms_since(t0);
        // The clock restarts here to keep building and composing apart.
        t0 = clock_type::now();
        surface.compose(list, win, &sink);
        idle += ms_since(t0);
    }
    const int kFull = 200;
    double full = 0;
    for (int i = 0; i < kFull; i++) {
        // Building stays outside the timer. i = 0 picks 0xFFFFFFFE because the idle loop ended on
        // 0xFFFFFFFF, so even the first timed frame differs from the one before it.
        build_frame(list, *font, (i & 1) ? 0xFFFFFFFF : 0xFFFFFFFE);   // the first record changes: all dirty
        auto t0 = clock_type::now();
        surface.compose(list, win, &sink);
        full += ms_since(t0);
    }
    const int kLookups = 10000000;
    const char* text = "LIBCMT.lib crt0dat.obj CApp 0x00401A2C";
    int len = (int)strlen(text);
    // Summing the returned values and testing the sum in the last printf keeps the optimiser from
    // dropping the look-ups.
    uintptr_t sink_sum = 0;
    auto t0 = clock_type::now();
    // These characters all occur in kCells, so the frames above have already needed them and no
    // first-time rasterising is timed.
    for (int i = 0; i < kLookups; i++)
        sink_sum += (uintptr_t)font->get_glyph((uint16_t)(unsigned char)text[i % len]);
    // Milliseconds to nanoseconds per call: 50 ms over 10,000,000 look-ups would be 5 ns.
    double lookup_ns = ms_since(t0) * 1e6 / kLookups;

    // One page is subtracted for the skin registered above.
    printf("gfx_compose: %d records per frame (%d glyph pages)\n", records, list.pages.count() - 1);
    printf("  unchanged frame: %.4f ms (target 0.05 ms, ratio %.2f)\n", idle / kIdle, idle / kIdle / 0.05);
    printf("  full redraw 1280x800: %.3f ms (target 8 ms, ratio %.2f)\n", full / kFull, full / kFull / 8.0);
    printf("  building the frame (draw_run per cell): %.3f ms\n", build / kIdle);
    printf("  cached glyph look-up: %.2f ns (%s)\n", lookup_ns, sink_sum ? "ok" : "?");
    delete font;
    return 0;
}
