// highlighter_t: C and C++ source turned into rich text, one line at a time,
// with the states that run over line ends. Showing the text is the editor's.
#pragma once

#include "common/core/memfile.h"
#include "common/core/string.h"
#include "common/core/strmap.h"
#include "common/core/textbuf.h"

enum language_kind_t { LANGUAGE_NONE = 0, LANGUAGE_C_CPP = 1 };

struct highlighter_t {
    strmap_t<string_t> keywords;     // word -> colour escape; empty: no colouring at all
    string_t word;                   // the pending word
    int word_len = 0;                // its length in bytes
    bool in_block_comment = false;   // a block comment continues over the line end
    char in_quote = 0;               // '"' or '\'' while a constant runs on after a backslash line end
    bool in_raw = false;             // a raw string literal continues over the line end
    string_t raw_end;                // what closes it: ')' + delimiter + '"'

    explicit highlighter_t(int language_kind = LANGUAGE_C_CPP) { init(language_kind); }
    void init(int language_kind);
    void highlight_line(const char* line, int len, textbuf_t& out);
    void highlight_line(const string_t& line, textbuf_t& out) { highlight_line(line.c_str(), line.length(), out); }
    // Each line of the file (read_line's rule) in its coloured form and "\n".
    void highlight_file(memfile_t& file, textbuf_t& out);

private:
    void flush_word(textbuf_t& out);
    int copy_block_comment(const char* line, int len, int i, textbuf_t& out);
    int copy_quoted(const char* line, int len, int i, textbuf_t& out);
    int copy_raw(const char* line, int len, int i, textbuf_t& out);
};
