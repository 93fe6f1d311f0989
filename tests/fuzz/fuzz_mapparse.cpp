// The MAP parser and the segment reader over arbitrary bytes.
#include "mapfile/mapparser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    xmlnode_t table;
    parse_map_text((const char*)data, (int)size, &table);
    for (int i = 0; i < table.child_count(); i++)
        if (table.child(i)->attrs.count() != 6)
            __builtin_trap();
    xmlnode_t segs;
    read_segment_table_text((const char*)data, (int)size, &segs);
    return 0;
}
