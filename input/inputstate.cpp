// Input state: typed text, the per-frame poll with its wrap and restore
// requests, and the end of a frame. Window-system independent.
#include "input/inputstate.h"

#include <cstring>

inputstate_t* g_input = nullptr;

void inputstate_t::type_text(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return;
    int used = (int)std::strlen(typed_text);
    int i = 0;
    while (i < length && bytes[i]) {
        int n = is_lead_byte((unsigned char)bytes[i]) && i + 1 < length && bytes[i + 1] ? 2 : 1;
        if (used + n > kTextMax - 1)
            break;   // never half a character
        std::memcpy(typed_text + used, bytes + i, (size_t)n);
        used += n;
        i += n;
    }
    typed_text[used] = 0;
}

void inputstate_t::typed_char(unsigned char c, uint32_t flags)
{
    if (c >= 32 && c <= 127 && ((flags >> 16) & 0xFF) != 0) {
        char one = (char)c;
        type_text(&one, 1);
        return;
    }
    if (flags != 1)
        return;
    if (!pending_lead) {
        pending_lead = c;
        return;
    }
    char two[2] = {(char)pending_lead, (char)c};
    pending_lead = 0;
    type_text(two, 2);
}

cursor_warp_t inputstate_t::poll(const input_sample_t& s, double now)
{
    cursor_warp_t warp;
    held[INPUT_HELD_LEFT] = s.left;
    held[INPUT_HELD_MIDDLE] = s.middle;
    held[INPUT_HELD_RIGHT] = s.right;
    // A modifier that was down at any time during the frame counts as held
    // in it: a chord typed faster than a frame (Ctrl down, C, Ctrl up before
    // the poll) is still a chord.
    const bool shift = s.shift || pressed[KEY_SHIFT] || (modifiers_up & modifier_bit(KEY_SHIFT));
    const bool ctrl = s.ctrl || pressed[KEY_CTRL] || (modifiers_up & modifier_bit(KEY_CTRL));
    const bool alt = s.alt || pressed[KEY_ALT] || (modifiers_up & modifier_bit(KEY_ALT));
    held[KEY_SHIFT] = shift;
    held[KEY_CTRL] = ctrl;
    held[KEY_ALT] = alt;

    int32_t x = s.x, y = s.y;
    // A frame that sees a press takes the mouse where the press was: the
    // pointer may have moved on, or a window that appeared under it may
    // still report the position of the window it left.
    if (press_known) {
        x = press_x;
        y = press_y;
    }
    if (wrap_request) {
        int32_t w = s.desktop_width, h = s.desktop_height;
        bool moved = false;
        // The previous position moves with the cursor so dx, dy stay the real movement.
        if (w > 2) {
            if (x == 0) {
                prev_x += w - 2;
                x = w - 2;
                moved = true;
            } else if (x == w - 1) {
                prev_x -= w - 2;
                x = 1;
                moved = true;
            }
        }
        if (h > 2) {
            if (y == 0) {
                prev_y += h - 2;
                y = h - 2;
                moved = true;
            } else if (y == h - 1) {
                prev_y -= h - 2;
                y = 1;
                moved = true;
            }
        }
        if (moved) {
            warp.move = true;
            warp.x = x;
            warp.y = y;
        }
        wrap_request = 0;
    }
    dx = x - prev_x;
    dy = y - prev_y;
    prev_x = x;
    prev_y = y;
    if (fast_run_deadline != 0 && now > fast_run_deadline)
        fast_run_deadline = 0;
    if (restore_request) {
        warp.move = true;
        warp.x = mouse_x;
        warp.y = mouse_y;
        prev_x = mouse_x;
        prev_y = mouse_y;
        restore_request = 0;
    } else {
        mouse_x = x;
        mouse_y = y;
    }
    return warp;
}

void inputstate_t::end_frame()
{
    std::memset(pressed, 0, sizeof pressed);
    modifiers_up = 0;
    press_known = false;
}
