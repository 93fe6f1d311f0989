// Choosing a decoder by the file name.
#include <cstring>

#include "gfx/image_decoders.h"

namespace {

// Lower-cases A-Z only; the second byte of a double-byte character is left alone.
void lower_name(const char* name, char* out, size_t capacity)
{
    size_t n = 0;
    // One byte stays reserved for the terminator, so a longer name is cut and an extension past
    // the cut goes unseen.
    for (const char* p = name; *p && n + 1 < capacity; p++) {
        unsigned char c = (unsigned char)*p;
        // A trail byte can fall within A-Z, so the pair is copied whole. A lead byte that ends the
        // text is copied alone.
        if (c >= 0x80 && p[1] && n + 2 < capacity) {
            out[n++] = (char)c;
            out[n++] = *++p;
            continue;
        }
        out[n++] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    out[n] = 0;
}

}  // namespace

bool image_decode(bitmap_t& out, const char* name, const uint8_t* data, size_t size)
{
    if (!name)
        return false;
    char lower[1024];
    lower_name(name, lower, sizeof lower);
    // The first match decides: "a.psd.bmp" goes to decode_psd, and a failure there is not retried
    // with another decoder.
    if (strstr(lower, ".psd"))
        return decode_psd(out, data, size);
    if (strstr(lower, ".tga"))
        return decode_tga(out, data, size, name);
    if (strstr(lower, ".dds"))
        return decode_dds(out, data, size);
    if (strstr(lower, ".jpg"))
        return decode_jpeg(out, data, size);
    if (strstr(lower, ".bmp"))
        return decode_bmp(out, data, size);
    return false;
}
