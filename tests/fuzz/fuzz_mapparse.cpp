// The MAP parser and the segment reader over arbitrary bytes; the parse on
// two and three threads with small pieces must give the one-thread rows.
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
    for (int i = 0; i < table.child_count(); i++)
        if (table.child(i)->attrs.count() != 6)
            __builtin_trap();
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
    return 0;
}
