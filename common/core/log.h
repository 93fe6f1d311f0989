// Diagnostic log: one line per message, to stderr when "-console" is given.
// Without it a call costs one test and formats nothing.
#pragma once

extern bool g_log_enabled;

// Turns the log on when "-console" appears anywhere in the arguments
// (inside the program path or another argument too).
void console_open(int argc, char** argv);
void log_enable(bool on);

// Formats with format_text into 5000 bytes (at most 4999 kept).
void log_write(const char* fmt, ...);
#define log_printf(...) (g_log_enabled ? log_write(__VA_ARGS__) : (void)0)
