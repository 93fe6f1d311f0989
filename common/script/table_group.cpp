// One pass over a table's rows into groups keyed by the group column's
// text, then the cells as the evaluator would print them and the order the
// executor sorts groups in.
#include "common/script/table_group.h"

#include "common/core/hashindex.h"
#include "common/script/expctx.h"
#include "common/script/expparse.h"
#include "common/script/query.h"
#include "common/script/value.h"

#include <cstring>
#include <vector>

namespace {

enum item_kind_t {
    ITEM_CELL,          // the column's cell in the group's first row
    ITEM_COUNT_ROWS,    // count(*)
    ITEM_COUNT_CELLS,   // count(column): the non-empty cells
    ITEM_SUM            // sum(column) over the non-empty cells
};

struct group_item_t {
    item_kind_t kind;
    int col;         // table column; -1 for count(*)
    int aggregate;   // its place among the aggregates, -1 for a cell
    string_t name;   // the result column, as the executor names it
};

bool bare(const expnode_t* n, int32_t opcode) { return n && n->opcode == opcode && !n->left && !n->right; }

// The items of a select list this file computes; false for any other.
bool read_items(const string_t& select, const table_t& table, std::vector<group_item_t>& items, int& aggregates)
{
    expparse_t parser;
    expnode_t* tree = parser.compile(select.c_str(), select.length());
    if (!tree)
        return false;
    array_t<expnode_t*> roots;
    collect_arguments(tree, roots);
    bool ok = roots.count() > 0;
    for (int i = 0; ok && i < roots.count(); i++) {
        const expnode_t* t = roots[i];
        if (bare(t, OP_VAR)) {
            const int col = table.column(t->name.c_str());
            items.push_back({ITEM_CELL, col, -1, t->name});
            ok = col >= 0;
            continue;
        }
        const expnode_t* arg = t->right;
        const bool star = bare(arg, OP_MUL);
        if ((t->opcode != OP_COUNT && t->opcode != OP_SUM) || !(star || bare(arg, OP_VAR)) ||
            (star && t->opcode != OP_COUNT)) {
            ok = false;
            break;
        }
        group_item_t item{star                    ? ITEM_COUNT_ROWS
                          : t->opcode == OP_COUNT ? ITEM_COUNT_CELLS
                                                  : ITEM_SUM,
                          star ? -1 : table.column(arg->name.c_str()), aggregates++, arg->name};
        item.name.append(t->opcode == OP_COUNT ? "_count" : "_sum");
        ok = star || item.col >= 0;
        items.push_back(item);
    }
    expnode_destroy_tree(tree);
    return ok;
}

// Group text -> group by its bytes, with a small cache by the stored
// pointer in front. Each writer keeps its own copy of a text, and the
// parser's writers take a few thousand rows each: a map of every pointer
// grew to 575,000 entries for 4,000 object names and took longer than
// hashing the bytes, while recent pointers hit the cache most of the time.
struct group_index_t {
    struct slot_t {
        const char* text = nullptr;
        int32_t group = -1;
    };
    static const size_t kCacheSize = 4096;   // a power of two
    std::vector<slot_t> cache = std::vector<slot_t>(kCacheSize);
    std::vector<slot_t> by_text;
    int32_t texts = 0;

    // The group of the text; `fresh` when it is none yet, made as number `next`.
    int32_t find_or_add(const char* text, int32_t next, bool& fresh)
    {
        fresh = false;
        slot_t& cached = cache[(((uint64_t)(uintptr_t)text * 0x9E3779B97F4A7C15ull) >> 40) & (kCacheSize - 1)];
        if (cached.text == text)
            return cached.group;
        cached = slot_t{text, find_text(text, next, fresh)};
        return cached.group;
    }

    void grow()
    {
        std::vector<slot_t> old;
        old.swap(by_text);
        by_text.resize(old.empty() ? 64 : old.size() * 2);
        const size_t mask = by_text.size() - 1;
        for (const slot_t& s : old) {
            if (!s.text)
                continue;
            size_t at = str_hash(s.text, table_text_length(s.text)) & mask;
            while (by_text[at].text)
                at = (at + 1) & mask;
            by_text[at] = s;
        }
    }

    int32_t find_text(const char* text, int32_t next, bool& fresh)
    {
        if ((size_t)(texts + 1) * 2 > by_text.size())
            grow();
        const int32_t len = table_text_length(text);
        const size_t mask = by_text.size() - 1;
        size_t at = str_hash(text, len) & mask;
        for (; by_text[at].text; at = (at + 1) & mask) {
            const char* other = by_text[at].text;
            if (table_text_length(other) == len && std::memcmp(other, text, (size_t)len) == 0)
                return by_text[at].group;
        }
        by_text[at] = slot_t{text, next};
        texts++;
        fresh = true;
        return next;
    }
};

struct groups_t {
    std::vector<int32_t> first_row;   // per group, in order of first appearance
    std::vector<int64_t> rows;        // per group
    std::vector<int64_t> counted;     // per group and aggregate: non-empty cells
    std::vector<number_sum_t> sums;   // per group and aggregate
};

void walk(const table_t& table, const array_t<int32_t>* order, int group_col, const std::vector<group_item_t>& items,
          int aggregates, groups_t& g)
{
    group_index_t index;
    const int n = order ? order->count() : table.rows;
    for (int k = 0; k < n; k++) {
        const int r = order ? (*order)[k] : k;
        if (r < 0 || r >= table.rows || (table.flags[r] & NODE_HIDDEN))
            continue;
        bool fresh;
        const int32_t at = index.find_or_add(table.text(r, group_col), (int32_t)g.first_row.size(), fresh);
        if (fresh) {
            g.first_row.push_back(r);
            g.rows.push_back(0);
            g.counted.resize(g.counted.size() + (size_t)aggregates);
            g.sums.resize(g.sums.size() + (size_t)aggregates);
        }
        g.rows[(size_t)at]++;
        for (const group_item_t& it : items) {
            if (it.kind != ITEM_COUNT_CELLS && it.kind != ITEM_SUM)
                continue;
            const char* cell = table.text(r, it.col);
            if (table_text_length(cell) == 0)
                continue;
            const size_t slot = (size_t)at * (size_t)aggregates + (size_t)it.aggregate;
            g.counted[slot]++;
            if (it.kind == ITEM_SUM)
                g.sums[slot].add(text_to_number(cell));
        }
    }
}

// The cells of each group, printed as the evaluator prints them, sorted by
// the group column as the executor sorts a result without ORDER BY.
void make_rows(const table_t& table, const std::vector<group_item_t>& items, int aggregates, const groups_t& g,
               const string_t& group_name, dataset_t* out)
{
    dataset_t result("");
    result.children.set_capacity((int)g.first_row.size());
    value_t value;
    for (size_t k = 0; k < g.first_row.size(); k++) {
        xmlnode_t* row = new xmlnode_t("");
        for (const group_item_t& it : items) {
            const size_t slot = k * (size_t)aggregates + (size_t)(it.aggregate < 0 ? 0 : it.aggregate);
            switch (it.kind) {
            case ITEM_CELL: {
                const byteview_t cell = table.cell(g.first_row[k], it.col);
                value_from_stored(cell.p, cell.len, value);
                break;
            }
            case ITEM_COUNT_ROWS: value_set_number(value, (double)g.rows[k]); break;
            case ITEM_COUNT_CELLS: value_set_number(value, (double)g.counted[slot]); break;
            case ITEM_SUM: value_set_number(value, g.sums[slot].total()); break;
            }
            value_display(value, row->attr(it.name.c_str()));
        }
        result.append_child(row);
    }
    array_t<int32_t> perm;
    rank_by_column(&result, group_name.c_str(), perm);
    reorder_rows(result.children, perm, 0, result.children.count());
    out->move_children(&result);
}

}   // namespace

bool table_group_select(const char* statement, const table_t& table, const array_t<int32_t>* order, dataset_t* out)
{
    if (table.rows == 0)
        return false;
    query_t q;
    query_split(statement, q);
    if (!q.where.empty() || !q.having.empty() || !q.order.empty() || !q.limit.empty())
        return false;
    string_t group = q.group;
    group.trim(" \t\r\n");
    if (group.empty() || group.find_char(',') >= 0)
        return false;
    std::vector<group_item_t> items;
    int aggregates = 0;
    if (!read_items(q.select, table, items, aggregates))
        return false;
    int group_col = -1;
    for (const group_item_t& it : items)
        if (it.name == group)
            group_col = it.kind == ITEM_CELL ? it.col : -2;
    if (group_col < 0)
        return false;
    groups_t g;
    walk(table, order, group_col, items, aggregates, g);
    make_rows(table, items, aggregates, g, group, out);
    return true;
}
