// The skinned message box "UserInterface/messagebox": the information box
// (a text and one button) and the question box (its confirming button runs
// a command). Both are modal windows of the skin that the calls fill, lay
// out and show; they return at once, and the buttons close them.
#pragma once

#include "common/core/string.h"

#define MESSAGEBOX_PATH "UserInterface/messagebox"

// The text as the information box shows it: CR LF pairs become line feeds,
// and past the first 30 bytes a line feed goes before the character at
// which more than 20 columns (a double-byte character counts 2) have passed
// since the last break; never within the last 10 bytes.
string_t info_box_text(const char* text);

// Shows the information box; an empty caption shows "TIP". False (logged)
// without the skin's message box.
bool info_box(const char* text, const char* caption);
// Shows the question box with the text; its confirming button runs command.
bool question_box(const char* text, const char* command);

// From now on the program's message_box() shows the information box; the
// box goes back to the text-only fallback with the second call. A message
// that comes while the box is open waits for it to close.
void install_skinned_message_box();
void remove_skinned_message_box();
// Once per frame: shows the next waiting message once the box has closed.
void message_box_step();
