// Matching rows of two tables by hashed views of their key cells; nothing
// is copied until a result row is written.
#include "mapfile/mapdiff.h"

#include "common/core/strkey.h"
#include "common/core/strmap.h"
#include "common/core/workers.h"
#include "common/script/table.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const char* const kStatusNames[] = {"added", "removed", "grown", "shrunk", "same", "changed"};

std::string_view cell(const xmlnode_t* row, const char* column)
{
    const char* v = row->attr_or_null(column);
    return v ? std::string_view(v) : std::string_view();
}

// A column read from many rows: the rows of one table keep their cells in
// one order, so the position found in one row is tried first in the next.
struct column_reader_t {
    const char* name;
    size_t name_len;
    int at = -1;
    explicit column_reader_t(const char* n) : name(n), name_len(std::strlen(n)) {}
    std::string_view operator()(const xmlnode_t* row)
    {
        const strmap_t<string_t>& cells = row->attrs;
        if (at < 0 || at >= cells.count() || (size_t)cells.key(at).length() != name_len ||
            std::memcmp(cells.key(at).c_str(), name, name_len) != 0)
            at = cells.find(name, (int)name_len);
        if (at < 0)
            return std::string_view();
        const string_t& v = cells.value(at);
        return std::string_view(v.c_str(), (size_t)v.length());
    }
};

// One column of a side's rows, read by the row's place in the side.
struct side_column_t {
    const diff_side_t* side;
    column_reader_t records;
    int col;
    side_column_t(const diff_side_t& s, const char* name)
        : side(&s), records(name), col(s.table ? s.table->column(name) : -1)
    {
    }
    std::string_view operator()(int at)
    {
        if (!side->table)
            return records(side->records->child(at));
        if (col < 0)
            return std::string_view();
        const byteview_t v = side->table->cell(side->order ? (*side->order)[at] : at, col);
        return std::string_view(v.p, (size_t)v.len);
    }
};

int64_t integer_of(std::string_view s)
{
    if (s.empty())
        return 0;
    size_t i = 0;
    bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+')
        i++;
    int64_t v = 0;
    for (; i < s.size(); i++) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

uint64_t hash_bytes(std::string_view s, uint64_t h)
{
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ull;
    return (h ^ 0xff) * 0x100000001b3ull;   // a separator, so "ab"+"c" differs from "a"+"bc"
}

// A function table seen through its key cells (name, class, object), with
// each row's code size and the hashes of its full key and of its name and
// class. Read once, in parallel stretches: the rows lie all over the heap.
struct function_keys_t {
    std::vector<std::string_view> cells;   // three per row
    std::vector<uint64_t> full, name;
    std::vector<int64_t> size;

    void read(const diff_side_t& side, int threads)
    {
        const int rows = side.rows();
        cells.resize((size_t)rows * 3);
        full.resize((size_t)rows);
        name.resize((size_t)rows);
        size.resize((size_t)rows);
        const int kStretch = 16384;
        int stretches = (rows + kStretch - 1) / kStretch;
        run_tasks(stretches, worker_count(threads), [&](int t) {
            side_column_t fun(side, "funname"), cls(side, "classname"), obj(side, "objname"), bytes(side, "codesize");
            for (int r = t * kStretch; r < rows && r < (t + 1) * kStretch; r++) {
                std::string_view* c = &cells[(size_t)r * 3];
                c[0] = fun(r);
                c[1] = cls(r);
                c[2] = obj(r);
                uint64_t h = hash_bytes(c[1], hash_bytes(c[0], 0xcbf29ce484222325ull));
                name[(size_t)r] = h;
                full[(size_t)r] = hash_bytes(c[2], h);
                size[(size_t)r] = integer_of(bytes(r));
            }
        });
    }
    bool same(int r, const function_keys_t& o, int q, int parts) const
    {
        for (int c = 0; c < parts; c++)
            if (cells[(size_t)r * 3 + c] != o.cells[(size_t)q * 3 + c])
                return false;
        return true;
    }
};

// Rows of a table by key hash: open addressing over the first row of each
// hash, the rows of one hash chained in table order.
struct row_index_t {
    std::vector<int32_t> slot;   // first row of a hash, -1 empty
    std::vector<int32_t> next;   // next row of the same hash
    uint64_t mask = 0;
    const std::vector<uint64_t>* hash = nullptr;

    void build(const std::vector<uint64_t>& h)
    {
        hash = &h;
        size_t n = h.size();
        size_t size = 16;
        while (size < n * 2)
            size *= 2;
        mask = size - 1;
        slot.assign(size, -1);
        next.assign(n, -1);
        std::vector<int32_t> last(size, -1);
        for (size_t r = 0; r < n; r++) {
            size_t s = h[r] & mask;
            while (slot[s] >= 0 && h[(size_t)slot[s]] != h[r])
                s = (s + 1) & mask;
            if (slot[s] < 0)
                slot[s] = (int32_t)r;
            else
                next[(size_t)last[s]] = (int32_t)r;
            last[s] = (int32_t)r;
        }
    }
    // The first row of a hash, or -1.
    int32_t first(uint64_t h) const
    {
        for (size_t s = h & mask; slot[s] >= 0; s = (s + 1) & mask)
            if ((*hash)[(size_t)slot[s]] == h)
                return slot[s];
        return -1;
    }
};

// A decimal integer with an optional sign; anything else is 0.
int64_t text_integer(const char* p)
{
    if (!p || !*p)
        return 0;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

int64_t cell_integer(const xmlnode_t* row, const char* column) { return text_integer(row->attr_or_null(column)); }

// Up to four key cells of a row, compared and hashed together.
struct rowkey_t {
    std::string_view part[4];
    int count = 0;
    bool operator==(const rowkey_t& o) const
    {
        for (int i = 0; i < count; i++)
            if (part[i] != o.part[i])
                return false;
        return count == o.count;
    }
};
struct rowkey_hash_t {
    size_t operator()(const rowkey_t& k) const
    {
        size_t h = 0x9e3779b97f4a7c15ull;
        for (int i = 0; i < k.count; i++)
            h = (h ^ std::hash<std::string_view>()(k.part[i])) * 0x100000001b3ull;
        return h;
    }
};

rowkey_t key_of(const xmlnode_t* row, const char* const* columns, int count)
{
    rowkey_t k;
    k.count = count;
    for (int i = 0; i < count; i++)
        k.part[i] = cell(row, columns[i]);
    return k;
}

int compare_keys(const rowkey_t& a, const rowkey_t& b)
{
    for (int i = 0; i < a.count && i < b.count; i++) {
        int c = a.part[i].compare(b.part[i]);
        if (c)
            return c < 0 ? -1 : 1;
    }
    return a.count - b.count;
}

diff_status_t status_of(bool has_old, bool has_new, const int64_t* delta, int measures)
{
    if (!has_old)
        return DIFF_ADDED;
    if (!has_new)
        return DIFF_REMOVED;
    if (delta[0] > 0)
        return DIFF_GROWN;
    if (delta[0] < 0)
        return DIFF_SHRUNK;
    for (int m = 1; m < measures; m++)
        if (delta[m])
            return DIFF_CHANGED;
    return DIFF_SAME;
}

// The program's formatter stops at 32 bits; sizes of 64-bit images do not.
// Writes the decimal text at the start of buf (24 bytes); returns its length.
int format_int(int64_t v, char* buf)
{
    char digits[24];
    char* p = digits + sizeof digits;
    uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    do {
        *--p = (char)('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (v < 0)
        *--p = '-';
    const int len = (int)(digits + sizeof digits - p);
    std::memcpy(buf, p, (size_t)len);
    return len;
}

void assign_int(string_t& cell_text, int64_t v)
{
    char buf[24];
    cell_text.assign(buf, format_int(v, buf));
}

// A compared pair before its row is written: either side may be missing.
// Measures: as many as its rows compare (a million function pairs of one
// measure would carry three unused quarters of the arrays).
template <int Measures>
struct pair_of_t {
    int32_t old_row;   // place in the old side, -1 none
    int32_t new_row;
    int64_t old_value[Measures];
    int64_t new_value[Measures];
    int64_t delta[Measures];
    diff_status_t status;
    rowkey_t sort_key;
};
typedef pair_of_t<1> function_pair_t;
typedef pair_of_t<4> group_pair_t;

// A pair's place in the result: its delta's magnitude and the first eight
// bytes of its key, so that most comparisons of the sort read no text.
struct order_t {
    uint64_t magnitude;
    uint64_t prefix;     // big-endian, zero-padded: never orders two texts wrongly, only ties them
    const char* first;   // the first key cell, read here rather than through the pair
    int32_t first_len;
    int32_t at;
};

uint64_t prefix_of(std::string_view s)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; i++)
        v = (v << 8) | (i < s.size() ? (unsigned char)s[i] : 0u);
    return v;
}

// How many of the `taken` smallest items of two sorted runs (no two items
// equal) come from the first run: the least i whose a[i] follows b[taken-i-1].
template <typename T, typename Less>
size_t merge_split(const T* a, size_t na, const T* b, size_t nb, size_t taken, Less& less)
{
    size_t lo = taken > nb ? taken - nb : 0, hi = taken < na ? taken : na;
    while (lo < hi) {
        const size_t i = lo + (hi - lo) / 2;
        if (less(b[taken - i - 1], a[i]))
            hi = i;
        else
            lo = i + 1;
    }
    return lo;
}

// Sorts on every core: pieces sorted side by side, then merged in pairs.
// The order is total (the pair's place breaks the last tie), so the result
// does not depend on how many pieces there were.
template <typename T, typename Less>
void sort_on_workers(std::vector<T>& items, int threads, Less less)
{
    const size_t n = items.size();
    const size_t kSmallest = 1 << 15;   // below this a piece costs more to start than to sort
    size_t pieces = 1;
    while ((int)pieces < threads && n / (pieces * 2) >= kSmallest)
        pieces *= 2;
    if (pieces == 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bound(pieces + 1);
    for (size_t i = 0; i <= pieces; i++)
        bound[i] = n * i / pieces;
    run_tasks((int)pieces, threads, [&](int i) {
        std::sort(items.begin() + (long)bound[(size_t)i], items.begin() + (long)bound[(size_t)i + 1], less);
    });
    std::vector<T> other(n);
    T* from = items.data();
    T* to = other.data();
    for (size_t width = 1; width < pieces; width *= 2) {
        // Each merge is cut into parts that run side by side, so that the
        // last rounds, with fewer merges than threads, still use them all.
        const size_t merges = pieces / (2 * width);
        const size_t parts = (size_t)threads > merges ? (size_t)threads / merges : 1;
        run_tasks((int)(merges * parts), threads, [&](int task) {
            const size_t m = (size_t)task / parts, part = (size_t)task % parts;
            const size_t lo = bound[m * 2 * width], mid = bound[m * 2 * width + width],
                         hi = bound[m * 2 * width + 2 * width];
            const size_t first = (hi - lo) * part / parts, last = (hi - lo) * (part + 1) / parts;
            const size_t a_first = merge_split(from + lo, mid - lo, from + mid, hi - mid, first, less);
            const size_t a_last = merge_split(from + lo, mid - lo, from + mid, hi - mid, last, less);
            std::merge(from + lo + a_first, from + lo + a_last, from + mid + (first - a_first),
                       from + mid + (last - a_last), to + lo + first, less);
        });
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(other);
}

// Sets each pair's delta and status, adds it to the totals, drops the
// unchanged ones unless they are kept, and gives the places of the rest in
// result order.
template <typename pair_t>
void order_pairs(std::vector<pair_t>& pairs, int measure_count, diff_rows_t keep, diff_totals_t* totals, int threads,
                 std::vector<order_t>& order)
{
    // Stretches side by side, each with totals of its own: sums of whole
    // numbers, the same in any order.
    const size_t kStretch = 65536;
    const int stretches = (int)((pairs.size() + kStretch - 1) / kStretch);
    std::vector<diff_totals_t> parts((size_t)stretches);
    run_tasks(stretches, threads, [&](int t) {
        diff_totals_t& sum = parts[(size_t)t];
        for (size_t i = (size_t)t * kStretch; i < pairs.size() && i < ((size_t)t + 1) * kStretch; i++) {
            pair_t& p = pairs[i];
            for (int m = 0; m < measure_count; m++)
                p.delta[m] = p.new_value[m] - p.old_value[m];
            p.status = status_of(p.old_row >= 0, p.new_row >= 0, p.delta, measure_count);
            for (int m = 0; m < measure_count && m < 4; m++) {
                sum.old_value[m] += p.old_value[m];
                sum.new_value[m] += p.new_value[m];
            }
            if (p.status < 5)
                sum.rows[p.status]++;
        }
    });
    for (const diff_totals_t& sum : parts)
        if (totals) {
            for (int m = 0; m < 4; m++) {
                totals->old_value[m] += sum.old_value[m];
                totals->new_value[m] += sum.new_value[m];
            }
            for (int k = 0; k < 5; k++)
                totals->rows[k] += sum.rows[k];
        }
    if (keep == DIFF_CHANGED_ROWS)
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const pair_t& p) { return p.status == DIFF_SAME; }),
                    pairs.end());
    // Small order records sorted, not the pairs: moving those cost more than comparing them.
    order.resize(pairs.size());
    run_tasks((int)((order.size() + kStretch - 1) / kStretch), threads, [&](int t) {
        for (size_t i = (size_t)t * kStretch; i < order.size() && i < ((size_t)t + 1) * kStretch; i++) {
            const pair_t& p = pairs[i];
            order[i].magnitude = p.delta[0] < 0 ? 0 - (uint64_t)p.delta[0] : (uint64_t)p.delta[0];
            order[i].prefix = prefix_of(p.sort_key.part[0]);
            order[i].first = p.sort_key.part[0].data();
            order[i].first_len = (int32_t)p.sort_key.part[0].size();
            order[i].at = (int32_t)i;
        }
    });
    sort_on_workers(order, threads, [&](const order_t& x, const order_t& y) {
        if (x.magnitude != y.magnitude)
            return x.magnitude > y.magnitude;
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        if (x.first_len > 8 && y.first_len > 8) {
            int32_t shorter = x.first_len < y.first_len ? x.first_len : y.first_len;
            int c = std::memcmp(x.first + 8, y.first + 8, (size_t)(shorter - 8));
            if (c)
                return c < 0;
            if (x.first_len != y.first_len)
                return x.first_len < y.first_len;
        }
        const pair_t& a = pairs[(size_t)x.at];
        const pair_t& b = pairs[(size_t)y.at];
        int c = compare_keys(a.sort_key, b.sort_key);
        if (c)
            return c < 0;
        if (a.status != b.status)
            return a.status < b.status;
        return x.at < y.at;
    });
}

// The result's columns: the names, per measure old, new and delta, status.
void result_columns(const char* const* names, int name_count, const diff_measure_t* measures, int measure_count,
                    std::vector<const char*>& columns)
{
    for (int i = 0; i < name_count; i++)
        columns.push_back(names[i]);
    for (int m = 0; m < measure_count; m++) {
        columns.push_back(measures[m].old_column);
        columns.push_back(measures[m].new_column);
        columns.push_back(measures[m].delta_column);
    }
    columns.push_back("status");
}

// The named cells of a pair come from its new row, or its old one when it has none.
struct pair_names_t {
    std::vector<side_column_t> old_side, new_side;
    pair_names_t(const diff_side_t* sides, const char* const* names, int name_count)
    {
        for (int i = 0; i < name_count; i++) {
            old_side.emplace_back(sides[0], names[i]);
            new_side.emplace_back(sides[1], names[i]);
        }
    }
    template <typename pair_t>
    std::string_view operator()(const pair_t& p, int i)
    {
        return p.new_row >= 0 ? new_side[(size_t)i](p.new_row) : old_side[(size_t)i](p.old_row);
    }
};

// Makes the result rows of pairs in their order, a block at a time and the
// rows of a block side by side, handing each block to `emit`; rows that
// `emit` leaves in the block are destroyed with it.
template <typename pair_t, typename Emit>
void write_pairs(std::vector<pair_t>& pairs, const diff_side_t* sides, const char* const* names, int name_count,
                 const diff_measure_t* measures, int measure_count, diff_rows_t keep, diff_totals_t* totals,
                 int threads, int block_rows, Emit&& emit)
{
    threads = worker_count(threads);
    std::vector<order_t> order;
    order_pairs(pairs, measure_count, keep, totals, threads, order);
    std::vector<const char*> columns;
    result_columns(names, name_count, measures, measure_count, columns);
    std::vector<strkey_t> keys;
    for (const char* c : columns)
        keys.emplace_back(c);
    const int cells = (int)keys.size();
    const int total = (int)order.size();
    if (block_rows <= 0)
        block_rows = total > 0 ? total : 1;
    xmlnode_t block;
    for (int from = 0; from < total; from += block_rows) {
        const int rows = total - from < block_rows ? total - from : block_rows;
        // The key pool is not thread-safe: the rows take their key references here.
        for (const strkey_t& k : keys)
            strkey_acquire_many(k.entry, rows);
        block.children.resize(rows);
        xmlnode_t** slots = block.children.begin();
        const int kStretch = 4096;
        run_tasks((rows + kStretch - 1) / kStretch, threads, [&](int t) {
            pair_names_t named(sides, names, name_count);
            for (int r = t * kStretch; r < rows && r < (t + 1) * kStretch; r++) {
                const pair_t& p = pairs[(size_t)order[(size_t)(from + r)].at];
                xmlnode_t* row = new xmlnode_t("", nullptr);
                row->attrs.rehash(cells);
                for (int i = 0; i < name_count; i++) {
                    std::string_view v = named(p, i);
                    row->attrs.append_acquired(keys[(size_t)i].entry).assign(v.data() ? v.data() : "", (int)v.size());
                }
                for (int m = 0; m < measure_count; m++) {
                    assign_int(row->attrs.append_acquired(keys[(size_t)(name_count + 3 * m)].entry), p.old_value[m]);
                    assign_int(row->attrs.append_acquired(keys[(size_t)(name_count + 3 * m + 1)].entry),
                               p.new_value[m]);
                    assign_int(row->attrs.append_acquired(keys[(size_t)(name_count + 3 * m + 2)].entry), p.delta[m]);
                }
                row->attrs.append_acquired(keys[(size_t)cells - 1].entry) = kStatusNames[p.status];
                slots[r] = row;
            }
        });
        emit(block);
        block.destroy_children();
    }
}

// The same rows into a column table, side by side. Names, sizes and statuses
// repeat across rows and are kept once per writer; a function's own name
// rarely does.
template <typename pair_t>
void write_pairs_table(std::vector<pair_t>& pairs, const diff_side_t* sides, const char* const* names, int name_count,
                       const diff_measure_t* measures, int measure_count, diff_rows_t keep, diff_totals_t* totals,
                       int threads, table_t* out)
{
    threads = worker_count(threads);
    std::vector<order_t> order;
    order_pairs(pairs, measure_count, keep, totals, threads, order);
    std::vector<const char*> columns;
    result_columns(names, name_count, measures, measure_count, columns);
    out->clear();
    for (const char* c : columns)
        out->add_column(c);
    const int total = (int)order.size();
    out->add_rows(total);
    const int kStretch = 16384;
    run_tasks((total + kStretch - 1) / kStretch, threads, [&](int t) {
        pair_names_t named(sides, names, name_count);
        table_writer_t writer(*out);
        for (int r = t * kStretch; r < total && r < (t + 1) * kStretch; r++) {
            const pair_t& p = pairs[(size_t)order[(size_t)r].at];
            for (int i = 0; i < name_count; i++) {
                std::string_view v = named(p, i);
                const char* bytes = v.data() ? v.data() : "";
                if (std::strcmp(names[i], "funname") == 0)
                    writer.set(r, i, bytes, (int)v.size());
                else
                    writer.set_shared(r, i, bytes, (int)v.size());
            }
            for (int m = 0; m < measure_count; m++) {
                const int64_t values[3] = {p.old_value[m], p.new_value[m], p.delta[m]};
                for (int k = 0; k < 3; k++) {
                    char buf[24];
                    const int len = format_int(values[k], buf);
                    writer.set_shared(r, name_count + 3 * m + k, buf, len);
                }
            }
            const char* status = kStatusNames[p.status];
            writer.set_shared(r, (int)columns.size() - 1, status, (int)std::strlen(status));
        }
        writer.finish();
    });
}

// Appends every row to out, in one block.
struct append_rows_t {
    xmlnode_t* out;
    void operator()(xmlnode_t& block) const
    {
        if (out->children.capacity() < out->children.count() + block.child_count())
            out->children.set_capacity(out->children.count() + block.child_count());
        out->move_children(&block);
    }
};

const char* const kFunctionColumns[] = {"dllname", "funname", "classname", "objname"};
const char* const kFullKey[] = {"funname", "classname", "objname"};
const char* const kNameKey[] = {"funname", "classname"};
const diff_measure_t kCodeSize = {"codesize", "oldsize", "newsize", "delta"};

}   // namespace

const char* diff_status_name(diff_status_t status) { return kStatusNames[status]; }

int64_t table_total(const xmlnode_t* table, const char* column)
{
    int64_t total = 0;
    for (const xmlnode_t* row : table->children)
        total += cell_integer(row, column);
    return total;
}

int64_t table_total(const table_t& table, const char* column)
{
    const int c = table.column(column);
    int64_t total = 0;
    for (int r = 0; c >= 0 && r < table.rows; r++)
        total += text_integer(table.text(r, c));
    return total;
}

namespace {

// Pairs the functions of two sides; `write` makes the result of the pairs.
template <typename Write>
void diff_functions_into(const diff_side_t& old_table, const diff_side_t& new_table, diff_rows_t keep,
                         diff_totals_t* totals, int threads, Write&& write)
{
    const int n_old = old_table.rows(), n_new = new_table.rows();
    std::vector<int32_t> partner_of_new((size_t)n_new, -1);
    std::vector<char> old_taken((size_t)n_old, 0);
    function_keys_t old_keys, new_keys;
    old_keys.read(old_table, threads);
    new_keys.read(new_table, threads);

    // Name, class and object: equal ones pair in table (address) order.
    {
        row_index_t index;
        index.build(old_keys.full);
        // The first old row of an equal key, looked up in parallel stretches;
        // only a key that repeats walks its chain on, in order, below.
        std::vector<int32_t> first((size_t)n_new, -1);
        const int kStretch = 16384;
        run_tasks((n_new + kStretch - 1) / kStretch, worker_count(threads), [&](int t) {
            for (int j = t * kStretch; j < n_new && j < (t + 1) * kStretch; j++)
                for (int32_t i = index.first(new_keys.full[(size_t)j]); i >= 0; i = index.next[(size_t)i])
                    if (old_keys.same(i, new_keys, j, 3)) {
                        first[(size_t)j] = i;
                        break;
                    }
        });
        for (int j = 0; j < n_new; j++) {
            for (int32_t i = first[(size_t)j]; i >= 0; i = index.next[(size_t)i]) {
                if (old_taken[(size_t)i] || !old_keys.same(i, new_keys, j, 3))
                    continue;
                partner_of_new[(size_t)j] = i;
                old_taken[(size_t)i] = 1;
                break;   // taken rows stay in the chain and are stepped over next time
            }
        }
    }

    // Name and class alone, when each table has it once: a function that
    // moved. Only the names of unmatched new rows are looked for, so two
    // builds that differ a little cost two passes over the hashes.
    struct candidate_t {
        int32_t old_count = 0, new_count = 0;
        int32_t old_row = -1, new_row = -1;
    };
    // An open-addressed table of the names looked for: a node-based map of
    // a million of them (two unrelated builds) cost more than the matching.
    struct slot_t {
        uint64_t name;
        bool used;
        candidate_t c;
    };
    std::vector<slot_t> candidates;
    size_t mask = 0;
    auto find_slot = [&](uint64_t h) -> slot_t* {
        for (size_t s = (size_t)((h * 0x9e3779b97f4a7c15ull) >> 20) & mask;; s = (s + 1) & mask) {
            if (!candidates[s].used || candidates[s].name == h)
                return &candidates[s];
        }
    };
    bool any_old_free = false;
    for (int i = 0; i < n_old && !any_old_free; i++)
        any_old_free = !old_taken[(size_t)i];
    int unmatched_new = 0;
    for (int j = 0; j < n_new && any_old_free; j++)
        unmatched_new += partner_of_new[(size_t)j] < 0;
    if (unmatched_new > 0) {
        size_t size = 16;
        while (size < (size_t)unmatched_new * 2)
            size *= 2;
        mask = size - 1;
        candidates.assign(size, slot_t{0, false, candidate_t()});
        for (int j = 0; j < n_new; j++)
            if (partner_of_new[(size_t)j] < 0) {
                slot_t* at = find_slot(new_keys.name[(size_t)j]);
                at->name = new_keys.name[(size_t)j];
                at->used = true;
            }
        for (int j = 0; j < n_new; j++) {
            slot_t* at = find_slot(new_keys.name[(size_t)j]);
            if (at->used) {
                at->c.new_count++;
                at->c.new_row = j;
            }
        }
        for (int i = 0; i < n_old; i++) {
            slot_t* at = find_slot(old_keys.name[(size_t)i]);
            if (at->used) {
                at->c.old_count++;
                at->c.old_row = i;
            }
        }
    }
    for (const slot_t& entry : candidates) {
        const candidate_t& c = entry.c;
        if (!entry.used || c.old_count != 1 || c.new_count != 1 || old_taken[(size_t)c.old_row] ||
            partner_of_new[(size_t)c.new_row] >= 0 || !old_keys.same(c.old_row, new_keys, c.new_row, 2))
            continue;
        partner_of_new[(size_t)c.new_row] = c.old_row;
        old_taken[(size_t)c.old_row] = 1;
    }

    auto make = [&](int32_t i, int32_t j, function_pair_t& p) {
        p = function_pair_t{};
        p.old_row = i;
        p.new_row = j;
        p.old_value[0] = i >= 0 ? old_keys.size[(size_t)i] : 0;
        p.new_value[0] = j >= 0 ? new_keys.size[(size_t)j] : 0;
        const function_keys_t& k = j >= 0 ? new_keys : old_keys;
        int32_t r = j >= 0 ? j : i;
        p.sort_key.count = 3;
        for (int c = 0; c < 3; c++)
            p.sort_key.part[c] = k.cells[(size_t)r * 3 + c];
    };
    // Unchanged pairs are only counted unless they are kept: most of two
    // builds' functions are the same, and a pair record for each would
    // cost more than the comparison.
    auto skipped = [&](int32_t j) {
        const int32_t i = partner_of_new[(size_t)j];
        return keep == DIFF_CHANGED_ROWS && i >= 0 && old_keys.size[(size_t)i] == new_keys.size[(size_t)j];
    };
    // The pairs of new rows in their order, then the old rows left over in
    // theirs: each stretch counts its pairs, then writes them at its place.
    const int kStretch = 65536;
    const int new_stretches = (n_new + kStretch - 1) / kStretch, old_stretches = (n_old + kStretch - 1) / kStretch;
    std::vector<size_t> at((size_t)(new_stretches + old_stretches) + 1, 0);
    std::vector<diff_totals_t> same((size_t)new_stretches);
    run_tasks(new_stretches + old_stretches, worker_count(threads), [&](int t) {
        size_t count = 0;
        if (t < new_stretches) {
            for (int j = t * kStretch; j < n_new && j < (t + 1) * kStretch; j++) {
                if (!skipped(j)) {
                    count++;
                    continue;
                }
                same[(size_t)t].old_value[0] += old_keys.size[(size_t)partner_of_new[(size_t)j]];
                same[(size_t)t].new_value[0] += new_keys.size[(size_t)j];
                same[(size_t)t].rows[DIFF_SAME]++;
            }
        } else {
            const int o = t - new_stretches;
            for (int i = o * kStretch; i < n_old && i < (o + 1) * kStretch; i++)
                count += !old_taken[(size_t)i];
        }
        at[(size_t)t + 1] = count;
    });
    for (size_t t = 1; t < at.size(); t++)
        at[t] += at[t - 1];
    if (totals)
        for (const diff_totals_t& sum : same) {
            totals->old_value[0] += sum.old_value[0];
            totals->new_value[0] += sum.new_value[0];
            totals->rows[DIFF_SAME] += sum.rows[DIFF_SAME];
        }
    std::vector<function_pair_t> pairs(at.back());
    run_tasks(new_stretches + old_stretches, worker_count(threads), [&](int t) {
        size_t k = at[(size_t)t];
        if (t < new_stretches) {
            for (int j = t * kStretch; j < n_new && j < (t + 1) * kStretch; j++)
                if (!skipped(j))
                    make(partner_of_new[(size_t)j], j, pairs[k++]);
        } else {
            const int o = t - new_stretches;
            for (int i = o * kStretch; i < n_old && i < (o + 1) * kStretch; i++)
                if (!old_taken[(size_t)i])
                    make(i, -1, pairs[k++]);
        }
    });
    const diff_side_t sides[2] = {old_table, new_table};
    write(pairs, sides);
}

}   // namespace

int diff_side_t::rows() const
{
    if (table)
        return order ? order->count() : table->rows;
    return records ? records->child_count() : 0;
}

void diff_functions(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, xmlnode_t* out,
                    diff_totals_t* totals, int threads)
{
    diff_functions_into(old_table, new_table, keep, totals, threads,
                        [&](std::vector<function_pair_t>& pairs, const diff_side_t* sides) {
                            write_pairs(pairs, sides, kFunctionColumns, 4, &kCodeSize, 1, keep, totals, threads, 0,
                                        append_rows_t{out});
                        });
}

void diff_functions(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, table_t* out, diff_totals_t* totals,
                    int threads)
{
    diff_functions_into(old_table, new_table, keep, totals, threads,
                        [&](std::vector<function_pair_t>& pairs, const diff_side_t* sides) {
                            write_pairs_table(pairs, sides, kFunctionColumns, 4, &kCodeSize, 1, keep, totals, threads,
                                              out);
                        });
}

void diff_functions_blocks(diff_side_t old_table, diff_side_t new_table, diff_rows_t keep, diff_totals_t* totals,
                           int block_rows, const std::function<void(xmlnode_t& block)>& emit)
{
    diff_functions_into(old_table, new_table, keep, totals, 0,
                        [&](std::vector<function_pair_t>& pairs, const diff_side_t* sides) {
                            write_pairs(pairs, sides, kFunctionColumns, 4, &kCodeSize, 1, keep, totals, 0,
                                        block_rows > 0 ? block_rows : 1, emit);
                        });
}

void diff_groups(const xmlnode_t* old_rows, const xmlnode_t* new_rows, const char* const* keys, int key_count,
                 const diff_measure_t* measures, int measure_count, diff_rows_t keep, xmlnode_t* out,
                 diff_totals_t* totals, const char* const* copied, int copied_count)
{
    if (key_count > 4)
        key_count = 4;
    if (measure_count > 4)
        measure_count = 4;
    std::unordered_map<rowkey_t, size_t, rowkey_hash_t> at;
    std::vector<group_pair_t> pairs;
    auto add_side = [&](const xmlnode_t* table, bool is_new) {
        for (int r = 0; r < table->child_count(); r++) {
            const xmlnode_t* row = table->child(r);
            rowkey_t k = key_of(row, keys, key_count);
            auto it = at.find(k);
            if (it == at.end()) {
                group_pair_t p{};
                p.old_row = p.new_row = -1;
                p.sort_key = k;
                it = at.emplace(k, pairs.size()).first;
                pairs.push_back(p);
            }
            group_pair_t& p = pairs[it->second];
            (is_new ? p.new_row : p.old_row) = r;
            for (int m = 0; m < measure_count; m++)
                (is_new ? p.new_value : p.old_value)[m] += cell_integer(row, measures[m].column);
        }
    };
    add_side(old_rows, false);
    add_side(new_rows, true);
    std::vector<const char*> names(keys, keys + key_count);
    for (int i = 0; i < copied_count; i++)
        names.push_back(copied[i]);
    const diff_side_t sides[2] = {old_rows, new_rows};
    write_pairs(pairs, sides, names.data(), (int)names.size(), measures, measure_count, keep, totals, 0, 0,
                append_rows_t{out});
}

namespace {

// Hexadecimal digits; anything else is 0.
uint64_t hex_text(const char* p)
{
    uint64_t v = 0;
    for (; p && *p; p++) {
        char c = *p;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return 0;
        v = (v << 4) | (uint64_t)d;
    }
    return v;
}

uint64_t hex_cell(const xmlnode_t* row, const char* column) { return hex_text(row->attr_or_null(column)); }

// Writes into each segment the number of the sorted addresses inside it.
void count_in_segments(xmlnode_t* segments, std::vector<uint64_t>& addresses, const char* column)
{
    std::sort(addresses.begin(), addresses.end());
    for (xmlnode_t* part : segments->children) {
        uint64_t start = hex_cell(part, "partstart");
        int64_t size = cell_integer(part, "partsize");
        uint64_t end = start + (uint64_t)(size > 0 ? size : 0);
        auto from = std::lower_bound(addresses.begin(), addresses.end(), start);
        auto to = std::lower_bound(addresses.begin(), addresses.end(), end);
        assign_int(part->attr(column), (int64_t)(to - from));
    }
}

}   // namespace

void count_segment_functions(xmlnode_t* segments, const xmlnode_t* functions, const char* column)
{
    std::vector<uint64_t> addresses;
    addresses.reserve((size_t)functions->child_count());
    for (const xmlnode_t* row : functions->children)
        addresses.push_back(hex_cell(row, "address"));
    count_in_segments(segments, addresses, column);
}

void count_segment_functions(xmlnode_t* segments, const table_t& functions, const char* column)
{
    std::vector<uint64_t> addresses((size_t)functions.rows, 0);
    const int c = functions.column("address");
    for (int r = 0; c >= 0 && r < functions.rows; r++)
        addresses[(size_t)r] = hex_text(functions.text(r, c));
    count_in_segments(segments, addresses, column);
}
