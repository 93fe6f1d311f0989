// table_t: a dataset stored by column, for tables of a million rows. A row
// is an index; each cell is a pointer into a few large text blocks that the
// table owns. Writers fill stretches of rows from several threads; texts
// that repeat within a stretch (library, object and class names) are kept
// once. Rows as xmlnode_t records (dataset.h) are made by table_rows.
#pragma once
#include <cstdint>
#include <mutex>

#include "common/core/array.h"
#include "common/core/sort.h"
#include "common/core/string.h"
#include "common/core/xmlnode.h"

// A stored text: its length sits in the four bytes before the first
// character and a NUL after the last, so a cell is one pointer.
inline int32_t table_text_length(const char* text)
{
    int32_t len;
    __builtin_memcpy(&len, text - 4, 4);
    return len;
}

struct table_t {
    array_t<string_t> names;         // column names, in order
    array_t<const char**> columns;   // per column: one stored text per row (owned arrays)
    array_t<uint32_t> flags;         // per row; bit 0 hidden, as a dataset row's flags
    array_t<char*> blocks;           // text storage (owned)
    int32_t rows = 0;
    int32_t capacity = 0;   // rows each column array holds
    // The serial setter's current block, filled from its start.
    char* loose = nullptr;
    int32_t loose_used = 0, loose_size = 0;
    std::mutex blocks_lock;   // writers hand their blocks over from their threads

    table_t() = default;
    table_t(const table_t&) = delete;
    table_t& operator=(const table_t&) = delete;
    ~table_t();

    int column_count() const { return names.count(); }
    // The column's index, or -1.
    int column(const char* name) const;
    // The index of the named column, added with empty cells when missing.
    int add_column(const char* name);
    // Appends n rows of empty cells; returns the first new row's index.
    int add_rows(int n);

    const char* text(int row, int col) const { return columns[col][row]; }
    byteview_t cell(int row, int col) const
    {
        const char* t = columns[col][row];
        return byteview_t{t, table_text_length(t)};
    }
    // Copies the text into the table (one thread at a time, not while writers run).
    void set_cell(int row, int col, const char* bytes, int len);
    void clear();
    // Trades contents with another table (not while writers run on either).
    void swap(table_t& other);
    // Rows from `first` on are dropped (their texts stay until the table goes).
    void drop_rows_from(int first);

    void adopt_block(char* block);
};

// Fills cells of any rows from one thread; several writers may work on one
// table at once as long as no two write the same cell and no column or row
// is added meanwhile. Texts collect in a scratch buffer and move into one
// block of their exact size at finish(); until then the cells it wrote
// must not be read.
struct table_writer_t {
    explicit table_writer_t(table_t& table);
    table_writer_t(const table_writer_t&) = delete;
    table_writer_t& operator=(const table_writer_t&) = delete;
    ~table_writer_t();

    // A text of its own.
    void set(int row, int col, const char* bytes, int len);
    // A text that is likely to repeat: stored once per writer.
    void set_shared(int row, int col, const char* bytes, int len);
    void finish();

private:
    struct pending_t {
        int32_t row, col;
        uint32_t offset;   // of the text's first byte in scratch
    };
    uint32_t store(const char* bytes, int len);
    void grow_scratch(int64_t need);
    void grow_shared();

    table_t& table_;
    char* scratch_ = nullptr;
    int64_t used_ = 0, size_ = 0;
    array_t<pending_t> pending_;
    uint32_t* shared_ = nullptr;   // open addressing: offset + 1 of a stored text, 0 empty
    int32_t shared_size_ = 0, shared_count_ = 0;
};

// The permutation listing the rows in ascending byte order of a column's
// text (a proper prefix first), equal texts in row order.
void table_rank_by_column(const table_t& table, int col, array_t<int32_t>& permutation);

// Appends one record per row (cells in column order, flags copied) under
// parent, for code that reads datasets of records; with an order, the rows
// it lists in its order.
void table_rows(const table_t& table, xmlnode_t* parent, const array_t<int32_t>* order = nullptr);
