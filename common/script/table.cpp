// Column storage of table_t: row and column growth, the text blocks, the
// writers that fill stretches of rows side by side, ranking, record rows.
#include "common/script/table.h"

#include <climits>
#include <cstring>
#include <utility>

#include "common/core/hashindex.h"
#include "common/core/strkey.h"
#include "common/core/workers.h"

namespace {

// The text every new cell holds: length 0, then the terminator.
alignas(4) const char kEmptyCell[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const char* const kEmpty = kEmptyCell + 4;

// Bytes a stored text takes: its length, its characters, the terminator.
int64_t stored_size(int len) { return 4 + (int64_t)len + 1; }

void write_text(char* at, const char* bytes, int len)
{
    int32_t n = len;
    std::memcpy(at, &n, 4);
    if (len > 0)
        std::memcpy(at + 4, bytes, (size_t)len);
    at[4 + len] = 0;
}

// The serial setter's blocks: one megabyte holds some ten thousand cells,
// so columns that a window adds later cost a few blocks at most.
const int32_t kLooseBlock = 1 << 20;

}   // namespace

table_t::~table_t() { clear(); }

void table_t::clear()
{
    for (const char** c : columns)
        mem_free((void*)c, ALLOC_ARRAY);
    columns.clear();
    names.clear();
    for (char* b : blocks)
        mem_free(b, ALLOC_ARRAY);
    blocks.clear();
    flags.clear();
    rows = capacity = 0;
    loose = nullptr;
    loose_used = loose_size = 0;
}

namespace {
template <typename T>
void swap_arrays(array_t<T>& a, array_t<T>& b)
{
    std::swap(a._Data, b._Data);
    std::swap(a._Count, b._Count);
    std::swap(a._Capacity, b._Capacity);
}
}   // namespace

void table_t::swap(table_t& other)
{
    swap_arrays(names, other.names);
    swap_arrays(columns, other.columns);
    swap_arrays(flags, other.flags);
    swap_arrays(blocks, other.blocks);
    std::swap(rows, other.rows);
    std::swap(capacity, other.capacity);
    std::swap(loose, other.loose);
    std::swap(loose_used, other.loose_used);
    std::swap(loose_size, other.loose_size);
}

int table_t::column(const char* name) const
{
    for (int i = 0; i < names.count(); i++)
        if (names[i].equals(name ? name : ""))
            return i;
    return -1;
}

int table_t::add_column(const char* name)
{
    int at = column(name);
    if (at >= 0)
        return at;
    const char** cells =
        capacity ? (const char**)mem_alloc(sizeof(const char*) * (size_t)capacity, ALLOC_ARRAY) : nullptr;
    for (int i = 0; i < rows; i++)
        cells[i] = kEmpty;
    names.push_back(string_t(name ? name : ""));
    columns.push_back(cells);
    return names.count() - 1;
}

int table_t::add_rows(int n)
{
    int first = rows;
    if (n <= 0)
        return first;
    if (rows + n > capacity) {
        int64_t want = (int64_t)capacity * 2 > rows + n ? (int64_t)capacity * 2 : (int64_t)rows + n;
        int cap = want > INT32_MAX ? INT32_MAX : (int)want;
        for (const char**& c : columns) {
            const char** fresh = (const char**)mem_alloc(sizeof(const char*) * (size_t)cap, ALLOC_ARRAY);
            if (rows > 0)
                std::memcpy((void*)fresh, (const void*)c, sizeof(const char*) * (size_t)rows);
            mem_free((void*)c, ALLOC_ARRAY);
            c = fresh;
        }
        capacity = cap;
        flags.set_capacity(cap);
    }
    for (const char** c : columns)
        for (int i = rows; i < rows + n; i++)
            c[i] = kEmpty;
    flags.resize(rows + n);
    for (int i = rows; i < rows + n; i++)
        flags[i] = 0;
    rows += n;
    return first;
}

void table_t::drop_rows_from(int first)
{
    if (first < 0 || first >= rows)
        return;
    rows = first;
    flags.resize(first);
}

void table_t::adopt_block(char* block)
{
    std::lock_guard<std::mutex> hold(blocks_lock);
    blocks.push_back(block);
}

void table_t::set_cell(int row, int col, const char* bytes, int len)
{
    if (row < 0 || row >= rows || col < 0 || col >= columns.count())
        return;
    if (len <= 0) {
        columns[col][row] = kEmpty;
        return;
    }
    int64_t need = stored_size(len);
    char* at;
    if (need > kLooseBlock / 4) {
        at = (char*)mem_alloc((size_t)need, ALLOC_ARRAY);
        adopt_block(at);
    } else {
        if (!loose || loose_used + need > loose_size) {
            loose = (char*)mem_alloc((size_t)kLooseBlock, ALLOC_ARRAY);
            loose_size = kLooseBlock;
            loose_used = 0;
            adopt_block(loose);
        }
        at = loose + loose_used;
        loose_used += (int32_t)need;
    }
    write_text(at, bytes, len);
    columns[col][row] = at + 4;
}

// ---- writers ----

table_writer_t::table_writer_t(table_t& table) : table_(table) {}

table_writer_t::~table_writer_t()
{
    finish();
    mem_free(scratch_, ALLOC_ARRAY);
    mem_free(shared_, ALLOC_ARRAY);
}

void table_writer_t::grow_scratch(int64_t need)
{
    int64_t size = size_ ? size_ : 64 << 10;
    while (size < used_ + need)
        size *= 2;
    char* fresh = (char*)mem_alloc((size_t)size, ALLOC_ARRAY);
    if (used_ > 0)
        std::memcpy(fresh, scratch_, (size_t)used_);
    mem_free(scratch_, ALLOC_ARRAY);
    scratch_ = fresh;
    size_ = size;
}

uint32_t table_writer_t::store(const char* bytes, int len)
{
    int64_t need = stored_size(len);
    if (used_ + need > size_)
        grow_scratch(need);
    write_text(scratch_ + used_, bytes, len);
    uint32_t offset = (uint32_t)(used_ + 4);
    used_ += need;
    return offset;
}

void table_writer_t::set(int row, int col, const char* bytes, int len)
{
    if (len <= 0) {
        table_.columns[col][row] = kEmpty;
        return;
    }
    pending_.push_back(pending_t{row, col, store(bytes, len)});
}

void table_writer_t::grow_shared()
{
    int32_t size = shared_size_ ? shared_size_ * 2 : 1024;
    uint32_t* fresh = (uint32_t*)mem_alloc(sizeof(uint32_t) * (size_t)size, ALLOC_ARRAY);
    std::memset(fresh, 0, sizeof(uint32_t) * (size_t)size);
    for (int32_t i = 0; i < shared_size_; i++) {
        uint32_t e = shared_[i];
        if (!e)
            continue;
        const char* t = scratch_ + (e - 1);
        uint32_t h = str_hash(t, table_text_length(t)) & (uint32_t)(size - 1);
        while (fresh[h])
            h = (h + 1) & (uint32_t)(size - 1);
        fresh[h] = e;
    }
    mem_free(shared_, ALLOC_ARRAY);
    shared_ = fresh;
    shared_size_ = size;
}

void table_writer_t::set_shared(int row, int col, const char* bytes, int len)
{
    if (len <= 0) {
        table_.columns[col][row] = kEmpty;
        return;
    }
    if ((shared_count_ + 1) * 2 > shared_size_)
        grow_shared();
    uint32_t mask = (uint32_t)(shared_size_ - 1);
    uint32_t h = str_hash(bytes, len) & mask;
    while (uint32_t e = shared_[h]) {
        const char* t = scratch_ + (e - 1);
        if (table_text_length(t) == len && std::memcmp(t, bytes, (size_t)len) == 0) {
            pending_.push_back(pending_t{row, col, e - 1});
            return;
        }
        h = (h + 1) & mask;
    }
    uint32_t offset = store(bytes, len);
    shared_[h] = offset + 1;
    shared_count_++;
    pending_.push_back(pending_t{row, col, offset});
}

void table_writer_t::finish()
{
    if (used_ > 0) {
        char* block = (char*)mem_alloc((size_t)used_, ALLOC_ARRAY);
        std::memcpy(block, scratch_, (size_t)used_);
        for (const pending_t& p : pending_)
            table_.columns[p.col][p.row] = block + p.offset;
        table_.adopt_block(block);
    }
    used_ = 0;
    pending_.resize(0);
    if (shared_count_ > 0)
        std::memset(shared_, 0, sizeof(uint32_t) * (size_t)shared_size_);
    shared_count_ = 0;
}

// ---- reading ----

void table_rank_by_column(const table_t& table, int col, array_t<int32_t>& permutation)
{
    permutation.resize(0);
    if (col < 0 || col >= table.column_count() || table.rows == 0)
        return;
    array_t<byteview_t> views;
    views.resize(table.rows);
    for (int i = 0; i < table.rows; i++)
        views[i] = table.cell(i, col);
    rank_views(views.begin(), table.rows, permutation);
}

void table_rows(const table_t& table, xmlnode_t* parent, const array_t<int32_t>* order)
{
    const int n = order ? order->count() : table.rows;
    if (!parent || n == 0)
        return;
    const int cols = table.column_count();
    int valid = 0;
    for (int k = 0; k < n; k++) {
        const int r = order ? (*order)[k] : k;
        valid += r >= 0 && r < table.rows;
    }
    // The key pool is not thread-safe: the records' key references are
    // taken here, all at once, and the records are made side by side.
    array_t<keyentry_t*> keys;
    for (int c = 0; c < cols; c++) {
        keys.push_back(strkey_acquire(table.names[c].c_str(), table.names[c].length()));
        strkey_acquire_many(keys[c], valid);
    }
    const int first = parent->children.count();
    parent->children.resize(first + valid);
    xmlnode_t** slots = parent->children.begin() + first;
    array_t<int32_t> from;   // the table row of each new record
    from.resize(valid);
    for (int k = 0, at = 0; k < n; k++) {
        const int r = order ? (*order)[k] : k;
        if (r >= 0 && r < table.rows)
            from[at++] = r;
    }
    const int kBlock = 4096;   // records a worker makes before it takes the next block
    run_tasks((valid + kBlock - 1) / kBlock, worker_count(0), [&](int b) {
        const int end = (b + 1) * kBlock < valid ? (b + 1) * kBlock : valid;
        for (int i = b * kBlock; i < end; i++) {
            const int r = from[i];
            xmlnode_t* row = new xmlnode_t("", nullptr);
            row->flags = table.flags[r];
            row->attrs.rehash(cols);
            for (int c = 0; c < cols; c++) {
                byteview_t v = table.cell(r, c);
                row->attrs.append_acquired(keys[c]).assign(v.p, v.len);
            }
            slots[i] = row;
        }
    });
    for (keyentry_t* k : keys)
        strkey_release(k);
}
