// value_t: the tagged text every script value is carried in ("n" + number
// with 14 decimals, "s" + string, "b1"/"b0", empty for no value), and the
// conversions between values, stored cell text and display text.
#pragma once
#include <cstdint>

#include "common/core/string.h"

typedef string_t value_t;

enum value_tag_t : char { VALUE_NUMBER = 'n', VALUE_STRING = 's', VALUE_BOOL = 'b' };

// The tag byte, 0 for the empty value.
inline char value_tag(const value_t& v) { return v.length() ? v[0] : 0; }
inline bool value_is_number(const value_t& v) { return value_tag(v) == VALUE_NUMBER; }
inline bool value_is_string(const value_t& v) { return value_tag(v) == VALUE_STRING; }
inline bool value_is_bool(const value_t& v) { return value_tag(v) == VALUE_BOOL; }

// Every byte one of "0123456789-." (the empty text passes).
bool is_number(const char* text, int len);
inline bool is_number(const string_t& s) { return is_number(s.c_str(), s.length()); }

// The standard decimal conversion: the longest valid number at the start, else 0.
double text_to_number(const char* text);
// Integer part the same way (the truth rule uses it).
long long text_to_integer(const char* text);

// "%0.14f" of x as the program's formatter prints it, appended to out.
void append_number_text(string_t& out, double x);

void value_set_number(value_t& v, double x);                   // "n" + 14 decimals
void value_set_string(value_t& v, const char* bytes, int len); // "s" + bytes
void value_set_bool(value_t& v, bool b);                       // "b1" / "b0"

// A compensated sum: (hi, lo) carries the rounding error of every addition,
// so that a column's total does not drift with the order of its million rows.
struct number_sum_t {
    double hi = 0, lo = 0;
    void add(double x);
    double total() const { return hi + lo; }
};

// n -> its number, anything else -> 0.
double value_to_number(const value_t& v);
// n or s -> the number of the rest, anything else -> 0 (arithmetic operands).
double value_operand_number(const value_t& v);

// What a variable, a cell or the user receives.
void value_display(const value_t& v, string_t& out);
// Drops the zeros after the point (and the point itself) of a number text.
void trim_number(string_t& text);
// A non-empty number text -> n, other text -> s, empty -> the empty string "s".
void value_from_stored(const char* text, int len, value_t& v);
inline void value_from_stored(const string_t& s, value_t& v) { value_from_stored(s.c_str(), s.length(), v); }

// Shortcuts for the common integer texts: a cell of at most 15 digits with
// an optional '-', and an "n" value of an integer ("n42.00000000000000").
bool small_integer_text(const char* text, int len, int64_t* out);
inline bool small_integer_text(const string_t& text, int64_t* out)
{
    return small_integer_text(text.c_str(), text.length(), out);
}
bool integer_number_text(const value_t& v, int64_t* out);

// The truth rule of not/and/or; false when the value has no truth (a type error).
bool value_truth(const value_t& v, bool* truth);
