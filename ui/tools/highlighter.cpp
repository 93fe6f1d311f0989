// The C and C++ colouring: keyword table, the line scanner and its states
// over line ends (block comments, quoted constants continued with a
// backslash, raw string literals).
#include "ui/tools/highlighter.h"

#include "ui/tools/textlines.h"

#include <cstring>

namespace {
const char* const kKeywordColour = "\v020";
const char* const kCommentColour = "\v044";
// Quoted constants are coloured so that a reader sees where the scanner
// thinks they end: a "//" inside one is text, not a comment.
const char* const kStringColour = "\v089";
const char* const kPlain = "\v000";
const int kRawDelimiterMax = 16;   // the language's own limit for a raw string delimiter

const char* const kCppKeywords[] = {
    "catch class const_cast delete dynamic_cast explicit export false friend inline mutable namespace new operator "
    "private protected public reinterpret_cast static_cast template this throw true try typeid typename using "
    "virtual wchar_t",
    "auto bool break case char const continue default do double else enum extern float for goto if int long "
    "register return short signed sizeof static struct switch typedef union unsigned void volatile while",
    "__asm __based __cdecl __declspec __except __far __fastcall __finally __fortran __huge __inline __int16 "
    "__int32 __int64 __int8 __interrupt __leave __loadds __near __pascal __saveregs __segment __segname __self "
    "__stdcall __try __uuidof",
    "#define #elif #else #endif #error #if #ifdef #ifndef #include #include_next #line #pragma #undef",
};

bool is_word_byte(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '#' || b == '_';
}

void put(textbuf_t& out, const char* text) { out.write(text, (int)std::strlen(text)); }

// The width of the character at i: a lead byte takes its trail byte with it
// unless the line ends first.
int step_width(const char* line, int len, int i) { return is_lead_byte((unsigned char)line[i]) && i + 1 < len ? 2 : 1; }

bool is_raw_prefix(const string_t& w) { return w == "R" || w == "LR" || w == "uR" || w == "UR" || w == "u8R"; }
}   // namespace

void highlighter_t::init(int language_kind)
{
    keywords = strmap_t<string_t>();
    word.clear();
    word_len = 0;
    in_block_comment = false;
    in_quote = 0;
    in_raw = false;
    raw_end.clear();
    if (language_kind != LANGUAGE_C_CPP)
        return;
    for (const char* list : kCppKeywords) {
        for (const char* p = list; *p;) {
            const char* end = std::strchr(p, ' ');
            int n = end ? (int)(end - p) : (int)std::strlen(p);
            keywords.get(p, n) = kKeywordColour;
            p += n;
            while (*p == ' ')
                p++;
        }
    }
}

void highlighter_t::flush_word(textbuf_t& out)
{
    if (word_len == 0)
        return;
    int at = keywords.find(word.c_str(), word_len);
    if (at >= 0) {
        out.write(keywords.value(at).c_str(), keywords.value(at).length());
        out.write(word.c_str(), word_len);
        put(out, kPlain);
    } else {
        out.write(word.c_str(), word_len);
    }
    word.truncate(0);
    word_len = 0;
}

// Copies comment bytes from i up to and including "*/" (flag cleared) or to
// the line end (flag set); returns where the scan goes on.
int highlighter_t::copy_block_comment(const char* line, int len, int i, textbuf_t& out)
{
    int start = i;
    while (i < len) {
        if (line[i] == '*' && i + 1 < len && line[i + 1] == '/') {
            out.write(line + start, i + 2 - start);
            put(out, kPlain);
            in_block_comment = false;
            return i + 2;
        }
        i += step_width(line, len, i);
    }
    out.write(line + start, len - start);
    put(out, kPlain);
    in_block_comment = true;
    return len;
}

// A quoted constant from i (just after its opening quote or at a line
// start while in_quote is set) to its closing quote; a backslash at the line
// end carries it to the next line, any other line end closes it.
int highlighter_t::copy_quoted(const char* line, int len, int i, textbuf_t& out)
{
    int start = i;
    while (i < len) {
        char b = line[i];
        if (b == '\\') {
            if (i + 1 == len) {
                out.write(line + start, len - start);
                put(out, kPlain);
                return len;   // in_quote stays set
            }
            i += 1 + step_width(line, len, i + 1);
            continue;
        }
        if (b == in_quote) {
            out.write(line + start, i + 1 - start);
            put(out, kPlain);
            in_quote = 0;
            return i + 1;
        }
        i += step_width(line, len, i);
    }
    out.write(line + start, len - start);
    put(out, kPlain);
    in_quote = 0;
    return len;
}

int highlighter_t::copy_raw(const char* line, int len, int i, textbuf_t& out)
{
    int start = i;
    int n = raw_end.length();
    while (i < len) {
        if (line[i] == ')' && len - i >= n && std::memcmp(line + i, raw_end.c_str(), n) == 0) {
            out.write(line + start, i + n - start);
            put(out, kPlain);
            in_raw = false;
            return i + n;
        }
        i += step_width(line, len, i);
    }
    out.write(line + start, len - start);
    put(out, kPlain);
    return len;   // in_raw stays set
}

void highlighter_t::highlight_line(const char* line, int len, textbuf_t& out)
{
    word.truncate(0);
    word_len = 0;
    if (keywords.count() == 0) {
        out.write(line, len);
        return;
    }
    int i = 0;
    if (in_block_comment) {
        put(out, kCommentColour);
        i = copy_block_comment(line, len, 0, out);
    } else if (in_raw) {
        put(out, kStringColour);
        i = copy_raw(line, len, 0, out);
    } else if (in_quote) {
        put(out, kStringColour);
        i = copy_quoted(line, len, 0, out);
    }
    while (i < len) {
        unsigned char b = (unsigned char)line[i];
        if (is_word_byte(b)) {
            word.append((char)b);
            word_len++;
            i++;
            continue;
        }
        if (b == '"' && is_raw_prefix(word)) {
            // R"delim( ... )delim": the delimiter runs to the '(' and holds
            // no blank, backslash or parenthesis; anything else is no raw string.
            int open = i + 1;
            while (open < len && open - i - 1 <= kRawDelimiterMax && line[open] != '(' &&
                   !std::strchr(" \\)\t\v\f", line[open]))
                open++;
            if (open < len && line[open] == '(' && open - i - 1 <= kRawDelimiterMax) {
                put(out, kStringColour);
                out.write(word.c_str(), word_len);
                word.truncate(0);
                word_len = 0;
                raw_end.assign(")");
                raw_end.append(line + i + 1, open - i - 1);
                raw_end.append('"');
                out.write(line + i, open + 1 - i);
                in_raw = true;
                i = copy_raw(line, len, open + 1, out);
                continue;
            }
        }
        flush_word(out);
        if (b == '/' && i + 1 < len && line[i + 1] == '/') {
            put(out, kCommentColour);
            out.write(line + i, len - i);
            put(out, kPlain);
            return;
        }
        if (b == '/' && i + 1 < len && line[i + 1] == '*') {
            put(out, kCommentColour);
            out.write(line + i, 2);
            i = copy_block_comment(line, len, i + 2, out);
            continue;
        }
        if (b == '"' || b == '\'') {
            put(out, kStringColour);
            out.write(line + i, 1);
            in_quote = (char)b;
            i = copy_quoted(line, len, i + 1, out);
            continue;
        }
        int w = step_width(line, len, i);
        out.write(line + i, w);
        i += w;
    }
    flush_word(out);
}

void highlighter_t::highlight_file(memfile_t& file, textbuf_t& out)
{
    int64_t pos = file.pos, len = 0;
    const char* line = nullptr;
    while (next_text_line(file.data, file.size, pos, line, len)) {
        highlight_line(line, (int)len, out);
        out.write("\n", 1);
    }
    file.pos = (int32_t)pos;
}
