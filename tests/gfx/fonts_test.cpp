// Fonts: creation from "font" nodes, trims and advances, outline and
// smoothing, page sharing and overflow, the art-font reader and rasteriser.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/artfont.h"
#include "gfx/font_faces.h"
#include "gfx/font_gdi.h"
#include "gfx/glyph_cache.h"
#include "gfx/richtext.h"

namespace {

struct font_fixture_t : ::testing::Test {
    drawlist_t list;
    resource_loader_t none;
    std::vector<font_gdi_t*> fonts;

    void SetUp() override
    {
        bitmap_t skin(8, 8, 32);
        list.register_image_page(skin);
    }
    void TearDown() override
    {
        for (font_gdi_t* f : fonts)
            delete f;
    }
    font_gdi_t* make(const char* size, const char* outline = nullptr, const char* gfx = nullptr,
                     const char* face = "DejaVu Sans", const resource_loader_t* res = nullptr)
    {
        xmlnode_t n("font");
        n.attr("fontname") = face;
        n.attr("fontsize") = size;
        n.attr("fontcolor") = "ffffff";
        if (outline) {
            n.attr("outlinesize") = outline;
            n.attr("outlinecolor") = "0,0,0";
        }
        if (gfx)
            n.attr("gfx") = gfx;
        fonts.push_back(font_create(n, list, res ? *res : none));
        return fonts.back();
    }
};

// GB2312 bytes of a hanzi as a character code.
const uint16_t kHanziZhong = 0xD6D0;   // zhong, "middle"

int count_alpha_between(const texslot_t* g, uint8_t lo, uint8_t hi)
{
    int n = 0;
    const bitmap_t& b = g->page->bitmap;
    for (int32_t y = g->top; y < g->bottom; y++)
        for (int32_t x = g->left; x < g->right; x++) {
            uint8_t a = b.row(y)[x * 4 + 3];
            n += a >= lo && a <= hi;
        }
    return n;
}

}  // namespace

TEST_F(font_fixture_t, creation_reads_the_attributes)
{
    xmlnode_t n("font");
    n.attr("fontsize") = "14";
    n.attr("outlinesize") = "2";
    n.attr("fontcolor") = "10,20,30";
    n.attr("outlinecolor") = "80ff0000";
    n.attr("gfx") = "xbold,antialiasing sameenglishwidth";
    font_gdi_t* f = font_create(n, list, none);
    fonts.push_back(f);
    EXPECT_GE(n.attr_find("fontname"), 0);   // added to the node, empty
    EXPECT_TRUE(f->face_name.empty());
    EXPECT_EQ(f->cell, 18);
    EXPECT_EQ(f->fontcolor, 0xFF0A141Eu);
    EXPECT_EQ(f->outlinecolor, 0x80FF0000u);
    EXPECT_EQ(f->flags, FONT_BOLD | FONT_ANTIALIAS | FONT_SAME_ENGLISH_WIDTH);

    xmlnode_t bare("font");
    bare.attr("fontsize") = "twelve";
    font_gdi_t* g = font_create(bare, list, none);
    fonts.push_back(g);
    EXPECT_EQ(g->fontsize, 0);
    EXPECT_EQ(g->fontcolor, 0u);
    EXPECT_EQ(g->flags, 0);
    // A font without a size has nothing to cache but still answers.
    texslot_t* blank = g->get_glyph('A');
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->page, nullptr);
}

TEST_F(font_fixture_t, trims_and_advances)
{
    font_gdi_t* f = make("12");
    texslot_t* space = f->get_glyph(' ');
    EXPECT_EQ(space->left_trim, 4);   // trunc(12 * 0.375)
    EXPECT_EQ(f->advance(space), 12 - 2 * 4 + 1);
    texslot_t* i = f->get_glyph('i');
    texslot_t* w = f->get_glyph('W');
    EXPECT_LT(f->advance(i), f->advance(w));
    EXPECT_GT(i->left_trim, 0);
    // The trims are exactly the blank columns of the cell.
    const bitmap_t& page = w->page->bitmap;
    for (int32_t y = w->top; y < w->bottom; y++)
        EXPECT_EQ(page.row(y)[(w->left + w->left_trim - 1) * 4 + 3], 0);
    int ink_in_first_column = 0;
    for (int32_t y = w->top; y < w->bottom; y++)
        ink_in_first_column += page.row(y)[(w->left + w->left_trim) * 4 + 3] != 0;
    EXPECT_GT(ink_in_first_column, 0);

    texslot_t* zhong = f->get_glyph(kHanziZhong);
    EXPECT_EQ(f->advance(zhong), 12 + 1);
    EXPECT_GT(count_alpha_between(zhong, 255, 255), 10);   // WenQuanYi has it, and it is drawn
    EXPECT_EQ(text_height(*f, "AB"), 14);
    EXPECT_EQ(text_height(*f, ""), 14);
}

TEST_F(font_fixture_t, same_english_width)
{
    font_gdi_t* f = make("12", "1", "sameenglishwidth");
    EXPECT_EQ(f->advance(f->get_glyph('i')), 1 + 6);
    EXPECT_EQ(f->advance(f->get_glyph('W')), 1 + 6);
    EXPECT_EQ(f->advance(f->get_glyph(kHanziZhong)), 12 + 1);
}

TEST_F(font_fixture_t, outline_insets_the_ink_and_widens_the_left_trim)
{
    font_gdi_t* plain = make("12");
    font_gdi_t* outlined = make("12", "2");
    EXPECT_EQ(outlined->cell, 16);
    texslot_t* a = plain->get_glyph('H');
    texslot_t* b = outlined->get_glyph('H');
    // The outline reaches at most o columns left of the body, which starts o
    // columns further right; the trim then grows by o.
    EXPECT_GE(b->left_trim, a->left_trim + 2);
    EXPECT_LE(b->left_trim, a->left_trim + 4);
    texslot_t* z = outlined->get_glyph(kHanziZhong);
    EXPECT_EQ(z->left_trim, 2);
    EXPECT_EQ(z->right_trim, 2);
    // The black outline shows as opaque texels that are not white.
    const bitmap_t& page = b->page->bitmap;
    int dark = 0;
    for (int32_t y = b->top; y < b->bottom; y++)
        for (int32_t x = b->left; x < b->right; x++) {
            const uint8_t* p = page.row(y) + x * 4;
            dark += p[3] > 128 && p[0] < 64;
        }
    EXPECT_GT(dark, 5);
}

TEST_F(font_fixture_t, antialiasing_renders_double_and_halves)
{
    font_gdi_t* f = make("12", nullptr, "antialiasing");
    texslot_t* g = f->get_glyph('O');
    EXPECT_EQ(g->right - g->left, 12);
    // Smoothing leaves partial coverage that monochrome rendering never has.
    EXPECT_GT(count_alpha_between(g, 1, 254), 4);
    font_gdi_t* mono = make("12");
    EXPECT_EQ(count_alpha_between(mono->get_glyph('O'), 1, 254), 0);
}

TEST_F(font_fixture_t, pages_are_shared_by_cell_size_and_overflow)
{
    font_gdi_t* a = make("12");
    font_gdi_t* b = make("10", "1");   // cell 12 too
    font_gdi_t* c = make("13");
    texslot_t* ga = a->get_glyph('x');
    texslot_t* gb = b->get_glyph('x');
    texslot_t* gc = c->get_glyph('x');
    EXPECT_EQ(ga->page, gb->page);
    EXPECT_EQ(gb - ga, 1);              // the next cell of the same page
    EXPECT_NE(gc->page, ga->page);
    EXPECT_EQ(ga->page->slots.count(), 21 * 21);
    EXPECT_EQ(a->get_glyph('x'), ga);   // cached
    int before = a->rasterised;
    a->get_glyph('x');
    EXPECT_EQ(a->rasterised, before);

    font_gdi_t* big = make("64");       // 4 x 4 cells per page
    texpage_t* first = big->get_glyph(0x21)->page;
    for (uint16_t code = 0x22; code < 0x21 + 16; code++)
        EXPECT_EQ(big->get_glyph(code)->page, first);
    texslot_t* next = big->get_glyph(0x21 + 16);
    EXPECT_NE(next->page, first);
    EXPECT_EQ(next, &next->page->slots[0]);
    EXPECT_EQ(next->page->index, (uint32_t)list.pages.count() - 1);
}

// --- art fonts -----------------------------------------------------------------

namespace {

typedef std::vector<uint8_t> bytes_t;

// One record per code: the given contours (each a list of x, y pairs).
bytes_t make_artfont(const std::vector<std::pair<uint16_t, std::vector<std::vector<uint8_t>>>>& glyphs)
{
    bytes_t file(8192, 0);
    for (const auto& g : glyphs) {
        file[g.first >> 3] |= (uint8_t)(1 << (g.first & 7));
        bytes_t body = {(uint8_t)g.second.size()};
        for (const auto& contour : g.second) {
            body.push_back((uint8_t)(contour.size() / 2));
            body.insert(body.end(), contour.begin(), contour.end());
        }
        uint32_t len = (uint32_t)body.size() + 4;
        for (int i = 0; i < 4; i++)
            file.push_back((uint8_t)(len >> (8 * i)));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

const std::vector<uint8_t> kSquare = {64, 64, 192, 64, 192, 192, 64, 192};

struct art_resources_t {
    bytes_t file;
    bool load(const char*, memfile_t& out)
    {
        char* block = memfile_t::alloc_block((int32_t)file.size());
        memcpy(block, file.data(), file.size());
        return out.open_memory("art", block, (int32_t)file.size());
    }
};

}  // namespace

TEST(gfx_artfont, reader_rejects_lying_lengths)
{
    artfont_t a;
    bytes_t good = make_artfont({{'A', {kSquare}}, {'B', {kSquare, kSquare}}});
    ASSERT_TRUE(a.load(good.data(), good.size()));
    EXPECT_NE(a.record('A'), nullptr);
    EXPECT_NE(a.record('B'), nullptr);
    EXPECT_EQ(a.record('C'), nullptr);

    bytes_t too_long = good;
    too_long[8192] = 0xFF;              // first record claims 255 bytes
    EXPECT_FALSE(a.load(too_long.data(), too_long.size()));
    EXPECT_EQ(a.record('A'), nullptr);
    bytes_t too_short = good;
    too_short[8192] = 3;                // shorter than its own length field
    EXPECT_FALSE(a.load(too_short.data(), too_short.size()));
    bytes_t points_past = good;
    points_past[8192 + 5] = 60;         // the contour claims 60 points
    EXPECT_FALSE(a.load(points_past.data(), points_past.size()));
    bytes_t missing = good;
    missing[0] |= 0x01;                 // one more glyph than records: the last runs past the end
    EXPECT_FALSE(a.load(missing.data(), missing.size()));
    EXPECT_FALSE(a.load(good.data(), 100));
}

TEST(gfx_artfont, square_fills_and_a_double_contour_cancels)
{
    bitmap_t g(16, 16, 8);
    artfont_fill_contour(g, kSquare.data(), 4, 16, 0);
    rect_t ink = bitmap_ink_bounds(g, 0);
    EXPECT_EQ(ink.left, 4);
    EXPECT_EQ(ink.right, 12);
    EXPECT_GE(ink.top, 3);
    EXPECT_LE(ink.bottom, 13);
    EXPECT_GE(ink.height(), 7);
    EXPECT_EQ(g.row(8)[8], 255);
    artfont_fill_contour(g, kSquare.data(), 4, 16, 0);
    EXPECT_TRUE(bitmap_ink_bounds(g, 0).empty());

    // With an offset the square moves by it.
    bitmap_t o(20, 20, 8);
    artfont_fill_contour(o, kSquare.data(), 4, 16, 2);
    EXPECT_EQ(bitmap_ink_bounds(o, 0).left, 6);
}

TEST_F(font_fixture_t, art_font_glyphs_replace_system_glyphs)
{
    art_resources_t art;
    art.file = make_artfont({{'A', {kSquare}}, {'B', {kSquare, kSquare}}});
    resource_loader_t res = resource_loader_of(art);
    xmlnode_t n("font");
    n.attr("fontsize") = "16";
    n.attr("fontcolor") = "ffffff";
    n.attr("artfont") = "art.fnt";
    font_gdi_t* f = font_create(n, list, res);
    fonts.push_back(f);
    ASSERT_NE(f->artfont, nullptr);
    texslot_t* a = f->get_glyph('A');
    EXPECT_EQ(a->left_trim, 4);
    EXPECT_EQ(a->right_trim, 4);
    texslot_t* b = f->get_glyph('B');   // cancelled out: a blank glyph
    EXPECT_EQ(b->left_trim, 6);         // trunc(16 * 0.375)
    // 'C' is not in the art font: the system font draws it.
    texslot_t* c = f->get_glyph('C');
    EXPECT_GT(count_alpha_between(c, 255, 255), 5);

    art.file[8192] = 0xFF;
    xmlnode_t m("font");
    m.attr("fontsize") = "16";
    m.attr("artfont") = "art.fnt";
    font_gdi_t* g = font_create(m, list, res);
    fonts.push_back(g);
    EXPECT_EQ(g->artfont, nullptr);
}

TEST(gfx_font_faces, code_page_conversion)
{
    EXPECT_EQ(charset_to_unicode('A', CHARSET_GB2312), (uint32_t)'A');
    EXPECT_EQ(charset_to_unicode(kHanziZhong, CHARSET_GB2312), 0x4E2Du);
    EXPECT_EQ(charset_to_unicode(0x82A0, CHARSET_SHIFTJIS), 0x3042u);   // hiragana a
    EXPECT_EQ(charset_to_unicode(0x00C8, CHARSET_GB2312), 0u);          // a lead byte alone
    EXPECT_EQ(charset_to_unicode(0xFFFF, CHARSET_GB2312), 0u);
}

TEST_F(font_fixture_t, substitutes_are_placed_by_their_em_and_named_faces_like_windows)
{
    // "Microsoft YaHei" is not installed: its substitute is placed like any
    // other substitute, without the lift that undid YaHei's own tall ascent.
    font_gdi_t* yahei = make("12", nullptr, nullptr, "Microsoft YaHei");
    font_gdi_t* fallback = make("12", nullptr, nullptr, "");
    font_gdi_t* named = make("12", nullptr, nullptr, "DejaVu Sans");
    auto ink_top = [](texslot_t* g) {
        bitmap_t cell(g->right - g->left, g->bottom - g->top, 32);
        for (int32_t y = 0; y < cell.height; y++)
            memcpy(cell.row(y), g->page->bitmap.row(g->top + y) + g->left * 4, (size_t)cell.width * 4);
        return bitmap_ink_bounds(cell, 0).top;
    };
    int32_t base = ink_top(fallback->get_glyph('H'));
    EXPECT_EQ(ink_top(yahei->get_glyph('H')), base);
    // DejaVu Sans itself: GDI's baseline at the Windows ascent, 1901/2048 of
    // the em (11 rows) instead of the em box's 1556/2048 (9 rows).
    EXPECT_EQ(ink_top(named->get_glyph('H')), base + 2);
}

// A character no font has is drawn as the white square, not left blank: a
// code of the user-defined area and both halves of a four-byte character
// (an emoji in a file name) look like the square itself, and a run of such
// text is as wide as that many squares.
TEST_F(font_fixture_t, characters_no_font_has_show_the_white_square)
{
    font_gdi_t* f = make("12");
    auto pixels = [](const texslot_t* g) {
        std::vector<uint8_t> alpha;
        for (int32_t y = g->top; y < g->bottom; y++)
            for (int32_t x = g->left; x < g->right; x++)
                alpha.push_back(g->page->bitmap.row(y)[x * 4 + 3]);
        return alpha;
    };
    const texslot_t* square = f->get_glyph(TEXT_PLACEHOLDER_GLYPH);
    ASSERT_NE(square->page, nullptr);
    ASSERT_GT(count_alpha_between(square, 255, 255), 10);
    for (uint16_t code : {0xAAA1, 0x9439, 0xFC36}) {
        const texslot_t* g = f->get_glyph(code);
        ASSERT_NE(g->page, nullptr) << code;
        EXPECT_EQ(pixels(g), pixels(square)) << code;
        EXPECT_EQ(f->advance(g), f->advance(square)) << code;
    }
    EXPECT_EQ(measure_text(*f, "a\x94\x39\xFC\x36.txt", TEXT_LITERAL),
              measure_text(*f, "a\xA1\xF5\xA1\xF5.txt", TEXT_LITERAL));
    // A one-byte code stays as it is.
    EXPECT_EQ(f->get_glyph(0x80)->left_trim, f->get_glyph(' ')->left_trim);
}
