// SDL translation of the input state. The double-click rule is the window
// system's (SDL's click count): the second press of a pair is reported as a
// double-click instead of a press, the third as a press again.
#include "host/keymap.h"

#include "host/ime_sdl.h"

#include <SDL.h>
#include <iconv.h>

#include <cerrno>

namespace {

// Turns SDL's view of keyboard, mouse and typed text into calls on the program's input state. Two
// paths lead there: input_feed_sdl_event passes on single events (key changes, button presses,
// wheel steps, text), while input_poll_sdl samples pointer position, held buttons and modifiers as
// they stand now. Keys go through a table indexed by scancode that is built once from the rows
// below, and typed text is converted from UTF-8 on the way. The polled state comes from SDL's own
// bookkeeping, so it is only as fresh as the events SDL has already gathered.
struct key_row_t {
    SDL_Scancode scancode;
    uint8_t code;
};

// Rows grouped as the keys sit on the keyboard.
// clang-format off
const key_row_t kKeyRows[] = {
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE}, {SDL_SCANCODE_TAB, KEY_TAB}, {SDL_SCANCODE_RETURN, KEY_ENTER},
    {SDL_SCANCODE_KP_ENTER, KEY_ENTER},
    {SDL_SCANCODE_LSHIFT, KEY_SHIFT}, {SDL_SCANCODE_RSHIFT, KEY_SHIFT},
    {SDL_SCANCODE_LCTRL, KEY_CTRL}, {SDL_SCANCODE_RCTRL, KEY_CTRL},
    {SDL_SCANCODE_LALT, KEY_ALT}, {SDL_SCANCODE_RALT, KEY_ALT},
    {SDL_SCANCODE_PAUSE, KEY_PAUSE}, {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK}, {SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
    {SDL_SCANCODE_SPACE, KEY_SPACE},
    {SDL_SCANCODE_PAGEUP, KEY_PAGEUP}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN}, {SDL_SCANCODE_END, KEY_END},
    {SDL_SCANCODE_HOME, KEY_HOME},
    {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_UP, KEY_UP}, {SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {SDL_SCANCODE_DOWN, KEY_DOWN},
    {SDL_SCANCODE_INSERT, KEY_INSERT}, {SDL_SCANCODE_DELETE, KEY_DELETE},
    {SDL_SCANCODE_1, KEY_1}, {SDL_SCANCODE_2, KEY_2}, {SDL_SCANCODE_3, KEY_3}, {SDL_SCANCODE_4, KEY_4},
    {SDL_SCANCODE_5, KEY_5}, {SDL_SCANCODE_6, KEY_6}, {SDL_SCANCODE_7, KEY_7}, {SDL_SCANCODE_8, KEY_8},
    {SDL_SCANCODE_9, KEY_9}, {SDL_SCANCODE_0, KEY_0},
    {SDL_SCANCODE_Q, KEY_Q}, {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_E, KEY_E}, {SDL_SCANCODE_R, KEY_R},
    {SDL_SCANCODE_T, KEY_T}, {SDL_SCANCODE_Y, KEY_Y}, {SDL_SCANCODE_U, KEY_U}, {SDL_SCANCODE_I, KEY_I},
    {SDL_SCANCODE_O, KEY_O}, {SDL_SCANCODE_P, KEY_P},
    {SDL_SCANCODE_A, KEY_A}, {SDL_SCANCODE_S, KEY_S}, {SDL_SCANCODE_D, KEY_D}, {SDL_SCANCODE_F, KEY_F},
    {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H}, {SDL_SCANCODE_J, KEY_J}, {SDL_SCANCODE_K, KEY_K},
    {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_Z, KEY_Z}, {SDL_SCANCODE_X, KEY_X}, {SDL_SCANCODE_C, KEY_C}, {SDL_SCANCODE_V, KEY_V},
    {SDL_SCANCODE_B, KEY_B}, {SDL_SCANCODE_N, KEY_N}, {SDL_SCANCODE_M, KEY_M},
    {SDL_SCANCODE_LGUI, KEY_LWIN}, {SDL_SCANCODE_RGUI, KEY_RWIN}, {SDL_SCANCODE_APPLICATION, KEY_APPS},
    {SDL_SCANCODE_KP_7, KEY_PAD7}, {SDL_SCANCODE_KP_8, KEY_PAD8}, {SDL_SCANCODE_KP_9, KEY_PAD9},
    {SDL_SCANCODE_KP_4, KEY_PAD4}, {SDL_SCANCODE_KP_5, KEY_PAD5}, {SDL_SCANCODE_KP_6, KEY_PAD6},
    {SDL_SCANCODE_KP_1, KEY_PAD1}, {SDL_SCANCODE_KP_2, KEY_PAD2}, {SDL_SCANCODE_KP_3, KEY_PAD3},
    {SDL_SCANCODE_KP_0, KEY_PAD0}, {SDL_SCANCODE_KP_PERIOD, KEY_PAD_DECIMAL},
    {SDL_SCANCODE_KP_MULTIPLY, KEY_PAD_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, KEY_PAD_MINUS},
    {SDL_SCANCODE_KP_PLUS, KEY_PAD_PLUS}, {SDL_SCANCODE_KP_DIVIDE, KEY_PAD_DIVIDE},
    {SDL_SCANCODE_F1, KEY_F1}, {SDL_SCANCODE_F2, KEY_F2}, {SDL_SCANCODE_F3, KEY_F3}, {SDL_SCANCODE_F4, KEY_F4},
    {SDL_SCANCODE_F5, KEY_F5}, {SDL_SCANCODE_F6, KEY_F6}, {SDL_SCANCODE_F7, KEY_F7}, {SDL_SCANCODE_F8, KEY_F8},
    {SDL_SCANCODE_F9, KEY_F9}, {SDL_SCANCODE_F10, KEY_F10}, {SDL_SCANCODE_F11, KEY_F11},
    {SDL_SCANCODE_F12, KEY_F12},
    {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK},
    {SDL_SCANCODE_EQUALS, KEY_EQUALS}, {SDL_SCANCODE_COMMA, KEY_COMMA}, {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_PERIOD, KEY_PERIOD}, {SDL_SCANCODE_SLASH, KEY_SLASH},
    {SDL_SCANCODE_LEFTBRACKET, KEY_LBRACKET}, {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_RBRACKET},
};
// clang-format on

struct key_table_t {
    // Zero marks a scancode that has no row in kKeyRows.
    uint8_t code[SDL_NUM_SCANCODES] = {0};
    key_table_t()
    {
        // Several scancodes may share one code: Return and keypad Enter both give KEY_ENTER, so
        // the table cannot be turned round to find the physical key.
        for (const key_row_t& r : kKeyRows)
            code[r.scancode] = r.code;
    }
};

// UTF-8 from the window system to the program's code page. GB18030 is a
// superset of 936, so every character has bytes.
int to_program_text(const char* utf8, char* out, int out_size)
{
    // Opened on the first call and kept for the whole run; all calls share this one converter, so
    // they must not overlap.
    static iconv_t cd = iconv_open("GB18030", "UTF-8");
    // On this path out is not written, not even a terminator; the caller can go only by the
    // returned length 0.
    if (cd == (iconv_t)-1 || out_size <= 0)
        return 0;
    // Puts the shared converter back in its initial state, so that a text cut short in an earlier
    // call cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8);
    size_t in_left = SDL_strlen(utf8);
    char* dst = out;
    // One byte is held back for the terminator: a buffer of 32 takes at most 31 bytes of text.
    size_t dst_left = (size_t)out_size - 1;
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &dst, &dst_left) != (size_t)-1)
            break;
        // iconv stops with in at the offending sequence and everything before it converted, so the
        // loop can resume from there. With the bytes 'a', 0xFF, 'b', the first pass writes 'a',
        // 0xFF is skipped, and the second pass writes 'b'.
        if (errno != EILSEQ && errno != EINVAL)
            break;   // out of room: keep what converted
        in++;        // a broken byte: skip it
        in_left--;
    }
    *dst = 0;
    return (int)(dst - out);
}

}  // namespace

uint8_t key_code_of_scancode(int scancode)
{
    // Built on the first call, read-only afterwards.
    static const key_table_t table;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return KEY_NONE;
    return table.code[scancode];
}

// Restarts the click count when the presses move to another window, where SDL's own count may run
// on. Press 1 in window A gives 1; if SDL then reports 2 for window B, base becomes 1 and the
// result is 1 again; a following 3 in B gives 2.
int click_counter_t::count(uint32_t window_id, int sdl_clicks)
{
    if (sdl_clicks <= 1)
        base = 0;
    else if (window_id != window)
        base = sdl_clicks - 1;
    // Stored only after the comparison above, which needs the window of the previous press.
    window = window_id;
    return sdl_clicks - base;
}

bool input_feed_sdl_event(inputstate_t& input, const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        // SDL sends further key-down events while a key is held, and these are passed on too.
        input.key_down(key_code_of_scancode(e.key.keysym.scancode));
        return true;
    case SDL_KEYUP:
        input.key_up(key_code_of_scancode(e.key.keysym.scancode));
        return true;
    case SDL_MOUSEBUTTONDOWN: {
        // Clicks 1, 2, 3, 4 give press, double, press, double. The lower bound keeps a count of 0,
        // which is also even, a plain press.
        bool second = e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: input.mouse_event(second ? INPUT_LEFT_DOUBLE : INPUT_LEFT_DOWN); break;
        case SDL_BUTTON_MIDDLE: input.mouse_event(second ? INPUT_MIDDLE_DOUBLE : INPUT_MIDDLE_DOWN); break;
        case SDL_BUTTON_RIGHT: input.mouse_event(second ? INPUT_RIGHT_DOUBLE : INPUT_RIGHT_DOWN); break;
        default: input.mouse_event(INPUT_EXTRA_DOWN); break;
        }
        return true;
    }
    case SDL_MOUSEBUTTONUP:
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: input.mouse_event(INPUT_LEFT_UP); break;
        case SDL_BUTTON_MIDDLE: input.mouse_event(INPUT_MIDDLE_UP); break;
        case SDL_BUTTON_RIGHT: input.mouse_event(INPUT_RIGHT_UP); break;
        // Releases of the extra buttons are taken but not reported, unlike their presses.
        default: break;
        }
        return true;
    case SDL_MOUSEWHEEL: {
        float y = e.wheel.preciseY, x = e.wheel.preciseX;
        // A flipped direction means the values have the opposite sign; negating them makes the
        // wheel direction mean the same on every setup.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            y = -y;
            x = -x;
        }
        if (y == 0 && x != 0)
            return true;   // a sideways scroll: the program has no use for it
        // Only the sign counts: 0.25 and 3.0 both give one INPUT_WHEEL_AWAY.
        input.mouse_event(y >= 0 ? INPUT_WHEEL_AWAY : INPUT_WHEEL_TOWARD);
        return true;
    }
    case SDL_TEXTINPUT: {
        char text[inputstate_t::kTextMax];
        int n = to_program_text(e.text.text, text, (int)sizeof text);
        // The length goes along with the text, since the buffer holds nothing usable when the
        // conversion returns 0.
        input.type_text(text, n);
        return true;
    }
    default:
        // Composition events end here. An SDL_TEXTEDITING_EXT event has its text freed once
        // handled, so the same event must not be fed twice or read afterwards.
        return ime_feed_sdl_event(input, e);
    }
}

void input_poll_sdl(inputstate_t& input, double now)
{
    input_sample_t s;
    // SDL's X11 global state is a cache refreshed by raw input events, which
    // synthetic input (and some servers) never sends; over one of our windows
    // the window-relative state from the event stream is current.
    uint32_t buttons;
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(focus, &wx, &wy);
        buttons = SDL_GetMouseState(&s.x, &s.y);
        // Adding the window's position gives screen coordinates, as the other branch delivers: a
        // window at (300, 200) with the pointer at (10, 20) inside it gives (310, 220).
        s.x += wx;
        s.y += wy;
    } else {
        buttons = SDL_GetGlobalMouseState(&s.x, &s.y);
    }
    s.left = (buttons & SDL_BUTTON_LMASK) != 0;
    s.middle = (buttons & SDL_BUTTON_MMASK) != 0;
    s.right = (buttons & SDL_BUTTON_RMASK) != 0;
    SDL_Keymod mods = SDL_GetModState();
    s.shift = (mods & KMOD_SHIFT) != 0;
    s.ctrl = (mods & KMOD_LCTRL) != 0;
    s.alt = (mods & KMOD_ALT) != 0;
    SDL_Rect desk;
    // Only display 0 is measured; if the query fails, the sample keeps the size it was constructed
    // with.
    if (SDL_GetDisplayBounds(0, &desk) == 0) {
        s.desktop_width = desk.w;
        s.desktop_height = desk.h;
    }
    // The pointer is moved after the sample has been handed over, so this poll still works with
    // the position before the warp. The target is in screen coordinates, like the sample.
    cursor_warp_t warp = input.poll(s, now);
    if (warp.move)
        SDL_WarpMouseGlobal(warp.x, warp.y);
}
