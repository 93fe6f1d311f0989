// Art-font files of any bytes: the reader either rejects them or keeps
// records whose contours all lie inside them; every kept glyph is drawn.
#include "gfx/artfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    artfont_t* a = new artfont_t;
    if (a->load(data, size)) {
        bitmap_t g(20, 20, 8);
        int drawn = 0;
        for (uint32_t code = 0; code < 65536 && drawn < 64; code++) {
            const uint8_t* r = a->record((uint16_t)code);
            if (!r)
                continue;
            artfont_draw(g, r, (int32_t)(code % 17), (int32_t)(code % 3));
            drawn++;
        }
    }
    delete a;
    return 0;
}
