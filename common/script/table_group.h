// Grouped statements computed straight from a column table, without a
// record per row: one GROUP BY column; items that are a column (read from
// the group's first row), count(*), count(column) or sum(column); no WHERE,
// HAVING, ORDER BY or LIMIT. Anything else stays with query_select.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/script/dataset.h"
#include "common/script/table.h"

// Appends the rows that query_select makes of the statement over the
// table's records (table_rows with the same order), byte for byte, under
// out; false, with out untouched, when the statement is not of that shape,
// names a column the table lacks, or the table has no rows.
bool table_group_select(const char* statement, const table_t& table, const array_t<int32_t>* order, dataset_t* out);
