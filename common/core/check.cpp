// Message boxes of the check macros, and the headless fallback box.
#include "common/core/check.h"

#include "common/core/format.h"
#include "common/core/log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
msgbox_handler_t g_box_handler = nullptr;
msgbox_handler_kind_t g_box_kind = MSGBOX_HANDLER_WAITS;
std::string g_last_text, g_last_caption;
}

bool message_box_headless()
{
    // Only the exact value "1" forces headless mode; with any other value the display variables
    // decide, and one that is set and not empty is enough.
    const char* h = std::getenv("CELDRAMAP_HEADLESS");
    if (h && std::strcmp(h, "1") == 0)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(w && *w);
}

void set_message_box_handler(msgbox_handler_t handler, msgbox_handler_kind_t kind)
{
    g_box_handler = handler;
    g_box_kind = kind;
}

int message_box(const char* text, const char* caption, unsigned style)
{
    g_last_text = text ? text : "";
    g_last_caption = caption ? caption : "";
    log_printf("messagebox >> %s: %s\r\n", g_last_caption.c_str(), g_last_text.c_str());
    // A waiting handler would block a run with no user to answer, so it is passed over there; one
    // that returns at once is called in either case.
    if (g_box_handler && (g_box_kind == MSGBOX_HANDLER_RETURNS_AT_ONCE || !message_box_headless()))
        return g_box_handler(g_last_text.c_str(), g_last_caption.c_str(), style);
    string_t line;
    line.format("[%s] %s\n", g_last_caption.c_str(), g_last_text.c_str());
    terminal_write(line.c_str());
    // The low four bits hold the button set and the icon sits above them: a yes/no box with a
    // warning icon is 0x34, which masks to 4 and answers YES.
    return (style & 0xF) == MSGBOX_YESNO ? MSGBOX_RESULT_YES : MSGBOX_RESULT_OK;
}

const char* last_message_box_text() { return g_last_text.c_str(); }
const char* last_message_box_caption() { return g_last_caption.c_str(); }
void forget_last_message_box()
{
    g_last_text.clear();
    g_last_caption.clear();
}

void check_failed(const char* expr, const char* file, int line, bool fatal)
{
    // The caption names the source as "common/core/string": no extension.
    char path[256];
    std::snprintf(path, sizeof path, "%s", file ? file : "?");
    char* dot = std::strrchr(path, '.');
    char* slash = std::strrchr(path, '/');
    // A dot counts as the start of an extension only after the last slash, so a dot in a directory
    // name does not cut the path.
    if (dot && (!slash || dot > slash))
        *dot = 0;
    char caption[400];
    format_text(caption, sizeof caption, fatal ? "Assert! %s(%d)" : "CHK Failed! %s(%d)", path, line);
    // The bound leaves room for the terminator.
    std::strncat(caption, "\xA1\xA1\xA1\xA1\xA1\xA1", sizeof caption - std::strlen(caption) - 1);
    message_box(expr, caption, MSGBOX_OK | MSGBOX_ICONERROR);
    if (fatal) {
        // A box inside the program's windows is never drawn once it stops.
        string_t shown;
        shown.format("[%s] %s\n", caption, expr ? expr : "");
        terminal_write(shown.c_str());
        // A debugger stops here with the failing call still on the stack; abort ends the program
        // if execution goes on after the signal.
        std::raise(SIGTRAP);
        std::abort();
    }
}
