// The squarified treemap layout: rectangles for weighted items that fill a
// parent rectangle exactly, as near to squares as rows allow. Pure
// geometry; what the rectangles show is the caller's.
#pragma once
#include <cstdint>

#include "common/core/array.h"

struct treemap_rect_t {
    int32_t x, y, w, h;
};

// Lays out `count` items of the given weights (negative counts as 0) in
// the parent: out[i] is item i's rectangle. Items are placed largest first
// (equal weights in their given order), in rows along the parent's shorter
// side; every pixel of the parent belongs to exactly one item when some
// weight is positive. Items of weight 0, and all items of an empty parent,
// get empty rectangles at the parent's corner.
void treemap_layout(const int64_t* weights, int count, treemap_rect_t parent, array_t<treemap_rect_t>& out);
