// Where the system input method's candidate window goes: next to the control
// that has the keyboard focus, so that it does not cover what is typed.
#pragma once
#include <cstdint>

struct widget_t;

// Lines of an input box are this far apart; the candidates go below the line.
const int32_t kImeLineBelow = 22;

// The point in the focus control's window: below the caret of a control
// that has one; otherwise its position, below the first line for an input
// box ("input" and "combo" nodes). False with no focus.
bool ime_candidate_point(const widget_t* focus, int32_t& x, int32_t& y);

// Once per frame: moves the candidate window when the point has changed.
void ime_follow_focus(const widget_t* focus);
