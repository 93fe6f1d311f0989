// Fuzzes the script compiler and evaluator, and the SELECT executor over a
// small table, with the limits a caller puts on outside text: over records
// and over a column table, which must agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/script/expctx.h"
#include "common/script/expparse.h"
#include "common/script/query.h"
#include "common/script/table.h"

namespace {

dataset_t* make_table()
{
    static const char* const rows[][4] = {
        {"LIBC", "_printf", "", "100"},   {"", "Run(void)", "CApp", "20"}, {"", "Init(void)", "CApp", "5"},
        {"LIBC", "_malloc", "", "300"},   {"KERNEL", "Foo", "CWin", ""},
    };
    dataset_t* d = new dataset_t("");
    for (const auto& r : rows) {
        xmlnode_t* row = new xmlnode_t("", d);
        row->attr("dllname") = r[0];
        row->attr("funname") = r[1];
        row->attr("classname") = r[2];
        row->attr("codesize") = r[3];
    }
    d->children[2]->flags |= NODE_HIDDEN;
    return d;
}

// The same rows as a column table.
table_t* make_column_table()
{
    dataset_t* d = make_table();
    table_t* t = new table_t;
    const xmlnode_t* first = d->children[0];
    for (int k = 0; k < first->attrs.count(); k++)
        t->add_column(first->attrs.key(k).c_str());
    t->add_rows(d->child_count());
    for (int r = 0; r < d->child_count(); r++) {
        const xmlnode_t* row = d->children[r];
        t->flags[r] = row->flags;
        for (int k = 0; k < row->attrs.count(); k++)
            t->set_cell(r, k, row->attrs.value(k).c_str(), row->attrs.value(k).length());
    }
    delete d;
    return t;
}

// The result as text. After ORDER BY with LIMIT, rows that tie in every
// order column may be any of the tied ones, so only the row count and the
// cell names of the first row are compared then.
std::string describe(const dataset_t* d, bool ordered_limit)
{
    if (!d)
        return "null";
    std::string out = std::to_string(d->child_count()) + " rows\n";
    for (const xmlnode_t* row : d->children) {
        for (int k = 0; k < row->attrs.count(); k++) {
            out += row->attrs.key(k).c_str();
            if (!ordered_limit)
                out += std::string("=") + row->attrs.value(k).c_str();
            out += "\t";
        }
        out += "\n";
        if (ordered_limit)
            break;
    }
    return out;
}

evallimits_t fuzz_limits()
{
    evallimits_t l;
    l.steps = 200000;
    l.bytes = 1 << 22;
    l.depth = 200;
    return l;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("CELDRAMAP_HEADLESS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);

    // As a script, with a context that takes its function definitions.
    {
        expctx_t ctx;
        ctx.limits = fuzz_limits();
        expparse_t parser;
        parser.context = &ctx;
        expnode_t* tree = parser.compile(text.data(), (int)text.size());
        if (tree)
            run(tree, ctx);
        expnode_destroy_tree(tree);
    }

    // As a statement over a table, with and without the select keyword,
    // and with the executor's shortcuts on and off: both must agree.
    static dataset_t* table = make_table();
    for (const char* prefix : {"", "select "}) {
        std::string results[2];
        bool stopped = false;
        bool ordered_limit = false;
        for (int shortcuts = 0; shortcuts < 2; shortcuts++) {
            query_t q;
            q.limits = fuzz_limits();
            q.shortcuts = shortcuts == 1;
            query_split((prefix + text).c_str(), q);
            ordered_limit = !q.order.empty() && !q.limit.empty();
            dataset_t* result = query_select(q, table);
            stopped = stopped || q.too_expensive;
            results[shortcuts] = describe(result, ordered_limit) + "|" + q.error.c_str();
            delete result;
        }
        if (!stopped && results[0] != results[1]) {
            std::fprintf(stderr, "shortcut result differs:\n%s\n---\n%s\n", results[0].c_str(), results[1].c_str());
            std::abort();
        }
    }

    // Over fresh records of the column table (a grouping adds cells to the
    // records it reads), over the table, and over the table with the rows
    // kept by column where they can be: the same outcome, limits included.
    static table_t* columns = make_column_table();
    for (const char* prefix : {"", "select "}) {
        std::string results[3];
        for (int side = 0; side < 3; side++) {
            query_t q;
            q.limits = fuzz_limits();
            query_split((prefix + text).c_str(), q);
            dataset_t records("");
            table_t by_column;
            dataset_t* result = nullptr;
            if (side == 0) {
                table_rows(*columns, &records);
                result = query_select(q, &records);
            } else {
                result = query_select(q, *columns, nullptr, side == 2 ? &by_column : nullptr);
                if (result && by_column.rows > 0)
                    table_rows(by_column, result);
            }
            results[side] = describe(result, false) + "|" + q.error.c_str() + "|" + std::to_string(q.failure.kind) +
                            (q.too_expensive ? "|stopped" : "");
            delete result;
        }
        for (int side = 1; side < 3; side++) {
            if (results[side] != results[0]) {
                std::fprintf(stderr, "table result %d differs:\n%s\n---\n%s\n", side, results[0].c_str(),
                             results[side].c_str());
                std::abort();
            }
        }
    }
    return 0;
}
