// The formatter. It never fails: text is cut to fit, and a numeric
// conversion that would need the last 20 bytes of the buffer is dropped.
#include "common/core/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A bounded write cursor over the caller's buffer. pos never passes last, so the terminator has a
// place even when the text was cut.
struct out_t {
    char* pos;
    char* last;   // the reserved byte for the terminator
    char* end;    // one past the buffer
    void put(char c)
    {
        if (pos < last)
            *pos++ = c;
    }
    void put(const char* s, size_t n)
    {
        size_t room = (size_t)(last - pos);
        if (n > room)
            n = room;
        std::memcpy(pos, s, n);
        pos += n;
    }
    // Counted to end, so the terminator's byte is included: at least 19 characters can still be
    // written. Longer results, such as a wide %d or a long %f, are clipped by put.
    bool numeric_room() const { return end - pos >= 20; }
};

// Decimal digits of v, most significant first; returns the count.
int decimal_digits(uint64_t v, char* buf)
{
    char rev[24];
    int n = 0;
    // Tests after the first digit, so 0 yields "0". A 64-bit value has at most 20 digits, which
    // fits the callers' 24-byte arrays; no terminator is added.
    do {
        rev[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; i++)
        buf[i] = rev[n - 1 - i];
    return n;
}

void put_decimal(out_t& out, int32_t value, int width)
{
    char digits[24];
    bool neg = value < 0;
    // Widened before negating, because -2147483648 has no positive 32-bit counterpart.
    uint64_t mag = neg ? (uint64_t)(-(int64_t)value) : (uint64_t)value;
    int n = decimal_digits(mag, digits);
    // The sign counts toward the width and follows the padding: -5 at width 4 gives "00-5".
    int total = n + (neg ? 1 : 0);
    for (int i = total; i < width; i++)
        out.put('0');
    if (neg)
        out.put('-');
    out.put(digits, n);
}

void put_grouped(out_t& out, int32_t value)
{
    char digits[24];
    bool neg = value < 0;
    uint64_t mag = neg ? (uint64_t)(-(int64_t)value) : (uint64_t)value;
    int n = decimal_digits(mag, digits);
    if (neg)
        out.put('-');
    for (int i = 0; i < n; i++) {
        // A comma goes in where the digits left form whole groups: 1234567 gets one at i = 1 (6
        // left) and i = 4 (3 left).
        if (i > 0 && (n - i) % 3 == 0)
            out.put(',');
        out.put(digits[i]);
    }
}

void put_hex(out_t& out, uint32_t value, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = 0; i < 8; i++)
        out.put(digits[(value >> (28 - 4 * i)) & 15]);
}

void put_float(out_t& out, double value, int number)
{
    // number is 0 when none was given: six decimals, trailing zeros trimmed later. 1 to 19 is an
    // exact count, and 20 or more means no decimals.
    int precision = number == 0 ? 6 : (number < 20 ? number : 0);
    bool negative = value < 0;
    double mag = std::fabs(value);
    // Adds half a unit of the last decimal, so that cutting digits off below rounds: 1.996 at
    // precision 2 becomes 2.001 and prints "2.00". This must precede the split, so a carry reaches
    // the integer part.
    if (precision > 0)
        mag += 0.5 * std::pow(10.0, -precision);
    if (negative)
        out.put('-');
    if (!std::isfinite(mag)) {
        out.put(std::isnan(mag) ? "nan" : "inf", 3);
        return;
    }
    double ipart = std::floor(mag);
    double frac = mag - ipart;
    // 1e19 is below 2^64, so the cast to uint64_t is in range.
    if (ipart < 1e19) {
        char digits[24];
        int n = decimal_digits((uint64_t)ipart, digits);
        out.put(digits, n);
    } else {
        // Beyond 64 bits the C library prints the exact integer value.
        char big[400];
        int n = std::snprintf(big, sizeof big, "%.0f", ipart);
        out.put(big, n > 0 ? (size_t)n : 0);
    }
    char fd[20];
    bool any = false;
    for (int i = 0; i < precision; i++) {
        frac *= 10;
        int d = (int)frac;
        if (d > 9)
            d = 9;
        frac -= d;
        fd[i] = (char)('0' + d);
        any = any || d != 0;
    }
    // Without a precision, 2.5 prints as "2.5" and 3.0 as "3", with no point.
    if (number == 0) {
        if (!any)
            return;
        int n = precision;
        while (n > 0 && fd[n - 1] == '0')
            n--;
        out.put('.');
        out.put(fd, n);
    } else if (precision > 0) {
        out.put('.');
        out.put(fd, precision);
    }
}

}   // namespace

void format_text_v(char* dst, size_t size, const char* fmt, va_list args)
{
    // A zero size must leave here, since size - 1 below would wrap around.
    if (!dst || size == 0)
        return;
    out_t out{dst, dst + size - 1, dst + size};
    if (!fmt) {
        *dst = 0;
        return;
    }
    bool open = false;
    int number = 0;
    for (const char* f = fmt; *f; f++) {
        char c = *f;
        if (!open) {
            if (c == '%') {
                open = true;
                number = 0;
            } else {
                out.put(c);
            }
            continue;
        }
        if (c >= '0' && c <= '9') {
            // f - fmt >= 1 here: the conversion began with '%'.
            char before = f[-1];
            // ".0" is stored as 20 to tell it apart from no number at all, which is 0.
            if (c == '0' && before == '.')
                number = 20;
            else if (f - fmt >= 2 && before >= '0' && before <= '9' && (unsigned char)f[-2] <= '.')
                number = (before - '0') * 10 + (c - '0');
            else
                number = c - '0';
            continue;
        }
        switch (c) {
        case 'c':
            out.put((char)va_arg(args, int));
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s)
                out.put(s, std::strlen(s));
            break;
        }
        case 'd': {
            // The argument is fetched before the room test, here and in the other numeric cases,
            // so a dropped conversion still consumes it and later ones read their own.
            int32_t v = va_arg(args, int32_t);
            if (out.numeric_room())
                put_decimal(out, v, number);
            break;
        }
        case 'm': {
            int32_t v = va_arg(args, int32_t);
            if (out.numeric_room())
                put_grouped(out, v);
            break;
        }
        case 'p':
        case 'P': {
            uint32_t v = va_arg(args, uint32_t);
            if (out.numeric_room())
                put_hex(out, v, c == 'P');
            break;
        }
        case 'f': {
            double v = va_arg(args, double);
            if (out.numeric_room())
                put_float(out, v, number);
            break;
        }
        case '%':
            out.put('%');
            break;
        default:
            continue;   // flags and length modifiers: ignored, conversion stays open
        }
        open = false;
    }
    *out.pos = 0;
}

void format_text(char* dst, size_t size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    format_text_v(dst, size, fmt, args);
    va_end(args);
}
