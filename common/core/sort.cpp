// Radix ranking, and the text ranking: eight-byte keys of the texts split
// by radix rounds (big spans side by side on several threads), small spans
// sorted by their keys.
#include "common/core/sort.h"

#include "common/core/alloc.h"
#include "common/core/workers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

rank_sorter_t::~rank_sorter_t()
{
    mem_free(ranks, ALLOC_ARRAY);
    mem_free(ranks2, ALLOC_ARRAY);
}

rank_sorter_t& rank_sorter_t::sort(const uint32_t* values, uint32_t count, rank_order_t order)
{
    if (!values || count == 0)
        return *this;
    calls++;
    if (count != prev_count) {
        if (count > capacity) {
            mem_free(ranks, ALLOC_ARRAY);
            mem_free(ranks2, ALLOC_ARRAY);
            ranks = (uint32_t*)mem_alloc(sizeof(uint32_t) * count, ALLOC_ARRAY);
            ranks2 = (uint32_t*)mem_alloc(sizeof(uint32_t) * count, ALLOC_ARRAY);
            capacity = count;
        }
        for (uint32_t i = 0; i < capacity; i++)
            ranks[i] = i;
        prev_count = count;
    }
    const uint32_t flip = order == RANK_SIGNED ? 0x80000000u : 0;
    bool sorted = true;
    uint32_t prev = values[ranks[0]] ^ flip;
    for (uint32_t i = 1; i < count; i++) {
        uint32_t v = values[ranks[i]] ^ flip;
        if (v < prev) {
            sorted = false;
            break;
        }
        prev = v;
    }
    if (sorted) {
        hits++;
        return *this;
    }
    uint32_t hist[4][256];
    std::memset(hist, 0, sizeof hist);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t v = values[i];
        hist[0][v & 255]++;
        hist[1][(v >> 8) & 255]++;
        hist[2][(v >> 16) & 255]++;
        hist[3][v >> 24]++;
    }
    for (int b = 0; b < 4; b++) {
        uint32_t first = (values[0] >> (8 * b)) & 255;
        if (hist[b][first] == count)
            continue;
        uint32_t offset[256];
        uint32_t at = 0;
        if (b == 3 && order == RANK_SIGNED) {
            for (int k = 128; k < 256; k++) {
                offset[k] = at;
                at += hist[b][k];
            }
            for (int k = 0; k < 128; k++) {
                offset[k] = at;
                at += hist[b][k];
            }
        } else {
            for (int k = 0; k < 256; k++) {
                offset[k] = at;
                at += hist[b][k];
            }
        }
        for (uint32_t i = 0; i < count; i++) {
            uint32_t r = ranks[i];
            ranks2[offset[(values[r] >> (8 * b)) & 255]++] = r;
        }
        std::swap(ranks, ranks2);
    }
    return *this;
}

int compare_views(const byteview_t& a, const byteview_t& b)
{
    int n = a.len < b.len ? a.len : b.len;
    int c = n ? std::memcmp(a.p, b.p, (size_t)n) : 0;
    if (c)
        return c;
    return a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
}

int compare_bytes(const string_t& a, const string_t& b)
{
    return compare_views(byteview_t{a._Ptr, a._Len}, byteview_t{b._Ptr, b._Len});
}

namespace {

// Moves a string's bytes without copying its text: heap pointers move,
// inline bytes are re-pointed at the destination's own buffer.
void move_raw(string_t& dst, string_t& src)
{
    bool inline_src = src._Ptr == src._Local;
    std::memcpy((void*)&dst, (const void*)&src, sizeof(string_t));
    if (inline_src)
        dst._Ptr = dst._Local;
}

template <typename T>
void apply_permutation(array_t<string_t>& strings, array_t<T>* parallel, const std::vector<int32_t>& perm)
{
    int n = strings.count();
    if (n == 0)
        return;
    string_t* fresh = (string_t*)mem_alloc(sizeof(string_t) * (size_t)n, ALLOC_ARRAY);
    for (int i = 0; i < n; i++)
        move_raw(fresh[i], strings[perm[i]]);
    std::memcpy((void*)strings._Data, (const void*)fresh, sizeof(string_t) * (size_t)n);
    for (int i = 0; i < n; i++)
        if (fresh[i]._Ptr == fresh[i]._Local)
            strings[i]._Ptr = strings[i]._Local;
    mem_free(fresh, ALLOC_ARRAY);
    if (parallel && parallel->count() == n) {
        std::vector<T> copy(parallel->begin(), parallel->end());
        for (int i = 0; i < n; i++)
            (*parallel)[i] = copy[perm[i]];
    }
}

}   // namespace

namespace {

// An entry of the text ranking: a text's row and the order key of its bytes
// from the depth its run is at.
struct keyed_t {
    uint64_t key;
    byteview_t text;   // kept here: the view array would be one more miss a round
    int32_t at;
};

// Seven bytes of the text from depth on (0 past the end), most significant
// first, then how many bytes are left there: 0-7, or 8 for more than seven.
// The count orders a text before a longer one that goes on with NUL bytes,
// and a tie of 8 is the only tie that the next bytes must settle. flip is
// ~0 for descending order.
inline uint64_t text_key(const byteview_t& s, int depth, uint64_t flip)
{
    const int left = s.len > depth ? s.len - depth : 0;
    const int take = left < 7 ? left : 7;
    uint64_t v = 0;
    if (take > 0)
        std::memcpy(&v, s.p + depth, (size_t)take);
    v = __builtin_bswap64(v);
    return (v | (uint64_t)(left > 7 ? 8 : left)) ^ flip;
}

inline bool key_before(const keyed_t& a, const keyed_t& b) { return a.key < b.key || (a.key == b.key && a.at < b.at); }

inline uint64_t left_count(uint64_t key, uint64_t flip) { return (key ^ flip) & 0xFF; }

// Jumps to a deeper depth before whole comparisons take over.
const int kMostRounds = 24;

// The first offset from `from` on, below `most`, where the texts differ
// (`most` when none): eight bytes a step.
inline int first_difference(const char* a, const char* b, int from, int most)
{
    int m = from;
    for (; m + 8 <= most; m += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + m, 8);
        std::memcpy(&y, b + m, 8);
        if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return m + (__builtin_ctzll(x ^ y) >> 3);
#else
            return m + (__builtin_clzll(x ^ y) >> 3);
#endif
        }
    }
    while (m < most && a[m] == b[m])
        m++;
    return m;
}

// The length of the bytes that the texts of entries, which tie on their
// keys at depth with more than seven bytes left, all share; -1 when the
// texts are all the same. Long shared prefixes are skipped at once, not
// seven bytes a round.
int shared_length(const keyed_t* e, int n, const byteview_t* views, int depth)
{
    const byteview_t& first = e[0].text;
    int common = first.len;
    for (int k = 1; k < n && common > depth + 7; k++) {
        const byteview_t& t = e[k].text;
        const int most = t.len < common ? t.len : common;
        common = first_difference(first.p, t.p, depth + 7, most);
    }
    bool all_same = first.len == common;
    for (int k = 1; k < n && all_same; k++)
        all_same = e[k].text.len == common;
    return all_same ? -1 : common;
}

// Sorts entries whose keys are those at depth; runs that tie on a key of
// eight or more bytes left go on from the first byte where their texts part.
// The row breaks every tie, so the order is stable.
void sort_keyed(keyed_t* e, int n, const byteview_t* views, int depth, uint64_t flip, int level)
{
    // Texts that part one at a time (a, aa, aaa, ...) would take a round
    // each: past some rounds, whole comparisons finish the run.
    if (level > kMostRounds) {
        std::sort(e, e + n, [&](const keyed_t& a, const keyed_t& b) {
            const byteview_t& x = a.text;
            const byteview_t& y = b.text;
            const int c = compare_views(byteview_t{x.p + depth, x.len - depth}, byteview_t{y.p + depth, y.len - depth});
            if (c)
                return flip ? c > 0 : c < 0;
            return a.at < b.at;
        });
        return;
    }
    if (n > 1)
        std::sort(e, e + n, key_before);
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && e[j].key == e[i].key)
            j++;
        if (j - i > 1 && left_count(e[i].key, flip) == 8) {
            const int common = shared_length(e + i, j - i, views, depth);
            if (common >= 0) {
                for (int k = i; k < j; k++)
                    e[k].key = text_key(e[k].text, common, flip);
                sort_keyed(e + i, j - i, views, common, flip, level + 1);
            }
            // Texts all equal stay in row order, as the tie-break put them.
        }
        i = j;
    }
}

// Entries whose texts share their first `depth` bytes and whose keys at
// depth share every bit above `shift`; level counts the jumps to a deeper
// depth.
struct span_t {
    int32_t from, count;
    int32_t depth, shift, level;
};
const int kSplitAbove = 16384;   // spans of more entries split side by side

// Splits a span by the highest eight bits where its keys differ, keeping
// rows in order within each part; a span of equal keys goes on at the
// first byte where its texts part, or ends when they are all the same (in
// row order already: every round keeps it).
void split_span(const span_t& s, keyed_t* keyed, keyed_t* scratch, const byteview_t* views, uint64_t flip,
                std::vector<span_t>& out)
{
    keyed_t* e = keyed + s.from;
    uint64_t all = ~(uint64_t)0, any = 0;
    for (int k = 0; k < s.count; k++) {
        all &= e[k].key;
        any |= e[k].key;
    }
    if (all == any) {
        if (left_count(e[0].key, flip) != 8)
            return;
        const int common = shared_length(e, s.count, views, s.depth);
        if (common < 0)
            return;
        for (int k = 0; k < s.count; k++)
            e[k].key = text_key(e[k].text, common, flip);
        out.push_back(span_t{s.from, s.count, common, 64, s.level + 1});
        return;
    }
    const int shift = (63 - __builtin_clzll(all ^ any)) / 8 * 8;
    int32_t count[256] = {0};
    for (int k = 0; k < s.count; k++)
        count[(e[k].key >> shift) & 255]++;
    int32_t fill[256];
    int32_t at = 0;
    for (int d = 0; d < 256; d++) {
        fill[d] = at;
        at += count[d];
    }
    keyed_t* into = scratch + s.from;
    for (int k = 0; k < s.count; k++)
        into[fill[(e[k].key >> shift) & 255]++] = e[k];
    std::memcpy((void*)e, (const void*)into, sizeof(keyed_t) * (size_t)s.count);
    for (int d = 0, first = 0; d < 256; first += count[d], d++)
        if (count[d] > 0)
            out.push_back(span_t{s.from + first, count[d], s.depth, shift, s.level});
}

// Sorts a span on this thread: radix rounds while it is big, comparisons
// of keys once it is small.
void finish_span(const span_t& s, keyed_t* keyed, keyed_t* scratch, const byteview_t* views, uint64_t flip)
{
    const int kSortBelow = 64;
    if (s.count <= kSortBelow || s.level > kMostRounds) {
        sort_keyed(keyed + s.from, s.count, views, s.depth, flip, s.level);
        return;
    }
    std::vector<span_t> parts;
    split_span(s, keyed, scratch, views, flip, parts);
    for (const span_t& part : parts)
        finish_span(part, keyed, scratch, views, flip);
}

}   // namespace

void rank_views(const byteview_t* views, int n, array_t<int32_t>& permutation)
{
    rank_views(views, n, permutation, RANK_ASCENDING, 0);
}

void rank_views(const byteview_t* views, int n, array_t<int32_t>& permutation, rank_direction_t direction, int threads)
{
    permutation.resize(n);
    if (n <= 0)
        return;
    const uint64_t flip = direction == RANK_DESCENDING ? ~(uint64_t)0 : 0;
    // Small inputs are not worth starting threads for.
    const int kPerThread = 32768;
    threads = worker_count(threads);
    if (threads > n / kPerThread)
        threads = n / kPerThread > 1 ? n / kPerThread : 1;
    keyed_t* keyed = (keyed_t*)mem_alloc(sizeof(keyed_t) * (size_t)n, ALLOC_ARRAY);
    keyed_t* scratch = (keyed_t*)mem_alloc(sizeof(keyed_t) * (size_t)n, ALLOC_ARRAY);
    const int kStretch = 65536;
    const int stretches = (n + kStretch - 1) / kStretch;
    run_tasks(stretches, threads, [&](int s) {
        const int end = (s + 1) * kStretch < n ? (s + 1) * kStretch : n;
        for (int i = s * kStretch; i < end; i++)
            keyed[i] = keyed_t{text_key(views[i], 0, flip), views[i], i};
    });
    // Spans of many entries split by radix rounds, side by side; the small
    // spans left sort side by side.
    std::vector<span_t> big, small;
    (n > kSplitAbove ? big : small).push_back(span_t{0, n, 0, 64, 0});
    while (!big.empty()) {
        std::vector<std::vector<span_t>> parts(big.size());
        run_tasks((int)big.size(), threads,
                  [&](int i) { split_span(big[(size_t)i], keyed, scratch, views, flip, parts[(size_t)i]); });
        big.clear();
        for (const std::vector<span_t>& part : parts)
            for (const span_t& sp : part)
                (sp.count > kSplitAbove && sp.level <= kMostRounds ? big : small).push_back(sp);
    }
    // The biggest first, so that no thread is left with one at the end.
    std::sort(small.begin(), small.end(), [](const span_t& a, const span_t& b) { return a.count > b.count; });
    run_tasks((int)small.size(), threads, [&](int i) { finish_span(small[(size_t)i], keyed, scratch, views, flip); });
    run_tasks(stretches, threads, [&](int s) {
        const int end = (s + 1) * kStretch < n ? (s + 1) * kStretch : n;
        for (int i = s * kStretch; i < end; i++)
            permutation[i] = keyed[i].at;
    });
    mem_free(keyed, ALLOC_ARRAY);
    mem_free(scratch, ALLOC_ARRAY);
}

namespace {
bool is_digit3(const char* p)
{
    return p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9';
}
}   // namespace

uint64_t number_key(const byteview_t& text)
{
    const char* p = text.p;
    const char* end = text.p + text.len;
    while (p < end && *p == ' ')
        p++;
    while (end > p && end[-1] == ' ')
        end--;
    // The number without its separators, for from_chars (which, unlike
    // strtod, reads "." whatever the locale).
    char digits[64];
    int n = 0;
    if (p < end && (*p == '-' || *p == '+')) {
        if (*p == '-')
            digits[n++] = '-';
        p++;
    }
    bool any_digit = false, in_fraction = false;
    for (; p < end; p++) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            any_digit = true;
        } else if (c == ',' && !in_fraction && any_digit && end - p > 3 && is_digit3(p + 1) &&
                   (end - p == 4 || p[4] == ',' || p[4] == '.')) {
            continue;
        } else if (c == '.' && !in_fraction) {
            in_fraction = true;
        } else {
            return kNoNumber;
        }
        if (n == (int)sizeof digits)
            return kNoNumber;
        digits[n++] = c;
    }
    if (!any_digit)
        return kNoNumber;
    double v = 0;
    const std::from_chars_result r = std::from_chars(digits, digits + n, v);
    if (r.ec != std::errc() || r.ptr != digits + n)
        return kNoNumber;
    v += 0.0;   // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative numbers order backwards by their bits; all of them before the positive ones.
    const uint64_t key = (bits >> 63) ? ~bits : bits | ((uint64_t)1 << 63);
    return key == kNoNumber ? kNoNumber - 1 : key;
}

void rank_numbers(const byteview_t* views, int n, array_t<int32_t>& permutation, array_t<uint64_t>* keys_out)
{
    permutation.resize(n);
    if (n <= 0)
        return;
    array_t<uint64_t> own;
    array_t<uint64_t>& keys = keys_out ? *keys_out : own;
    keys.resize(n);
    std::vector<uint32_t> half((size_t)n);
    for (int i = 0; i < n; i++)
        keys[i] = number_key(views[i]);
    rank_sorter_t sorter;
    for (int i = 0; i < n; i++)
        half[(size_t)i] = (uint32_t)keys[i];
    sorter.sort(half.data(), (uint32_t)n, RANK_UNSIGNED);
    for (int i = 0; i < n; i++)
        half[(size_t)i] = (uint32_t)(keys[i] >> 32);
    sorter.sort(half.data(), (uint32_t)n, RANK_UNSIGNED);
    for (int i = 0; i < n; i++)
        permutation[i] = (int32_t)sorter.ranks[i];
    // The texts of no number come last; among themselves, by bytes.
    int first = n;
    while (first > 0 && keys[permutation[first - 1]] == kNoNumber)
        first--;
    std::stable_sort(permutation.begin() + first, permutation.begin() + n,
                     [&](int32_t a, int32_t b) { return compare_views(views[a], views[b]) < 0; });
}

void rank_strings(const array_t<string_t>& strings, array_t<int32_t>& permutation)
{
    std::vector<byteview_t> views((size_t)strings.count());
    for (int i = 0; i < strings.count(); i++)
        views[i] = byteview_t{strings[i]._Ptr, strings[i]._Len};
    rank_views(views.data(), strings.count(), permutation);
}

namespace {
template <typename T>
void sort_with(array_t<string_t>& strings, array_t<T>* parallel)
{
    array_t<int32_t> perm;
    rank_strings(strings, perm);
    std::vector<int32_t> p(perm.begin(), perm.end());
    apply_permutation(strings, parallel, p);
}
}   // namespace

void sort_strings(array_t<string_t>& strings) { sort_with<int32_t>(strings, nullptr); }
void sort_strings(array_t<string_t>& strings, array_t<int32_t>* parallel) { sort_with(strings, parallel); }
void sort_strings(array_t<string_t>& strings, array_t<void*>* parallel) { sort_with(strings, parallel); }
