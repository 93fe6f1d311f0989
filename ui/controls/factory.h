// The widget factory: a node's kind and attributes become its widget; and
// the by-path text and image operations the command handlers use.
// Windows and their tiles are built by ui/window.
#pragma once

#include "common/core/string.h"
#include "common/core/xmlnode.h"

struct widget_t;

// Builds the widget for the node's kind, attaches it to the node and
// returns it; an unknown kind attaches nothing and gives null.
widget_t* create_widget(xmlnode_t* node, widget_t* parent);

// Applies "flag" words to the node (hidden) and to a flag set; shared with
// the window, whose own words ui/window reads.
uint32_t control_flags_of(xmlnode_t* node);

// A button's or tile's picture becomes the named region; other kinds are left alone.
void set_image_by_path(const char* path, const char* region);
// The text of a tile, button, check box, input box or combo; empty when the
// path does not resolve.
string_t get_text_by_path(const char* path);
void set_text_by_path(const char* path, const char* text);
