// The capture matcher. Each cycle takes the plain text before a wildcard as
// its prefix and the plain text after it as its suffix; the capture runs up
// to the first occurrence of the suffix. A pattern that ends in plain text
// gets one implicit "[%]" after it.
#include "common/core/match.h"

#include <cstring>
#include <string.h>   // memmem

namespace {

// The wildcard kind at p ('%', '*' or 'd'), or 0.
inline char wildcard_at(const char* p, const char* end)
{
    if (end - p >= 3 && p[0] == '[' && p[2] == ']' && (p[1] == '%' || p[1] == '*' || p[1] == 'd'))
        return p[1];
    return 0;
}

inline bool is_slot(const char* p) { return p[0] == '[' && p[1] == '%' && p[2] == ']'; }

const char* find_bytes(const char* hay, const char* hay_end, const char* needle, int n)
{
    if (hay_end - hay < n)
        return nullptr;
    return (const char*)memmem(hay, (size_t)(hay_end - hay), needle, (size_t)n);
}

// Appends the format from *r up to the next "[%]" slot and moves past it.
void take_format_piece(const char*& r, string_t& out)
{
    const char* start = r;
    while (*r && !is_slot(r))
        r++;
    out.append(start, (int)(r - start));
    if (*r)
        r += 3;
}

}   // namespace

bool match_extract_into(const char* text, int len, const char* pattern, const char* format, string_t& out)
{
    out.truncate(0);
    if (!text || len <= 0 || !pattern || !*pattern)
        return false;
    if (!format)
        format = "";
    const char* pat_end = pattern + std::strlen(pattern);
    if (!wildcard_at(pattern, pat_end) && text[0] != pattern[0])
        return false;

    int t = 0;
    const char* q = pattern;
    const char* r = format;
    bool implicit_used = false;
    while (true) {
        const char* prefix = q;
        char kind = 0;
        while (q < pat_end && !(kind = wildcard_at(q, pat_end)))
            q++;
        int prefix_len = (int)(q - prefix);
        if (kind)
            q += 3;
        const char* suffix = q;
        const char* s_end = q;
        while (s_end < pat_end && !wildcard_at(s_end, pat_end))
            s_end++;
        int suffix_len = (int)(s_end - suffix);
        if (!kind) {
            if (implicit_used)
                return false;
            kind = '%';
            implicit_used = true;
        }

        int s = t, m = 0;
        bool prefix_matched = false;
        if (prefix_len > 0 && len - t >= prefix_len && std::memcmp(text + t, prefix, prefix_len) == 0) {
            t = s + prefix_len;
            prefix_matched = true;
        }
        if (prefix_len == 0 || prefix_matched) {
            if (suffix_len > 0) {
                if (t == len)
                    break;   // text used up: success with what was gathered
                const char* j = find_bytes(text + t, text + len, suffix, suffix_len);
                if (j) {
                    m = (int)(j - text);
                    t = m - 1;
                }
            }
            if ((kind == '%' && prefix_len == 0 && suffix_len == 0) || (prefix_matched && suffix_len == 0)) {
                m = len;
                t = len - 1;
            }
        }
        if (m == 0)
            return false;
        int from = s + prefix_len;
        if (kind == '%') {
            take_format_piece(r, out);
            if (m > from)
                out.append(text + from, m - from);
        } else if (kind == 'd') {
            for (int i = from; i < m; i++)
                if (text[i] < '0' || text[i] > '9')
                    return false;
        }
        t++;
        if (t >= len)
            break;
    }
    // The rest of the format, its remaining slots removed.
    while (*r) {
        if (is_slot(r)) {
            r += 3;
            continue;
        }
        out.append(*r);
        r++;
    }
    return true;
}

string_t match_extract(const string_t& text, const char* pattern, const char* format)
{
    string_t out;
    if (!match_extract_into(text.c_str(), text.length(), pattern, format, out))
        out.clear();
    return out;
}
