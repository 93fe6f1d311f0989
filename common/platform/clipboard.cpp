// The clipboard through SDL, converted between code page 936 and UTF-8.
#include "common/platform/clipboard.h"

#include "common/core/log.h"
#include "common/platform/codepage.h"

#include <SDL.h>

// Carries text between the program and the SDL clipboard, converting it on the way. Bytes that do
// not convert do not stop a transfer, so clipboard_put() fails only when SDL refuses the text, and
// clipboard_get() returns an empty string when there is nothing to read.
void clipboard_text_to_utf8(const char* text, string_t& utf8) { cp936_to_utf8(text ? text : "", utf8); }

void clipboard_text_from_utf8(const char* utf8, string_t& text) { utf8_to_cp936(utf8 ? utf8 : "", text); }

bool clipboard_put(const char* text)
{
    string_t utf8;
    clipboard_text_to_utf8(text, utf8);
    if (SDL_SetClipboardText(utf8.c_str()) != 0) {
        log_printf("clipboard >> can't set the clipboard: %s\r\n", SDL_GetError());
        return false;
    }
    return true;
}

string_t clipboard_get()
{
    string_t text;
    if (!SDL_HasClipboardText())
        return text;
    // SDL allocates this copy for the caller, so it goes back through SDL_free once it is
    // converted.
    char* utf8 = SDL_GetClipboardText();
    if (utf8) {
        clipboard_text_from_utf8(utf8, text);
        SDL_free(utf8);
    }
    return text;
}
