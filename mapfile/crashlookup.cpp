// The crash-address lookup over a function table.
#include "mapfile/crashlookup.h"

#include "common/core/array.h"
#include "common/core/sort.h"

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
    array_t<uint32_t> starts;
    starts.resize(n);
    for (int i = 0; i < n; i++) {
        int at = table->child(i)->attr_find("address");
        if (at < 0 || table->child(i)->attrs.value(at).length() != 8)
            return CRASH_BAD_ROW;
        starts[i] = table->child(i)->attrs.value(at).hex_value();
    }
    if (n == 0)
        return CRASH_NOT_FOUND;
    rank_sorter_t sorter;
    sorter.sort(starts.begin(), (uint32_t)n, RANK_UNSIGNED);
    for (int k = n - 1; k >= 0; k--) {
        uint32_t r = sorter.ranks[k];
        if (starts[(int)r] < target) {
            if (row)
                *row = (int)r;
            return CRASH_FOUND;
        }
    }
    return CRASH_NOT_FOUND;
}
