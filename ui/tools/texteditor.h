// The text editor's operations on the text of its box: loading a file as
// the editor shows it, saving without the colour escapes, tabs to blanks,
// counting. The window and the box are the command handler's.
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "common/core/textbuf.h"

enum texteditor_view_t {
    TEXTEDITOR_PLAIN,    // the bytes as they are
    TEXTEDITOR_SOURCE,   // C and C++ colouring
    TEXTEDITOR_MARKUP    // the element tree of an HTML file
};

// By the name's ending, ASCII letters compared lowered.
texteditor_view_t texteditor_view_of(const char* name);
// The file at os_path as the editor shows it, chosen by name (code page
// 936). False with the reason in error when it cannot be read.
bool texteditor_load(const char* os_path, const char* name, string_t& text, string_t& error);
// The bytes a save writes: colour escapes dropped, line feeds as CR LF.
void texteditor_plain(const char* text, textbuf_t& out);
// Writes a temporary file beside the target and renames it over it, so a
// failed save leaves the old file whole. False with the reason in error.
bool texteditor_save(const char* text, const char* os_path, string_t& error);
// Each line (the editor's line rule) with its tabs expanded to stops of 2.
void texteditor_remove_tabs(const char* text, string_t& out);
// Appends the line with its tabs expanded to stops of width columns.
void expand_tabs(const char* line, int len, int width, textbuf_t& out);
// The number of '=' characters.
int texteditor_count(const char* text);
