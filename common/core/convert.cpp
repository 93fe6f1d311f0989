// Conversions shared by the parser, the views and the file dialog.
#include "common/core/convert.h"

string_t to_hex8(uint32_t value) { return string_t(value); }

// '0' and bytes that are no digits both end at the final 0, so a caller cannot tell them apart.
int hex_digit_value(char byte)
{
    if (byte >= '1' && byte <= '9')
        return byte - '0';
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    return 0;
}

// Reads at most eight bytes and fills a shorter text with zeros on the right: "1F" gives
// 0x1F000000, not 0x1F. Once the terminator is met, ended keeps the loop from reading beyond it.
uint32_t hex8_parse(const char* text)
{
    if (!text || !*text)
        return 0;
    uint32_t v = 0;
    bool ended = false;
    for (int i = 0; i < 8; i++) {
        if (!ended && !text[i])
            ended = true;
        v = (v << 4) | (uint32_t)(ended ? 0 : hex_digit_value(text[i]));
    }
    return v;
}

const char* file_name_of(const char* path)
{
    if (!path)
        return path;
    const char* name = path;
    for (const char* p = path; *p;) {
        unsigned char b = (unsigned char)*p;
        if (is_lead_byte(b)) {
            // The second byte of a code page 936 character can have the value of a backslash, so
            // the pair is skipped together. A lead byte right before the terminator advances by
            // one only, or the loop would run past the end.
            p += p[1] ? 2 : 1;
            continue;
        }
        if (b == '/' || b == '\\')
            name = p + 1;
        p++;
    }
    return name;
}

void text_shown_literally(const char* text, string_t& out)
{
    // The output is emptied before the text is read, so text must not point into out.
    out.clear();
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == 0x0B)
            out.append(TEXT_PLACEHOLDER);
        else
            out.append(*p);
    }
}

bool is_leap_year(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

calendar_t time_to_calendar(uint32_t seconds)
{
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint32_t day = 86400;
    // Counting starts at the epoch and no time zone is applied.
    calendar_t c{1970, 1, 1, 0, 0, 0};
    uint32_t rest = seconds;
    while (c.year < 2039) {
        uint32_t len = (is_leap_year(c.year) ? 366 : 365) * day;
        if (rest <= len)
            break;
        rest -= len;
        c.year++;
    }
    for (int m = 0; m < 11; m++) {
        uint32_t len = (uint32_t)(month_days[m] + (m == 1 && is_leap_year(c.year) ? 1 : 0)) * day;
        if (rest <= len)
            break;
        rest -= len;
        c.month++;
    }
    // What is left counts from the start of the month: 100000 seconds give day 2, 03:46:40.
    c.day = (int)(rest / day) + 1;
    rest %= day;
    c.hour = (int)(rest / 3600);
    rest %= 3600;
    c.minute = (int)(rest / 60);
    c.second = (int)(rest % 60);
    return c;
}

void group_digits(int64_t value, string_t& out)
{
    char digits[24];
    // Negating as unsigned also works for the smallest int64_t, whose magnitude no int64_t can
    // hold.
    uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    int n = 0;
    // Digits come out lowest first, and the body runs once even for 0, which gives "0".
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    out.clear();
    if (value < 0)
        out.append('-');
    for (int i = n - 1; i >= 0; i--) {
        out.append(digits[i]);
        // Here i is the number of digits still to come: 1234567 gets its commas at i = 6 and i =
        // 3, giving 1,234,567.
        if (i > 0 && i % 3 == 0)
            out.append(',');
    }
}
