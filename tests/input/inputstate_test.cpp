// Input state: key table, mouse entries with the double-click rule, typed
// text, and the poll's wrap, restore and fast-run rules. SDL events are
// built by hand; no window or display is needed.
#include "input/inputstate.h"
#include "host/keymap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

SDL_Event key_event(Uint32 type, SDL_Scancode sc)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.keysym.scancode = sc;
    return e;
}

SDL_Event button_event(Uint32 type, Uint8 button, Uint8 clicks)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    return e;
}

SDL_Event wheel_event(float x, float y, Uint32 direction)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.x = (Sint32)x;
    e.wheel.y = (Sint32)y;
    e.wheel.direction = direction;
    return e;
}

SDL_Event text_event(const char* utf8)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    return e;
}

std::string pressed_entries(const inputstate_t& in)
{
    std::string s;
    for (int i = 0; i < 256; i++)
        if (in.pressed[i])
            s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
}

}  // namespace

TEST(KeyMap, ScancodesGiveDirectInputCodes)
{
    struct case_t {
        int scancode;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_MINUS, 12},     {SDL_SCANCODE_EQUALS, 13},   {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_Q, 16},        {SDL_SCANCODE_P, 25},
        {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_KP_ENTER, 28},  {SDL_SCANCODE_LCTRL, 29},    {SDL_SCANCODE_RCTRL, 29},
        {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_L, 38},        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 42},    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},    {SDL_SCANCODE_PERIOD, 52},
        {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RALT, 56},      {SDL_SCANCODE_SPACE, 57},    {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F4, 62},       {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_9, 73},      {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},  {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_KP_3, 81},      {SDL_SCANCODE_KP_0, 82},     {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_F12, 88},      {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_PAUSE, 197},    {SDL_SCANCODE_HOME, 199},    {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201},   {SDL_SCANCODE_LEFT, 203},    {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_END, 207},      {SDL_SCANCODE_DOWN, 208},    {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_INSERT, 210},   {SDL_SCANCODE_DELETE, 211},  {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RGUI, 220},     {SDL_SCANCODE_APPLICATION, 221},
        // Keys without a code share entry 0.
        {SDL_SCANCODE_SEMICOLON, 0},  {SDL_SCANCODE_GRAVE, 0},     {SDL_SCANCODE_APOSTROPHE, 0},
        {SDL_SCANCODE_PRINTSCREEN, 0}, {SDL_SCANCODE_F13, 0},      {SDL_SCANCODE_UNKNOWN, 0},
        {-1, 0},                      {SDL_NUM_SCANCODES, 0},      {100000, 0},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(key_code_of_scancode(c.scancode), c.code) << "scancode " << c.scancode;
}

TEST(InputState, KeysHeldAndPressedThisFrame)
{
    inputstate_t in;
    EXPECT_TRUE(input_feed_sdl_event(in, key_event(SDL_KEYDOWN, SDL_SCANCODE_TAB)));
    EXPECT_TRUE(input_feed_sdl_event(in, key_event(SDL_KEYUP, SDL_SCANCODE_TAB)));
    EXPECT_EQ(in.pressed[KEY_TAB], 1);   // down and up within one frame still counts
    EXPECT_EQ(in.held[KEY_TAB], 0);

    input_feed_sdl_event(in, key_event(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON));
    EXPECT_EQ(in.pressed[0], 1);
    EXPECT_EQ(in.held[0], 1);

    input_feed_sdl_event(in, key_event(SDL_KEYDOWN, SDL_SCANCODE_RALT));
    input_feed_sdl_event(in, key_event(SDL_KEYDOWN, SDL_SCANCODE_F4));
    EXPECT_TRUE(in.held[KEY_ALT] && in.pressed[KEY_F4]);   // what the frame tick quits on

    in.end_frame();
    EXPECT_EQ(pressed_entries(in), "");
    EXPECT_EQ(in.held[KEY_ALT], 1);   // held keys outlive the frame

    SDL_Event other;
    std::memset(&other, 0, sizeof other);
    other.type = SDL_WINDOWEVENT;
    EXPECT_FALSE(input_feed_sdl_event(in, other));
}

TEST(InputState, MouseButtonsAndDoubleClicks)
{
    struct case_t {
        Uint32 type;
        Uint8 button, clicks;
        const char* entries;
    } cases[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, "246"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, "251"},   // the second press is a double-click only
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, "246"},   // and the third starts over
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, "251"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, "250"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, "247"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, "253"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, "252"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, "248"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, "255"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, "254"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, "249"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 2, "249"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 1, ""},
    };
    for (const case_t& c : cases) {
        inputstate_t in;
        EXPECT_TRUE(input_feed_sdl_event(in, button_event(c.type, c.button, c.clicks)));
        EXPECT_EQ(pressed_entries(in), c.entries) << "button " << (int)c.button << " clicks " << (int)c.clicks;
        EXPECT_EQ(in.held[INPUT_HELD_LEFT], 0);   // held buttons come from the poll
    }
}

// SDL counts presses in a row wherever they land; a double-click is two
// presses in one window, so a press in another window starts a new count.
TEST(InputState, PressesCountAsADoubleClickOnlyInOneWindow)
{
    struct press_t {
        uint32_t window;
        int sdl_clicks, counted;
    };
    struct {
        const char* name;
        std::vector<press_t> presses;
    } const cases[] = {
        {"a double-click in one window", {{1, 1, 1}, {1, 2, 2}}},
        {"a click, then one soon in another window", {{1, 1, 1}, {2, 2, 1}}},
        {"a click, then a double-click in another window", {{1, 1, 1}, {2, 2, 1}, {2, 3, 2}}},
        {"three in one window", {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}}},
        {"back and forth", {{1, 1, 1}, {2, 2, 1}, {1, 3, 1}, {1, 4, 2}}},
        {"SDL starts a new row", {{1, 1, 1}, {2, 2, 1}, {2, 1, 1}, {2, 2, 2}}},
    };
    for (const auto& c : cases) {
        click_counter_t counter;
        for (size_t i = 0; i < c.presses.size(); i++)
            EXPECT_EQ(counter.count(c.presses[i].window, c.presses[i].sdl_clicks), c.presses[i].counted)
                << c.name << ", press " << i;
    }
}

TEST(InputState, WheelDirections)
{
    struct case_t {
        float x, y;
        Uint32 direction;
        const char* entries;
    } cases[] = {
        {0, 1, SDL_MOUSEWHEEL_NORMAL, "244"},
        {0, -1, SDL_MOUSEWHEEL_NORMAL, "245"},
        {0, 0, SDL_MOUSEWHEEL_NORMAL, "244"},      // delta 0 counts as away from the user
        {0, 0.25f, SDL_MOUSEWHEEL_NORMAL, "244"},  // smooth scrolling below one notch
        {0, -0.25f, SDL_MOUSEWHEEL_NORMAL, "245"},
        {0, 1, SDL_MOUSEWHEEL_FLIPPED, "245"},
        {2, 0, SDL_MOUSEWHEEL_NORMAL, ""},         // sideways only
    };
    for (const case_t& c : cases) {
        inputstate_t in;
        EXPECT_TRUE(input_feed_sdl_event(in, wheel_event(c.x, c.y, c.direction)));
        EXPECT_EQ(pressed_entries(in), c.entries) << c.x << "," << c.y;
    }
}

TEST(InputState, TypedText)
{
    inputstate_t in;
    input_feed_sdl_event(in, text_event("a"));
    input_feed_sdl_event(in, text_event("\xe4\xb8\xad"));   // U+4E2D, two bytes in code page 936
    EXPECT_STREQ(in.typed_text, "a\xd6\xd0");
    in.clear_typed();

    // The bytes of a double-byte character sent one by one without scan code.
    in.typed_char(0xd6, 1);
    EXPECT_STREQ(in.typed_text, "");
    in.typed_char(0xd0, 1);
    EXPECT_STREQ(in.typed_text, "\xd6\xd0");
    in.clear_typed();

    struct case_t {
        unsigned c;
        uint32_t flags;
        const char* typed;
    } cases[] = {
        {'x', 0x002D0001, "x"},   // scan code 0x2D
        {'x', 0x00000000, ""},    // no scan code and not the byte-wise form
        {127, 0x00530001, "\x7f"},
        {13, 0x001C0001, ""},     // control characters are keys, not text
        {200, 0x00100001, ""},
    };
    for (const case_t& c : cases) {
        inputstate_t fresh;
        fresh.typed_char((unsigned char)c.c, c.flags);
        EXPECT_STREQ(fresh.typed_text, c.typed) << c.c;
    }

    // Text never overflows and never ends in half a character.
    inputstate_t full;
    std::string big(510, 'z');
    full.type_text(big.c_str(), (int)big.size());
    full.type_text("\xd6\xd0", 2);
    EXPECT_EQ(std::strlen(full.typed_text), 510u);
    full.type_text("q", 1);
    EXPECT_EQ(std::strlen(full.typed_text), 511u);
    full.type_text("q", 1);
    EXPECT_EQ(std::strlen(full.typed_text), 511u);
}

TEST(InputState, PollButtonsAndMovement)
{
    inputstate_t in;
    input_sample_t s;
    s.desktop_width = 1920, s.desktop_height = 1080;
    s.x = 100, s.y = 50;
    s.left = true, s.ctrl = true;
    in.poll(s, 0.0);
    s.x = 130, s.y = 40;
    s.left = false, s.middle = true, s.right = true, s.shift = true, s.alt = true, s.ctrl = false;
    cursor_warp_t w = in.poll(s, 0.0);
    EXPECT_FALSE(w.move);
    EXPECT_EQ(in.mouse_x, 130);
    EXPECT_EQ(in.mouse_y, 40);
    EXPECT_EQ(in.dx, 30);
    EXPECT_EQ(in.dy, -10);
    EXPECT_EQ(in.held[INPUT_HELD_LEFT], 0);
    EXPECT_EQ(in.held[INPUT_HELD_MIDDLE], 1);
    EXPECT_EQ(in.held[INPUT_HELD_RIGHT], 1);
    EXPECT_EQ(in.held[KEY_SHIFT], 1);
    EXPECT_EQ(in.held[KEY_CTRL], 0);
    EXPECT_EQ(in.held[KEY_ALT], 1);
}

TEST(InputState, AModifierDownAtAnyTimeInTheFrameCountsAsHeldInIt)
{
    for (uint8_t modifier : {KEY_CTRL, KEY_SHIFT, KEY_ALT}) {
        inputstate_t in;
        input_sample_t s;   // the system says: nothing held any more
        in.key_down(modifier);
        in.key_down(KEY_C);
        in.key_up(KEY_C);
        in.key_up(modifier);
        in.poll(s, 0.0);
        EXPECT_EQ(in.held[modifier], 1) << (int)modifier;
        in.end_frame();
        in.poll(s, 0.0);
        EXPECT_EQ(in.held[modifier], 0) << (int)modifier << ": the next frame";

        // Held over from an earlier frame and let go just before this one's poll.
        in.key_down(modifier);
        s.ctrl = s.shift = s.alt = true;
        in.poll(s, 0.0);
        in.end_frame();
        in.key_down(KEY_C);
        in.key_up(modifier);
        s.ctrl = s.shift = s.alt = false;
        in.poll(s, 0.0);
        EXPECT_EQ(in.held[modifier], 1) << (int)modifier << ": released in this frame";
        in.end_frame();
        s = input_sample_t();
    }
}

TEST(InputState, WrapKeepsMovementContinuous)
{
    struct case_t {
        int from_x, from_y, at_x, at_y;
        int want_x, want_y, want_dx, want_dy;
        bool moved;
    } cases[] = {
        {5, 500, 0, 500, 1918, 500, -5, 0, true},    // left edge: two pixels from the right
        {1914, 500, 1919, 500, 1, 500, 5, 0, true},  // right edge
        {700, 3, 700, 0, 700, 1078, 0, -3, true},    // top edge
        {700, 1075, 700, 1079, 700, 1, 0, 4, true},  // bottom edge
        {3, 3, 0, 0, 1918, 1078, -3, -3, true},      // a corner wraps both ways
        {600, 500, 610, 505, 610, 505, 10, 5, false},
    };
    for (const case_t& c : cases) {
        inputstate_t in;
        input_sample_t s;
        s.desktop_width = 1920, s.desktop_height = 1080;
        s.x = c.from_x, s.y = c.from_y;
        in.poll(s, 0.0);
        in.wrap_request = 1;
        s.x = c.at_x, s.y = c.at_y;
        cursor_warp_t w = in.poll(s, 0.0);
        EXPECT_EQ(w.move, c.moved);
        if (c.moved) {
            EXPECT_EQ(w.x, c.want_x);
            EXPECT_EQ(w.y, c.want_y);
        }
        EXPECT_EQ(in.mouse_x, c.want_x);
        EXPECT_EQ(in.mouse_y, c.want_y);
        EXPECT_EQ(in.dx, c.want_dx) << c.at_x << "," << c.at_y;
        EXPECT_EQ(in.dy, c.want_dy) << c.at_x << "," << c.at_y;
        EXPECT_EQ(in.wrap_request, 0);
        // The next poll measures from the wrapped position.
        s.x = c.want_x + 2, s.y = c.want_y;
        in.poll(s, 0.0);
        EXPECT_EQ(in.dx, 2);
    }
}

TEST(InputState, RestoreRequestPutsTheCursorBack)
{
    inputstate_t in;
    input_sample_t s;
    s.desktop_width = 800, s.desktop_height = 600;
    s.x = 200, s.y = 200;
    in.poll(s, 0.0);
    in.restore_request = 1;
    s.x = 230, s.y = 190;
    cursor_warp_t w = in.poll(s, 0.0);
    EXPECT_TRUE(w.move);
    EXPECT_EQ(w.x, 200);
    EXPECT_EQ(w.y, 200);
    EXPECT_EQ(in.dx, 30);   // the movement is still reported
    EXPECT_EQ(in.dy, -10);
    EXPECT_EQ(in.mouse_x, 200);
    EXPECT_EQ(in.restore_request, 0);
    s.x = 205, s.y = 200;   // the cursor now stands where it was put back
    in.poll(s, 0.0);
    EXPECT_EQ(in.dx, 5);
    EXPECT_EQ(in.mouse_x, 205);
}

TEST(InputState, FastRunDeadlineEndsAfterItsTime)
{
    inputstate_t in;
    input_sample_t s;
    in.set_fast_run(10.4);
    in.poll(s, 10.0);
    EXPECT_EQ(in.fast_run_deadline, 10.4);
    in.poll(s, 10.4);   // not past it yet
    EXPECT_EQ(in.fast_run_deadline, 10.4);
    in.poll(s, 10.41);
    EXPECT_EQ(in.fast_run_deadline, 0);
}
