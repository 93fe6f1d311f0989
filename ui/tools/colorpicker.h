// The colour picker's palette: the named colours, the hue conversion that
// orders them, and the button records of the picker's panel. Showing the
// window and building the widgets is the command handler's.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/xmlnode.h"

#define COLORPICKER_WINDOW "UserInterface/colorpicker"
#define COLORPICKER_PANEL "UserInterface/colorpicker/panel"
#define COLORPICKER_TEXT "UserInterface/colorpicker/text"

const int kPickerColours = 140;

// The colour names in list order; name i has rich-text palette entry i + 1.
extern const char* const kColourNames;

// The hexcone conversion; each value in 0..1.
void rgb_to_hsv(float r, float g, float b, float& h, float& s, float& v);
// Hue band first (magentas, blues, cyans, greens, yellows, reds), then
// light and unsaturated colours first within a band.
float colour_sort_key(uint32_t argb);
// The list positions in picker order (stable by key).
void colour_order(int order[kPickerColours]);
// One "button" record per colour in picker order, rows of 11.
void colorpicker_buttons(array_t<xmlnode_t*>& out);
