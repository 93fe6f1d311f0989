// Sorting: the radix rank sorter over 32-bit values and the byte-order sort
// of string arrays (with an optional parallel array moved alongside).
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"

enum rank_order_t { RANK_UNSIGNED, RANK_SIGNED };

struct rank_sorter_t {
    uint32_t capacity = 0;     // entries of each rank table
    uint32_t prev_count = 0;   // element count of the previous call
    uint32_t* ranks = nullptr; // current rank table (owned)
    uint32_t* ranks2 = nullptr;// second rank table (owned)
    uint32_t calls = 0;
    uint32_t hits = 0;         // calls answered without sorting

    rank_sorter_t() = default;
    rank_sorter_t(const rank_sorter_t&) = delete;
    rank_sorter_t& operator=(const rank_sorter_t&) = delete;
    ~rank_sorter_t();

    // Afterwards ranks[0..count) lists the positions of the values in
    // ascending order. Stable with respect to the rank table it starts from,
    // so a reused sorter with the same count sorts by several keys.
    rank_sorter_t& sort(const uint32_t* values, uint32_t count, rank_order_t order);
};

// Ascending by unsigned bytes, a proper prefix first. The optional parallel
// array (same length) is permuted the same way.
void sort_strings(array_t<string_t>& strings);
void sort_strings(array_t<string_t>& strings, array_t<int32_t>* parallel);
void sort_strings(array_t<string_t>& strings, array_t<void*>* parallel);
// The permutation that lists the strings in ascending order (strings untouched).
void rank_strings(const array_t<string_t>& strings, array_t<int32_t>& permutation);

// The same order over byte ranges that live elsewhere (an arena, a file);
// stable, so equal texts keep their order.
struct byteview_t {
    const char* p;
    int32_t len;
};
void rank_views(const byteview_t* views, int n, array_t<int32_t>& permutation);
// Either way round, on up to `threads` threads (0: one per core; small
// inputs use one). Descending lists the greatest first and keeps equal
// texts in their order too.
enum rank_direction_t { RANK_ASCENDING, RANK_DESCENDING };
void rank_views(const byteview_t* views, int n, array_t<int32_t>& permutation, rank_direction_t direction, int threads);
int compare_views(const byteview_t& a, const byteview_t& b);

// The order key of a text read as a decimal number: blanks around, a sign,
// digits with or without thousands separators ("," before each group of
// three), a fraction ("-1,024.5"). kNoNumber for a text that reads as none.
const uint64_t kNoNumber = ~(uint64_t)0;
uint64_t number_key(const byteview_t& text);
// The permutation that lists the texts in ascending order of their numbers,
// the ones that read as no number last, in byte order. Stable: texts of the
// same number keep their order. keys, when given, gets each text's number_key.
void rank_numbers(const byteview_t* views, int n, array_t<int32_t>& permutation, array_t<uint64_t>* keys = nullptr);
// Three-way comparison of two strings by unsigned bytes.
int compare_bytes(const string_t& a, const string_t& b);
