// table_read_t: a column table as the evaluator reads it, each row the
// record that table_rows would make of it, so that statements run over a
// million rows without making those records. It also carries the empty
// cells that a grouping adds to every row it reads (query.cpp).
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/sort.h"
#include "common/core/string.h"
#include "common/script/table.h"

struct table_read_t {
    // find() of a name that only empty_columns holds.
    static const int kEmptyColumn = -2;

    const table_t* table = nullptr;
    // Names every row reads as an empty cell, after the table's own columns.
    array_t<string_t> empty_columns;

    // The cells a row has: the table's columns and the empty ones.
    int cell_count() const { return (table ? table->column_count() : 0) + empty_columns.count(); }
    // The table column of a name (the first of that name), kEmptyColumn, or -1.
    int find(const char* name, int len) const;
    int find(const string_t& name) const { return find(name.c_str(), name.length()); }
    // The cell of a found column; kEmptyColumn reads as the empty text.
    byteview_t cell(int32_t row, int col) const
    {
        if (col < 0)
            return byteview_t{"", 0};
        return table->cell(row, col);
    }
};
