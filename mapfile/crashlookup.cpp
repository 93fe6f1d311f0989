// The crash-address lookup over a function table.
#include "mapfile/crashlookup.h"

#include "common/core/array.h"
#include "common/core/convert.h"

#include <algorithm>

void normalise_crash_address(string_t& text)
{
    if (text.starts_with("0x"))
        text.erase(0, 2);
    while (text.length() < 8)
        text.insert(0, "0");
}

crash_lookup_t find_crash_row(const xmlnode_t* table, const char* typed, int* row, string_t* normalised)
{
    string_t text(typed ? typed : "");
    normalise_crash_address(text);
    if (normalised)
        normalised->assign(text);
    uint32_t target = text.hex_value();
    int n = table ? table->child_count() : 0;
    array_t<uint64_t> starts;
    starts.resize(n);
    for (int i = 0; i < n; i++) {
        int at = table->child(i)->attr_find("address");
        if (at < 0)
            return CRASH_BAD_ROW;
        const string_t& cell = table->child(i)->attrs.value(at);
        if (cell.length() != 8 && cell.length() != 16)
            return CRASH_BAD_ROW;
        uint64_t v = 0;
        for (int k = 0; k < cell.length(); k++)
            v = (v << 4) | (uint64_t)hex_digit_value(cell[k]);
        starts[i] = v;
    }
    if (n == 0)
        return CRASH_NOT_FOUND;
    array_t<int32_t> order;
    order.resize(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return starts[a] < starts[b]; });
    for (int k = n - 1; k >= 0; k--) {
        int32_t r = order[k];
        if (starts[(int)r] < target) {
            if (row)
                *row = (int)r;
            return CRASH_FOUND;
        }
    }
    return CRASH_NOT_FOUND;
}
