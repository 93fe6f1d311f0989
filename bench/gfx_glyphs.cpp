// Glyph rasterising figures: the 6,763 GB2312 hanzi of a 12-pixel font,
// plain and smoothed with an outline.
#include <chrono>
#include <cstdio>

#include "common/core/xmlnode.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"

namespace {

typedef std::chrono::steady_clock clock_type;

// GB2312 level 1 and 2 hanzi: rows 0xB0-0xF7, cells 0xA1-0xFE, less the five
// unused cells at the end of row 0xD7.
int rasterise_hanzi(font_gdi_t& font)
{
    int n = 0;
    for (int lead = 0xB0; lead <= 0xF7; lead++)
        for (int trail = 0xA1; trail <= 0xFE; trail++) {
            if (lead == 0xD7 && trail >= 0xFA)
                continue;
            font.get_glyph((uint16_t)(lead << 8 | trail));
            n++;
        }
    return n;
}

void run(const char* label, const char* gfx, const char* outline, double target_ms)
{
    drawlist_t list;
    bitmap_t skin(8, 8, 32);
    list.register_image_page(skin);
    xmlnode_t n("font");
    n.attr("fontname") = "\xCB\xCE\xCC\xE5";
    n.attr("fontsize") = "12";
    n.attr("fontcolor") = "ffffff";
    if (gfx)
        n.attr("gfx") = gfx;
    if (outline) {
        n.attr("outlinesize") = outline;
        n.attr("outlinecolor") = "0,0,0";
    }
    font_gdi_t* font = font_create(n, list, resource_loader_t());
    font->get_glyph('A');   // font lookup and face loading are not part of the figure
    auto t0 = clock_type::now();
    int count = rasterise_hanzi(*font);
    double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    printf("  %s: %d hanzi in %.1f ms, %.1f us each, %d pages", label, count, ms, ms * 1000 / count,
           list.pages.count() - 1);
    if (target_ms > 0)
        printf(" (target %.0f ms, ratio %.2f)", target_ms, ms / target_ms);
    printf("\n");
    delete font;
}

}  // namespace

int main()
{
    printf("gfx_glyphs:\n");
    run("12 px monochrome", nullptr, nullptr, 1000);
    run("12 px antialiasing + outline 1", "antialiasing", "1", 0);
    return 0;
}
