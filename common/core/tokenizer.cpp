// Delimiter tokenizers. Runs of delimiters never make empty tokens.
#include "common/core/tokenizer.h"

#include <cstring>

namespace {
const int kTokenMax = 4000;   // a token longer than this is cut after 4001 bytes
}

// The length form resets comment to 0, so the comment byte has to be set after that call.
void tokenizer_t::init(const char* src, const char* delims, tokenizer_comments_t comments)
{
    init(src, src ? (int)std::strlen(src) : 0, delims);
    comment = comments == TOKENIZER_HASH_COMMENTS ? '#' : 0;
}

void tokenizer_t::init(const char* src, int src_len, const char* delims)
{
    pos = 0;
    // Only the pointer is kept: the caller's text must stay alive and unchanged while tokens are
    // read. A null text reads as an empty one.
    text = src ? src : "";
    length = src ? src_len : 0;
    std::memset(delimiters, 0, sizeof delimiters);
    // Copies at most 15 bytes; the last byte stays 0 from the memset, so a longer set is cut but
    // still ends in NUL.
    if (delims)
        std::strncpy(delimiters, delims, sizeof delimiters - 1);
    comment = 0;
    token_len = 0;
    token[0] = 0;
}

bool tokenizer_t::is_delimiter(char byte) const
{
    // NUL ends the set and cannot be in it, so a NUL inside a text of given length becomes part of
    // a token.
    if (!byte)
        return false;
    for (const char* d = delimiters; *d; d++)
        if (*d == byte)
            return true;
    return false;
}

const char* tokenizer_t::next_token()
{
    token_len = 0;
    while (pos < length) {
        char c = text[pos];
        // The comment byte counts only as the first byte of a line. pos stops on the line feed,
        // not past it, so the line feed still goes through the delimiter test.
        if (comment && c == comment && (pos == 0 || text[pos - 1] == '\n')) {
            const void* lf = std::memchr(text + pos, '\n', (size_t)(length - pos));
            if (!lf) {
                pos = length;
                break;
            }
            pos = (int)((const char*)lf - text);
            continue;
        }
        // Delimiters before a token are skipped; one after it ends it and is left for the next
        // call. With "," the text "a,,b" gives "a", "b", then null.
        if (is_delimiter(c)) {
            if (token_len > 0)
                break;
            pos++;
            continue;
        }
        token[token_len++] = c;
        pos++;
        // Tested after the byte is stored, so a token reaches 4001 bytes and its NUL still fits in
        // the 4096.
        if (token_len > kTokenMax)
            break;
    }
    token[token_len] = 0;
    return token_len > 0 ? token : nullptr;
}

const char* tokenizer_t::next_quoted()
{
    token_len = 0;
    while (pos < length && is_delimiter(text[pos]))
        pos++;
    if (pos >= length) {
        token[0] = 0;
        return nullptr;
    }
    // The first byte after the delimiters is the quote, whatever it is. An empty pair gives an
    // empty token rather than null, and a missing closing quote takes the rest of the text.
    char quote = text[pos++];
    while (pos < length && text[pos] != quote) {
        // Bytes beyond the limit are dropped but still passed over, so the next call starts behind
        // the closing quote.
        if (token_len <= kTokenMax)
            token[token_len++] = text[pos];
        pos++;
    }
    if (pos < length)
        pos++;   // past the closing quote
    token[token_len] = 0;
    return token;
}

void split(const char* text, int len, const char* delims, array_t<string_t>& out)
{
    // Slots keep their storage: reused strings do not touch the heap.
    int used = 0;
    // One table lookup per byte replaces a scan of the set. The index is cast to unsigned char
    // because bytes from 0x80 up would be negative where char is signed.
    bool delim[256] = {false};
    for (const char* d = delims ? delims : ""; *d; d++)
        delim[(unsigned char)*d] = true;
    int i = 0;
    while (i < len) {
        while (i < len && delim[(unsigned char)text[i]])
            i++;
        if (i >= len)
            break;
        int start = i;
        // Cuts a long run after 4001 bytes, as next_token() does; the rest starts the next token.
        while (i < len && !delim[(unsigned char)text[i]] && i - start <= kTokenMax)
            i++;
        if (used < out.count())
            out[used].assign(text + start, i - start);
        else
            out.push_back(string_t(text + start, i - start));
        used++;
    }
    while (out.count() > used)
        out.pop_back();
}

void split(const string_t& text, const char* delims, array_t<string_t>& out)
{
    split(text.c_str(), text.length(), delims, out);
}
