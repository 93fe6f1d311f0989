// Comparing two builds: the function tables of two maps matched function by
// function, or any two tables of grouped rows matched by their key columns.
// The results are dataset rows like every other table, so each output
// format writes them; printing is the command line's.
#pragma once
#include <cstdint>
#include <functional>

#include "common/core/array.h"
#include "common/core/xmlnode.h"

struct table_t;

// One side of a comparison: a dataset's records, or a column table's rows
// in an order (null: the table's own). Either gives the same result rows.
struct diff_side_t {
    const xmlnode_t* records = nullptr;
    const table_t* table = nullptr;
    const array_t<int32_t>* order = nullptr;
    diff_side_t(const xmlnode_t* rows) : records(rows) {}
    diff_side_t(const table_t* rows, const array_t<int32_t>* in_order = nullptr) : table(rows), order(in_order) {}
    int rows() const;
};

enum diff_rows_t {
    DIFF_CHANGED_ROWS,   // rows whose measures differ (and rows on one side only)
    DIFF_ALL_ROWS        // unchanged rows too
};

// One compared number of a row: the column it is read from and the three
// columns it is written to.
struct diff_measure_t {
    const char* column;       // in the compared rows
    const char* old_column;   // "oldsize"
    const char* new_column;   // "newsize"
    const char* delta_column;
};

// Sums over every compared row, kept rows or not.
struct diff_totals_t {
    int64_t old_value[4] = {0, 0, 0, 0};   // per measure
    int64_t new_value[4] = {0, 0, 0, 0};
    int64_t rows[5] = {0, 0, 0, 0, 0};   // per diff_status_t
};

// A row's status: by the first measure's delta, or the side it is missing
// from; "changed" when only another measure moved.
enum diff_status_t { DIFF_ADDED, DIFF_REMOVED, DIFF_GROWN, DIFF_SHRUNK, DIFF_SAME, DIFF_CHANGED };
const char* diff_status_name(diff_status_t status);

// One row per function of either table: dllname, funname, classname,
// objname, oldsize, newsize, delta, status. A function is matched by its
// name, class and object file (the k-th of equal ones with the k-th), then
// by name and class alone when that is unique in both tables; a matched
// row names the new object and library. Sorted by the absolute delta,
// largest first, then by name, class and object file (bytes unsigned),
// then status; rows equal in all of that keep the new table's order, the
// removed ones after in the old table's. threads: 0 for every core; the
// rows are the same for any count.
void diff_functions(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, xmlnode_t* out,
                    diff_totals_t* totals, int threads = 0);
// The same rows into a column table (emptied first), their cells in that
// column order: a fraction of the memory of records.
void diff_functions(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, table_t* out, diff_totals_t* totals,
                    int threads = 0);
// The same rows, handed over in blocks of up to block_rows as they are
// made, for a result too large to hold: each block's rows are destroyed
// after emit returns unless it moves them out. totals are complete before
// the first block.
void diff_functions_blocks(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, diff_totals_t* totals,
                           int block_rows, const std::function<void(xmlnode_t& block)>& emit);

// Rows matched by their key columns (a key that repeats on one side sums
// there): the key columns, then the copied columns (read from the last row
// of the key on the new side, else on the old), then per measure old, new
// and delta, then status. Sorted by the first measure's absolute delta,
// largest first, then by key.
void diff_groups(const xmlnode_t* old_rows, const xmlnode_t* new_rows, const char* const* keys, int key_count,
                 const diff_measure_t* measures, int measure_count, diff_rows_t keep, xmlnode_t* out,
                 diff_totals_t* totals, const char* const* copied = nullptr, int copied_count = 0);

// Writes into each segment row (partstart, partsize) the number of
// functions of the table whose address lies inside it, as the cell column.
void count_segment_functions(xmlnode_t* segments, const xmlnode_t* functions, const char* column);
void count_segment_functions(xmlnode_t* segments, const table_t& functions, const char* column);

// The total of a numeric column over a table (cells that are no integer count 0).
int64_t table_total(const xmlnode_t* table, const char* column);
int64_t table_total(const table_t& table, const char* column);
