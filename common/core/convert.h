// Small conversions: hexadecimal, the file name of a path, calendar dates.
#pragma once
#include <cstdint>

#include "common/core/string.h"

string_t to_hex8(uint32_t value);             // eight lowercase digits
uint32_t hex8_parse(const char* text);        // first eight characters; non-digits count as 0
int hex_digit_value(char byte);               // 0..15, 0 for anything else
const char* file_name_of(const char* path);   // after the last "/" or "\\" (double-byte aware)
bool is_leap_year(int year);
// The decimal digits of a value with "," before each group of three: -1,234,567.
void group_digits(int64_t value, string_t& out);

// Text from outside (a map, a file name, the clipboard) on its way to the
// screen: each rich-text escape byte (0x0B) becomes the visible placeholder
// "\xA1\xF5" (a white square), so such text can neither hide nor colour
// what is drawn with it. Only the skin's own texts carry escapes.
#define TEXT_PLACEHOLDER "\xA1\xF5"
void text_shown_literally(const char* text, string_t& out);

struct calendar_t {
    int year, month, day, hour, minute, second;
};
calendar_t time_to_calendar(uint32_t seconds_since_1970);
