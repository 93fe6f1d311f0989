// SDL text-editing events into the input state, and the text-input rectangle
// that steers the system's candidate window.
#include "host/ime_sdl.h"

#include "common/platform/codepage.h"

#include <SDL.h>
#include <cstring>

namespace {

// Bytes of the first n code points of a UTF-8 text (continuation bytes are
// those of the form 10xxxxxx).
int utf8_prefix_bytes(const char* s, int32_t n)
{
    int i = 0;
    while (s[i] && n > 0) {
        i++;
        while ((s[i] & 0xC0) == 0x80)
            i++;
        n--;
    }
    return i;
}

// Bytes of at most max bytes of a code page 936 text that end on a character.
int whole_chars(const string_t& s, int max)
{
    int i = 0;
    while (i < s.length()) {
        int n = cp936_char_length((const unsigned char*)s.c_str() + i);
        n = n > 0 ? n : 1;
        if (i + n > max)
            break;
        i += n;
    }
    return i;
}

}  // namespace

void ime_set_composition(inputstate_t& in, const char* utf8, int32_t cursor_chars)
{
    string_t text;
    if (utf8)
        utf8_to_cp936(utf8, text);
    int len = whole_chars(text, inputstate_t::kTextMax - 1);
    std::memcpy(in.composition_text, text.c_str(), (size_t)len);
    in.composition_text[len] = 0;
    std::memset(in.composition_marks, 0, sizeof in.composition_marks);
    std::memset(in.composition_marks, '0', (size_t)len);
    if (len == 0) {
        in.composition_cursor = -1;
        return;
    }
    // The cursor is counted in characters; ours is in bytes of the converted text.
    string_t before;
    int prefix = utf8_prefix_bytes(utf8, cursor_chars < 0 ? 0 : cursor_chars);
    string_t head(utf8, prefix);
    utf8_to_cp936(head.c_str(), before);
    in.composition_cursor = before.length() < len ? before.length() : len;
}

bool ime_feed_sdl_event(inputstate_t& in, const SDL_Event& e)
{
    switch (e.type) {
    case SDL_TEXTEDITING:
        ime_set_composition(in, e.edit.text, e.edit.start);
        return true;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:
        ime_set_composition(in, e.editExt.text, e.editExt.start);
        SDL_free(e.editExt.text);
        return true;
#endif
    default:
        return false;
    }
}

void ime_place_candidate_window(int32_t x, int32_t y)
{
    SDL_Rect r{x, y, 1, 1};
    SDL_SetTextInputRect(&r);
}
