// The picker's conversion, order and button records.
#include "ui/tools/colorpicker.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Compares the hue, saturation and value of known colours as fractions of one, then checks the
// picker's button records by position, finding each by its src name so that only chosen pairs pin
// the order.
TEST(ColourPicker, ConvertsRgbToHsv)
{
    const struct {
        float r, g, b, h, s, v;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 1.0f / 3, 1, 1},
        {0, 0, 1, 2.0f / 3, 1, 1},
        {1, 0, 1, 5.0f / 6, 1, 1},
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 0, 0, 1},
        {0.5f, 0.25f, 0.5f, 5.0f / 6, 0.5f, 0.5f},   // hue below zero is raised by a turn
    };
    for (const auto& c : cases) {
        float h, s, v;
        rgb_to_hsv(c.r, c.g, c.b, h, s, v);
        // Thirds and sixths have no exact float value, so the results are compared within a
        // tolerance.
        EXPECT_NEAR(h, c.h, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
    }
}

int position_of(const array_t<xmlnode_t*>& buttons, const char* name)
{
    for (int i = 0; i < buttons.count(); i++)
        if (buttons[i]->attr_or_null("src") && std::string(buttons[i]->attr_or_null("src")) == name)
            return i;
    return -1;
}

TEST(ColourPicker, LaysOutEveryColourInHueOrder)
{
    array_t<xmlnode_t*> b;
    colorpicker_buttons(b);
    ASSERT_EQ(b.count(), kPickerColours);
    EXPECT_STREQ(b[0]->attr_or_null("move"), "2,2,38,18");
    // A row holds eleven buttons, 40 apart across and 20 down: index 10 starts at 2 + 10 * 40 =
    // 402, and index 11 wraps to x 2, y 22.
    EXPECT_STREQ(b[10]->attr_or_null("move"), "402,2,438,18");
    EXPECT_STREQ(b[11]->attr_or_null("move"), "2,22,38,38");
    for (int i = 0; i < b.count(); i++)
        EXPECT_EQ(b[i]->name, "button");
    int navy = position_of(b, "navy");
    ASSERT_GE(navy, 0);
    EXPECT_STREQ(b[navy]->attr_or_null("command"), "ui.settext UserInterface/colorpicker/text 'navy'");
    // Greys fall in the last band with the reds, light ones first.
    int white = position_of(b, "white"), black = position_of(b, "black"), red = position_of(b, "red");
    int magenta = position_of(b, "magenta"), blue = position_of(b, "blue");
    EXPECT_LT(white, black);
    EXPECT_LT(black, red);
    // Magenta has hue 5/6 and blue 2/3, so the order runs from high hue to low.
    EXPECT_LT(magenta, blue);
    EXPECT_LT(blue, white);
    // The array holds plain pointers, so the records are freed here.
    for (xmlnode_t* n : b)
        delete n;
}
}   // namespace
