// The squarified layout: every pixel of the parent to exactly one item, no
// negative or overlapping rectangles, empty ones for weightless items,
// largest first, the same answer for the same input, near-square rows.
#include "gfx/treemap_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Every rectangle inside the parent and none negative; how often each pixel is covered.
std::vector<int> coverage(const array_t<treemap_rect_t>& rects, treemap_rect_t parent)
{
    // Both sides are tested because the product alone would mislead: a parent of -5 x -5 would
    // multiply to 25 pixels. Without area the vector stays empty.
    std::vector<int> hits((size_t)(parent.w > 0 && parent.h > 0 ? parent.w * parent.h : 0), 0);
    for (const treemap_rect_t& r : rects) {
        EXPECT_GE(r.w, 0);
        EXPECT_GE(r.h, 0);
        // An empty rectangle covers no pixel, so its position is left unchecked.
        if (r.w == 0 || r.h == 0)
            continue;
        EXPECT_GE(r.x, parent.x);
        EXPECT_GE(r.y, parent.y);
        EXPECT_LE(r.x + r.w, parent.x + parent.w);
        EXPECT_LE(r.y + r.h, parent.y + parent.h);
        // Hits are stored row by row relative to the parent's corner: with the parent {10, 20,
        // 300, 200}, pixel (12, 21) is entry 1 * 300 + 2 = 302.
        for (int yy = r.y; yy < r.y + r.h; yy++)
            for (int xx = r.x; xx < r.x + r.w; xx++)
                hits[(size_t)((yy - parent.y) * parent.w + (xx - parent.x))]++;
    }
    return hits;
}

// A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same
// weights on each run. The low 8 bits are dropped because they repeat with a short period. Results
// run from 1 to `most`, never 0, so each item has a claim to area; `most` must be positive.
std::vector<int64_t> random_weights(int n, unsigned seed, int64_t most)
{
    std::vector<int64_t> w;
    for (int i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        w.push_back((int64_t)((seed >> 8) % (unsigned)most) + 1);
    }
    return w;
}

TEST(TreemapLayout, FillsTheParentExactlyWithoutOverlaps)
{
    // All weights here are positive, so the parent must be covered completely. With 500 items on
    // 16 x 9 = 144 pixels, at least 356 rectangles have to come out empty while the others still
    // leave no gap.
    struct {
        const char* name;
        std::vector<int64_t> weights;
        treemap_rect_t parent;
    } const cases[] = {
        {"one item", {5}, {10, 20, 300, 200}},
        {"the classic seven", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400}},
        {"equal weights", {1, 1, 1, 1, 1, 1, 1}, {0, 0, 7, 3}},
        {"one giant and dust", {1000000000, 1, 1, 1}, {0, 0, 640, 480}},
        {"tall parent", {3, 2, 1}, {0, 0, 1, 1000}},
        {"one pixel", {3, 2, 1}, {5, 5, 1, 1}},
        {"more items than pixels", random_weights(500, 7, 100), {0, 0, 16, 9}},
        {"a thousand functions", random_weights(1000, 42, 100000), {3, 4, 797, 533}},
        {"sizes past 32 bits", {int64_t(1) << 40, int64_t(3) << 39, 1}, {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        array_t<treemap_rect_t> out;
        treemap_layout(c.weights.data(), (int)c.weights.size(), c.parent, out);
        ASSERT_EQ(out.count(), (int)c.weights.size());
        // The assertion ends the test at the first bad pixel; the largest parent alone has 797 x
        // 533 of them.
        for (int h : coverage(out, c.parent))
            ASSERT_EQ(h, 1);
    }
}

TEST(TreemapLayout, WeightlessItemsAndEmptyParentsGetEmptyRectangles)
{
    struct {
        const char* name;
        std::vector<int64_t> weights;
        treemap_rect_t parent;
        bool filled;   // the items of positive weight cover the parent
    } const cases[] = {
        {"no items", {}, {0, 0, 10, 10}, false},
        {"all zero", {0, 0}, {0, 0, 10, 10}, false},
        {"zero and negative among others", {3, 0, -2, 5}, {0, 0, 10, 10}, true},
        {"empty parent", {3, 2}, {4, 4, 0, 10}, false},
        {"negative parent", {3, 2}, {4, 4, -5, -5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        array_t<treemap_rect_t> out;
        treemap_layout(c.weights.data(), (int)c.weights.size(), c.parent, out);
        ASSERT_EQ(out.count(), (int)c.weights.size());
        for (int i = 0; i < out.count(); i++) {
            // In a filled case only weightless items must be empty: for {3, 0, -2, 5} those are
            // items 1 and 2. In the other cases each item must be.
            if (c.weights[(size_t)i] <= 0 || !c.filled) {
                EXPECT_TRUE(out[i].w == 0 || out[i].h == 0) << i;
            }
        }
        if (c.filled) {
            for (int h : coverage(out, c.parent))
                ASSERT_EQ(h, 1);
        }
    }
}

TEST(TreemapLayout, LargestFirstStableAndNearSquare)
{
    // Unsorted on purpose, with the tied sixes at 1 and 3: results must stay at their input's
    // index, and the earlier six must be placed first.
    const std::vector<int64_t> w = {2, 6, 1, 6, 3, 4, 2};
    const treemap_rect_t parent = {0, 0, 600, 400};
    array_t<treemap_rect_t> a, b;
    treemap_layout(w.data(), (int)w.size(), parent, a);
    treemap_layout(w.data(), (int)w.size(), parent, b);
    for (int i = 0; i < a.count(); i++) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].w, b[i].w);
        EXPECT_EQ(a[i].h, b[i].h);
    }
    // The first of the two largest takes the parent's corner.
    EXPECT_EQ(a[1].x, 0);
    EXPECT_EQ(a[1].y, 0);
    for (int i = 0; i < a.count(); i++) {
        // Areas follow the weights to within a row of rounding...
        const double ideal = 600.0 * 400.0 * (double)w[(size_t)i] / 24.0;
        // The weights sum to 24, so one unit is worth 10000 pixels and a six 60000, give or take
        // 1000.
        EXPECT_NEAR(a[i].w * a[i].h, ideal, 600 + 400) << i;
        // ...and no rectangle is a sliver.
        const double ratio = a[i].w > a[i].h ? (double)a[i].w / a[i].h : (double)a[i].h / a[i].w;
        EXPECT_LT(ratio, 3.0) << i;
    }
}

}   // namespace
