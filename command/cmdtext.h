// Outside text (dropped, listed or chosen paths, entries read back from the
// configuration) on its way into a command string: the check before it is
// quoted, and the text table that carries what no quoting can.
#pragma once
#include <cstdint>

#include "common/core/string.h"

// The longest single command. The splitter drops a longer one whole: cutting
// it would run its tail as a command of its own.
const int CMD_MAX = 4001;

// True when the text can be enclosed by the quote byte inside a command: it
// holds no command separator (";", CR, LF), not the quote byte itself, and
// fits one command with its quotes.
bool cmd_text_insertable(const char* text, char quote);

// Appends quote, text, quote to the command and returns true; leaves the
// command unchanged and returns false when the text is not insertable or the
// command would outgrow CMD_MAX.
bool cmd_append_quoted(string_t& command, const char* text, char quote);

// Appends the text so that cmdhandler_t::next_text() gives it back byte for
// byte: quoted when cmd_append_quoted can, otherwise as a text handle word
// ("@" and eight hexadecimal digits) naming a copy in the text table. Long
// paths and names with quotes, ";" or line breaks take the second route.
void cmd_append_text(string_t& command, const char* text, char quote);

// The text table: the same text keeps its handle; the table holds the most
// recent kTextTableSize texts, and a handle whose text has gone names nothing.
const int kTextTableSize = 1024;
uint32_t cmd_text_handle(const char* text);
const char* cmd_text_of(uint32_t handle);   // null when unknown or gone

// The handle of a text handle word of exactly n bytes, 0 when it is not one.
uint32_t cmd_text_handle_word(const char* word, int n);
