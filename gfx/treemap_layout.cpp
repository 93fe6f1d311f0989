// Squarifying (rows grow while their worst aspect ratio improves), then
// integer edges by cumulative rounding, so that neighbours share an edge
// and the last row and the last item of each row take what is left.
#include "gfx/treemap_layout.h"

#include <algorithm>
#include <vector>

namespace {

// The worst aspect ratio of a row of weights [sum min..max] laid along a side of `side` units,
// in an area where one weight unit covers `scale` square units.
double worst_ratio(double sum, double smallest, double largest, double side, double scale)
{
    const double s2 = side * side;
    const double area = sum * scale;
    if (area <= 0 || smallest <= 0)
        return 1e300;
    const double a = s2 * largest * scale / (area * area);
    const double b = area * area / (s2 * smallest * scale);
    return a > b ? a : b;
}

}   // namespace

void treemap_layout(const int64_t* weights, int count, treemap_rect_t parent, array_t<treemap_rect_t>& out)
{
    out.resize(count < 0 ? 0 : count);
    for (int i = 0; i < count; i++)
        out[i] = treemap_rect_t{parent.x, parent.y, 0, 0};
    if (count <= 0 || parent.w <= 0 || parent.h <= 0)
        return;
    std::vector<int> order;
    order.reserve((size_t)count);
    for (int i = 0; i < count; i++)
        if (weights[i] > 0)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weights[a] > weights[b]; });
    double rest = 0;
    for (int i : order)
        rest += (double)weights[i];
    int32_t x = parent.x, y = parent.y, w = parent.w, h = parent.h;
    size_t next = 0;
    while (next < order.size()) {
        // A row runs along the shorter side of what is left.
        const bool along_x = w >= h;   // the row is a column of height h when the rest is wide
        const double side = along_x ? h : w;
        const double scale = (double)w * (double)h / rest;
        size_t end = next + 1;
        double sum = (double)weights[order[next]];
        double smallest = sum, largest = sum;
        double ratio = worst_ratio(sum, smallest, largest, side, scale);
        while (end < order.size()) {
            const double v = (double)weights[order[end]];
            const double r = worst_ratio(sum + v, v < smallest ? v : smallest, largest, side, scale);
            if (r > ratio)
                break;
            ratio = r;
            sum += v;
            if (v < smallest)
                smallest = v;
            end++;
        }
        // The row's thickness; the last row takes all that is left.
        const int32_t across = along_x ? w : h;
        int32_t thick = end == order.size() ? across : (int32_t)(across * (sum / rest) + 0.5);
        if (thick > across)
            thick = across;
        const int32_t length = along_x ? h : w;
        double done = 0;
        int32_t at = 0;
        for (size_t k = next; k < end; k++) {
            done += (double)weights[order[k]];
            const int32_t edge = k + 1 == end ? length : (int32_t)(length * (done / sum) + 0.5);
            treemap_rect_t& r = out[order[k]];
            if (along_x)
                r = treemap_rect_t{x, y + at, thick, edge - at};
            else
                r = treemap_rect_t{x + at, y, edge - at, thick};
            at = edge;
        }
        if (along_x) {
            x += thick;
            w -= thick;
        } else {
            y += thick;
            h -= thick;
        }
        rest -= sum;
        next = end;
        if (w <= 0 || h <= 0) {
            // Rounding used the parent up: the rest keep empty rectangles at the far corner.
            for (; next < order.size(); next++)
                out[order[next]] = treemap_rect_t{x, y, 0, 0};
            break;
        }
    }
}
