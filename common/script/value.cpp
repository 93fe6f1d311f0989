// Value conversions. Number texts come from the program's own formatter so
// that a value prints the same wherever it is shown; integers, the common
// case of map data, take a shortcut that yields the very same bytes.
#include "common/script/value.h"

#include "common/core/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace {

// Fifteen bytes, the point and fourteen zeros; the literal 15 in this file is this length.
const char kZeros14[] = ".00000000000000";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Integers below 2^53 print as their digits and fourteen zeros: adding the
// formatter's rounding term 0.5e-14 leaves the integer part alone and every
// fraction digit at 0 (checked against format_text by the tests).
bool integral_fast(double x) { return x == std::floor(x) && std::fabs(x) < 9007199254740992.0; }

// Digits come out lowest first into rev and are then copied backwards. The do loop runs at least
// once, so 0 prints as "0".
void append_integer(string_t& out, int64_t v)
{
    char buf[32];
    int n = 0;
    bool neg = v < 0;
    uint64_t m = neg ? (uint64_t)(-v) : (uint64_t)v;
    char rev[24];
    int k = 0;
    do {
        rev[k++] = (char)('0' + m % 10);
        m /= 10;
    } while (m);
    if (neg)
        buf[n++] = '-';
    while (k)
        buf[n++] = rev[--k];
    out.append(buf, n);
}

// The digit run of a plain integer text ("-12", "007"); false for anything
// longer than 15 digits or with other bytes.
bool parse_small_integer(const char* t, int len, int64_t* out)
{
    int i = 0;
    bool neg = false;
    if (i < len && t[i] == '-') {
        neg = true;
        i++;
    }
    int start = i;
    int64_t v = 0;
    while (i < len && is_digit(t[i])) {
        // Fifteen digits stay below 10^15 and so below 2^53, which means the result converts to
        // double exactly. Leading zeros count towards the limit.
        if (i - start >= 15)
            return false;
        v = v * 10 + (t[i] - '0');
        i++;
    }
    // Rejects a lone "-", the empty text and anything with bytes after the digits, such as "12a"
    // or "1.5".
    if (i == start || i != len)
        return false;
    *out = neg ? -v : v;
    return true;
}

// "digits.00000000000000" as the evaluator writes integers; false otherwise.
bool parse_integer_number_text(const char* t, int len, int64_t* out)
{
    // For "42.00000000000000", 17 bytes, dot is 2: the tail matches kZeros14 and "42" is parsed.
    // At least one byte must precede the point.
    int dot = len - 15;
    if (dot < 1 || std::memcmp(t + dot, kZeros14, 15) != 0)
        return false;
    return parse_small_integer(t, dot, out);
}

}   // namespace

// Tests the bytes, not the form. "1e5" fails because of the 'e', although text_to_number would
// read it as 100000.
bool is_number(const char* text, int len)
{
    for (int i = 0; i < len; i++) {
        char c = text[i];
        if (!(is_digit(c) || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// Marks out the longest number by hand, then converts just that span. Text without a digit, such
// as "-." or "abc", gives 0, while ".5" and "5." are both accepted.
double text_to_number(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    const char* start = p;
    if (*p == '+' || *p == '-')
        p++;
    const char* digits = p;
    while (is_digit(*p))
        p++;
    bool any = p > digits;
    if (*p == '.') {
        p++;
        const char* frac = p;
        while (is_digit(*p))
            p++;
        any = any || p > frac;
    }
    if (!any)
        return 0;
    // The exponent is taken only if a digit follows, so "2e" and "2e+" both read as 2.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (is_digit(*e)) {
            while (is_digit(*e))
                e++;
            p = e;
        }
    }
    // from_chars takes no '+' and is locale-free, unlike strtod.
    const char* from = *start == '+' ? start + 1 : start;
    // Plain integers of up to 15 digits skip the general conversion and are still exact.
    int64_t small;
    if (parse_small_integer(from, (int)(p - from), &small))
        return (double)small;
    double v = 0;
    std::from_chars_result r = std::from_chars(from, p, v, std::chars_format::general);
    // from_chars leaves v unchanged when the result is out of range, so the span is converted
    // again. The copy ends the text at p, and the fixed "C" locale keeps the point as the decimal
    // mark.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: what the C library answers (inf or 0).
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        std::string copy(from, p);
        v = strtod_l(copy.c_str(), nullptr, c_locale);
    }
    return v;
}

// Stops at the first byte that is not a digit, so "0.9" gives 0. Too many digits saturate at the
// largest value instead of wrapping.
long long text_to_integer(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    const long long cap = 0x7fffffffffffffffLL;
    long long v = 0;
    for (; is_digit(*p); p++) {
        int d = *p - '0';
        // The test comes before the multiplication so that it cannot overflow; once v is cap,
        // further digits leave it there.
        v = v > (cap - d) / 10 ? cap : v * 10 + d;
    }
    return neg ? -v : v;
}

void append_number_text(string_t& out, double x)
{
    // Infinity and NaN fail this test and go to the formatter, so the cast only sees integers that
    // fit.
    if (integral_fast(x)) {
        append_integer(out, (int64_t)x);
        out.append(kZeros14, 15);
        return;
    }
    // 309 integer digits, the point and 14 decimals at most.
    char buf[400];
    format_text(buf, sizeof buf, "%0.14f", x);
    out.append(buf, (int)std::strlen(buf));
}

// e is the exact rounding error of hi + x; it joins lo, and the last lines split the result again
// into a rounded sum and its remainder. Adding 1e16, 1 and -1e16 leaves lo at 1 after the second
// step and totals 1, where a plain sum gives 0. The bracketing matters: reordering it
// algebraically would cancel the error terms to zero.
void number_sum_t::add(double x)
{
    double t = hi + x;
    double e = (x - (t - hi)) + (hi - (t - (t - hi)));
    double s = e + lo;
    double r = t + s;
    double c = (t - r) + s;
    hi = r + c;
    lo = (r - hi) + c;
}

void value_set_number(value_t& v, double x)
{
    v.truncate(0);
    v.append('n');
    append_number_text(v, x);
}

// bytes must not point into v, which is emptied and may be reallocated before they are copied.
void value_set_string(value_t& v, const char* bytes, int len)
{
    v.truncate(0);
    v.reserve(len + 1);
    v.append('s');
    v.append(bytes, len);
}

void value_set_bool(value_t& v, bool b) { v.assign(b ? "b1" : "b0", 2); }

double value_to_number(const value_t& v)
{
    if (!value_is_number(v))
        return 0;
    int64_t small;
    if (parse_integer_number_text(v.c_str() + 1, v.length() - 1, &small))
        return (double)small;
    return text_to_number(v.c_str() + 1);
}

// Strings count by their leading number, so "s12abc" gives 12; booleans and the empty value give
// 0.
double value_operand_number(const value_t& v)
{
    if (value_is_number(v))
        return value_to_number(v);
    if (value_is_string(v))
        return text_to_number(v.c_str() + 1);
    return 0;
}

// "1.50" becomes "1.5" and "3.000" becomes "3". Text without a point is left alone, so "100" keeps
// its zeros.
void trim_number(string_t& text)
{
    if (!is_number(text))
        return;
    int dot = text.find_char('.');
    if (dot < 0)
        return;
    int end = text.length();
    while (end > dot + 1 && text[end - 1] == '0')
        end--;
    if (end == dot + 1)
        end = dot;
    text.truncate(end);
}

// v and out must be different strings, because the number case empties out before reading v.
void value_display(const value_t& v, string_t& out)
{
    switch (value_tag(v)) {
    case VALUE_STRING:
        out.assign(v.c_str() + 1, v.length() - 1);
        return;
    case VALUE_NUMBER: {
        int64_t small;
        out.truncate(0);
        // An integer value prints its digits directly, the same text that formatting and trimming
        // would give.
        if (parse_integer_number_text(v.c_str() + 1, v.length() - 1, &small)) {
            append_integer(out, small);
            return;
        }
        append_number_text(out, text_to_number(v.c_str() + 1));
        trim_number(out);
        return;
    }
    case VALUE_BOOL:
        out.assign(v.length() > 1 && v[1] == '1' ? "<true>" : "<false>");
        return;
    default:
        out.truncate(0);
        return;
    }
}

void value_from_stored(const char* text, int len, value_t& v)
{
    // Must come first, since is_number accepts the empty text and would make an empty cell a
    // number.
    if (len == 0) {
        v.assign("s", 1);
        return;
    }
    if (!is_number(text, len)) {
        value_set_string(v, text, len);
        return;
    }
    int64_t small;
    // The number is normalised on the way: "007" becomes "n7.00000000000000". At most 17 bytes of
    // tag, sign and digits plus 15 of zeros fit in buf.
    if (parse_small_integer(text, len, &small)) {
        // One assignment of the whole text: cells are read once per row.
        char buf[40];
        int n = 0;
        buf[n++] = 'n';
        uint64_t m = small < 0 ? (uint64_t)(-small) : (uint64_t)small;
        if (small < 0)
            buf[n++] = '-';
        char rev[24];
        int k = 0;
        do {
            rev[k++] = (char)('0' + m % 10);
            m /= 10;
        } while (m);
        while (k)
            buf[n++] = rev[--k];
        std::memcpy(buf + n, kZeros14, 15);
        v.assign(buf, n + 15);
        return;
    }
    v.truncate(0);
    v.append('n');
    // len is not passed on, so text must be followed by a byte that cannot continue the number,
    // such as the terminating zero.
    append_number_text(v, text_to_number(text));
}

// A number is true when its integer part is not zero, so 0.5 is false and -1 is true. For a string
// or the empty value the result is false and *truth is not written.
bool value_truth(const value_t& v, bool* truth)
{
    switch (value_tag(v)) {
    case VALUE_BOOL:
        *truth = v.length() > 1 && v[1] == '1';
        return true;
    case VALUE_NUMBER:
        *truth = text_to_integer(v.c_str() + 1) != 0;
        return true;
    default:
        return false;
    }
}

bool small_integer_text(const char* text, int len, int64_t* out) { return parse_small_integer(text, len, out); }

bool integer_number_text(const value_t& v, int64_t* out)
{
    return value_is_number(v) && parse_integer_number_text(v.c_str() + 1, v.length() - 1, out);
}
