// Colour texts and rich-text runs of any bytes: parse_color on a buffer
// that ends exactly where the input does, and the escape and stepping rules
// on the same bytes as a text.
#include <cstdlib>
#include <cstring>

#include "common/core/xmlnode.h"
#include "gfx/color.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly `size` bytes, no terminator: a read past the end is an ASan report.
    char* exact = (char*)malloc(size ? size : 1);
    memcpy(exact, data, size);
    parse_color(exact, (int)size);
    free(exact);

    char* text = (char*)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    parse_color(text);
    static drawlist_t* list = nullptr;
    static font_gdi_t* font = nullptr;
    if (!font) {
        list = new drawlist_t;
        bitmap_t skin(8, 8, 32);
        list->register_image_page(skin);
        xmlnode_t n("font");
        n.attr("fontsize") = "12";
        n.attr("fontcolor") = "ffffff";
        font = font_create(n, *list, resource_loader_t());
    }
    // Stepping back is quadratic by design; a few kilobytes cover every rule.
    if (strlen(text) > 4096)
        text[4096] = 0;
    int len = (int)strlen(text);
    int32_t measured = measure_text(*font, text);
    list->clear();
    int32_t drawn = draw_run(*font, list, text, 0, 0, 0xFFFFFFFF, RUN_DRAW);
    if (measured != drawn)
        __builtin_trap();
    list->clear();
    for (int i = 0; i < len;) {
        int n = next_char(text, i);
        if (n <= i || n > len)
            __builtin_trap();
        if (char_start_before(text, n) != i)
            __builtin_trap();
        char_width(*font, text, i);
        i = n;
    }
    free(text);
    return 0;
}
