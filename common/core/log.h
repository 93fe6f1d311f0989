// Diagnostic log: one line per message, to stderr when "-console" is given,
// or to a sink that a caller (a test) sets. Without it a call costs one test
// and formats nothing.
#pragma once

#include "common/core/string.h"

extern bool g_log_enabled;

// Turns the log on when "-console" appears anywhere in the arguments
// (inside the program path or another argument too).
void console_open(int argc, char** argv);
void log_enable(bool on);

// Receives each formatted message instead of stderr; called under the log's
// lock, so messages arrive whole and one at a time.
typedef void (*log_sink_t)(void* context, const char* text);
// Null sends the log back to stderr.
void log_set_sink(log_sink_t sink, void* context);

// The terminal reads UTF-8 while the program's text is code page 936: the
// front end names the conversion (the core has none of its own), and every
// message for the user on stderr (a box written out instead of shown) goes
// through it. Without one, bytes pass unchanged. The "-console" log is a
// developer's view and keeps the program's own bytes.
typedef bool (*terminal_convert_t)(const char* text, string_t& utf8);
void terminal_set_converter(terminal_convert_t convert);
// Writes the text to stderr, converted, and flushes.
void terminal_write(const char* text);

// Formats with format_text into 5000 bytes (at most 4999 kept).
void log_write(const char* fmt, ...);
#define log_printf(...) (g_log_enabled ? log_write(__VA_ARGS__) : (void)0)
