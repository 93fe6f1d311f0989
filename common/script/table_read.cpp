// Column lookup for table_read_t: a linear walk, since a table has a few
// columns and an identifier is looked up once per row it reads.
#include "common/script/table_read.h"

#include <cstring>

namespace {

bool same_name(const string_t& a, const char* name, int len)
{
    return a.length() == len && (len == 0 || std::memcmp(a.c_str(), name, (size_t)len) == 0);
}

}   // namespace

int table_read_t::find(const char* name, int len) const
{
    const int columns = table ? table->column_count() : 0;
    for (int c = 0; c < columns; c++)
        if (same_name(table->names[c], name, len))
            return c;
    for (const string_t& e : empty_columns)
        if (same_name(e, name, len))
            return kEmptyColumn;
    return -1;
}
