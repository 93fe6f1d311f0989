// Glyph runs: the escape rules, colours, shadow, underline joining,
// measuring, and the character-stepping operations.
#include <gtest/gtest.h>

#include <vector>

#include "common/core/convert.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"

namespace {

const color_t kDefault = 0xFF010203;

struct run_fixture_t : ::testing::Test {
    drawlist_t list;
    font_gdi_t* font = nullptr;

    void SetUp() override
    {
        bitmap_t skin(8, 8, 32);
        list.register_image_page(skin);
        xmlnode_t n("font");
        n.attr("fontname") = "DejaVu Sans";
        n.attr("fontsize") = "12";
        n.attr("fontcolor") = "ffffff";
        font = font_create(n, list, resource_loader_t());
    }
    void TearDown() override { delete font; }

    // The records of one run: glyphs (page > 0) and fills (page 0).
    std::vector<drawcmd_t> run(const char* text, int32_t x = 10, int32_t y = 20)
    {
        list.clear();
        draw_run(*font, &list, text, x, y, kDefault, RUN_DRAW);
        std::vector<drawcmd_t> out((size_t)list.used);
        for (int i = 0; i < list.used; i++)
            out[(size_t)i] = list.records[i];
        return out;
    }
    static std::vector<drawcmd_t> of_page(const std::vector<drawcmd_t>& r, bool glyphs)
    {
        std::vector<drawcmd_t> out;
        for (const drawcmd_t& c : r)
            if ((c.page != DRAW_PAGE_SKIN) == glyphs)
                out.push_back(c);
        return out;
    }
};

}  // namespace

TEST_F(run_fixture_t, one_shot_and_persistent_colours)
{
    auto once = run("\v103AB");
    ASSERT_EQ(once.size(), 2u);
    EXPECT_EQ(once[0].color, g_text_palette[3]);
    EXPECT_EQ(once[1].color, kDefault);

    auto both = run("\v003AB");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].color, g_text_palette[3]);
    EXPECT_EQ(both[1].color, g_text_palette[3]);

    auto ignored = run("\v003\v110A\v000B");   // "1" while "0" is active, then reset
    ASSERT_EQ(ignored.size(), 2u);
    EXPECT_EQ(ignored[0].color, g_text_palette[3]);
    EXPECT_EQ(ignored[1].color, kDefault);

    auto red = run("\v08DA\v0FFB\v03BC");
    ASSERT_EQ(red.size(), 3u);
    EXPECT_EQ(red[0].color, COLOR_OPAQUE_RED);
    EXPECT_EQ(red[1].color, COLOR_OPAQUE_RED);
    EXPECT_EQ(red[2].color, 0xFF7FFFD4u);
}

TEST_F(run_fixture_t, shadow_records_come_first_offset_by_one)
{
    auto r = run("\v482A\v000B");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].color, 0xFF000000u);
    EXPECT_EQ(r[0].x1, r[1].x1 + 1);
    EXPECT_EQ(r[0].y1, 21);
    EXPECT_EQ(r[1].color, kDefault);
    EXPECT_EQ(r[2].color, kDefault);   // "\v000" removed the shadow
    EXPECT_EQ(r[0].page, r[1].page);
    EXPECT_TRUE(r[1].x2 - r[1].x1 == font->cell && r[1].y2 - r[1].y1 == font->cell);
}

TEST_F(run_fixture_t, incomplete_escapes_are_characters)
{
    int32_t with_tail = draw_run(*font, nullptr, "A\v1", 0, 0, kDefault, RUN_MEASURE);
    EXPECT_EQ(with_tail, measure_text(*font, "A") + measure_text(*font, "\v") + measure_text(*font, "1"));
    auto r = run("A\v");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_NE(font->glyphs[11], nullptr);   // the 0x0B glyph was asked for
    EXPECT_EQ(run("\v9zzA").size(), 1u);    // unknown kind: skipped, no width
}

TEST_F(run_fixture_t, underline_joins_style_0_and_separates_style_2)
{
    auto joined = of_page(run("\v200a\v200b\v200c\v200d\v200e"), false);
    ASSERT_EQ(joined.size(), 5u);
    for (size_t i = 0; i < joined.size(); i++) {
        EXPECT_EQ(joined[i].color, UNDERLINE_COLOR);
        EXPECT_EQ(joined[i].y1, 20 + font->cell);
        EXPECT_EQ(joined[i].y2 - joined[i].y1, 1);
        if (i > 0) {
            EXPECT_EQ(joined[i].x1, joined[i - 1].x2) << i;   // no gap, no overlap
        }
    }
    auto glyphs = of_page(run("\v200a\v200b\v200c\v200d\v200e"), true);
    EXPECT_EQ(glyphs[0].color, UNDERLINE_GLYPH_COLOR);

    auto apart = run("\v220a\v220b");
    auto lines = of_page(apart, false);
    auto marks = of_page(apart, true);
    ASSERT_EQ(lines.size(), 2u);
    texslot_t* a = font->get_glyph('a');
    EXPECT_EQ(lines[0].x1, marks[0].x1 + 1);
    EXPECT_EQ(lines[0].x2 - lines[0].x1, font->advance(a) - 1);
    EXPECT_LT(lines[0].x2, lines[1].x1);

    auto style3 = of_page(run("\v230a"), false);
    ASSERT_EQ(style3.size(), 1u);
    EXPECT_EQ(style3[0].x2 - style3[0].x1, font->advance(a) - 2);
}

TEST_F(run_fixture_t, measuring_adds_nothing_and_widths_add_up)
{
    list.clear();
    int32_t w = draw_run(*font, &list, "\v200A\v482B", 0, 0, kDefault, RUN_MEASURE);
    EXPECT_EQ(list.used, 0);
    EXPECT_EQ(w, measure_text(*font, "A") + measure_text(*font, "B"));
    EXPECT_EQ(measure_text(*font, "AB"), measure_text(*font, "A") + measure_text(*font, "B"));
    // A line feed neither advances the pen nor ends the run.
    EXPECT_EQ(measure_text(*font, "A\nB"), measure_text(*font, "AB"));
    EXPECT_EQ(run("A\nB").size(), 2u);
    // The pen moves by each glyph's advance.
    auto r = run("AB", 0, 0);
    texslot_t* a = font->get_glyph('A');
    texslot_t* b = font->get_glyph('B');
    EXPECT_EQ(r[1].x1, font->advance(a) - b->left_trim);
    // Double-byte text advances fontsize + 1 per character.
    EXPECT_EQ(measure_text(*font, "\xD6\xD0\xCE\xC4"), 2 * 13);
}

TEST_F(run_fixture_t, character_width)
{
    const char* t = "\v003A\v110\xD6\xD0";
    EXPECT_EQ(char_width(*font, t, 0), measure_text(*font, "A"));
    EXPECT_EQ(char_width(*font, t, 5), 13);
    EXPECT_EQ(char_width(*font, t, 11), 0);
}

TEST(gfx_richtext, stepping)
{
    const char* t = "a\v003\xD6\xD0" "b\v110";   // a, escape, hanzi, b, trailing escape
    struct {
        int index, next, before;
    } cases[] = {
        {0, 1, 0}, {1, 7, 0}, {5, 7, 1}, {7, 8, 1}, {8, 12, 7}, {12, 12, 8}, {-1, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_char(t, c.index), c.next) << c.index;
        EXPECT_EQ(char_start_before(t, c.index), c.before) << c.index;
    }
    // A lead byte at the very end is one character.
    EXPECT_EQ(next_char("\xD6", 0), 1);
}

TEST(gfx_richtext, escape_digits_and_palette)
{
    EXPECT_EQ(escape_index('3', 'B'), 0x3B);
    EXPECT_EQ(escape_index('0', 'f'), 15);
    EXPECT_EQ(escape_index('g', 'F'), 15);
    EXPECT_EQ(palette_color(0x60), 0xFFFDF5E6u);
    EXPECT_EQ(palette_color(140), 0xFF800000u);
    EXPECT_EQ(palette_color(141), COLOR_OPAQUE_RED);
    EXPECT_EQ(palette_color(0), 0u);
    EXPECT_TRUE(is_escape("\v000", 0));
    EXPECT_FALSE(is_escape("\v00", 0));
}

// Text from a map or the clipboard is drawn as it is: every escape byte is
// the placeholder glyph, and nothing after it changes colour, gains a
// shadow or an underline, or disappears.
TEST_F(run_fixture_t, literal_text_shows_escape_bytes_and_obeys_none)
{
    const std::vector<drawcmd_t> placeholder = run(TEXT_PLACEHOLDER);
    ASSERT_EQ(placeholder.size(), 1u);
    struct {
        const char* text;
        size_t glyphs;   // in literal mode
    } cases[] = {
        {"\v0ffHidden", 10},   // a persistent colour: the rest painted over
        {"\v103AB", 6},        // a one-shot colour
        {"A\v200B", 6},        // underline
        {"\v482X", 5},         // shadow
        {"name\v", 5},         // an incomplete escape at the end
    };
    for (auto& c : cases) {
        list.clear();
        int32_t advance = draw_run(*font, &list, c.text, 10, 20, kDefault, RUN_DRAW, TEXT_LITERAL);
        std::vector<drawcmd_t> r(list.records, list.records + list.used);
        EXPECT_EQ(r.size(), c.glyphs) << c.text;
        EXPECT_TRUE(of_page(r, false).empty()) << c.text;   // no underline fills
        for (const drawcmd_t& g : r)
            EXPECT_EQ(g.color, kDefault) << c.text;
        EXPECT_EQ(r[std::string(c.text).find('\v')].sx1, placeholder[0].sx1) << c.text;
        EXPECT_EQ(measure_text(*font, c.text, TEXT_LITERAL), advance) << c.text;
    }
}
