// The two check macros and the program's one message-box function.
// The window layer installs the real box; until then (and in headless runs)
// the box text goes to stderr and the log, and the call returns at once.
#pragma once

enum msgbox_style_t {
    MSGBOX_OK = 0,
    MSGBOX_OKCANCEL = 1,
    MSGBOX_YESNO = 4,
    MSGBOX_ICONERROR = 0x10,
    MSGBOX_ICONWARNING = 0x30,
    MSGBOX_ICONINFO = 0x40
};

enum msgbox_result_t { MSGBOX_RESULT_OK = 1, MSGBOX_RESULT_CANCEL = 2, MSGBOX_RESULT_YES = 6, MSGBOX_RESULT_NO = 7 };

typedef int (*msgbox_handler_t)(const char* text, const char* caption, unsigned style);

// Whether a handler waits for the user (a box of the operating system,
// skipped in headless runs) or shows its box and returns at once (the
// skinned box inside the program's own windows, used in headless runs too).
enum msgbox_handler_kind_t { MSGBOX_HANDLER_WAITS, MSGBOX_HANDLER_RETURNS_AT_ONCE };

// Shows a message box (text and caption are code page 936 bytes) and returns
// which button closed it. Headless: writes both to stderr and returns OK
// as if its first button (OK, or YES of a yes/no box) had been pressed.
int message_box(const char* text, const char* caption, unsigned style);
// Null restores the text-only box.
void set_message_box_handler(msgbox_handler_t handler, msgbox_handler_kind_t kind = MSGBOX_HANDLER_WAITS);
bool message_box_headless();                              // CELDRAMAP_HEADLESS=1 or no display

// The last box shown, kept for tests and for callers that report it
// elsewhere; forgetting it lets a test tell whether a step shows one.
const char* last_message_box_text();
const char* last_message_box_caption();
void forget_last_message_box();

// "Assert! %s(%d)" / "CHK Failed! %s(%d)" followed by three ideographic spaces.
void check_failed(const char* expr, const char* file, int line, bool fatal);

#define ASSERT(expr) ((expr) ? (void)0 : check_failed(#expr, __FILE__, __LINE__, true))
#define ASSERT_TEXT(expr, text) ((expr) ? (void)0 : check_failed(text, __FILE__, __LINE__, true))
#define CHK(expr) ((expr) ? true : (check_failed(#expr, __FILE__, __LINE__, false), false))
