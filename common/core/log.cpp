// The log: stderr or a set sink. A mutex keeps messages from different threads whole.
#include "common/core/log.h"

#include "common/core/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

bool g_log_enabled = false;

namespace {
std::mutex g_log_lock;
log_sink_t g_sink = nullptr;   // guarded by g_log_lock
void* g_sink_context = nullptr;
terminal_convert_t g_terminal_convert = nullptr;
}   // namespace

void terminal_set_converter(terminal_convert_t convert) { g_terminal_convert = convert; }

void terminal_write(const char* text)
{
    string_t utf8;
    if (g_terminal_convert && text && g_terminal_convert(text, utf8))
        std::fputs(utf8.c_str(), stderr);
    else
        std::fputs(text ? text : "", stderr);
    std::fflush(stderr);
}

void console_open(int argc, char** argv)
{
    for (int i = 0; i < argc; i++) {
        if (argv[i] && std::strstr(argv[i], "-console"))
            g_log_enabled = true;
    }
}

void log_enable(bool on) { g_log_enabled = on; }

void log_set_sink(log_sink_t sink, void* context)
{
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_sink = sink;
    g_sink_context = context;
}

void log_write(const char* fmt, ...)
{
    char buf[5000];
    va_list args;
    va_start(args, fmt);
    format_text_v(buf, sizeof buf, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (g_sink) {
        g_sink(g_sink_context, buf);
        return;
    }
    // The log stays in the program's own bytes: it shows text as the program holds it.
    std::fputs(buf, stderr);
    std::fflush(stderr);
}
