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
// character and a NUL after the last.
inline int32_t table_text_length(const char* text)
{
    int32_t len;
    __builtin_memcpy(&len, text - 4, 4);
    return len;
}

// A cell is a 32-bit reference to its text, half the size of a pointer: a
// million-row table of six columns saves 24 MB, a ten-million-row one
// 240 MB. The reference names a span of 1 MB of the text blocks and the
// text's first character in it in steps of two bytes, so texts start at
// even offsets; 0 is the empty text. A table holds up to 8 GB of text.
const int kTableOffsetBits = 19;
const int64_t kTableSpanBytes = (int64_t)2 << kTableOffsetBits;
const int kTableMaxSpans = 1 << (32 - kTableOffsetBits);

struct table_shared_t;

struct table_t {
    array_t<string_t> names;      // column names, in order
    array_t<uint32_t*> columns;   // per column: one text reference per row (owned arrays)
    array_t<uint32_t> flags;      // per row; bit 0 hidden, as a dataset row's flags
    array_t<char*> blocks;        // text storage (owned)
    array_t<const char*> spans;   // per span number: its first byte; span 0 holds the empty text
    int32_t rows = 0;
    int32_t capacity = 0;   // rows each column array holds
    // The block that the setter and the writers fill from its start; a
    // writer takes its stretch under blocks_lock and copies outside it.
    char* pool = nullptr;
    int64_t pool_used = 0, pool_size = 0;
    uint32_t pool_span = 0;   // the span number of the pool's first byte
    std::mutex blocks_lock;
    // The texts that writers share across the whole table (owned; made by
    // the first writer that shares one).
    table_shared_t* shared = nullptr;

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

    const char* text_at(uint32_t ref) const
    {
        return spans[(int)(ref >> kTableOffsetBits)] + ((int64_t)(ref & ((1u << kTableOffsetBits) - 1)) << 1);
    }
    const char* text(int row, int col) const { return text_at(columns[col][row]); }
    byteview_t cell(int row, int col) const
    {
        const char* t = text(row, col);
        return byteview_t{t, table_text_length(t)};
    }
    // Copies the text into the table (one thread at a time, not while writers run).
    void set_cell(int row, int col, const char* bytes, int len);
    void clear();
    // Trades contents with another table (not while writers run on either).
    void swap(table_t& other);
    // Rows from `first` on are dropped (their texts stay until the table goes).
    void drop_rows_from(int first);

    // Room for bytes of stored texts (an even count): the reference of its
    // first byte's text is at + its offset / 2 for offsets up to the end.
    // Any thread may take room at once.
    struct room_t {
        char* p;
        uint32_t span;     // the span number of p's span
        int64_t in_span;   // p's offset in that span (even)
    };
    room_t take_room(int64_t bytes);
};

// The reference of a text stored at offset (even) of a room.
inline uint32_t table_ref(const table_t::room_t& room, int64_t offset)
{
    int64_t at = room.in_span + offset;
    return ((room.span + (uint32_t)(at / kTableSpanBytes)) << kTableOffsetBits) |
           (uint32_t)((at % kTableSpanBytes) >> 1);
}

// Fills cells of any rows from one thread; several writers may work on one
// table at once as long as no two write the same cell and no column or row
// is added meanwhile. Texts collect in scratch buffers and move into the
// table's blocks at finish(); until then the cells it wrote must not be
// read.
struct table_writer_t {
    explicit table_writer_t(table_t& table);
    table_writer_t(const table_writer_t&) = delete;
    table_writer_t& operator=(const table_writer_t&) = delete;
    ~table_writer_t();

    // A text of its own.
    void set(int row, int col, const char* bytes, int len);
    // A text that is likely to repeat: stored once in the table, however
    // many writers and rows give it.
    void set_shared(int row, int col, const char* bytes, int len);
    void finish();

private:
    struct pending_t {
        int32_t row, col;
        uint32_t offset;   // of the text's first byte in scratch (even), or kShared | a shared text's index
    };
    static const uint32_t kShared = 0x80000000u;
    struct local_t {
        uint32_t offset;   // of the text's first byte in shared scratch
        uint32_t hash;
        uint32_t ref;   // in the table, known at finish()
    };
    struct buffer_t {
        char* p = nullptr;
        int64_t used = 0, size = 0;
    };
    static uint32_t store(buffer_t& into, const char* bytes, int len);
    void grow_shared();
    void finish_shared();

    table_t& table_;
    buffer_t scratch_, shared_scratch_;
    array_t<pending_t> pending_;
    array_t<local_t> locals_;      // the distinct shared texts of this writer
    uint32_t* shared_ = nullptr;   // open addressing: index + 1 in locals_, 0 empty
    int32_t shared_size_ = 0;
};

// The permutation listing the rows in ascending byte order of a column's
// text (a proper prefix first), equal texts in row order.
void table_rank_by_column(const table_t& table, int col, array_t<int32_t>& permutation);

// Appends one record per row (cells in column order, flags copied) under
// parent, for code that reads datasets of records; with an order, the rows
// it lists in its order.
void table_rows(const table_t& table, xmlnode_t* parent, const array_t<int32_t>* order = nullptr);
