// Colour texts, the draw list's clip and marker rules, change detection and
// dirty rectangles, the blend, tiling and presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/color.h"
#include "gfx/drawlist.h"
#include "gfx/surface.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

window_rect_t window_of(int32_t x, int32_t y, int32_t w, int32_t h)
{
    window_rect_t r;
    r.x = x, r.y = y, r.width = w, r.height = h;
    return r;
}

bool same_rect(const rect_t& a, int32_t l, int32_t t, int32_t r, int32_t b)
{
    return a.left == l && a.top == t && a.right == r && a.bottom == b;
}

// A page whose pixels are the given B G R A quadruples, one row.
texpage_t* add_row_page(drawlist_t& list, const uint8_t* bgra, int32_t w)
{
    bitmap_t b(w, 1, 32);
    memcpy(b.pixels, bgra, (size_t)w * 4);
    return list.register_image_page(b);
}

struct compose_fixture_t : ::testing::Test {
    drawlist_t list;
    surface_t surface;
    recording_sink_t sink;
    window_rect_t win = window_of(0, 0, 64, 32);

    void SetUp() override { add_test_skin_page(list); }
    void fill(int32_t x, int32_t y, int32_t w, int32_t h, color_t c) { list.add(x, y, w, h, nullptr, c, 0); }
    void compose() { surface.compose(list, win, &sink); }
};

}  // namespace

TEST(gfx_color, parse_color_forms)
{
    struct {
        const char* text;
        color_t want;
    } cases[] = {
        {"ffaaaaaa", 0xFFAAAAAA}, {"aaaaaa", 0xFFAAAAAA}, {"255,0,0", 0xFFFF0000}, {"0,0,255,128", 0x800000FF},
        {"red", 0xFFFF0000}, {"12345", 0xFFFF0000}, {"80102030", 0x80102030}, {"102030", 0xFF102030},
        {" 1, 2, 3", 0xFF010203}, {"300,2,3", 0xFF2C0203}, {"1,2,3,4,5", 0xFFFF0000}, {"", 0xFFFF0000},
        {"1,2", 0xFFFF0000}, {"gggggg", 0xFF000000}, {"00ff00ff00", 0x00FF00FF}, {"ff00ff;", 0xFFFF00FF},
        {"1,2,3;", 0xFF010203},   // the scan stops at ";", the last field is still read
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_color(c.text), c.want) << c.text;
}

TEST(gfx_color, parse_color_stops_at_the_given_length)
{
    // Only "ffaa" is visible: four letters are not a colour.
    EXPECT_EQ(parse_color("ffaaaaaa", 4), COLOR_OPAQUE_RED);
    char unterminated[6] = {'1', ',', '2', ',', '3', '9'};
    EXPECT_EQ(parse_color(unterminated, 5), 0xFF010203u);
}

TEST(gfx_drawlist, add_rules)
{
    drawlist_t list;
    list.add(5, 5, -1, 4, nullptr, 1, 0);      // negative width
    list.add(-10, 5, 9, 4, nullptr, 1, 0);     // wholly left of 0
    rect_t nothing = make_rect(0, 0, 0, 0);
    list.add(1, 1, 4, 4, &nothing, 1, 0);      // source (0, 0, 0, 0)
    EXPECT_EQ(list.used, 0);

    rect_t marker = make_rect(0, 0, 0, 3);
    list.add(1, 2, 3, 4, &marker, 7, 5);
    list.add(-10, 5, 10, 4, nullptr, 9, 1);    // touches 0: kept
    list.add(70000, 1, 2, 2, nullptr, 9, 0);   // coordinates keep 16 bits
    ASSERT_EQ(list.used, 3);
    const drawcmd_t& m = list.records[0];
    EXPECT_EQ(m.page, DRAW_MARKER_BASE + 3);
    EXPECT_TRUE(m.x1 == 1 && m.y1 == 2 && m.x2 == 4 && m.y2 == 6);
    const drawcmd_t& fill = list.records[1];
    EXPECT_EQ(fill.page, 1u);
    EXPECT_TRUE(fill.sx1 == 480 && fill.sy1 == 220 && fill.sx2 == 490 && fill.sy2 == 230);
    EXPECT_EQ(list.records[2].x1, (int16_t)(70000 & 0xFFFF));
}

TEST(gfx_drawlist, clip_drops_records_wholly_outside)
{
    drawlist_t list;
    list.set_clip(10, 10, 20, 20);
    EXPECT_TRUE(same_rect(list.clip, 10, 10, 30, 30));
    list.add(0, 0, 10, 40, nullptr, 1, 0);     // ends at the clip's left edge: dropped
    list.add(30, 0, 5, 40, nullptr, 1, 0);     // starts at its right edge: dropped
    list.add(0, 0, 11, 11, nullptr, 1, 0);     // overlaps one pixel: kept
    list.set_clip(0, 0, 0, 0);                 // empty clip: nothing is dropped
    list.add(500, 500, 5, 5, nullptr, 1, 0);
    ASSERT_EQ(list.used, 4);
    EXPECT_EQ(list.records[0].page, DRAW_CLIP);
    EXPECT_EQ(list.records[1].x2, 11);
    EXPECT_EQ(list.records[3].x1, 500);
}

TEST(gfx_drawlist, grows_in_steps_and_keeps_records)
{
    drawlist_t list;
    for (int i = 0; i < drawlist_t::kInitialRecords + 10; i++)
        list.add(i & 1023, 0, 1, 1, nullptr, (color_t)i, 0);
    EXPECT_EQ(list.capacity, drawlist_t::kInitialRecords + drawlist_t::kGrowRecords);
    EXPECT_EQ(list.records[5].color, 5u);
    EXPECT_EQ(list.records[drawlist_t::kInitialRecords + 9].color, (color_t)(drawlist_t::kInitialRecords + 9));
}

TEST_F(compose_fixture_t, identical_frames_draw_once)
{
    fill(2, 2, 10, 10, 0xFF102030);
    compose();
    ASSERT_EQ(sink.invalidated.size(), 1u);
    EXPECT_TRUE(same_rect(sink.invalidated[0], 2, 2, 12, 12));
    EXPECT_EQ(surface_pixel(surface, 5, 5), 0x102030u);
    EXPECT_EQ(list.used, 0);

    surface_fill(surface, 0x55);
    fill(2, 2, 10, 10, 0xFF102030);
    compose();
    EXPECT_EQ(sink.invalidated.size(), 1u);           // nothing invalidated
    EXPECT_EQ(surface_pixel(surface, 5, 5), 0x555555u);   // nothing drawn
    EXPECT_EQ(list.used, 0);
}

TEST_F(compose_fixture_t, one_changed_record_dirties_its_old_and_new_place)
{
    for (int i = 0; i < 5; i++)
        fill(i * 10, 0, 5, 5, 0xFF000000);
    compose();
    for (int i = 0; i < 5; i++)
        fill(i * 10, i == 2 ? 20 : 0, 5, 5, 0xFF000000);
    compose();
    ASSERT_EQ(sink.invalidated.size(), 2u);
    EXPECT_TRUE(same_rect(surface.dirty, 20, 0, 25, 25));

    // Only the colour changes: its destination is dirty.
    for (int i = 0; i < 5; i++)
        fill(i * 10, i == 2 ? 20 : 0, 5, 5, i == 4 ? 0xFF00FF00 : 0xFF000000);
    compose();
    EXPECT_TRUE(same_rect(surface.dirty, 40, 0, 45, 5));
    EXPECT_EQ(surface_pixel(surface, 42, 2), 0x00FF00u);
}

TEST_F(compose_fixture_t, dirty_spans_the_records_between_two_differences)
{
    fill(0, 0, 2, 2, 0xFF000000);
    fill(30, 10, 2, 2, 0xFF000000);   // unchanged, but between the two changes
    fill(50, 20, 2, 2, 0xFF000000);
    compose();
    fill(1, 0, 2, 2, 0xFF000000);
    fill(30, 10, 2, 2, 0xFF000000);
    fill(50, 21, 2, 2, 0xFF000000);
    compose();
    EXPECT_TRUE(same_rect(surface.dirty, 0, 0, 52, 23));
}

TEST_F(compose_fixture_t, markers_count_for_change_but_never_draw)
{
    rect_t marker = make_rect(0, 0, 0, 3);
    fill(0, 0, 4, 4, 0xFF000000);
    compose();
    surface_fill(surface, 0x77);
    fill(0, 0, 4, 4, 0xFF000000);
    list.add(20, 20, 8, 8, &marker, 0xFFFFFFFF, 0);
    compose();
    EXPECT_TRUE(same_rect(surface.dirty, 20, 20, 28, 28));
    EXPECT_EQ(surface_pixel(surface, 22, 22), 0x777777u);
    fill(0, 0, 4, 4, 0xFF000000);     // the marker disappears
    compose();
    EXPECT_TRUE(same_rect(surface.dirty, 20, 20, 28, 28));
}

TEST_F(compose_fixture_t, dirty_is_clamped_to_the_window_and_skips_clip_commands)
{
    win = window_of(100, 50, 64, 32);
    fill(90, 40, 30, 30, 0xFF000000);
    list.set_clip(0, 0, 500, 500);
    compose();
    EXPECT_TRUE(same_rect(surface.dirty, 100, 50, 120, 70));
    ASSERT_EQ(sink.invalidated.size(), 1u);
    EXPECT_TRUE(same_rect(sink.invalidated[0], 0, 0, 20, 20));   // window coordinates
    EXPECT_EQ(surface_pixel(surface, 0, 0), 0u);
}

TEST_F(compose_fixture_t, clip_commands_limit_drawing_inside_the_dirty_rectangle)
{
    compose();                  // allocates the buffer
    surface_fill(surface, 0xFF);
    list.set_clip(10, 10, 10, 10);
    fill(0, 0, 64, 32, 0xFF000000);
    list.set_clip(0, 0, 0, 0);        // an empty clip returns to the dirty rectangle
    fill(40, 0, 4, 4, 0xFF000000);
    compose();
    EXPECT_EQ(surface_pixel(surface, 15, 15), 0u);
    EXPECT_EQ(surface_pixel(surface, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(surface_pixel(surface, 41, 1), 0u);
}

// One list serves every window in turn: a clip that one window's last
// control left must not drop the next window's records, nor the first
// records of the same window's next frame.
TEST_F(compose_fixture_t, a_clip_left_by_the_previous_window_drops_nothing)
{
    surface_t other;
    recording_sink_t other_sink;
    const window_rect_t other_win = window_of(20, 0, 64, 32);
    list.set_clip(25, 5, 30, 20);   // the last control of the window composed first
    fill(25, 5, 30, 20, 0xFF102030);
    other.compose(list, other_win, &other_sink);
    fill(0, 0, 8, 32, 0xFF405060);   // this window's left border, wholly left of that clip
    compose();
    EXPECT_EQ(surface_pixel(surface, 3, 10), 0x405060u);
    fill(0, 0, 8, 32, 0xFF405060);
    list.set_clip(30, 0, 10, 10);
    fill(30, 0, 10, 10, 0xFF708090);
    compose();
    fill(0, 0, 8, 32, 0xFF000000);   // the next frame's border starts before any clip of its own
    list.set_clip(30, 0, 10, 10);
    fill(30, 0, 10, 10, 0xFF708090);
    compose();
    EXPECT_EQ(surface_pixel(surface, 3, 10), 0u);
}

TEST_F(compose_fixture_t, surface_rows_are_rounded_to_four_pixels)
{
    win = window_of(0, 0, 101, 7);
    fill(0, 0, 1, 1, 0xFF000000);
    compose();
    EXPECT_EQ(surface.bitmap.width, 104);
    EXPECT_EQ(surface.bitmap.row_bytes(), 312);
    EXPECT_EQ(surface.header.size, 40u);
    EXPECT_EQ(surface.header.width, 104);
    EXPECT_EQ(surface.header.height, 7);
    EXPECT_EQ(surface.header.image_size, 7u * 312u);
    EXPECT_EQ(surface.alloc_width, 117);
}

TEST(gfx_blend, values)
{
    struct {
        uint8_t s[4];       // B G R A
        color_t color;
        uint8_t d[3];       // B G R before
        uint8_t want[3];    // B G R after
    } cases[] = {
        {{200, 100, 50, 128}, 0xFFFFFFFF, {0, 0, 0}, {100, 50, 25}},
        {{200, 100, 50, 128}, 0xFFFFFFFF, {255, 255, 255}, {227, 177, 152}},
        {{255, 255, 255, 255}, 0xFF808080, {10, 20, 30}, {128, 128, 128}},
        // Single precision and truncation: an almost-white colour darkens by one more step.
        {{1, 2, 3, 255}, 0xFFFEFEFE, {255, 255, 255}, {0, 1, 2}},
        {{200, 100, 50, 255}, 0x80FFFFFF, {0, 0, 0}, {100, 50, 25}},
        {{200, 100, 50, 128}, 0x80FF8040, {100, 100, 100}, {87, 87, 87}},
        {{200, 100, 50, 255}, 0x00FFFFFF, {7, 8, 9}, {7, 8, 9}},    // colour alpha 0: invisible
        {{200, 100, 50, 0}, 0xFF123456, {7, 8, 9}, {7, 8, 9}},      // texel alpha 0: untouched
        {{200, 100, 50, 255}, 0xFFFFFFFF, {7, 8, 9}, {200, 100, 50}},
        {{200, 100, 50, 255}, 0xFF000000, {7, 8, 9}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        bitmap_t src(1, 1, 32);
        memcpy(src.pixels, c.s, 4);
        bitmap_t dst(4, 1, 24);
        memcpy(dst.pixels, c.d, 3);
        surface_blit(dst, 0, 0, 1, 1, src, 0, 0, c.color, make_rect(0, 0, 4, 1));
        EXPECT_EQ(0, memcmp(dst.pixels, c.want, 3))
            << std::hex << c.color << ": " << (int)dst.pixels[0] << "," << (int)dst.pixels[1] << ","
            << (int)dst.pixels[2];
    }
}

// A row works out what each pixel alone would give, whether neighbouring
// texels share their colour, their alpha, both or neither.
TEST(gfx_blend, a_row_gives_each_pixel_its_own_blend)
{
    const uint8_t texels[][4] = {
        {200, 100, 50, 128}, {200, 100, 50, 128}, {200, 100, 50, 64}, {10, 20, 30, 64},  {10, 20, 30, 255},
        {10, 20, 30, 1},     {90, 90, 90, 1},     {90, 90, 90, 0},    {90, 90, 90, 200}, {200, 100, 50, 128},
    };
    const int n = (int)(sizeof texels / sizeof texels[0]);
    const color_t colors[] = {COLOR_WHITE, COLOR_BLACK, 0xFF336699, 0x80FF8040, 0x01FFFFFF};
    for (color_t color : colors) {
        bitmap_t src(n, 1, 32);
        memcpy(src.pixels, texels, sizeof texels);
        bitmap_t row(n, 1, 24), alone(n, 1, 24);
        for (int i = 0; i < n * 3; i++)
            row.pixels[i] = alone.pixels[i] = (uint8_t)(i * 37 + 11);
        surface_blit(row, 0, 0, n, 1, src, 0, 0, color, make_rect(0, 0, n, 1));
        for (int i = 0; i < n; i++)
            surface_blit(alone, i, 0, 1, 1, src, i, 0, color, make_rect(0, 0, n, 1));
        for (int i = 0; i < n; i++)
            EXPECT_EQ(0, memcmp(row.pixels + i * 3, alone.pixels + i * 3, 3)) << std::hex << color << " texel " << i;
    }
}

TEST(gfx_blend, rows_are_written_bottom_up_and_clipped)
{
    bitmap_t src(2, 2, 32);
    memset(src.pixels, 0xFF, 16);
    src.pixels[0] = 0;    // top-left texel: blue 0
    bitmap_t dst(4, 3, 24);
    surface_blit(dst, 1, 0, 2, 2, src, 0, 0, COLOR_WHITE, make_rect(0, 0, 2, 3));
    // Window row 0 is memory row 2; only column 1 is inside the clip.
    const uint8_t* top = dst.pixels + 2 * 12;
    EXPECT_EQ(top[3], 0);
    EXPECT_EQ(top[4], 255);
    EXPECT_EQ(top[6], 0);   // column 2 clipped
    EXPECT_EQ(dst.pixels[12 + 3], 255);
    EXPECT_EQ(dst.pixels[0 + 3], 0);    // window row 2 untouched
}

TEST(gfx_blend, source_outside_the_page_draws_nothing_there)
{
    bitmap_t src(2, 2, 32);
    memset(src.pixels, 0xFF, 16);
    bitmap_t dst(4, 2, 24);
    surface_blit(dst, 0, 0, 4, 2, src, -1, 0, COLOR_WHITE, make_rect(0, 0, 4, 2));
    const uint8_t* top = dst.pixels + 12;
    EXPECT_EQ(top[0], 0);     // source column -1
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(top[6], 255);
    EXPECT_EQ(top[9], 0);     // past the source's right edge
}

TEST_F(compose_fixture_t, tiles_repeat_the_source_and_cut_the_last)
{
    uint8_t row[3 * 4];
    for (int i = 0; i < 3; i++) {
        row[i * 4] = (uint8_t)(10 * (i + 1));
        row[i * 4 + 1] = row[i * 4 + 2] = 0;
        row[i * 4 + 3] = 255;
    }
    texpage_t* p = add_row_page(list, row, 3);
    rect_t src = make_rect(0, 0, 3, 1);
    list.add(1, 1, 8, 2, &src, COLOR_WHITE, p->index);
    compose();
    const uint32_t want[] = {10, 20, 30, 10, 20, 30, 10, 20};
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(surface_pixel(surface, 1 + x, 1), want[x]) << x;
        EXPECT_EQ(surface_pixel(surface, 1 + x, 2), want[x]) << x;
    }
    EXPECT_EQ(surface_pixel(surface, 9, 1), 0u);
    EXPECT_EQ(surface_pixel(surface, 1, 3), 0u);
}

TEST_F(compose_fixture_t, empty_sources_and_missing_pages_draw_nothing)
{
    rect_t flat = make_rect(4, 4, 4, 9);
    list.add(0, 0, 10, 10, &flat, COLOR_WHITE, 0);
    list.add(0, 0, 10, 10, nullptr, COLOR_WHITE, 77);
    compose();
    EXPECT_EQ(sink.invalidated.size(), 1u);
    EXPECT_EQ(surface_pixel(surface, 5, 5), 0u);
}

TEST_F(compose_fixture_t, present_hands_over_the_union_and_resets_dirty)
{
    win = window_of(10, 20, 64, 32);
    fill(12, 22, 4, 4, 0xFF000000);
    compose();
    surface.present(win, make_rect(30, 10, 40, 12), sink);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(same_rect(sink.shown[0], 2, 2, 40, 12));
    EXPECT_EQ(sink.shown_src_y[0], 32 - 10 - 2);
    EXPECT_TRUE(surface.dirty.empty());

    // Nothing dirty and nothing to update: the whole window.
    surface.present(win, rect_t(), sink);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_TRUE(same_rect(sink.shown[1], 0, 0, 64, 32));
    EXPECT_EQ(sink.shown_src_y[1], 0);
}

// A record that repeats its source over a large destination is drawn in
// one pass where its source allows it (all clear, one texel value, all
// opaque); the bytes must be those of laying the tiles one by one.
TEST(gfx_compose, repeated_sources_give_the_bytes_of_their_tiles)
{
    enum fill_t { UNIFORM, CLEAR, OPAQUE_PATTERN, MIXED_PATTERN };
    struct case_t {
        const char* what;
        fill_t fill;
        uint32_t texel;   // ARGB of a uniform page, alpha of a clear one
        color_t color;
        int32_t x, y, w, h;   // the record's destination
        rect_t src;           // inside the 8 x 4 page unless said
        rect_t clip;          // a clip command before the record; empty for none
    } cases[] = {
        {"uniform opaque, unchanged", UNIFORM, 0xFF204060, COLOR_WHITE, 3, 2, 37, 9, {0, 0, 4, 3}, {}},
        {"uniform opaque, black", UNIFORM, 0xFF204060, COLOR_BLACK, 3, 2, 37, 9, {0, 0, 4, 3}, {}},
        {"uniform opaque, tinted", UNIFORM, 0xFFFFFFFF, 0xFF336699, 0, 0, 61, 1, {1, 1, 3, 3}, {}},
        {"uniform opaque, half colour alpha", UNIFORM, 0xFFFFFFFF, 0x80FF8040, 5, 3, 40, 20, {0, 0, 2, 2}, {}},
        {"uniform quarter alpha", UNIFORM, 0x40C08020, COLOR_WHITE, 2, 2, 50, 25, {0, 0, 3, 2}, {}},
        {"uniform, colour alpha 0", UNIFORM, 0xFFC08020, 0x00FFFFFF, 2, 2, 50, 25, {0, 0, 3, 2}, {}},
        {"clear texels of any colour", CLEAR, 0, 0xFFFF0000, 0, 0, 61, 30, {0, 0, 8, 4}, {}},
        {"opaque pattern from left of the window", OPAQUE_PATTERN, 0, COLOR_WHITE, -5, 1, 70, 27, {1, 0, 6, 3}, {}},
        {"opaque pattern, clip from mid tile",
         OPAQUE_PATTERN,
         0,
         COLOR_WHITE,
         0,
         0,
         61,
         30,
         {0, 0, 7, 3},
         {9, 4, 40, 21}},
        {"opaque pattern, tinted", OPAQUE_PATTERN, 0, 0xFF808080, 1, 1, 45, 13, {0, 0, 5, 4}, {}},
        {"mixed alpha pattern", MIXED_PATTERN, 0, COLOR_WHITE, 1, 1, 45, 13, {0, 0, 5, 4}, {}},
        {"source past the page's edge", UNIFORM, 0xFF204060, COLOR_WHITE, 2, 2, 40, 12, {6, 2, 11, 6}, {}},
        {"one column high, one row wide", UNIFORM, 0xFF204060, 0xFFA0A0A0, 30, 0, 1, 30, {0, 0, 4, 4}, {}},
    };
    const window_rect_t win = window_of(0, 0, 61, 30);   // rows rounded to 64 pixels
    for (const case_t& c : cases) {
        drawlist_t list;
        bitmap_t page(8, 4, 32);
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 8; x++) {
                uint8_t* t = page.row(y) + x * 4;
                const uint8_t v = (uint8_t)(17 * x + 59 * y + 3);
                uint32_t argb = c.texel;
                if (c.fill == CLEAR)
                    argb = (uint32_t)v << 8 | v;
                else if (c.fill == OPAQUE_PATTERN)
                    argb = 0xFF000000u | (uint32_t)v << 16 | (uint32_t)(255 - v) << 8 | (uint32_t)(v ^ 0x5A);
                else if (c.fill == MIXED_PATTERN)
                    argb = (uint32_t)(v * 7) << 24 | (uint32_t)v << 16 | 0x80u;
                memcpy(t, &argb, 4);
            }
        texpage_t* p = list.register_image_page(page);

        // What lies beneath differs pixel by pixel, so a blend that reads it shows.
        surface_t surface;
        surface.compose(list, win, nullptr);
        for (int64_t i = 0; i < (int64_t)surface.bitmap.width * surface.bitmap.height * 3; i++)
            surface.bitmap.pixels[i] = (uint8_t)(i * 31 + i / 7);
        bitmap_t want(surface.bitmap.width, surface.bitmap.height, 24);
        memcpy(want.pixels, surface.bitmap.pixels, (size_t)want.width * want.height * 3);

        if (!c.clip.empty())
            list.set_clip(c.clip.left, c.clip.top, c.clip.width(), c.clip.height());
        list.add(c.x, c.y, c.w, c.h, &c.src, c.color, p->index);
        surface.compose(list, win, nullptr);

        // The tiles from the destination's corner, each cut to what remains.
        const rect_t area = make_rect(std::max(c.x, 0), std::max(c.y, 0), std::min(c.x + c.w, win.width),
                                      std::min(c.y + c.h, win.height));
        rect_t clip = area;
        if (!c.clip.empty())
            clip = make_rect(std::max(c.clip.left, area.left), std::max(c.clip.top, area.top),
                             std::min(c.clip.right, area.right), std::min(c.clip.bottom, area.bottom));
        const int32_t sw = c.src.width(), sh = c.src.height();
        for (int32_t ty = c.y; ty < c.y + c.h; ty += sh)
            for (int32_t tx = c.x; tx < c.x + c.w; tx += sw)
                surface_blit(want, tx, ty, std::min(sw, c.x + c.w - tx), std::min(sh, c.y + c.h - ty), p->bitmap,
                             c.src.left, c.src.top, c.color, clip);

        int differ = 0, first_x = -1, first_y = -1;
        for (int32_t y = 0; y < win.height; y++)
            for (int32_t x = 0; x < win.width; x++) {
                const int64_t at = (int64_t)(want.height - 1 - y) * want.width * 3 + x * 3;
                if (memcmp(want.pixels + at, surface.bitmap.pixels + at, 3) != 0 && differ++ == 0)
                    first_x = x, first_y = y;
            }
        EXPECT_EQ(differ, 0) << c.what << ": first at " << first_x << "," << first_y;
    }
}

TEST(gfx_present, rows_become_xrgb_words_reading_only_their_bytes)
{
    const uint8_t bgr[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xFD};
    const uint32_t want[] = {0xFF302010u, 0xFF605040u, 0xFF000000u, 0xFFFDFEFFu};
    for (int32_t n = 0; n <= 4; n++) {
        // Exactly 3 * n bytes: a read past the run shows under the sanitizers.
        std::vector<uint8_t> run(bgr, bgr + n * 3);
        std::vector<uint32_t> out((size_t)n + 1, 0x12345678u);
        surface_row_to_xrgb(out.data(), run.data(), n);
        for (int32_t i = 0; i < n; i++)
            EXPECT_EQ(out[(size_t)i], want[i]) << n << ":" << i;
        EXPECT_EQ(out[(size_t)n], 0x12345678u) << n;   // nothing written past the run
    }
}
