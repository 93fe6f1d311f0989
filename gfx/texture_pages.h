// Texture pages: a 32-bit page bitmap cut into slots that draw records
// point into. An image page has one slot; glyph pages are 256 x 256 and
// cut into square cells (the glyph cache fills them).
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "gfx/bitmap.h"

struct texpage_t;

const uint16_t SLOT_FREE = 0;
const uint16_t SLOT_IMAGE = 0xFFFF;

struct texslot_t {
    uint16_t key = SLOT_FREE;     // 0 free, a character code, or 0xFFFF for an image
    int32_t left = 0, top = 0;    // rectangle inside the page bitmap
    int32_t right = 0, bottom = 0;
    uint8_t left_trim = 0;        // glyph only: blank columns skipped on the left
    uint8_t right_trim = 0;       // glyph only: blank columns skipped on the right
    texpage_t* page = nullptr;    // the page that holds the slot
};

struct texpage_t {
    bitmap_t bitmap;              // owned page pixels
    array_t<texslot_t> slots;     // never grows after the page is cut, so slot pointers stay valid
    uint32_t index = 0;           // position in the draw list's page table (what records store)
    int32_t next_free = 0;        // cells are taken in order and never freed

    texpage_t() = default;
    texpage_t(const texpage_t&) = delete;
    texpage_t& operator=(const texpage_t&) = delete;

    bool has_free_slot() const { return next_free < slots.count(); }
    // Takes the bitmap over and gives the page its single image slot.
    void make_image_page(bitmap_t& image);
    // Cuts a 256 x 256 page into cells of side `cell`, row by row.
    void make_glyph_page(int32_t cell);
};

const int32_t GLYPH_PAGE_SIZE = 256;
