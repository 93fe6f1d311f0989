// inputstate_t: what the user did, as the frame tick sees it: mouse
// position and movement, held keys, keys and mouse events of this frame,
// typed text. Keys are DirectInput key codes. No SDL here: the translation
// of SDL events lives in host/keymap.cpp, so widgets and tests use this alone.
#pragma once
#include <cstdint>

#include "common/core/string.h"

// DirectInput key codes that the program reads or that the key table uses,
// grouped as the keys sit on the keyboard.
// clang-format off
enum key_code_t : uint8_t {
    KEY_NONE = 0,   // every key without a code shares this entry
    KEY_ESCAPE = 1,
    KEY_1 = 2, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
    KEY_MINUS = 12, KEY_EQUALS = 13, KEY_BACKSPACE = 14, KEY_TAB = 15,
    KEY_Q = 16, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_LBRACKET = 26, KEY_RBRACKET = 27, KEY_ENTER = 28, KEY_CTRL = 29,
    KEY_A = 30, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_SHIFT = 42, KEY_BACKSLASH = 43,
    KEY_Z = 44, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M,
    KEY_COMMA = 51, KEY_PERIOD = 52, KEY_SLASH = 53,
    KEY_PAD_MULTIPLY = 55, KEY_ALT = 56, KEY_SPACE = 57, KEY_CAPSLOCK = 58,
    KEY_F1 = 59, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_NUMLOCK = 69, KEY_SCROLLLOCK = 70,
    KEY_PAD7 = 71, KEY_PAD8 = 72, KEY_PAD9 = 73, KEY_PAD_MINUS = 74,
    KEY_PAD4 = 75, KEY_PAD5 = 76, KEY_PAD6 = 77, KEY_PAD_PLUS = 78,
    KEY_PAD1 = 79, KEY_PAD2 = 80, KEY_PAD3 = 81, KEY_PAD0 = 82, KEY_PAD_DECIMAL = 83,
    KEY_F11 = 87, KEY_F12 = 88,
    KEY_PAD_DIVIDE = 181, KEY_PAUSE = 197,
    KEY_HOME = 199, KEY_UP = 200, KEY_PAGEUP = 201, KEY_LEFT = 203, KEY_RIGHT = 205,
    KEY_END = 207, KEY_DOWN = 208, KEY_PAGEDOWN = 209, KEY_INSERT = 210, KEY_DELETE = 211,
    KEY_LWIN = 219, KEY_RWIN = 220, KEY_APPS = 221
};
// clang-format on

// Mouse events of this frame, in the top entries of the pressed array
// (and 246..248 of the held array: the buttons held).
enum input_entry_t : uint8_t {
    INPUT_WHEEL_AWAY = 244,     // wheel moved away from the user (delta >= 0)
    INPUT_WHEEL_TOWARD = 245,   // toward the user
    INPUT_LEFT_DOWN = 246,
    INPUT_MIDDLE_DOWN = 247,
    INPUT_RIGHT_DOWN = 248,
    INPUT_EXTRA_DOWN = 249,
    INPUT_LEFT_UP = 250,
    INPUT_LEFT_DOUBLE = 251,
    INPUT_MIDDLE_UP = 252,
    INPUT_MIDDLE_DOUBLE = 253,
    INPUT_RIGHT_UP = 254,
    INPUT_RIGHT_DOUBLE = 255,
    INPUT_HELD_LEFT = 246,
    INPUT_HELD_MIDDLE = 247,
    INPUT_HELD_RIGHT = 248
};

// What the poll learns from the system: the cursor in screen coordinates,
// the three buttons and three modifiers held, and the desktop size.
struct input_sample_t {
    int32_t x = 0, y = 0;
    bool left = false, middle = false, right = false;
    bool shift = false, ctrl = false, alt = false;   // ctrl: the left-hand key only
    int32_t desktop_width = 0, desktop_height = 0;
};

// Where the poll wants the cursor moved, if anywhere.
struct cursor_warp_t {
    bool move = false;
    int32_t x = 0, y = 0;
};

struct inputstate_t {
    static const int kTextMax = 512;

    int32_t mouse_x = 0, mouse_y = 0;   // screen coordinates as of the last poll
    int32_t prev_x = 0, prev_y = 0;     // position at the poll before
    int32_t dx = 0, dy = 0;             // movement between the last two polls
    // Where the last button press happened (screen coordinates), known only
    // in the frame that sees it; the poll takes it as that frame's mouse
    // position, since the pointer may have moved on before the poll.
    int32_t press_x = 0, press_y = 0;
    bool press_known = false;
    double fast_run_deadline = 0;       // frame-clock seconds until which the frame tick must not sleep; 0 none
    uint8_t held[256] = {0};            // 1 while down; 246..248 the mouse buttons
    uint8_t pressed[256] = {0};         // went down this frame; 244..255 mouse events; cleared by end_frame
    uint8_t restore_request = 0;        // next poll puts the cursor back at mouse_x, mouse_y
    uint8_t wrap_request = 0;           // next poll wraps a cursor on a screen edge to the other edge
    string_t ime_name;                  // active input method
    char typed_text[kTextMax] = {0};    // typed since the consumer last cleared it, NUL-terminated
    char composition_text[kTextMax] = {0};
    char composition_marks[kTextMax] = {0};   // one mark per byte of composition_text
    int32_t composition_cursor = -1;    // -1: no composition
    string_t candidate_text;
    uint8_t pending_lead = 0;           // first byte of a double-byte character sent byte by byte
    uint8_t modifiers_up = 0;           // Shift, Ctrl, Alt let go this frame (modifier_bit bits)

    static uint8_t modifier_bit(uint8_t code) { return code == KEY_SHIFT ? 1 : code == KEY_CTRL ? 2 : 4; }
    // Shift, Ctrl or Alt down at any time during this frame, before the poll as well.
    bool modifier_down(uint8_t code) const
    {
        return held[code] || pressed[code] || (modifiers_up & modifier_bit(code));
    }

    void key_down(uint8_t code)
    {
        held[code] = 1;
        pressed[code] = 1;
    }
    void key_up(uint8_t code)
    {
        held[code] = 0;
        if (code == KEY_SHIFT || code == KEY_CTRL || code == KEY_ALT)
            modifiers_up |= modifier_bit(code);
    }
    void mouse_event(input_entry_t entry) { pressed[entry] = 1; }
    void press_at(int32_t x, int32_t y)
    {
        press_x = x;
        press_y = y;
        press_known = true;
    }

    // A character message: c with its flag word (scan code in bits 16..23;
    // exactly 1 for the bytes of a double-byte character sent one by one).
    void typed_char(unsigned char c, uint32_t flags);
    // Text that arrived whole (typed or an input-method result), in code
    // page 936. It is added to what is waiting, so characters typed faster
    // than the frame rate are not lost; what does not fit is dropped whole.
    void type_text(const char* bytes, int length);
    void clear_typed() { typed_text[0] = 0; }

    // Once per frame tick: buttons, modifiers, cursor, wrap, deadline,
    // restore. `now` is the frame clock's total time.
    cursor_warp_t poll(const input_sample_t& sample, double now);
    // Keeps the frame tick awake until `until` (frame-clock seconds).
    void set_fast_run(double until) { fast_run_deadline = until; }
    void end_frame();

    bool went(uint8_t entry) const { return pressed[entry] != 0; }
    bool any_button_went_down() const
    {
        return pressed[INPUT_LEFT_DOWN] || pressed[INPUT_MIDDLE_DOWN] || pressed[INPUT_RIGHT_DOWN];
    }
    bool any_button_went_up() const
    {
        return pressed[INPUT_LEFT_UP] || pressed[INPUT_MIDDLE_UP] || pressed[INPUT_RIGHT_UP];
    }
};

extern inputstate_t* g_input;
