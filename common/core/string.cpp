// string_t storage rules: inline up to 19 bytes, appends grow to twice the
// need, assignments to exactly the need (never below 16).
#include "common/core/string.h"

#include "common/core/alloc.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/format.h"

#include <cstring>

namespace {
// Keeps text as length-counted bytes that each object owns, editing them in place while the
// capacity allows. Growth goes through set_storage, which picks inline or heap storage and carries
// the bytes over, except in replace, which builds its own block. Ownership of a heap block is told
// by comparing _Ptr with _Local, not by _Cap, since a heap block can have a capacity below 20.
// Assign, append and insert each take care of a source that lies inside the string's own bytes
// before the old storage goes.
const int kInlineMax = 19;
const int kMinCap = 16;
inline int max_int(int a, int b) { return a > b ? a : b; }
}

// Capacity starts at 0 although the inline buffer exists, so the first non-empty write goes
// through set_storage. The other constructors delegate here because set_storage and assign read
// _Ptr, _Len and _Cap.
string_t::string_t() : _Ptr(_Local), _Len(0), _Cap(0) { _Local[0] = 0; }

string_t::string_t(const char* text) : string_t() { assign(text); }

string_t::string_t(const char* bytes, int count) : string_t() { assign(bytes, count); }

string_t::string_t(const string_t& other) : string_t() { assign(other._Ptr, other._Len); }

string_t::string_t(const char* a, const char* b) : string_t()
{
    int la = a ? (int)std::strlen(a) : 0;
    int lb = b ? (int)std::strlen(b) : 0;
    // Bypasses the minimum of 16: "ab" and "cde" give a capacity of 5, still inline.
    set_storage(la + lb);
    if (la)
        std::memcpy(_Ptr, a, la);
    if (lb)
        std::memcpy(_Ptr + la, b, lb);
    _Len = la + lb;
    _Ptr[_Len] = 0;
}

string_t::string_t(uint32_t hex_of) : string_t()
{
    static const char digits[] = "0123456789abcdef";
    char buf[9];
    // Takes the top four bits first, with shifts 28, 24, down to 0, so 0x1f becomes "0000001f"
    // with its leading zeros.
    for (int i = 0; i < 8; i++)
        buf[i] = digits[(hex_of >> (28 - 4 * i)) & 15];
    buf[8] = 0;
    assign(buf, 8);
}

string_t::~string_t()
{
    if (_Ptr != _Local)
        mem_free(_Ptr, ALLOC_STRING);
}

// Makes the capacity exactly cap, growing or shrinking; a text longer than cap is cut to it. A
// heap capacity gets a new block even when the size is unchanged, so pointers into the old bytes
// must not be used afterwards. For example, 19 stays inline and 20 allocates 21 bytes.
void string_t::set_storage(int cap)
{
    if (cap <= kInlineMax) {
        if (_Ptr != _Local) {
            int keep = _Len < cap ? _Len : cap;
            std::memcpy(_Local, _Ptr, keep);
            mem_free(_Ptr, ALLOC_STRING);
            _Ptr = _Local;
            _Len = keep;
        }
    } else {
        char* block = (char*)mem_alloc((size_t)cap + 1, ALLOC_STRING);
        int keep = _Len < cap ? _Len : cap;
        std::memcpy(block, _Ptr, keep);
        if (_Ptr != _Local)
            mem_free(_Ptr, ALLOC_STRING);
        _Ptr = block;
        _Len = keep;
    }
    _Cap = cap;
    _Ptr[_Len] = 0;
}

void string_t::reserve(int n) { set_storage(max_int(n, kMinCap)); }

void string_t::assign(const char* text) { assign(text, text ? (int)std::strlen(text) : 0); }

void string_t::assign(const string_t& other)
{
    if (&other != this)
        assign(other._Ptr, other._Len);
}

void string_t::assign(const char* bytes, int count)
{
    if (count < 0)
        count = 0;
    // A source inside our own storage must survive the storage change.
    if (count > 0 && bytes >= _Ptr && bytes <= _Ptr + _Len) {
        // The copy has its own storage, so swapping it in leaves the old bytes alive until the
        // copy goes out of scope, after they were read.
        string_t copy(bytes, count);
        swap(copy);
        return;
    }
    // Zeroed first so that set_storage carries none of the old text over. Existing capacity that
    // suffices is kept, even when the new text is much shorter.
    _Len = 0;
    if (count > _Cap)
        set_storage(max_int(count, kMinCap));
    if (count)
        std::memcpy(_Ptr, bytes, count);
    _Len = count;
    _Ptr[_Len] = 0;
}

void string_t::append(const char* text)
{
    if (text)
        append(text, (int)std::strlen(text));
}

void string_t::append(const char* bytes, int count)
{
    if (count <= 0) {
        _Ptr[_Len] = 0;
        return;
    }
    int need = _Len + count;
    if (need > _Cap) {
        // The source may live in our own storage: keep an offset, not a pointer.
        bool inside = bytes >= _Ptr && bytes <= _Ptr + _Len;
        ptrdiff_t offset = bytes - _Ptr;
        // Doubling applies only when text is already there: 10 bytes plus 15 need 25 and get 50,
        // while a first append of 25 gets exactly 25.
        set_storage(max_int(_Len ? 2 * need : need, kMinCap));
        if (inside)
            bytes = _Ptr + offset;
    }
    std::memmove(_Ptr + _Len, bytes, count);
    _Len = need;
    _Ptr[_Len] = 0;
}

void string_t::insert(int pos, const char* text)
{
    int n = text ? (int)std::strlen(text) : 0;
    if (n == 0)
        return;
    if (pos < 0)
        pos = 0;
    if (pos > _Len)
        pos = _Len;
    string_t src(text, n);   // the text may point into our own bytes
    int need = _Len + n;
    int cap = max_int(need, kMinCap);
    // Insert fits the capacity to the need instead of keeping spare room: a string with capacity
    // 50 that needs 25 moves to a block of 25. Nothing is cut, as the need covers the present
    // text.
    if (cap != _Cap)
        set_storage(cap);
    // The tail moves before the gap is filled, and the ranges can overlap, hence memmove. The
    // terminator is not moved but written again below.
    std::memmove(_Ptr + pos + n, _Ptr + pos, _Len - pos);
    std::memcpy(_Ptr + pos, src._Ptr, n);
    _Len = need;
    _Ptr[_Len] = 0;
}

void string_t::vformat(const char* fmt, va_list args)
{
    // Formatting into a separate buffer leaves this string untouched until the end, so the
    // arguments may point into its own bytes.
    char scratch[2048];
    format_text_v(scratch, sizeof scratch, fmt, args);
    assign(scratch);
}

void string_t::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vformat(fmt, args);
    va_end(args);
}

void string_t::append_format(const char* fmt, ...)
{
    char scratch[2048];
    va_list args;
    va_start(args, fmt);
    format_text_v(scratch, sizeof scratch, fmt, args);
    va_end(args);
    append(scratch, (int)std::strlen(scratch));
}

void string_t::clear()
{
    if (_Ptr != _Local)
        mem_free(_Ptr, ALLOC_STRING);
    _Ptr = _Local;
    _Len = 0;
    _Cap = 0;
    _Local[0] = 0;
}

void string_t::swap(string_t& other)
{
    // An inline _Ptr refers to its own object and cannot simply be exchanged. The inline buffers
    // are swapped whole, then each side takes either its own _Local or the other's heap block;
    // both flags are read before the pointers change.
    bool mine_inline = _Ptr == _Local, theirs_inline = other._Ptr == other._Local;
    char tmp[20];
    std::memcpy(tmp, _Local, 20);
    std::memcpy(_Local, other._Local, 20);
    std::memcpy(other._Local, tmp, 20);
    char* p = _Ptr;
    _Ptr = theirs_inline ? _Local : other._Ptr;
    other._Ptr = mine_inline ? other._Local : p;
    int32_t t = _Len;
    _Len = other._Len;
    other._Len = t;
    t = _Cap;
    _Cap = other._Cap;
    other._Cap = t;
}

void string_t::truncate(int n)
{
    if (n >= 0 && n < _Len) {
        _Len = n;
        _Ptr[_Len] = 0;
    }
}

bool string_t::equals(const char* text) const
{
    if (!text)
        return _Len == 0;
    return std::strlen(text) == (size_t)_Len && std::memcmp(_Ptr, text, _Len) == 0;
}

bool string_t::equals(const string_t& other) const
{
    return _Len == other._Len && std::memcmp(_Ptr, other._Ptr, _Len) == 0;
}

// A null or empty text counts as no prefix and gives false; ends_with does the same.
bool string_t::starts_with(const char* text) const
{
    int n = text ? (int)std::strlen(text) : 0;
    return n > 0 && n <= _Len && std::memcmp(_Ptr, text, n) == 0;
}

bool string_t::ends_with(const char* text) const
{
    int n = text ? (int)std::strlen(text) : 0;
    return n > 0 && n <= _Len && std::memcmp(_Ptr + _Len - n, text, n) == 0;
}

int string_t::find_char(char byte, int start) const
{
    if (start < 0)
        start = 0;
    // Eight bytes at a time while they hold no lead byte and no match.
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t pattern = ones * (unsigned char)byte;
    int i = start;
    while (i < _Len) {
        if (i + 8 <= _Len) {
            uint64_t w;
            std::memcpy(&w, _Ptr + i, 8);
            uint64_t x = w ^ pattern;
            // The first term flags bytes of 0x80 and above, the second is non-zero when some byte
            // of x is zero, meaning a match. Either sends the loop to the single step below, which
            // finds the exact position.
            if (((w & highs) | ((x - ones) & ~x & highs)) == 0) {
                i += 8;
                continue;
            }
        }
        if (_Ptr[i] == byte)
            return i;
        // Stepping over the trail byte keeps it from matching: searching '|' (0x7C) in 0x81 0x7C
        // 0x7C gives 2, not 1. This relies on start being at a character boundary.
        i += is_lead_byte((unsigned char)_Ptr[i]) && i + 1 < _Len ? 2 : 1;
    }
    return -1;
}

int string_t::find(const char* text, int start) const
{
    int n = text ? (int)std::strlen(text) : 0;
    if (n == 0 || start >= _Len)
        return -1;
    if (start < 0)
        start = 0;
    if (n == 1)
        return find_char(text[0], start);
    // Longer texts are compared at every byte offset, without regard to character boundaries.
    for (int i = start; i + n <= _Len; i++) {
        if (_Ptr[i] == text[0] && std::memcmp(_Ptr + i, text, n) == 0)
            return i;
    }
    return -1;
}

// The end is exclusive and clamped to the length; a start beyond it trips the assertion.
string_t string_t::substr(int start, int end) const
{
    int stop = end < _Len ? end : _Len;
    int length = stop - start;
    ASSERT_TEXT(!(length < 0 || start + length > _Len || start < 0), "length < 0 || start + length > _Len");
    return string_t(_Ptr + start, length);
}

void string_t::erase(int start, int end)
{
    if (_Len == 0)
        return;
    ASSERT_TEXT(end - start >= 0, "end - start< 0");
    if (start < 0)
        start = 0;
    if (end > _Len)
        end = _Len;
    if (end <= start)
        return;
    // The extra byte brings the terminator along: erasing 1 to 3 from "abcdef" moves four bytes
    // and leaves "adef".
    std::memmove(_Ptr + start, _Ptr + end, _Len - end + 1);
    _Len -= end - start;
}

void string_t::trim(const char* set)
{
    if (!set || !*set || _Len == 0)
        return;
    // Only bytes below 0x80 can be members, so the leading scan stops at a lead byte and never
    // splits a character.
    bool member[128] = {false};
    for (const char* m = set; *m; m++)
        if ((unsigned char)*m < 0x80)
            member[(unsigned char)*m] = true;
    auto is_member = [&member](unsigned char b) { return b < 0x80 && member[b]; };
    int lead = 0;
    while (lead < _Len && is_member((unsigned char)_Ptr[lead]))
        lead++;
    if (lead)
        erase(0, lead);
    // A trailing run must end in a member byte; most strings are done here.
    if (_Len == 0 || !is_member((unsigned char)_Ptr[_Len - 1]))
        return;
    // The last byte may be the trail of a two-byte character, which only a scan from the front can
    // tell. With '|' in the set, 0x81 0x7C is kept whole because the lead byte skips both bytes.
    int run = -1;   // start of the current run of members, -1 when none
    for (int i = 0; i < _Len;) {
        unsigned char b = (unsigned char)_Ptr[i];
        if (is_lead_byte(b)) {
            run = -1;
            i += 2;
        } else if (is_member(b)) {
            if (run < 0)
                run = i;
            i++;
        } else {
            run = -1;
            i++;
        }
    }
    if (run >= 0)
        erase(run, _Len);
}

void string_t::replace(const char* find_text, const char* replacement)
{
    int fn = find_text ? (int)std::strlen(find_text) : 0;
    int rn = replacement ? (int)std::strlen(replacement) : 0;
    if (fn == 0 || _Cap == 0 || _Len == 0)
        return;
    if (fn == rn) {
        for (int i = 0; i + fn <= _Len;) {
            if (std::memcmp(_Ptr + i, find_text, fn) == 0) {
                std::memcpy(_Ptr + i, replacement, rn);
                i += fn;
            } else {
                i++;
            }
        }
        return;
    }
    int count = 0;
    // Resuming after the match makes matches non-overlapping: "aaa" with "aa" replaced by "b"
    // counts one and yields "ba". The second pass repeats the same searches, so it fills exactly
    // new_len bytes.
    for (int p = find(find_text, 0); p >= 0; p = find(find_text, p + fn))
        count++;
    int64_t new_len = (int64_t)_Len + (int64_t)count * (rn - fn);
    if (count == 0 || new_len == _Len)
        return;
    ASSERT(new_len < 0x7fffffff);
    char* block = (char*)mem_alloc((size_t)new_len + 1, ALLOC_STRING);
    int out = 0, from = 0;
    for (int p = find(find_text, 0); p >= 0; p = find(find_text, p + fn)) {
        std::memcpy(block + out, _Ptr + from, p - from);
        out += p - from;
        std::memcpy(block + out, replacement, rn);
        out += rn;
        from = p + fn;
    }
    std::memcpy(block + out, _Ptr + from, _Len - from);
    out += _Len - from;
    block[out] = 0;
    // Freed only now, because the searches and copies above read the old bytes. The result stays
    // on the heap even when it would fit inline.
    if (_Ptr != _Local)
        mem_free(_Ptr, ALLOC_STRING);
    _Ptr = block;
    _Len = out;
    _Cap = out;
}

// Reverses the digit order of the hex constructor, the first character ending in the top four
// bits. A length other than 8 gives 0, the same as "00000000".
uint32_t string_t::hex_value() const
{
    if (_Len != 8)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 8; i++)
        v = (v << 4) | (uint32_t)hex_digit_value(_Ptr[i]);
    return v;
}
