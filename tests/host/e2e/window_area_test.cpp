// The border test of resizable windows: 8-pixel borders and corners, a
// 3-pixel top edge between the corners (the caption's top), and the 20-pixel
// grip, on a window at (100, 50) of 400 x 300.
#include "host/window.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowAreaTest, BordersCornersGripAndCaption)
{
    const int l = 100, t = 50, r = 500, b = 350;
    struct row_t {
        int x, y;
        window_area_t area;
    } rows[] = {
        {300, 200, AREA_CAPTION}, {100, 50, AREA_TOPLEFT},      {108, 58, AREA_TOPLEFT},
        {108, 59, AREA_LEFT},     {109, 53, AREA_TOP},          {300, 50, AREA_TOP},
        {109, 54, AREA_CAPTION},  {300, 58, AREA_CAPTION},      {300, 341, AREA_CAPTION},
        {300, 342, AREA_BOTTOM},  {300, 349, AREA_BOTTOM},      {492, 200, AREA_RIGHT},
        {491, 200, AREA_CAPTION}, {499, 50, AREA_TOPRIGHT},     {104, 345, AREA_BOTTOMLEFT},
        {104, 341, AREA_LEFT},    {480, 330, AREA_BOTTOMRIGHT}, {479, 349, AREA_BOTTOM},
        {499, 329, AREA_RIGHT},   {499, 342, AREA_BOTTOMRIGHT},
    };
    for (const row_t& row : rows)
        EXPECT_EQ(border_area(row.x, row.y, l, t, r, b), row.area) << row.x << "," << row.y;
}

}  // namespace
