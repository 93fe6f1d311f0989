// parse_color: six or eight hex digits, or three or four decimal fields.
// Only the first 20 bytes are looked at.
#include "gfx/color.h"

#include <cstring>

#include "common/core/convert.h"

namespace {

const int kScanLimit = 20;
const int kMaxFields = 4;

bool is_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// atoi without reading past `end`: blanks, a sign, digits; wraps instead of overflowing.
uint32_t bounded_atoi(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    uint32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9')
        v = v * 10u + (uint32_t)(*p++ - '0');
    return negative ? 0u - v : v;
}

// Exactly the first eight characters, most significant first; non-digits count as 0.
uint32_t hex8(const char* digits)
{
    uint32_t v = 0;
    for (int i = 0; i < 8; i++)
        v = (v << 4) | (uint32_t)hex_digit_value(digits[i]);
    return v;
}

}  // namespace

color_t parse_color(const char* text, int length)
{
    if (!text || length <= 0)
        return COLOR_OPAQUE_RED;
    int n = 0;
    while (n < length && n < kScanLimit && text[n])
        n++;
    const char* end = text + n;

    int run = 0;                 // letters/digits of the unbroken run at position 0
    bool run_open = true;
    int fields = 0;              // decimal fields closed so far (kMaxFields + 1 means too many)
    uint32_t field[kMaxFields] = {0, 0, 0, 0};
    const char* field_start = text;
    for (int i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == ' ' || c == '\t') {
            run_open = false;
            continue;
        }
        if (is_alnum(c)) {
            if (run_open && ++run == 8)
                break;
            continue;
        }
        run_open = false;
        if (c != ',')
            break;
        if (fields < kMaxFields)
            field[fields] = bounded_atoi(field_start, end);
        if (fields <= kMaxFields)
            fields++;
        field_start = text + i + 1;
    }
    if (fields < kMaxFields)
        field[fields] = bounded_atoi(field_start, end);
    if (fields <= kMaxFields)
        fields++;

    if (run == 6) {
        char digits[8] = {'F', 'F', text[0], text[1], text[2], text[3], text[4], text[5]};
        return hex8(digits);
    }
    if (run == 8)
        return hex8(text);
    if (fields == 3)
        return 0xFF000000u | (field[0] & 0xFF) << 16 | (field[1] & 0xFF) << 8 | (field[2] & 0xFF);
    if (fields == 4)
        return (field[3] & 0xFF) << 24 | (field[0] & 0xFF) << 16 | (field[1] & 0xFF) << 8 | (field[2] & 0xFF);
    return COLOR_OPAQUE_RED;
}

color_t parse_color(const char* text)
{
    return text ? parse_color(text, (int)strnlen(text, kScanLimit)) : COLOR_OPAQUE_RED;
}
