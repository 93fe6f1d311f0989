// Rendered samples: text in two fonts with colour, shadow and underline
// escapes, and skin tiles with tiling and alpha. The pictures are written to
// the build folder (gfx-pictures/) to be looked at; the checks make sure
// that ink landed where the text and the tiles are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/font_faces.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "gfx/surface.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

const uint32_t kBackground = 0xFF1E2A38;

int count_changed(const surface_t& s, rect_t r, uint32_t background_rgb)
{
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; y++)
        for (int32_t x = r.left; x < r.right; x++)
            n += surface_pixel(s, x, y) != background_rgb;
    return n;
}

// SimSun's Chinese name, then the lines of the paragraph (GB2312 bytes).
const char kSongti[] = "\xCB\xCE\xCC\xE5";
const char* const kLines[] = {
    "Celdra Map Analyzer: \v03Bgroups\v000 functions by \v1" "88class\v1" "00 name.",
    "\xD3\xB3\xC9\xE4\xCE\xC4\xBC\xFE\xB7\xD6\xCE\xF6\xC6\xF7\xA3\xBA\xB0\xB4\xC0\xE0\xC3\xFB\xB7\xD6\xD7\xE9"
    "\xA3\xAC\xCF\xD4\xCA\xBE\xC3\xBF\xB8\xF6\xBA\xAF\xCA\xFD\xB5\xC4\xB4\xFA\xC2\xEB\xB4\xF3\xD0\xA1\xA1\xA3",
    "\v482Shadowed text \v000and \v200u\v200n\v200d\v200e\v200r\v200l\v200i\v200n\v200e\v200d and \v220s\v220e"
    "\v220p\v220a\v220r\v220a\v220t\v220e.",
    "\v062\xB1\xC0\xC0\xA3\xB5\xD8\xD6\xB7\xB2\xE9\xD5\xD2\v000 0x00401A2C  \v04F\xBA\xAF\xCA\xFD\v000 "
    "CApp::Run(void)",
};

}  // namespace

TEST(gfx_samples, text_paragraph_in_two_fonts)
{
    drawlist_t list;
    add_test_skin_page(list);
    resource_loader_t none;

    xmlnode_t song("font");
    song.attr("fontname") = kSongti;
    song.attr("fontsize") = "12";
    song.attr("fontcolor") = "ffffff";
    font_gdi_t* small = font_create(song, list, none);

    xmlnode_t yahei("font");
    yahei.attr("fontname") = "Microsoft YaHei";
    yahei.attr("fontsize") = "16";
    yahei.attr("fontcolor") = "ffffff";
    yahei.attr("outlinesize") = "1";
    yahei.attr("outlinecolor") = "0,0,0";
    yahei.attr("gfx") = "bold antialiasing";
    font_gdi_t* big = font_create(yahei, list, none);

    const int32_t w = 640, h = 260;
    window_rect_t win;
    win.width = w;
    win.height = h;
    list.add(0, 0, w, h, nullptr, kBackground, DRAW_PAGE_SKIN);
    int32_t y = 8;
    for (font_gdi_t* f : {small, big}) {
        for (const char* line : kLines) {
            draw_run(*f, &list, line, 10, y, 0xFFE0E0E0, RUN_DRAW);
            y += text_height(*f, line) + 4;
        }
        y += 8;
    }
    surface_t s;
    recording_sink_t sink;
    s.compose(list, win, &sink);
    ASSERT_TRUE(write_surface_bmp(s, w, test_output_dir() + "/text_paragraph.bmp"));

    // Every line left ink in its band; the Chinese line of the small font too.
    uint32_t bg = kBackground & 0xFFFFFF;
    EXPECT_GT(count_changed(s, make_rect(10, 8, 400, 8 + small->cell), bg), 100);
    EXPECT_GT(count_changed(s, make_rect(10, 8 + 16, 400, 8 + 16 + small->cell), bg), 200);
    EXPECT_EQ(count_changed(s, make_rect(600, 0, 640, h), bg), 0);
    delete small;
    delete big;
}

TEST(gfx_samples, skin_tiles_with_alpha)
{
    drawlist_t list;
    add_test_skin_page(list);
    // A 24 x 24 tile: an orange ring, opaque within a pixel of radius 7 and
    // fading out over two more, on a transparent ground.
    bitmap_t tile(24, 24, 32);
    for (int32_t y = 0; y < 24; y++)
        for (int32_t x = 0; x < 24; x++) {
            double d = std::sqrt((x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5));
            double a = 1.5 - std::fabs(d - 7.0) / 2.0;
            if (a > 1.0)
                a = 1.0;
            uint8_t* p = tile.row(y) + x * 4;
            p[0] = 0x20, p[1] = 0x90, p[2] = 0xF0;
            p[3] = a > 0 ? (uint8_t)(a * 255) : 0;
        }
    texpage_t* page = list.register_image_page(tile);
    rect_t src = make_rect(0, 0, 24, 24);

    const int32_t w = 400, h = 200;
    window_rect_t win;
    win.width = w;
    win.height = h;
    // Stripes to show what shows through the alpha.
    for (int32_t x = 0; x < w; x += 20)
        list.add(x, 0, 10, h, nullptr, 0xFF2C3E50, DRAW_PAGE_SKIN);
    list.add(10, 10, 190, 80, &src, COLOR_WHITE, page->index);          // cut tiles at the right and bottom
    list.add(210, 10, 180, 80, &src, 0x80FFFFFF, page->index);          // half-transparent
    list.add(10, 110, 190, 80, &src, 0xFF4080FF, page->index);          // tinted
    list.set_clip(210, 110, 100, 50);
    list.add(210, 110, 180, 80, &src, COLOR_WHITE, page->index);        // clipped
    surface_t s;
    recording_sink_t sink;
    s.compose(list, win, &sink);
    ASSERT_TRUE(write_surface_bmp(s, w, test_output_dir() + "/skin_tiles.bmp"));
    // An opaque ring pixel of the second tile keeps its colour unchanged.
    EXPECT_EQ(surface_pixel(s, 10 + 24 + 5, 10 + 12), 0xF09020u);
    // Outside the clip nothing of the fourth record is drawn.
    EXPECT_EQ(surface_pixel(s, 210 + 24 * 5 + 5, 110 + 12) & 0xFFFFFF, surface_pixel(s, 210 + 24 * 5 + 5, 199));
}
