// tokenizer_t: splits a text at delimiter bytes (command strings, comma
// lists); split() is the array form.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"

enum tokenizer_comments_t { TOKENIZER_NO_COMMENTS, TOKENIZER_HASH_COMMENTS };

struct tokenizer_t {
    int32_t pos = 0;            // read position
    const char* text = nullptr; // not owned
    int32_t length = 0;
    char token[4096];           // the current token, NUL-terminated
    int32_t token_len = 0;
    char delimiters[16] = {0};  // NUL-terminated set, at most 15 bytes
    char comment = 0;           // comment byte at line starts, 0 for none

    tokenizer_t() { token[0] = 0; }
    void init(const char* src, const char* delims, tokenizer_comments_t comments = TOKENIZER_NO_COMMENTS);
    void init(const char* src, int src_len, const char* delims);
    // The next run of non-delimiter bytes, or null when the text is used up.
    // Runs longer than 4000 bytes come back in pieces of 4001.
    const char* next_token();
    // The next argument quoted by whatever byte follows the delimiters,
    // without its quotes (at most 4001 bytes); null at the end of the text.
    const char* next_quoted();
    bool is_delimiter(char byte) const;
};

void split(const string_t& text, const char* delims, array_t<string_t>& out);
void split(const char* text, int len, const char* delims, array_t<string_t>& out);
