// Loading skin images by name into texture pages: the framework image and
// the application's image are stacked into one page.
#pragma once

#include "gfx/drawlist.h"
#include "common/core/resource_loader.h"

// Decodes `name` (and `app_name` when given and found, stacked below it),
// turns the rows top-down and appends the page. An unknown name adds no page
// and returns null; an image that does not decode gives a page without pixels.
texpage_t* load_image_page(drawlist_t& list, const resource_loader_t& resources, const char* name,
                           const char* app_name);

// Decodes a loaded file into top-down rows; false leaves `out` empty.
bool decode_top_down(bitmap_t& out, const char* name, const memfile_t& file);
