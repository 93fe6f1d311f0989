// The one place where SDL's input events become the input state: the table
// from SDL scancodes to DirectInput key codes, event translation and the
// per-frame poll of the mouse and modifiers.
#pragma once
#include <cstdint>

#include "input/inputstate.h"

union SDL_Event;

// DirectInput code of the key at an SDL scancode (the code page's layout:
// both Shift, Ctrl and Alt keys give the left-hand codes); 0 for keys
// without a code, such as ";", "`" and "'".
uint8_t key_code_of_scancode(int scancode);

// SDL counts the presses of a button in a row wherever they land, so a
// click in one window soon after a click at the same spot of another came
// as the second half of a double-click and was lost to a control that
// takes single presses. A double-click is two presses in one window.
struct click_counter_t {
    uint32_t window = 0;   // SDL id of the window of the last press
    int base = 0;          // SDL's count before the presses moved to that window

    // The press's count within its window, from SDL's count.
    int count(uint32_t window_id, int sdl_clicks);
};

// Records one keyboard, mouse-button, wheel or text event; false for any
// other event, which the caller handles.
bool input_feed_sdl_event(inputstate_t& input, const SDL_Event& event);

// The poll of the frame tick with the system's cursor, buttons and
// modifiers; moves the cursor when a wrap or restore asks for it.
void input_poll_sdl(inputstate_t& input, double now);
