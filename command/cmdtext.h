// The check for outside text (dropped, listed or chosen paths, entries read
// back from the configuration) before it goes into a command string.
#pragma once
#include "common/core/string.h"

// True when the text can be enclosed by the quote byte inside a command: it
// holds no command separator (";", CR, LF) and not the quote byte itself.
bool cmd_text_insertable(const char* text, char quote);

// Appends quote, text, quote to the command and returns true; leaves the
// command unchanged and returns false when the text is not insertable.
bool cmd_append_quoted(string_t& command, const char* text, char quote);
