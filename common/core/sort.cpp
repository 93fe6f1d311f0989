// Radix ranking, and the string sort built on it: a radix pass over the
// first twelve bytes, then a full comparison inside runs that tie there.
#include "common/core/sort.h"

#include "common/core/alloc.h"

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

// Key k (0..2) of a string: bytes 4k..4k+3, most significant first, 0 past the end.
uint32_t prefix_key(const byteview_t& s, int k)
{
    uint32_t v = 0;
    for (int i = 4 * k; i < 4 * k + 4; i++)
        v = (v << 8) | (i < s.len ? (unsigned char)s.p[i] : 0u);
    return v;
}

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

void rank_views(const byteview_t* views, int n, array_t<int32_t>& permutation)
{
    permutation.resize(n);
    if (n <= 0)
        return;
    std::vector<uint32_t> keys((size_t)n * 3);
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            keys[(size_t)k * n + i] = prefix_key(views[i], k);
    rank_sorter_t sorter;
    for (int k = 2; k >= 0; k--)
        sorter.sort(&keys[(size_t)k * n], (uint32_t)n, RANK_UNSIGNED);
    for (int i = 0; i < n; i++)
        permutation[i] = (int32_t)sorter.ranks[i];
    auto same_prefix = [&](int32_t a, int32_t b) {
        return keys[a] == keys[b] && keys[(size_t)n + a] == keys[(size_t)n + b] &&
               keys[2 * (size_t)n + a] == keys[2 * (size_t)n + b];
    };
    for (int i = 0; i < n;) {
        int j = i + 1;
        bool all_equal = true;
        while (j < n && same_prefix(permutation[i], permutation[j])) {
            all_equal = all_equal && compare_views(views[permutation[i]], views[permutation[j]]) == 0;
            j++;
        }
        if (j - i > 1 && !all_equal) {
            std::stable_sort(permutation.begin() + i, permutation.begin() + j,
                             [&](int32_t a, int32_t b) { return compare_views(views[a], views[b]) < 0; });
        }
        i = j;
    }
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
