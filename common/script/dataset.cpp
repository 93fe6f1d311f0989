// Row operations of datasets: deletion, ranking by a column.
#include "common/script/dataset.h"

#include "common/core/sort.h"

void delete_row(dataset_t* dataset, int index)
{
    if (!dataset || index < 0 || index >= dataset->children.count())
        return;
    // The row is freed before its slot is removed: after remove_at the same index would name the
    // following row, or nothing.
    delete dataset->children[index];
    dataset->children.remove_at(index);
}

void rank_by_column(dataset_t* dataset, const char* column, array_t<int32_t>& permutation)
{
    permutation.resize(0);
    if (!dataset)
        return;
    int n = dataset->children.count();
    array_t<string_t> cells;
    cells.set_capacity(n);
    strkey_t key(column ? column : "");
    // Cell i belongs to row i, so the ranking of the texts is also the ranking of the rows.
    // Reading through attr() can add a cell to a row.
    for (int i = 0; i < n; i++)
        cells.push_back(dataset->children[i]->attr(key));
    rank_strings(cells, permutation);
}

int dataset_column_count(const dataset_t* dataset)
{
    if (!dataset || dataset->children.count() == 0)
        return 0;
    return dataset->children[0]->attrs.count();
}
