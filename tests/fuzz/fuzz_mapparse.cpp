// The MAP parser and the segment reader over arbitrary bytes; the parse on
// two and three threads with small pieces must give the one-thread rows.
// Every line of the input is also tried as a pasted stack line and looked up.
#include "mapfile/crashlookup.h"
#include "mapfile/mapparser.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {
bool same_rows(const xmlnode_t& a, const xmlnode_t& b)
{
    if (a.child_count() != b.child_count())
        return false;
    for (int i = 0; i < a.child_count(); i++) {
        const strmap_t<string_t>& x = a.child(i)->attrs;
        const strmap_t<string_t>& y = b.child(i)->attrs;
        if (x.count() != y.count())
            return false;
        for (int c = 0; c < x.count(); c++)
            if (x.key(c) != y.key(c) || x.value(c) != y.value(c))
                return false;
    }
    return true;
}

// A found function starts at or below the address, and the offset is the
// distance to that start.
void check_lookups(const char* text, size_t size, xmlnode_t& table, const map_info_t& info)
{
    crash_index_t index(&table);
    if (index.bad_row)
        __builtin_trap();
    crash_options_t options;
    options.load_address = info.load_address;
    options.wide = info.wide;
    int lines = 0;
    for (size_t at = 0; at < size && lines < 64; lines++) {
        const char* end = (const char*)std::memchr(text + at, '\n', size - at);
        size_t len = end ? (size_t)(end - (text + at)) : size - at;
        crash_address_t address;
        if (find_address_in_line(text + at, (int)len, address)) {
            for (bool ret : {false, true}) {
                options.return_address = ret;
                crash_answer_t answer = crash_lookup(index, address, options);
                if (answer.status != CRASH_FOUND)
                    continue;
                if (answer.row < 0 || answer.row >= table.child_count() || index.starts[answer.row] > answer.address ||
                    answer.address - answer.offset != index.starts[answer.row])
                    __builtin_trap();
            }
        }
        at += len + 1;
    }
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the piece size, so borders land everywhere.
    int64_t chunk = size ? 1 + data[0] % 64 : 1;
    xmlnode_t table;
    map_parse_options_t serial;
    serial.threads = 1;
    serial.chunk_bytes = (int64_t)size + 1;
    map_info_t info;
    parse_map_text((const char*)data, (int64_t)size, &table, &info, &serial);
    for (int i = 0; i < table.child_count(); i++) {
        if (table.child(i)->attrs.count() != 6)
            __builtin_trap();
        if (table.child(i)->attr("address").length() != (info.wide ? 16 : 8))
            __builtin_trap();
    }
    for (int threads : {2, 3}) {
        xmlnode_t again;
        map_parse_options_t opt;
        opt.threads = threads;
        opt.chunk_bytes = chunk * threads;
        map_info_t info2;
        parse_map_text((const char*)data, (int64_t)size, &again, &info2, &opt);
        if (!same_rows(table, again) || info2.wide != info.wide || info2.load_address != info.load_address)
            __builtin_trap();
    }
    xmlnode_t segs;
    read_segment_table_text((const char*)data, (int64_t)size, &segs);
    for (int i = 0; i < segs.child_count(); i++)
        if (segs.child(i)->attrs.count() != 4)
            __builtin_trap();
    check_lookups((const char*)data, size, table, info);
    return 0;
}
