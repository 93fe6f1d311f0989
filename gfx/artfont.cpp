// Art-font reader and rasteriser. Edges are walked with Bresenham at double
// vertical resolution; each em row keeps one span per edge crossing it, and
// pairs of spans fill the row. Em rows are weighted into pixel rows.
#include "gfx/artfont.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/core/array.h"
#include "gfx/byte_reader.h"

namespace {

// Loads a font file into one owned buffer, indexes its records by 16-bit code, and turns a record
// into inverted pixels. load checks the structure of each record once, and artfont_draw relies on
// that when it walks the contours. Each contour goes through add_edge_spans, a sort, and a loop
// that weighs em rows into pixel rows. The g_ arrays are scratch shared by all calls and refilled
// per contour, so two contours cannot be filled at the same time.
const size_t kPresenceBytes = 8192;
const int kEmSize = 256;
const int kDoubledRows = 512;

struct span_t {
    int32_t left, right;
    int32_t row;     // em row
};

// Scratch of the rasteriser: glyphs are rasterised one at a time on the GUI thread.
array_t<span_t> g_spans;
array_t<float> g_coverage;
array_t<uint8_t> g_flags;

// An empty body passes as a glyph without contours. Bytes left over after the last contour are
// accepted too, since only reading past the end sets overrun.
bool check_record(const uint8_t* body, size_t length)
{
    if (length == 0)
        return true;
    byte_reader_t r(body, length);
    int contours = r.u8();
    for (int c = 0; c < contours; c++) {
        int n = r.u8();
        if (!r.ok() || !r.skip((size_t)n * 2))
            return false;
    }
    return r.ok();
}

// Row comes first so that the fill loop finds each em row as one consecutive run; the right edge
// then decides which spans become partners.
int compare_spans(const void* a, const void* b)
{
    const span_t* x = (const span_t*)a;
    const span_t* y = (const span_t*)b;
    if (x->row != y->row)
        return x->row < y->row ? -1 : 1;
    if (x->right != y->right)
        return x->right < y->right ? -1 : 1;
    if (x->left != y->left)
        return x->left < y->left ? -1 : 1;
    return 0;
}

// Collects the spans one edge leaves on the em rows it crosses.
void add_edge_spans(int x0, int y0, int x1, int y1, int32_t s, int32_t o)
{
    // Entries are uninitialised until touched is set for their row.
    int16_t row_min[kDoubledRows], row_max[kDoubledRows];
    bool touched[kDoubledRows] = {};
    // With y doubled, an edge from em (0, 0) to (10, 5) is walked to (10, 10) and leaves one x per
    // row instead of two, so shallow edges give narrower spans.
    int dx = abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    for (;;) {
        if (x >= 0 && x < kEmSize && y >= 0 && y < kDoubledRows) {
            if (!touched[y]) {
                touched[y] = true;
                row_min[y] = row_max[y] = (int16_t)x;
            } else {
                if (x < row_min[y]) row_min[y] = (int16_t)x;
                if (x > row_max[y]) row_max[y] = (int16_t)x;
            }
        }
        if (x == x1 && y == y1)
            break;
        // Both tests use this one value, so a single pass can step x and y together.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    double scale = (double)s / kEmSize;
    // Only even doubled rows yield spans: doubled row 10 becomes em row 5.
    for (int row = 0; row < kDoubledRows; row += 2) {
        if (!touched[row])
            continue;
        span_t sp;
        // floor rounds the same way on both sides of zero, which a plain cast would not do when o
        // is negative.
        sp.left = (int32_t)floor(row_min[row] * scale + o);
        sp.right = (int32_t)floor(row_max[row] * scale + o);
        sp.row = row / 2;
        g_spans.push_back(sp);
    }
}

}  // namespace

artfont_t::~artfont_t() { free(data); }

bool artfont_t::load(const uint8_t* bytes, size_t count)
{
    // The old font goes first, so a failed load leaves the object empty. bytes must therefore not
    // point into data.
    free(data);
    data = nullptr;
    size = 0;
    memset(records, 0, sizeof records);
    if (!bytes || count < kPresenceBytes)
        return false;
    uint8_t* copy = (uint8_t*)malloc(count);
    memcpy(copy, bytes, count);
    byte_reader_t r(copy, count);
    const uint8_t* presence = r.take(kPresenceBytes);
    for (uint32_t code = 0; code < 65536; code++) {
        // Bits count from the low end of each byte: code 65 is bit 1 of byte 8. Records follow in
        // rising code order, so each set bit must consume exactly one.
        if (!(presence[code >> 3] >> (code & 7) & 1))
            continue;
        const uint8_t* start = copy + r.pos;
        uint32_t length = r.u32le();
        // length includes its own 4 bytes. Testing it against 4 first keeps length - 4 from
        // wrapping.
        if (!r.ok() || length < 4 || !r.skip(length - 4) || !check_record(start + 4, length - 4)) {
            free(copy);
            memset(records, 0, sizeof records);
            return false;
        }
        records[code] = start;
    }
    data = copy;
    size = count;
    return true;
}

void artfont_fill_contour(bitmap_t& glyph, const uint8_t* points, int n, int32_t s, int32_t o)
{
    if (!glyph.pixels || glyph.bpp != 8 || n < 2 || s <= 0)
        return;
    g_spans.resize(0);
    for (int i = 0; i < n; i++) {
        const uint8_t* a = points + 2 * i;
        const uint8_t* b = points + 2 * ((i + 1) % n);
        if (a[0] == b[0] && a[1] == b[1])
            continue;
        add_edge_spans(a[0], 2 * a[1], b[0], 2 * b[1], s, o);
    }
    if (g_spans.empty())
        return;
    qsort(g_spans.begin(), (size_t)g_spans.count(), sizeof(span_t), compare_spans);

    int32_t w = glyph.width;
    g_coverage.resize(w);
    g_flags.resize(w);
    for (int32_t c = 0; c < w; c++)
        g_coverage[c] = 0.0f;
    // Columns lo to hi - 1 are those touched since the last emitted row; w and 0 make the range
    // empty.
    int32_t lo = w, hi = 0;
    int k = 0;
    int32_t out_row = 0;    // rows emitted so far; pixel row o + out_row is being accumulated
    double u = (double)s / kEmSize;
    // For s = 64 this is 0.76. The four em rows of a later pixel row weigh 0, 0.5, 1 and 0.5, so
    // the third alone marks a pixel, but one weighing 0.5 does not.
    double threshold = 0.19 * kEmSize / s;
    int next = 0;
    for (int j = 0; j < kEmSize; j++) {
        memset(g_flags.begin(), 0, (size_t)w);
        int first = next;
        while (next < g_spans.count() && g_spans[next].row == j)
            next++;
        // Neighbours in sorted order form a pair, filled up to but not including the second span's
        // right. An unpaired last span is dropped.
        for (int p = first; p + 1 < next; p += 2) {
            int32_t from = g_spans[p].left, to = g_spans[p + 1].right;
            if (from < 0) from = 0;
            if (to > w) to = w;
            if (from >= to)
                continue;
            for (int32_t c = from; c < to; c++)
                g_flags[c] ^= 1;
            if (from < lo) lo = from;
            if (to > hi) hi = to;
        }
        double t = fabs(2.0 * k * u - 1.0);
        float weight = t > 0.35 ? (float)(1.0 - t) : 1.0f;
        if ((double)kEmSize / s < 2.0)
            weight = 1.0f;
        for (int32_t c = lo; c < hi; c++)
            if (g_flags[c])
                g_coverage[c] += weight;
        // Row j has already been added here: with s = 64, j = 4 still counts towards pixel row 0,
        // and j = 5 starts the next one at k = 0.
        if ((int32_t)(j * u) != out_row) {
            int32_t y = o + out_row;
            if (y >= 0 && y < glyph.height) {
                uint8_t* line = glyph.row(y);
                for (int32_t c = lo; c < hi; c++)
                    if (g_coverage[c] > threshold)
                        line[c] ^= 0xFF;
            }
            out_row++;
            for (int32_t c = lo; c < hi; c++)
                g_coverage[c] = 0.0f;
            lo = w, hi = 0;
            k = 0;
        } else {
            k++;
        }
    }
}

void artfont_draw(bitmap_t& glyph, const uint8_t* record, int32_t s, int32_t o)
{
    if (!record)
        return;
    // record must come from a successful load; a length below 4 would wrap in the subtraction
    // below.
    uint32_t length = get_u32le(record);
    byte_reader_t r(record + 4, length - 4);
    int contours = r.u8();
    for (int c = 0; c < contours && r.ok(); c++) {
        int n = r.u8();
        const uint8_t* pts = r.take((size_t)n * 2);
        if (pts)
            artfont_fill_contour(glyph, pts, n, s, o);
    }
}
