// The SELECT executor: select list, WHERE, GROUP BY, HAVING, ORDER BY and
// LIMIT over one dataset. Group keys are mixed-radix numbers of the
// ordinals of each group column's values; sorting compares cell text.
#include "common/script/query.h"

#include "common/core/hashindex.h"
#include "common/core/log.h"
#include "common/core/sort.h"
#include "common/core/tokenizer.h"
#include "common/script/expparse.h"
#include "common/script/table_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Texts shown to the user, in code page 936.
const char kNoFieldSuffix[] = "]\xD7\xD6\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA!";             // [%s]字段不存在!
// GROUP BY字段未找到, 请先在SELECT里加入该字段
const char kGroupMissing[] = "GROUP BY\xD7\xD6\xB6\xCE\xCE\xB4\xD5\xD2\xB5\xBD, \xC7\xEB\xCF\xC8\xD4\xDA"
                             "SELECT\xC0\xEF\xBC\xD3\xC8\xEB\xB8\xC3\xD7\xD6\xB6\xCE";
const char kOrderMissing[] = "ORDER BY\xD7\xD6\xB6\xCE\xCE\xB4\xD5\xD2\xB5\xBD, \xC7\xEB\xCF\xC8\xD4\xDA"
                             "SELECT\xC0\xEF\xBC\xD3\xC8\xEB\xB8\xC3\xD7\xD6\xB6\xCE";
const char kWhereError[] = "where >> syntax error";
// The same faults for a reader of English; the texts above are the
// second language's (the window shows them as they stand).
const char kCountEmptyEn[] = "count() empty!";
const char kCountEmptyZh[] = "\xCD\xB3\xBC\xC6\xD7\xD6\xB6\xCE\xBF\xD5!";
const char kNoFieldEn[] = "] no such column!";
const char kGroupMissingEn[] = "GROUP BY column not found: add it to the SELECT list first";
const char kOrderMissingEn[] = "ORDER BY column not found: add it to the SELECT list first";
const char kNoRowsEn[] = "the table has no rows";
const char kNoRowsZh[] = "\xB1\xED\xD6\xD0\xC3\xBB\xD3\xD0\xCA\xFD\xBE\xDD\xD0\xD0";   // 表中没有数据行
const char kNoColumnsEn[] = "the select list names no columns";
const char kNoColumnsZh[] = "SELECT\xC1\xD0\xB1\xED\xC3\xBB\xD3\xD0\xC1\xD0";   // SELECT列表没有列
const char kNoCompileEn[] = "the select list does not compile";
const char kNoCompileZh[] = "SELECT\xC1\xD0\xB1\xED\xCE\xDE\xB7\xA8\xB1\xE0\xD2\xEB";   // SELECT列表无法编译
const char kEmptySelectEn[] = "it is empty";
const char kEmptySelectZh[] = "\xCE\xAA\xBF\xD5";   // 为空
const char kTooExpensiveEn[] = "query too expensive";
const char kTooExpensiveZh[] = "\xB2\xE9\xD1\xAF\xBF\xAA\xCF\xFA\xB9\xFD\xB4\xF3";   // 查询开销过大

const char* const kAggregateSuffix[] = {"_count", "_sum", "_avg", "_min", "_max", "_merge", "_stdev", "_stvar"};

void lower_ascii(string_t& s)
{
    char* p = s.data();
    for (int i = 0; i < s.length(); i++) {
        unsigned char c = (unsigned char)p[i];
        if (is_lead_byte(c))
            i++;
        else if (c >= 'A' && c <= 'Z')
            p[i] = (char)(c + 32);
    }
}

void trim_term(string_t& s) { s.trim(" \t\r\n"); }

// The terms of a comma list, trimmed; empty terms are dropped.
void cut_terms(const string_t& text, array_t<string_t>& out)
{
    out.resize(0);
    int start = 0;
    for (int i = 0; i <= text.length(); i++) {
        if (i < text.length() && text[i] != ',')
            continue;
        string_t term = text.substr(start, i);
        trim_term(term);
        if (!term.empty())
            out.push_back(term);
        start = i + 1;
    }
}

void remove_all(string_t& s, const char* word, int len)
{
    for (int p = s.find(word, 0); p >= 0; p = s.find(word, p))
        s.erase(p, p + len);
}

struct item_t {
    expnode_t* tree;   // borrowed from the select tree, or owned (select *)
    string_t name;     // the result column
};

struct order_t {
    string_t column;
    bool descending;
};

expnode_t* compile_condition(expparse_t& parser, const string_t& text)
{
    if (text.empty())
        return nullptr;
    return parser.compile(text.c_str(), text.length());
}

// Cells a query may create (result cells, and the empty cells that grouping
// and sorting add where a row lacks a column), when the caller bounds it.
struct cellbudget_t {
    int64_t cap = 0;   // 0: unbounded
    int64_t used = 0;
    bool over = false;
    bool charge(int64_t n)
    {
        used += n;
        over = over || (cap > 0 && used > cap);
        return !over;
    }
};

void set_cell(xmlnode_t* row, const string_t& column, const value_t& value, cellbudget_t& budget)
{
    string_t& cell = row->attr(column.c_str());
    value_display(value, cell);
    budget.charge(1);
}

bool cells_equal(xmlnode_t* a, xmlnode_t* b, const array_t<order_t>& orders, int upto)
{
    for (int k = 0; k < upto; k++) {
        const char* c = orders[k].column.c_str();
        if (!a->attr(c).equals(b->attr(c)))
            return false;
    }
    return true;
}

void sort_result(dataset_t* result, const array_t<order_t>& orders)
{
    array_t<xmlnode_t*>& rows = result->children;
    int n = rows.count();
    array_t<int32_t> perm;
    rank_by_column(result, orders[0].column.c_str(), perm);
    if (orders[0].descending)
        reverse(perm);
    for (int k = 1; k < orders.count(); k++) {
        const char* column = orders[k].column.c_str();
        for (int s = 0; s < n;) {
            int e = s + 1;
            while (e < n && cells_equal(rows[perm[s]], rows[perm[e]], orders, k))
                e++;
            if (e - s > 1) {
                array_t<string_t> cells;
                array_t<int32_t> run_order;
                cells.set_capacity(e - s);
                run_order.set_capacity(e - s);
                for (int i = s; i < e; i++) {
                    cells.push_back(rows[perm[i]]->attr(column));
                    run_order.push_back(i - s);
                }
                sort_strings(cells, &run_order);
                if (orders[k].descending)
                    reverse(run_order);
                reorder_rows(perm, run_order, s, e - s);
            }
            s = e;
        }
    }
    reorder_rows(rows, perm, 0, n);
}

// A WHERE made only of comparisons between a column and a constant, joined
// by and/or, is evaluated straight from the cell text. The outcome is the
// one run() gives, byte for byte: every comparison is evaluated (run has no
// short cut), any failure fails, and a cell that is not a plain integer
// goes the long way through its 14-decimal value. While the evaluation
// trace is written, run() is used so that the trace shows every row.
struct fastwhere_t {
    struct leaf_t {
        strkey_t column;      // the identifier's name, shared with the cells
        const string_t* name;   // the same, to find it in a column table
        int32_t table_col;      // its column there (bind), as table_read_t::find gives it
        int32_t opcode;       // as if the column were on the left
        const value_t* constant;
        bool constant_integral;
        int64_t constant_integer;
    };
    static const size_t kMaxLeaves = 64;   // bounds the truth stack of eval
    std::vector<leaf_t> leaves;
    std::vector<int32_t> program;   // postfix: >= 0 a leaf, OP_AND / OP_OR negated
    int32_t nodes = 0;              // node evaluations that run() would count
    value_t scratch;

    static int32_t mirrored(int32_t op)
    {
        switch (op) {
        case OP_LT: return OP_GT;
        case OP_LE: return OP_GE;
        case OP_GT: return OP_LT;
        case OP_GE: return OP_LE;
        default: return op;
        }
    }

    bool add_leaf(expnode_t* n)
    {
        if (!op_is_comparison(n->opcode) || !n->left || !n->right)
            return false;
        expnode_t* var = n->left;
        expnode_t* constant = n->right;
        int32_t op = n->opcode;
        if (var->opcode != OP_VAR) {
            std::swap(var, constant);
            op = mirrored(op);
        }
        if (var->opcode != OP_VAR || var->left || var->right || constant->left || constant->right)
            return false;
        if (constant->opcode != OP_NUMBER && constant->opcode != OP_STRING)
            return false;
        if (leaves.size() >= kMaxLeaves || std::memchr(var->name.c_str(), 0, (size_t)var->name.length()))
            return false;
        int64_t i = 0;
        bool integral = integer_number_text(constant->value, &i);
        program.push_back((int32_t)leaves.size());
        leaves.push_back(leaf_t{strkey_t(var->name.c_str()), &var->name, -1, op, &constant->value, integral, i});
        nodes += 3;
        return true;
    }

    // Post order over and/or nodes with comparisons as leaves.
    bool build(expnode_t* root)
    {
        if (!root || (g_eval_trace && g_log_enabled))
            return false;
        std::vector<std::pair<expnode_t*, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [n, expanded] = stack.back();
            stack.pop_back();
            if (n->opcode == OP_AND || n->opcode == OP_OR) {
                if (!n->left || !n->right)
                    return false;
                if (expanded) {
                    program.push_back(-n->opcode);
                    nodes++;
                    continue;
                }
                stack.push_back({n, true});
                stack.push_back({n->right, false});
                stack.push_back({n->left, false});
                continue;
            }
            if (!add_leaf(n))
                return false;
        }
        return true;
    }

    // The columns of the leaves in a column table.
    void bind(const table_read_t& t)
    {
        for (leaf_t& l : leaves)
            l.table_col = t.find(*l.name);
    }

    // -1 a leaf failed; else the truth of one comparison on this row.
    int leaf(const leaf_t& l, xmlnode_t* row)
    {
        const strmap_t<string_t>& cells = row->attrs;
        if (cells.count() == 0)
            return -1;
        int k = cells.find(l.column);
        if (k < 0)
            return -1;
        const string_t& cell = cells.value(k);
        return compare(l, cell.c_str(), cell.length());
    }

    int leaf(const leaf_t& l, const table_read_t& t, int32_t row)
    {
        if (t.cell_count() == 0 || l.table_col == -1)
            return -1;
        byteview_t cell = t.cell(row, l.table_col);
        return compare(l, cell.p, cell.len);
    }

    // -1 the comparison fails on this cell, else its truth.
    int compare(const leaf_t& l, const char* cell, int len)
    {
        const value_t& c = *l.constant;
        bool cell_number = len > 0 && is_number(cell, len);
        if (l.opcode == OP_EQ || l.opcode == OP_NE) {
            bool same;
            if (value_is_string(c)) {
                if (cell_number)
                    return -1;
                same = len == c.length() - 1 && std::memcmp(cell, c.c_str() + 1, (size_t)len) == 0;
            } else {
                if (!cell_number)
                    return -1;
                int64_t i;
                if (small_integer_text(cell, len, &i)) {
                    same = l.constant_integral && i == l.constant_integer;
                } else {
                    value_from_stored(cell, len, scratch);
                    same = scratch.equals(c);
                }
            }
            return (l.opcode == OP_EQ) == same ? 1 : 0;
        }
        if (!cell_number || !value_is_number(c))
            return -1;
        double x;
        int64_t i;
        if (small_integer_text(cell, len, &i)) {
            x = (double)i;
        } else {
            value_from_stored(cell, len, scratch);
            x = value_to_number(scratch);
        }
        double y = value_to_number(c);
        bool b = l.opcode == OP_LT ? x < y : l.opcode == OP_LE ? x <= y : l.opcode == OP_GT ? x > y : x >= y;
        return b ? 1 : 0;
    }

    // -1 when run() would fail, else the truth of the condition on the
    // context's row (a record, or a row of its column table).
    int eval(expctx_t& ctx)
    {
        if (!ctx.charge_steps(nodes))
            return -1;
        bool truth[kMaxLeaves];
        int top = 0;
        bool failed = false;
        for (int32_t p : program) {
            if (p >= 0) {
                const leaf_t& l = leaves[(size_t)p];
                int t = ctx.record ? leaf(l, ctx.record) : leaf(l, *ctx.table, ctx.row);
                failed = failed || t < 0;
                truth[top++] = t > 0;
                continue;
            }
            if (top < 2)
                return -1;
            bool r = truth[--top];
            bool l = truth[--top];
            truth[top++] = -p == OP_AND ? (l && r) : (l || r);
        }
        return failed || top != 1 ? -1 : (truth[0] ? 1 : 0);
    }
};

// ORDER BY with LIMIT n on a plain select: only the n rows that sort first
// can survive, so a row is built only when it beats the worst of the n kept
// so far (rows equal in every order column may come out in any order, so a
// tie may be dropped). The kept rows then go through the usual sort and cut.
// A row whose order cell would be missing falls back to the full pass,
// since sorting creates such cells on the rows it compares.
struct topn_t {
    struct kept_t {
        std::vector<string_t> keys;
        xmlnode_t* row;
    };
    const array_t<order_t>* orders = nullptr;
    std::vector<std::vector<int>> sources;   // per order column: the items that write it
    size_t limit = 0;
    std::vector<kept_t> heap;                // the worst kept row at the front
    std::vector<string_t> keys;
    cellbudget_t* budget = nullptr;

    ~topn_t() { clear(); }
    void clear()
    {
        for (kept_t& k : heap)
            delete k.row;
        heap.clear();
    }

    void init(const array_t<order_t>& o, const std::vector<item_t>& items, long long n, cellbudget_t& b)
    {
        budget = &b;
        orders = &o;
        limit = (size_t)n;
        sources.assign((size_t)o.count(), {});
        for (int k = 0; k < o.count(); k++)
            for (size_t i = 0; i < items.size(); i++)
                if (items[i].name == o[k].column)
                    sources[(size_t)k].push_back((int)i);
        keys.resize((size_t)o.count());
    }

    // < 0 when a sorts before b.
    int compare(const std::vector<string_t>& a, const std::vector<string_t>& b) const
    {
        for (size_t k = 0; k < a.size(); k++) {
            int c = compare_bytes(a[k], b[k]);
            if (c)
                return (*orders)[(int)k].descending ? -c : c;
        }
        return 0;
    }

    // The display text of the last item that writes order column k; false
    // when none succeeds (the cell would be missing, and sorting would
    // create it empty).
    bool order_key(size_t k, expctx_t& ctx, std::vector<item_t>& items)
    {
        bool got = false;
        for (int i : sources[k]) {
            if (run(items[(size_t)i].tree, ctx)) {
                value_display(items[(size_t)i].tree->value, keys[k]);
                got = true;
            }
        }
        if (!got)
            keys[k].truncate(0);
        return got;
    }

    // False when a row to keep would lack an order cell (the caller falls
    // back). Later keys are only computed when the earlier ones tie with the
    // worst kept row; rows that are dropped need none of their cells.
    bool offer(expctx_t& ctx, std::vector<item_t>& items)
    {
        if (limit == 0)
            return true;
        bool full = heap.size() == limit;
        bool better = !full;
        bool complete = true;
        for (size_t k = 0; k < sources.size(); k++) {
            complete = order_key(k, ctx, items) && complete;
            if (ctx.exhausted)
                return true;
            if (better)
                continue;
            int c = compare_bytes(keys[k], heap.front().keys[k]);
            if ((*orders)[(int)k].descending)
                c = -c;
            if (c > 0)
                return true;
            better = c < 0;
        }
        if (!better)
            return true;   // equal to the worst kept row in every column
        if (!complete)
            return false;
        auto later = [this](const kept_t& a, const kept_t& b) { return compare(a.keys, b.keys) < 0; };
        if (full) {
            std::pop_heap(heap.begin(), heap.end(), later);
            delete heap.back().row;
            heap.pop_back();
        }
        xmlnode_t* out = new xmlnode_t("");
        for (item_t& it : items)
            if (run(it.tree, ctx))
                set_cell(out, it.name, it.tree->value, *budget);
        heap.push_back({keys, out});
        std::push_heap(heap.begin(), heap.end(), later);
        return true;
    }

    void move_into(dataset_t* result)
    {
        for (kept_t& k : heap)
            result->append_child(k.row);
        heap.clear();
    }
};

}   // namespace

void query_split(const char* text, query_t& query)
{
    string_t* clauses[] = {&query.select, &query.where, &query.group, &query.having,
                           &query.order,  &query.limit, &query.from};
    for (string_t* c : clauses)
        c->clear();
    if (!text)
        return;
    string_t* current = nullptr;   // words before the first keyword have no clause
    bool drop_next = false;
    tokenizer_t words;
    words.init(text, " \t\r\n");
    while (const char* w = words.next_token()) {
        string_t word(w, words.token_len);
        lower_ascii(word);
        if (drop_next) {
            drop_next = false;
            continue;
        }
        if (word == "select") {
            current = &query.select;
        } else if (word == "from") {
            current = &query.from;
        } else if (word == "where") {
            current = &query.where;
        } else if (word == "having") {
            current = &query.having;
        } else if (word == "limit") {
            current = &query.limit;
        } else if (word == "group" || word == "order") {
            current = word == "group" ? &query.group : &query.order;
            drop_next = true;
        } else if (current) {
            current->append(' ');
            current->append(word);
        }
    }
    for (string_t* c : clauses) {
        c->trim(" ");
        remove_all(*c, "\r", 1);
        remove_all(*c, "\n", 1);
    }
}

// ---------------------------------------------------------------------------
// query_select: a short driver over one state record, one function per phase.

namespace {

// Everything one query owns while it runs; released on every return path.
// The rows a statement reads: a dataset's records, or the rows of a column
// table (in an order) read as the records table_rows would make of them.
// Row i is the i-th record, or the table row rows[i].
struct source_t {
    dataset_t* records = nullptr;
    table_read_t table;   // table.table set for a column table
    std::vector<int32_t> rows;

    int count() const { return records ? records->children.count() : (int)rows.size(); }
    bool hidden(int i) const
    {
        return ((records ? records->children[i]->flags : table.table->flags[rows[(size_t)i]]) & NODE_HIDDEN) != 0;
    }
    // The columns of the first row, which name the items of "select *".
    int first_columns() const { return records ? records->children[0]->attrs.count() : table.table->column_count(); }
    const string_t& first_column(int k) const
    {
        return records ? records->children[0]->attrs.key(k) : table.table->names[k];
    }
    bool first_has(const string_t& name) const
    {
        return records ? records->children[0]->attr_find(name.c_str()) >= 0 : table.table->column(name.c_str()) >= 0;
    }
    // The context reads row i: identifiers its cells, aggregates nothing.
    void point_at(expctx_t& ctx, int i) const
    {
        if (records) {
            ctx.record = records->children[i];
            return;
        }
        ctx.record = nullptr;
        ctx.row = rows[(size_t)i];
        ctx.rows_count = -1;
    }
};

// The groups of a grouped select, in order of first appearance. Over
// records each group record borrows its rows as children; over a table its
// rows are a stretch of members (filled after the row pass).
struct groups_t {
    std::vector<int32_t> keys;   // per group
    intindex_t index;
    std::vector<xmlnode_t*> records;     // the result row of each group; null once moved (over a table, until made)
    std::vector<int32_t> joined_row;     // over a table: each row that joined a group ...
    std::vector<int32_t> joined_group;   // ... and the group it joined, in row order
    std::vector<int32_t> start;          // over a table: each group's first member; one more at the end
    std::vector<int32_t> members;        // table rows, group by group

    // Over a table: the members of each group, in the order they joined.
    void gather()
    {
        const size_t n = records.size();
        start.assign(n + 1, 0);
        for (int32_t g : joined_group)
            start[(size_t)g + 1]++;
        for (size_t g = 0; g < n; g++)
            start[g + 1] += start[g];
        members.resize(joined_row.size());
        std::vector<int32_t> at(start.begin(), start.end() - 1);
        for (size_t j = 0; j < joined_row.size(); j++)
            members[(size_t)at[(size_t)joined_group[j]]++] = joined_row[j];
        std::vector<int32_t>().swap(joined_row);
        std::vector<int32_t>().swap(joined_group);
    }
};

struct select_t {
    query_t& query;
    source_t source;
    expparse_t select_parser, where_parser, having_parser;
    expnode_t* select_tree = nullptr;
    expnode_t* where_tree = nullptr;
    expnode_t* having_tree = nullptr;
    array_t<expnode_t*> star_items;    // identifiers made for "select *"
    std::vector<item_t> items;
    array_t<string_t> group_columns;
    array_t<order_t> orders;
    // Per group column: cell text -> ordinal, and every visible row's ordinals.
    std::vector<strmap_t<int32_t>> dictionaries;
    std::vector<int32_t> ordinals;
    cellbudget_t cells;
    expctx_t row_ctx;
    fastwhere_t fast;
    bool fast_where = false;
    topn_t top;
    bool use_top = false;
    // A select over a table may keep its rows (or groups) by column, as
    // long as every item gives a cell on every one (the first that lacks one
    // turns those so far into records, as the record path made them).
    table_t* by_column = nullptr;
    bool columnar = false;
    std::vector<int> item_column;      // per item: its column in by_column
    string_t text;                     // a cell's display text on its way there
    bool single_count = false;         // the select list is one count item
    long long limit_n = 0;
    groups_t groups;
    dataset_t* result = nullptr;

    explicit select_t(query_t& q) : query(q) {}
    ~select_t()
    {
        expnode_destroy_tree(select_tree);
        expnode_destroy_tree(where_tree);
        expnode_destroy_tree(having_tree);
        for (expnode_t* n : star_items)
            delete n;
        for (xmlnode_t* g : groups.records) {
            if (!g)   // already moved into the result
                continue;
            g->children.clear();
            delete g;
        }
        delete result;
    }

    int ngroups() const { return group_columns.count(); }
    bool is_column(const string_t& term) const
    {
        for (const item_t& it : items)
            if (it.name == term)
                return true;
        return false;
    }
};

void set_failure(query_t& q, query_error_kind_t kind, const char* english, const char* chinese)
{
    q.failure.kind = kind;
    q.failure.english = english;
    q.failure.chinese = chinese;
}

bool too_expensive(select_t& s)
{
    s.query.too_expensive = true;
    set_failure(s.query, QUERY_TOO_EXPENSIVE, kTooExpensiveEn, kTooExpensiveZh);
    return false;
}

// The executor compiles without a log; a select list that fails is compiled
// again with one to say why.
bool bad_select(select_t& s)
{
    query_error_t& f = s.query.failure;
    f.kind = QUERY_BAD_SELECT;
    if (s.select_tree) {
        f.english = kNoColumnsEn;
        f.chinese = kNoColumnsZh;
        return false;
    }
    expctx_t ctx;
    expparse_t parser;
    parser.context = &ctx;
    expnode_t* tree = parser.compile(s.query.select.c_str(), s.query.select.length());
    bool compiled = tree != nullptr;
    expnode_destroy_tree(tree);
    if (compiled) {
        f.english = kNoColumnsEn;
        f.chinese = kNoColumnsZh;
        return false;
    }
    f.english = kNoCompileEn;
    f.chinese = kNoCompileZh;
    if (!ctx.error_english.empty()) {
        f.english.append(": ");
        f.english.append(ctx.error_english);
        f.chinese.append(": ");
        f.chinese.append(ctx.error_chinese);
    } else if (s.query.select.empty()) {
        f.english.append(": ");
        f.english.append(kEmptySelectEn);
        f.chinese.append(": ");
        f.chinese.append(kEmptySelectZh);
    }
    return false;
}

// The column name of an aggregate item, or false when the item is at fault.
bool name_aggregate(select_t& s, const expnode_t* t, string_t& name)
{
    query_t& q = s.query;
    expnode_t* arg = t->right;
    if (!arg) {
        q.error.append(kCountEmptyEn);
        q.error.append('|');
        q.error.append(kCountEmptyZh);
        set_failure(q, QUERY_COUNT_EMPTY, kCountEmptyEn, kCountEmptyZh);
        return false;
    }
    bool star = arg->opcode == OP_MUL && !arg->left && !arg->right;
    if (!star && !s.source.first_has(arg->name)) {
        string_t text("["), english("[");
        text.append(arg->name);
        text.append(kNoFieldSuffix);
        english.append(arg->name);
        english.append(kNoFieldEn);
        q.error.append(text);
        q.error.append('|');
        q.error.append(text);
        set_failure(q, QUERY_NO_FIELD, english.c_str(), text.c_str());
        return false;
    }
    name = arg->name;
    name.append(kAggregateSuffix[t->opcode - OP_COUNT]);
    return true;
}

// The select items and their column names.
bool compile_items(select_t& s)
{
    s.select_tree = s.select_parser.compile(s.query.select.c_str(), s.query.select.length());
    if (!s.select_tree)
        return bad_select(s);
    array_t<expnode_t*> roots;
    collect_arguments(s.select_tree, roots);
    if (roots.empty())
        return bad_select(s);
    if (roots.count() == 1 && roots[0]->opcode == OP_MUL && !roots[0]->left && !roots[0]->right) {
        for (int i = 0; i < s.source.first_columns(); i++) {
            expnode_t* id = new expnode_t;
            id->opcode = OP_VAR;
            id->name = s.source.first_column(i);
            s.star_items.push_back(id);
            s.items.push_back({id, id->name});
        }
        return true;
    }
    for (int i = 0; i < roots.count(); i++) {
        expnode_t* t = roots[i];
        item_t item{t, string_t()};
        if (op_is_aggregate(t->opcode)) {
            if (!name_aggregate(s, t, item.name))
                return false;
        } else if (t->opcode == OP_VAR) {
            item.name = t->name;
        } else {
            item.name.format("Expr%d", i + 1);
        }
        s.items.push_back(item);
    }
    return true;
}

// Group and order terms must name select columns.
bool resolve_columns(select_t& s)
{
    query_t& q = s.query;
    cut_terms(q.group, s.group_columns);
    for (const string_t& g : s.group_columns) {
        if (!s.is_column(g)) {
            q.error.append(kGroupMissing);
            q.error.append('|');
            q.error.append(kGroupMissing);
            set_failure(q, QUERY_GROUP_COLUMN, kGroupMissingEn, kGroupMissing);
            return false;
        }
    }
    array_t<string_t> terms;
    cut_terms(q.order, terms);
    for (string_t& t : terms) {
        bool desc = t.find("desc") >= 0 || t.find("DESC") >= 0;
        remove_all(t, "desc", 4);
        remove_all(t, "DESC", 4);
        trim_term(t);
        if (t.empty())
            continue;
        if (!s.is_column(t)) {
            set_failure(q, QUERY_ORDER_COLUMN, kOrderMissingEn, kOrderMissing);
            return false;
        }
        s.orders.push_back({t, desc});
    }
    // Conditions: one that does not compile is no condition.
    s.where_tree = compile_condition(s.where_parser, q.where);
    s.having_tree = compile_condition(s.having_parser, q.having);
    return true;
}

// The ordinal of a group cell's text in its column's dictionary, the next
// one when the text is new.
int32_t ordinal_of(strmap_t<int32_t>& dict, const char* text, int len, int64_t& probes)
{
    int at = dict.find(text, len, &probes);
    if (at >= 0)
        return dict.value(at);
    int32_t next = dict.count();
    dict.get(text, len) = next;
    return next;
}

// Reading a group cell creates it empty where a record lacks it, and later
// phases then read that cell. A table's rows all lack the same columns, so
// they become its empty columns; each visible row pays for its cells.
bool table_dictionaries(select_t& s, int64_t& probes)
{
    const int ngroups = s.ngroups();
    table_read_t& t = s.source.table;
    std::vector<int> cols((size_t)ngroups);
    for (int k = 0; k < ngroups; k++) {
        const string_t& g = s.group_columns[k];
        if (t.find(g) == -1)
            t.empty_columns.push_back(g);
        cols[(size_t)k] = t.find(g);
    }
    const int64_t made = t.empty_columns.count();
    const int nrows = s.source.count();
    for (int i = 0; i < nrows; i++) {
        if (s.source.hidden(i))
            continue;
        if (s.cells.cap > 0 && made > 0 && !s.cells.charge(made))
            return too_expensive(s);
        const int32_t r = s.source.rows[(size_t)i];
        for (int k = 0; k < ngroups; k++) {
            byteview_t cell = t.cell(r, cols[(size_t)k]);
            s.ordinals[(size_t)i * ngroups + k] = ordinal_of(s.dictionaries[(size_t)k], cell.p, cell.len, probes);
        }
        if ((i & 1023) == 1023) {
            if (!s.row_ctx.charge_steps(probes))
                return too_expensive(s);
            probes = 0;
        }
    }
    return true;
}

bool record_dictionaries(select_t& s, int64_t& probes)
{
    const int ngroups = s.ngroups();
    array_t<xmlnode_t*>& rows = s.source.records->children;
    const int nrows = rows.count();
    std::vector<strkey_t> keys;
    for (const string_t& g : s.group_columns)
        keys.emplace_back(g.c_str());
    int guess = rows[0]->attrs.find(keys[0]);
    for (int i = 0; i < nrows; i++) {
        if (i + 16 < nrows)
            __builtin_prefetch(rows[i + 16]);
        if (i + 8 < nrows)
            prefetch_cell(rows[i + 8], guess);
        xmlnode_t* row = rows[i];
        if (row->flags & NODE_HIDDEN)
            continue;
        for (int k = 0; k < ngroups; k++) {
            if (s.cells.cap > 0 && row->attrs.find(keys[(size_t)k]) < 0 && !s.cells.charge(1))
                return too_expensive(s);
            const string_t& cell = row->attr(keys[(size_t)k]);
            s.ordinals[(size_t)i * ngroups + k] =
                ordinal_of(s.dictionaries[(size_t)k], cell.c_str(), cell.length(), probes);
        }
        if ((i & 1023) == 1023) {
            if (!s.row_ctx.charge_steps(probes))
                return too_expensive(s);
            probes = 0;
        }
    }
    return true;
}

// Each group column's dictionary, with every visible row's ordinals kept for its key.
bool build_dictionaries(select_t& s)
{
    const int ngroups = s.ngroups();
    if (ngroups == 0)
        return true;
    const int nrows = s.source.count();
    if (!s.cells.charge((int64_t)nrows * ngroups))
        return too_expensive(s);
    s.dictionaries.resize((size_t)ngroups);
    s.ordinals.resize((size_t)nrows * ngroups);
    // Key comparisons are work like evaluations: a table whose keys chain
    // up in the dictionaries must meet the step limit, not run on.
    s.row_ctx.limits = s.query.limits;
    int64_t probes = 0;
    bool ok = s.source.records ? record_dictionaries(s, probes) : table_dictionaries(s, probes);
    if (ok && !s.row_ctx.charge_steps(probes))
        return too_expensive(s);
    return ok;
}

// 1 the row passes WHERE, 0 it does not, -1 WHERE failed on it.
int where_verdict(select_t& s)
{
    if (!s.where_tree)
        return 1;
    if (s.fast_where)
        return s.fast.eval(s.row_ctx);
    if (!run(s.where_tree, s.row_ctx))
        return -1;
    return s.where_tree->value == "b0" ? 0 : 1;
}

enum row_step_t { ROW_NEXT, ROW_STOP };

// Without group columns: one result row per passing row (or the kept few of
// ORDER BY with LIMIT; or the single count row, which ends the pass).
// The rows kept by column become records, and the row in progress, whose
// item `failed` gave no cell, is finished as a record.
void leave_columns(select_t& s, size_t failed)
{
    table_rows(*s.by_column, s.result);
    s.by_column->clear();
    s.columnar = false;
    xmlnode_t* out = new xmlnode_t("", s.result);
    for (size_t j = 0; j < failed; j++)
        value_display(s.items[j].tree->value, out->attr(s.items[j].name.c_str()));
    for (size_t j = failed + 1; j < s.items.size(); j++)
        if (run(s.items[j].tree, s.row_ctx))
            set_cell(out, s.items[j].name, s.items[j].tree->value, s.cells);
}

row_step_t columnar_row(select_t& s)
{
    expctx_t& ctx = s.row_ctx;
    table_t& t = *s.by_column;
    const int r = t.add_rows(1);
    for (size_t k = 0; k < s.items.size(); k++) {
        item_t& it = s.items[k];
        if (!run(it.tree, ctx)) {
            // Out of budget the result is none, whatever form it has.
            if (ctx.exhausted)
                return ROW_STOP;
            t.drop_rows_from(r);
            leave_columns(s, k);
            break;
        }
        value_display(it.tree->value, s.text);
        t.set_cell(r, s.item_column[k], s.text.c_str(), s.text.length());
        s.cells.charge(1);
    }
    return ctx.exhausted || s.cells.over ? ROW_STOP : ROW_NEXT;
}

row_step_t plain_row(select_t& s, bool& restart)
{
    expctx_t& ctx = s.row_ctx;
    if (s.columnar)
        return columnar_row(s);
    if (s.use_top) {
        restart = !s.top.offer(ctx, s.items);
        return restart || ctx.exhausted || s.cells.over ? ROW_STOP : ROW_NEXT;
    }
    xmlnode_t* out = new xmlnode_t("", s.result);
    if (s.single_count) {
        // Over the whole source, hidden rows included.
        if (s.source.records) {
            ctx.record = s.source.records;
        } else {
            ctx.record = nullptr;
            ctx.row = -1;
            ctx.rows = s.source.rows.data();
            ctx.rows_count = (int32_t)s.source.rows.size();
        }
        string_t& cell = out->attr(s.items[0].name.c_str());
        if (run(s.items[0].tree, ctx))
            value_display(s.items[0].tree->value, cell);
        return ROW_STOP;
    }
    for (item_t& it : s.items)
        if (run(it.tree, ctx))
            set_cell(out, it.name, it.tree->value, s.cells);
    return ctx.exhausted || s.cells.over ? ROW_STOP : ROW_NEXT;
}

// With group columns: the row joins the group of its key (the last group
// column the least significant digit), made at the end when new.
void group_row(select_t& s, int i)
{
    const int ngroups = s.ngroups();
    uint32_t key = 0, multiplier = 1;
    for (int k = ngroups - 1; k >= 0; k--) {
        key += (uint32_t)s.ordinals[(size_t)i * ngroups + k] * multiplier;
        multiplier *= (uint32_t)s.dictionaries[(size_t)k].count();
    }
    groups_t& gs = s.groups;
    int64_t probes = 0;
    int g = gs.index.find(gs.keys.data(), (int)gs.keys.size(), (int32_t)key, &probes);
    s.row_ctx.charge_steps(probes);
    if (g < 0) {
        gs.keys.push_back((int32_t)key);
        // Over a table a group's record is made when its cells are: a million
        // groups that HAVING drops never exist at once.
        gs.records.push_back(s.source.records ? new xmlnode_t("") : nullptr);
        gs.index.insert(gs.keys.data(), (int)gs.keys.size());
        g = (int)gs.keys.size() - 1;
    }
    if (s.source.records) {
        gs.records[(size_t)g]->children.push_back(s.source.records->children[i]);
    } else {
        gs.joined_row.push_back(s.source.rows[(size_t)i]);
        gs.joined_group.push_back(g);
    }
}

// One walk over the visible rows; restart is set when the kept few of
// ORDER BY with LIMIT cannot serve and the full pass must run instead.
void walk_rows(select_t& s, bool& restart)
{
    const int n = s.source.count();
    for (int i = 0; i < n; i++) {
        if (s.source.hidden(i))
            continue;
        s.source.point_at(s.row_ctx, i);
        int verdict = where_verdict(s);
        if (verdict < 0) {
            if (!s.row_ctx.exhausted)
                set_failure(s.query, QUERY_WHERE_FAILED, kWhereError, kWhereError);
            return;
        }
        if (verdict == 0)
            continue;
        if (s.ngroups() > 0) {
            group_row(s, i);
            if (s.row_ctx.exhausted)
                return;
        } else if (plain_row(s, restart) == ROW_STOP)
            return;
    }
}

bool row_pass(select_t& s)
{
    query_t& q = s.query;
    s.fast_where = q.shortcuts && s.fast.build(s.where_tree);
    if (s.fast_where && !s.source.records)
        s.fast.bind(s.source.table);
    s.row_ctx.limits = q.limits;
    s.row_ctx.keep_lists = true;
    if (!s.source.records)
        s.row_ctx.table = &s.source.table;
    s.result = new dataset_t("");
    s.single_count = s.items.size() == 1 && s.items[0].tree->opcode == OP_COUNT;
    s.limit_n = text_to_integer(q.limit.c_str());
    s.use_top = q.shortcuts && s.ngroups() == 0 && !s.single_count && !s.orders.empty() && !q.limit.empty();
    if (s.use_top)
        s.top.init(s.orders, s.items, s.limit_n < 0 ? 0 : s.limit_n, s.cells);
    s.columnar = s.by_column && !s.single_count && !s.use_top;
    if (s.columnar) {
        s.by_column->clear();
        for (const item_t& it : s.items)
            s.item_column.push_back(s.by_column->add_column(it.name.c_str()));
    }
    bool restart = false;
    do {
        if (restart) {
            s.top.clear();
            s.use_top = restart = false;
        }
        walk_rows(s, restart);
    } while (restart && !s.row_ctx.exhausted && !s.cells.over);
    if (s.use_top)
        s.top.move_into(s.result);
    if (s.row_ctx.exhausted || s.cells.over)
        return too_expensive(s);
    if (!s.source.records && s.ngroups() > 0)
        s.groups.gather();
    return true;
}

// The context reads group g: aggregates over its rows, identifiers the
// group's own cells (HAVING) or, with first_row, its first row's.
void point_at_group(select_t& s, expctx_t& ctx, size_t g, xmlnode_t* group, bool first_row)
{
    groups_t& gs = s.groups;
    if (s.source.records) {
        ctx.record = first_row ? group->children[0] : group;
        return;
    }
    const int32_t* rows = gs.members.data() + gs.start[g];
    ctx.record = first_row ? nullptr : group;
    ctx.row = first_row ? rows[0] : -1;
    ctx.rows = first_row ? nullptr : rows;
    ctx.rows_count = first_row ? -1 : gs.start[g + 1] - gs.start[g];
}

// A kept group whose every item gave a cell joins the rows kept by column.
void keep_group_by_column(select_t& s, const xmlnode_t* group)
{
    table_t& t = *s.by_column;
    const int r = t.add_rows(1);
    for (size_t k = 0; k < s.items.size(); k++) {
        const string_t& cell = group->attrs.value(group->attrs.find(s.items[k].name));
        t.set_cell(r, s.item_column[k], cell.c_str(), cell.length());
    }
}

// A kept group that lacks a cell: the groups kept by column before it
// become records, as the record path made them, and so do the later ones.
void leave_group_columns(select_t& s)
{
    table_rows(*s.by_column, s.result);
    s.by_column->clear();
    s.columnar = false;
}

// Each group's cells (aggregates over its rows, other items from its first
// row), then HAVING; without order columns the group columns sort the result.
bool group_pass(select_t& s)
{
    if (s.ngroups() == 0)
        return true;
    expctx_t ctx;
    ctx.limits = s.query.limits;
    ctx.keep_lists = true;
    ctx.steps_used = s.row_ctx.steps_used;
    ctx.bytes_used = s.row_ctx.bytes_used;
    ctx.table = s.row_ctx.table;
    std::vector<xmlnode_t*>& groups = s.groups.records;
    for (size_t g = 0; g < groups.size(); g++) {
        xmlnode_t* group = groups[g] ? groups[g] : new xmlnode_t("");
        groups[g] = group;
        bool complete = true;
        for (item_t& it : s.items) {
            point_at_group(s, ctx, g, group, !op_is_aggregate(it.tree->opcode));
            if (run(it.tree, ctx))
                set_cell(group, it.name, it.tree->value, s.cells);
            else
                complete = false;
        }
        bool keep = true;
        if (s.having_tree) {
            point_at_group(s, ctx, g, group, false);
            keep = !(run(s.having_tree, ctx) && s.having_tree->value == "b0");
        }
        if (ctx.exhausted || s.cells.over)
            return too_expensive(s);
        group->children.clear();
        groups[g] = nullptr;
        if (keep && s.columnar && complete) {
            keep_group_by_column(s, group);
            keep = false;
        } else if (keep && s.columnar) {
            leave_group_columns(s);
        }
        if (keep)
            s.result->append_child(group);
        else
            delete group;
    }
    groups.clear();
    if (s.orders.empty())
        for (const string_t& c : s.group_columns)
            s.orders.push_back({c, false});
    return true;
}

bool same_text(const table_t& t, int a, int b, int col)
{
    const byteview_t x = t.cell(a, col), y = t.cell(b, col);
    return x.len == y.len && std::memcmp(x.p, y.p, (size_t)x.len) == 0;
}

// The texts of one column in the permutation's stretch [s, e), for the sorter.
void column_texts(const table_t& t, const array_t<int32_t>& perm, int s, int e, int col, array_t<string_t>& out)
{
    out.resize(0);
    out.set_capacity(e - s);
    for (int i = s; i < e; i++) {
        const byteview_t v = t.cell(perm[i], col);
        out.push_back(string_t(v.p, v.len));
    }
}

// Rows kept by column sort as sort_result sorts their records: every row
// has every order cell there, so the steps and their ties are the same.
void sort_columns(table_t& t, const array_t<order_t>& orders)
{
    const int n = t.rows;
    std::vector<int> cols;
    for (const order_t& o : orders)
        cols.push_back(t.column(o.column.c_str()));
    array_t<int32_t> perm, identity;
    array_t<string_t> cells;
    for (int i = 0; i < n; i++)
        identity.push_back(i);
    column_texts(t, identity, 0, n, cols[0], cells);
    rank_strings(cells, perm);
    if (orders[0].descending)
        reverse(perm);
    for (int k = 1; k < orders.count(); k++) {
        for (int s = 0; s < n;) {
            int e = s + 1;
            auto tied = [&](int a, int b) {
                for (int j = 0; j < k; j++)
                    if (!same_text(t, a, b, cols[(size_t)j]))
                        return false;
                return true;
            };
            while (e < n && tied(perm[s], perm[e]))
                e++;
            if (e - s > 1) {
                array_t<int32_t> run_order;
                column_texts(t, perm, s, e, cols[(size_t)k], cells);
                for (int i = s; i < e; i++)
                    run_order.push_back(i - s);
                sort_strings(cells, &run_order);
                if (orders[k].descending)
                    reverse(run_order);
                reorder_rows(perm, run_order, s, e - s);
            }
            s = e;
        }
    }
    std::vector<uint32_t> moved((size_t)n);
    for (uint32_t* column : t.columns) {
        for (int i = 0; i < n; i++)
            moved[(size_t)i] = column[perm[i]];
        std::memcpy(column, moved.data(), sizeof(uint32_t) * (size_t)n);
    }
}

// Sorting creates the order cells a row lacks; a bounded query pays for them first.
bool sort_phase(select_t& s)
{
    if (s.columnar) {
        if (!s.orders.empty() && s.by_column->rows > 0)
            sort_columns(*s.by_column, s.orders);
        return true;
    }
    if (s.orders.empty() || s.result->children.empty())
        return true;
    if (s.cells.cap > 0) {
        for (xmlnode_t* row : s.result->children)
            for (const order_t& o : s.orders)
                if (row->attrs.find(o.column) < 0)
                    s.cells.charge(1);
        if (s.cells.over)
            return too_expensive(s);
    }
    sort_result(s.result, s.orders);
    return true;
}

void limit_phase(select_t& s)
{
    if (s.query.limit.empty())
        return;
    long long n = s.limit_n < 0 ? 0 : s.limit_n;
    if (s.columnar && s.by_column->rows > n)
        s.by_column->drop_rows_from((int)n);
    for (int i = s.result->children.count() - 1; i >= n; i--)
        delete_row(s.result, i);
}

}   // namespace

const char* query_error_box_text(const query_error_t& error)
{
    switch (error.kind) {
    case QUERY_NO_FIELD:
    case QUERY_GROUP_COLUMN:
    case QUERY_ORDER_COLUMN:
    case QUERY_WHERE_FAILED:
        return error.chinese.c_str();
    default:
        return nullptr;
    }
}

namespace {

// Clears what an earlier run left; false (no rows) when nothing is to be read.
bool start_select(query_t& query, int rows)
{
    query.error.clear();
    query.failure = query_error_t();
    query.columns.resize(0);
    query.too_expensive = false;
    if (rows > 0)
        return true;
    set_failure(query, QUERY_NO_ROWS, kNoRowsEn, kNoRowsZh);
    return false;
}

dataset_t* run_select(select_t& s)
{
    query_t& query = s.query;
    s.cells.cap = query.limits.cells;
    if (!compile_items(s) || !resolve_columns(s) || !build_dictionaries(s) || !row_pass(s) || !group_pass(s) ||
        !sort_phase(s))
        return nullptr;
    limit_phase(s);
    for (const item_t& it : s.items)
        query.columns.push_back(it.name);
    dataset_t* r = s.result;
    s.result = nullptr;
    return r;
}

}   // namespace

dataset_t* query_select(query_t& query, dataset_t* source)
{
    if (!start_select(query, source ? source->children.count() : 0))
        return nullptr;
    select_t s(query);
    s.source.records = source;
    return run_select(s);
}

dataset_t* query_select(query_t& query, const table_t& source, const array_t<int32_t>* order, table_t* by_column)
{
    if (by_column)
        by_column->clear();
    select_t s(query);
    s.by_column = by_column;
    s.source.table.table = &source;
    std::vector<int32_t>& rows = s.source.rows;
    const int n = order ? order->count() : source.rows;
    rows.reserve((size_t)n);
    for (int k = 0; k < n; k++) {
        const int32_t r = order ? (*order)[k] : k;
        if (r >= 0 && r < source.rows)
            rows.push_back(r);
    }
    if (!start_select(query, (int)rows.size()))
        return nullptr;
    dataset_t* result = run_select(s);
    if (!result && by_column)
        by_column->clear();
    return result;
}

namespace {

dataset_t* hand_back(query_t& q, dataset_t* result, query_error_t& error, array_t<string_t>* columns)
{
    error = q.failure;
    if (columns)
        columns->swap(q.columns);
    return result;
}

}   // namespace

dataset_t* query_run(const char* statement, dataset_t* source, const evallimits_t& limits, query_error_t& error,
                     array_t<string_t>* columns)
{
    query_t q;
    q.limits = limits;
    query_split(statement, q);
    return hand_back(q, query_select(q, source), error, columns);
}

dataset_t* query_run(const char* statement, const table_t& source, const evallimits_t& limits, query_error_t& error,
                     array_t<string_t>* columns, table_t* by_column)
{
    query_t q;
    q.limits = limits;
    query_split(statement, q);
    return hand_back(q, query_select(q, source, nullptr, by_column), error, columns);
}

evallimits_t query_user_limits(int source_rows)
{
    // The statements people write take under 20 node evaluations per row;
    // 64 per row plus a fixed share stops a runaway statement after about
    // half a second plus three seconds per million rows (measured at some
    // 20 million evaluations a second), and keeps built text within 64 MB
    // (a merge over a million rows builds 11 MB).
    evallimits_t l;
    l.steps = 10000000 + 64 * (int64_t)(source_rows > 0 ? source_rows : 0);
    l.bytes = 64 << 20;
    l.depth = 200;
    // Eight cells a row covers "select *" of the function table and the
    // grouped views; a statement naming thousands of columns stops instead
    // of filling memory with them.
    l.cells = 1000000 + 8 * (int64_t)(source_rows > 0 ? source_rows : 0);
    return l;
}
