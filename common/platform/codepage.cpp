// Code page conversion with the C library's iconv.
#include "common/platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {
// An iconv descriptor keeps its shift state between calls, so threads that
// convert at once each need their own; it is closed when its thread ends.
struct converter_slot_t {
    iconv_t cd = (iconv_t)-1;
    ~converter_slot_t()
    {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
};

// Opens the slot's descriptor on first use and resets its shift state on later ones, so a text
// that broke off cannot affect the next. The names are read only when opening: a slot must be used
// with one pair of encodings. A failed open leaves the slot at -1, and the next call tries again.
iconv_t converter(const char* to, const char* from, converter_slot_t* slot)
{
    if (slot->cd == (iconv_t)-1)
        slot->cd = iconv_open(to, from);
    else
        iconv(slot->cd, nullptr, nullptr, nullptr, nullptr);
    return slot->cd;
}

thread_local converter_slot_t g_to_utf32, g_from_utf8, g_to_utf8;

// Converts through a 1024-byte buffer and appends each piece to out. A bad sequence makes the
// result false, but the text after it is still converted.
bool convert(iconv_t cd, const char* text, string_t& out)
{
    out.clear();
    if (cd == (iconv_t)-1)
        return false;
    size_t left = text ? std::strlen(text) : 0;
    char* in = const_cast<char*>(text ? text : "");
    char buf[1024];
    bool ok = true;
    while (left > 0) {
        char* o = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &in, &left, &o, &room);
        out.append(buf, (int)(o - buf));
        // E2BIG only means that buf is full: the loop goes round again with the remaining input.
        // On other errors iconv leaves in at the offending byte, and stepping over it guarantees
        // that the loop ends.
        if (r == (size_t)-1 && errno != E2BIG) {
            ok = false;
            in++;   // skip the byte that does not convert
            left--;
        }
    }
    char* o = buf;
    size_t room = sizeof buf;
    // A call without input writes out whatever the converter still needs to return to its initial
    // state.
    iconv(cd, nullptr, nullptr, &o, &room);
    out.append(buf, (int)(o - buf));
    return ok;
}
}

uint32_t cp936_code_point(const unsigned char* p, int len)
{
    if (len == 1)
        return p[0] == 0x80 ? 0x20AC : p[0];
    iconv_t cd = converter("UTF-32LE", "GB18030", &g_to_utf32);
    if (cd == (iconv_t)-1 || (len != 2 && len != 4))
        return 0;
    char in_bytes[4];
    std::memcpy(in_bytes, p, (size_t)len);
    char* in = in_bytes;
    size_t left = (size_t)len;
    unsigned char out_bytes[8];
    char* o = (char*)out_bytes;
    size_t room = sizeof out_bytes;
    // The character must use up all its bytes and give exactly one 4-byte unit; anything else
    // counts as having no code point.
    if (iconv(cd, &in, &left, &o, &room) == (size_t)-1 || left != 0 || o - (char*)out_bytes != 4)
        return 0;
    // Puts the little-endian bytes together: AC 20 00 00 becomes 0x20AC, whatever the byte order
    // of the machine.
    return out_bytes[0] | out_bytes[1] << 8 | out_bytes[2] << 16 | (uint32_t)out_bytes[3] << 24;
}

bool utf8_to_cp936(const char* utf8, string_t& out) { return convert(converter("GB18030", "UTF-8", &g_from_utf8), utf8, out); }

bool cp936_to_utf8(const char* text, string_t& out) { return convert(converter("UTF-8", "GB18030", &g_to_utf8), text, out); }

namespace {
// Bytes of the well-formed UTF-8 sequence at p, 0 when none starts there.
int utf8_sequence_length(const unsigned char* p)
{
    unsigned char a = p[0];
    if (a < 0x80)
        return 1;
    // C0, C1, F5 and above, and stray continuation bytes get 0, so the checks below do not look
    // past the first byte for them.
    int n = a >= 0xC2 && a <= 0xDF ? 2 : a >= 0xE0 && a <= 0xEF ? 3 : a >= 0xF0 && a <= 0xF4 ? 4 : 0;
    // A NUL is no continuation byte, so a sequence cut off by the end of the text stops here
    // without reading past it.
    for (int i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // For these four lead bytes the second byte has a narrower range than 80 to BF.
    if ((a == 0xE0 && p[1] < 0xA0) || (a == 0xED && p[1] > 0x9F) || (a == 0xF0 && p[1] < 0x90) ||
        (a == 0xF4 && p[1] > 0x8F))
        return 0;   // overlong forms, surrogates, beyond U+10FFFF
    return n;
}
}   // namespace

void utf8_to_cp936_lossy(const char* utf8, string_t& out)
{
    // Repairs the text first, so that the conversion sees only well-formed UTF-8: the bytes 61 FF
    // 62 become "a?b". A bad lead byte costs one "?", and the scan goes on at the very next byte.
    string_t clean;
    for (const unsigned char* p = (const unsigned char*)(utf8 ? utf8 : ""); *p;) {
        int n = utf8_sequence_length(p);
        if (n == 0) {
            clean.append('?');
            p++;
            continue;
        }
        clean.append((const char*)p, n);
        p += n;
    }
    out.clear();
    utf8_to_cp936(clean.c_str(), out);
}
