// Datasets: an xmlnode_t used as a table. Its children are the rows, each
// row's attributes are its cells (column -> text, insertion order), the
// column list is the key order of the first row, and bit 0 hides a row.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/xmlnode.h"

typedef xmlnode_t dataset_t;

// Destroys the row at index; later rows move down by one.
void delete_row(dataset_t* dataset, int index);

// For i in 0..n-1 the entry at s+i becomes the old entry at s+p[i].
template <typename T>
void reorder_rows(array_t<T>& entries, const array_t<int32_t>& p, int s, int n)
{
    if (n < 1 || s < 0 || s + n > entries.count() || p.count() < n)
        return;
    array_t<T> old;
    old.set_capacity(n);
    for (int i = 0; i < n; i++)
        old.push_back(entries[s + i]);
    for (int i = 0; i < n; i++) {
        int from = p[i];
        if (from >= 0 && from < n)
            entries[s + i] = old[from];
    }
}

template <typename T>
void reverse(array_t<T>& entries)
{
    for (int i = 0, j = entries.count() - 1; i < j; i++, j--) {
        T t = entries[i];
        entries[i] = entries[j];
        entries[j] = t;
    }
}

// The permutation listing the rows in ascending order of one column's text
// (a missing cell is created empty, as every read of a cell does).
void rank_by_column(dataset_t* dataset, const char* column, array_t<int32_t>& permutation);

// Number of columns: the cell count of the first row (0 without rows).
int dataset_column_count(const dataset_t* dataset);

// Asks the processor for the cell at position k of a row ahead of its use;
// grouping and aggregates walk a million rows spread over the heap, and
// fetching a few rows ahead roughly halves the time they wait on memory.
inline void prefetch_cell(const xmlnode_t* row, int k)
{
    __builtin_prefetch(row->attrs._Keys._Data);
    if (k >= 0)
        __builtin_prefetch(row->attrs._Values._Data + k);
}
