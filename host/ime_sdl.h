// The operating system's input method as SDL reports it: composition text and
// cursor from text-editing events, and where its candidate window may go.
// Its candidate list is not reported, so the candidate text is left alone.
#pragma once
#include <cstdint>

#include "input/inputstate.h"

union SDL_Event;

// Stores a composition (UTF-8, cursor in characters) as the input state's
// composition text in code page 936 with all marks "0"; an empty text ends
// the composition (cursor -1).
void ime_set_composition(inputstate_t& in, const char* utf8, int32_t cursor_chars);

// SDL_TEXTEDITING and SDL_TEXTEDITING_EXT; false for any other event.
bool ime_feed_sdl_event(inputstate_t& in, const SDL_Event& event);

// Keeps the system's candidate window off the 1 x 1 point (x, y) of the
// window that has the keyboard focus.
void ime_place_candidate_window(int32_t x, int32_t y);
