// Matching rows of two tables by hashed views of their key cells; nothing
// is copied until a result row is written.
#include "mapfile/mapdiff.h"

#include "common/core/strkey.h"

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

// A decimal integer with an optional sign; anything else is 0.
int64_t cell_integer(const xmlnode_t* row, const char* column)
{
    const char* p = row->attr_or_null(column);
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
void assign_int(string_t& cell_text, int64_t v)
{
    char buf[24];
    char* p = buf + sizeof buf;
    uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    do {
        *--p = (char)('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (v < 0)
        *--p = '-';
    cell_text.assign(p, (int)(buf + sizeof buf - p));
}

// A compared pair before its row is written: either side may be missing.
struct pair_t {
    const xmlnode_t* old_row;
    const xmlnode_t* new_row;
    int64_t old_value[4];
    int64_t new_value[4];
    int64_t delta[4];
    diff_status_t status;
    rowkey_t sort_key;
};

// The sort and the rows of a result, shared by both comparisons.
void write_pairs(std::vector<pair_t>& pairs, const char* const* names, int name_count, const diff_measure_t* measures,
                 int measure_count, diff_rows_t keep, xmlnode_t* out, diff_totals_t* totals)
{
    for (pair_t& p : pairs) {
        for (int m = 0; m < measure_count; m++)
            p.delta[m] = p.new_value[m] - p.old_value[m];
        p.status = status_of(p.old_row != nullptr, p.new_row != nullptr, p.delta, measure_count);
        if (totals) {
            for (int m = 0; m < measure_count && m < 4; m++) {
                totals->old_value[m] += p.old_value[m];
                totals->new_value[m] += p.new_value[m];
            }
            if (p.status < 5)
                totals->rows[p.status]++;
        }
    }
    if (keep == DIFF_CHANGED_ROWS)
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const pair_t& p) { return p.status == DIFF_SAME; }),
                    pairs.end());
    std::sort(pairs.begin(), pairs.end(), [](const pair_t& a, const pair_t& b) {
        int64_t da = a.delta[0] < 0 ? -a.delta[0] : a.delta[0];
        int64_t db = b.delta[0] < 0 ? -b.delta[0] : b.delta[0];
        if (da != db)
            return da > db;
        int c = compare_keys(a.sort_key, b.sort_key);
        if (c)
            return c < 0;
        return a.status < b.status;
    });
    std::vector<strkey_t> keys;
    for (int i = 0; i < name_count; i++)
        keys.emplace_back(names[i]);
    for (int m = 0; m < measure_count; m++) {
        keys.emplace_back(measures[m].old_column);
        keys.emplace_back(measures[m].new_column);
        keys.emplace_back(measures[m].delta_column);
    }
    static const strkey_t k_status("status");
    if (out->children.capacity() < out->children.count() + (int)pairs.size())
        out->children.set_capacity(out->children.count() + (int)pairs.size());
    for (const pair_t& p : pairs) {
        xmlnode_t* row = new xmlnode_t("", out);
        const xmlnode_t* named = p.new_row ? p.new_row : p.old_row;
        for (int i = 0; i < name_count; i++) {
            std::string_view v = cell(named, names[i]);
            row->attr(keys[(size_t)i]).assign(v.data() ? v.data() : "", (int)v.size());
        }
        for (int m = 0; m < measure_count; m++) {
            assign_int(row->attr(keys[(size_t)(name_count + 3 * m)]), p.old_value[m]);
            assign_int(row->attr(keys[(size_t)(name_count + 3 * m + 1)]), p.new_value[m]);
            assign_int(row->attr(keys[(size_t)(name_count + 3 * m + 2)]), p.delta[m]);
        }
        row->attr(k_status) = kStatusNames[p.status];
    }
}

const char* const kFunctionColumns[] = {"dllname", "funname", "classname", "objname"};
const char* const kFullKey[] = {"funname", "classname", "objname"};
const char* const kNameKey[] = {"funname", "classname"};
const diff_measure_t kCodeSize = {"codesize", "oldsize", "newsize", "delta"};

pair_t make_pair(const xmlnode_t* old_row, const xmlnode_t* new_row)
{
    pair_t p{};
    p.old_row = old_row;
    p.new_row = new_row;
    p.old_value[0] = old_row ? cell_integer(old_row, "codesize") : 0;
    p.new_value[0] = new_row ? cell_integer(new_row, "codesize") : 0;
    p.sort_key = key_of(new_row ? new_row : old_row, kFullKey, 3);
    return p;
}

}   // namespace

const char* diff_status_name(diff_status_t status) { return kStatusNames[status]; }

int64_t table_total(const xmlnode_t* table, const char* column)
{
    int64_t total = 0;
    for (const xmlnode_t* row : table->children)
        total += cell_integer(row, column);
    return total;
}

void diff_functions(const xmlnode_t* old_table, const xmlnode_t* new_table, diff_rows_t keep, xmlnode_t* out,
                    diff_totals_t* totals)
{
    const int n_old = old_table->child_count(), n_new = new_table->child_count();
    std::vector<int32_t> partner_of_new((size_t)n_new, -1);
    std::vector<char> old_taken((size_t)n_old, 0);

    // Name, class and object: equal ones pair in table (address) order.
    std::unordered_map<rowkey_t, std::vector<int32_t>, rowkey_hash_t> by_full;
    by_full.reserve((size_t)n_old);
    for (int i = n_old - 1; i >= 0; i--)
        by_full[key_of(old_table->child(i), kFullKey, 3)].push_back(i);
    for (int j = 0; j < n_new; j++) {
        auto it = by_full.find(key_of(new_table->child(j), kFullKey, 3));
        if (it == by_full.end() || it->second.empty())
            continue;
        int32_t i = it->second.back();
        it->second.pop_back();
        partner_of_new[(size_t)j] = i;
        old_taken[(size_t)i] = 1;
    }
    by_full.clear();

    // Name and class alone, when each table has it once: a function that moved.
    struct seen_t {
        int32_t old_row = -1, new_row = -1;
        int32_t old_count = 0, new_count = 0;
    };
    std::unordered_map<rowkey_t, seen_t, rowkey_hash_t> by_name;
    for (int i = 0; i < n_old; i++) {
        seen_t& s = by_name[key_of(old_table->child(i), kNameKey, 2)];
        s.old_count++;
        s.old_row = i;
    }
    for (int j = 0; j < n_new; j++) {
        auto it = by_name.find(key_of(new_table->child(j), kNameKey, 2));
        if (it == by_name.end())
            continue;
        it->second.new_count++;
        it->second.new_row = j;
    }
    for (const auto& entry : by_name) {
        const seen_t& s = entry.second;
        if (s.old_count == 1 && s.new_count == 1 && !old_taken[(size_t)s.old_row] &&
            partner_of_new[(size_t)s.new_row] < 0) {
            partner_of_new[(size_t)s.new_row] = s.old_row;
            old_taken[(size_t)s.old_row] = 1;
        }
    }
    by_name.clear();

    std::vector<pair_t> pairs;
    pairs.reserve((size_t)n_new);
    for (int j = 0; j < n_new; j++) {
        int32_t i = partner_of_new[(size_t)j];
        pairs.push_back(make_pair(i >= 0 ? old_table->child(i) : nullptr, new_table->child(j)));
    }
    for (int i = 0; i < n_old; i++)
        if (!old_taken[(size_t)i])
            pairs.push_back(make_pair(old_table->child(i), nullptr));
    write_pairs(pairs, kFunctionColumns, 4, &kCodeSize, 1, keep, out, totals);
}

void diff_groups(const xmlnode_t* old_rows, const xmlnode_t* new_rows, const char* const* keys, int key_count,
                 const diff_measure_t* measures, int measure_count, diff_rows_t keep, xmlnode_t* out,
                 diff_totals_t* totals)
{
    if (key_count > 4)
        key_count = 4;
    if (measure_count > 4)
        measure_count = 4;
    std::unordered_map<rowkey_t, size_t, rowkey_hash_t> at;
    std::vector<pair_t> pairs;
    auto add_side = [&](const xmlnode_t* table, bool is_new) {
        for (const xmlnode_t* row : table->children) {
            rowkey_t k = key_of(row, keys, key_count);
            auto it = at.find(k);
            if (it == at.end()) {
                pair_t p{};
                p.sort_key = k;
                it = at.emplace(k, pairs.size()).first;
                pairs.push_back(p);
            }
            pair_t& p = pairs[it->second];
            (is_new ? p.new_row : p.old_row) = row;
            for (int m = 0; m < measure_count; m++)
                (is_new ? p.new_value : p.old_value)[m] += cell_integer(row, measures[m].column);
        }
    };
    add_side(old_rows, false);
    add_side(new_rows, true);
    write_pairs(pairs, keys, key_count, measures, measure_count, keep, out, totals);
}

namespace {

uint64_t hex_cell(const xmlnode_t* row, const char* column)
{
    const char* p = row->attr_or_null(column);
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

}   // namespace

void count_segment_functions(xmlnode_t* segments, const xmlnode_t* functions, const char* column)
{
    std::vector<uint64_t> addresses;
    addresses.reserve((size_t)functions->child_count());
    for (const xmlnode_t* row : functions->children)
        addresses.push_back(hex_cell(row, "address"));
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
