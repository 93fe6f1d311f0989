// The SELECT executor: clause splitting, the grouped views, sorting, limits
// and every failure of the executor, as statement -> printed result tables.
#include <gtest/gtest.h>

#include <string>

#include "common/core/check.h"
#include "common/core/log.h"
#include "common/script/query.h"
#include "script_helpers.h"
#include "tests/support/log_capture.h"

namespace {

// The result as TAB-separated text, header first; "null" when there is none.
std::string table_text(const dataset_t* d)
{
    // No result at all and a result without rows must stay apart: a null pointer prints as "null",
    // a dataset with no children as the empty string, without even a header line.
    if (!d)
        return "null";
    std::string out;
    if (d->children.empty())
        return out;
    // The first row alone decides which columns are printed and in what order. A cell that a later
    // row holds under another key does not show in the text.
    const auto& head = d->children[0]->attrs;
    for (int k = 0; k < head.count(); k++)
        out += std::string(k ? "\t" : "") + head.key(k).c_str();
    out += "\n";
    for (const xmlnode_t* row : d->children) {
        for (int k = 0; k < head.count(); k++) {
            // Looking the cell up by name, without creating it, keeps a missing cell apart from an
            // empty one: the first prints as <absent>, the second as nothing between the tabs.
            const char* v = row->attr_or_null(head.key(k).c_str());
            out += std::string(k ? "\t" : "") + (v ? v : "<absent>");
        }
        out += "\n";
    }
    return out;
}

// Five rows that the expected tables are worked out from: codesize adds up to 400 for LIBC, 25 for
// the two rows with an empty dllname and 0 for KERNEL. The last two addresses hold a hex letter,
// so they are not read as numbers like the other three. The caller deletes the dataset.
dataset_t* functions()
{
    return make_dataset({"dllname", "funname", "classname", "objname", "codesize", "address"},
                        {
                            {"LIBC", "_printf", "", "printf.obj", "100", "00401000"},
                            {"", "Run(void)", "CApp", "app.obj", "20", "00401064"},
                            {"", "Init(void)", "CApp", "app.obj", "5", "00401078"},
                            {"LIBC", "_malloc", "", "malloc.obj", "300", "0040107D"},
                            {"KERNEL", "Foo", "CWin", "app.obj", "0", "004011A9"},
                        });
}

// What one statement left behind, copied into plain strings so that it can still be compared after
// the query and its result are gone.
struct outcome_t {
    std::string table;
    // Where the executor gives a text here, it is two versions joined by "|". Some failures leave
    // it empty, even ones that have a box text.
    std::string error;
    std::string box;   // the last message box of the query, "" when none
};

// Runs one statement through query_split and query_select and copies what came out. The result is
// deleted here, while the source stays with the caller and can serve the next statement.
outcome_t select(const char* statement, dataset_t* source)
{
    query_t q;
    query_split(statement, q);
    // Clears what an earlier query may have left, so that the check for a shown box below speaks
    // of this statement alone.
    forget_last_message_box();
    dataset_t* r = query_select(q, source);
    // The text comes back as a null pointer when the failure has no box, and a std::string must
    // not be built from null, hence the fallback to "" below.
    const char* box = query_error_box_text(q.failure);
    outcome_t o{table_text(r), q.error.c_str(), box ? box : ""};
    // The engine reports; only its caller may show a box.
    EXPECT_STREQ(last_message_box_text(), "") << statement;
    // The table text has been copied by now. Deleting a null result is harmless, so failed
    // statements need no branch.
    delete r;
    return o;
}

TEST(Query, SplitsClauses)
{
    query_t q;
    // One statement covers several rules: words before SELECT are dropped, keywords match in
    // either case, tabs, line ends and double spaces shrink to one space, and HAVING is found even
    // after LIMIT.
    query_split("junk SELECT a,  B\tFROM t\r\nWHERE x > 'Foo' GROUP BY a ORDER  BY b DESC LIMIT 10 having c", q);
    EXPECT_STREQ(q.select.c_str(), "a, b");
    EXPECT_STREQ(q.from.c_str(), "t");
    // Lower-casing reaches inside quoted text too, so a literal with capitals can't match a cell
    // spelled the same way.
    EXPECT_STREQ(q.where.c_str(), "x > 'foo'");
    EXPECT_STREQ(q.group.c_str(), "a");
    EXPECT_STREQ(q.order.c_str(), "b desc");
    EXPECT_STREQ(q.limit.c_str(), "10");
    EXPECT_STREQ(q.having.c_str(), "c");
    // Keywords only count as separate words; a long word is cut at 4001 bytes.
    query_split(("select selection, " + std::string(5000, 'x')).c_str(), q);
    // The 5000 letters come back as two words, 4001 and 999 long with a space between them, so no
    // letter is lost. "selection" begins with a keyword and still stays an ordinary word.
    EXPECT_EQ(std::string(q.select.c_str()), "selection, " + std::string(4001, 'x') + " " + std::string(999, 'x'));
    // The same query_t was split before with a WHERE clause, so this also checks that a new split
    // clears the old clauses.
    EXPECT_STREQ(q.where.c_str(), "");
}

// The texts beyond ASCII are spelled as byte escapes, so the comparison is byte for byte whatever
// encoding the source is read in.
const char kGroupBox[] = "GROUP BY\xD7\xD6\xB6\xCE\xCE\xB4\xD5\xD2\xB5\xBD, \xC7\xEB\xCF\xC8\xD4\xDA"
                         "SELECT\xC0\xEF\xBC\xD3\xC8\xEB\xB8\xC3\xD7\xD6\xB6\xCE";
const char kOrderBox[] = "ORDER BY\xD7\xD6\xB6\xCE\xCE\xB4\xD5\xD2\xB5\xBD, \xC7\xEB\xCF\xC8\xD4\xDA"
                         "SELECT\xC0\xEF\xBC\xD3\xC8\xEB\xB8\xC3\xD7\xD6\xB6\xCE";
// The name in brackets is the column that was asked for, so this text fits only statements whose
// missing column is called "nothing".
const char kNoField[] = "[nothing]\xD7\xD6\xB6\xCE\xB2\xBB\xB4\xE6\xD4\xDA!";

// Checks statements that succeed, so error and box must stay empty for each. In the first case
// app.obj has three rows with 20 + 5 + 0 = 25, and its dllname shows empty although its last row,
// Foo, has KERNEL.
TEST(Query, StatementsOverFunctions)
{
    // An empty table here means a result without rows, not a missing result. Computed columns are
    // named by their place in the list: the second item becomes Expr2, and 5 / 4 under it gives
    // 1.25. Sorting comes before LIMIT, so "codesize desc limit 3" keeps 5, 300 and 20, the three
    // highest in text order.
    struct {
        const char* statement;
        const char* table;
    } cases[] = {
        {"select objname, count(*), sum(codesize), dllname group by objname",
         "objname\t_count\tcodesize_sum\tdllname\n"
         "app.obj\t3\t25\t\n"
         "malloc.obj\t1\t300\tLIBC\n"
         "printf.obj\t1\t100\tLIBC\n"},
        {"select dllname, count(*), sum(codesize) group by dllname",
         "dllname\t_count\tcodesize_sum\n\t2\t25\nKERNEL\t1\t0\nLIBC\t2\t400\n"},
        {"select classname, count(*), sum(codesize) group by classname",
         "classname\t_count\tcodesize_sum\n\t2\t400\nCApp\t2\t25\nCWin\t1\t0\n"},
        {"select classname, count(*) group by classname having _count > 1",
         "classname\t_count\n\t2\nCApp\t2\n"},
        {"select dllname, avg(codesize), merge(funname) group by dllname having sum(codesize) > 100",
         "dllname\tcodesize_avg\tfunname_merge\nLIBC\t200\t_printf|_malloc\n"},
        {"select dllname, objname, count(*) group by dllname, objname",
         "dllname\tobjname\t_count\n\tapp.obj\t2\nKERNEL\tapp.obj\t1\nLIBC\tmalloc.obj\t1\nLIBC\tprintf.obj\t1\n"},
        {"select objname, count(*) group by objname order by _count desc, objname desc",
         "objname\t_count\napp.obj\t3\nprintf.obj\t1\nmalloc.obj\t1\n"},
        // Cells made of digits are read as numbers: 00401000 shows as 401000.
        {"select *",
         "dllname\tfunname\tclassname\tobjname\tcodesize\taddress\n"
         "LIBC\t_printf\t\tprintf.obj\t100\t401000\n"
         "\tRun(void)\tCApp\tapp.obj\t20\t401064\n"
         "\tInit(void)\tCApp\tapp.obj\t5\t401078\n"
         "LIBC\t_malloc\t\tmalloc.obj\t300\t0040107D\n"
         "KERNEL\tFoo\tCWin\tapp.obj\t0\t004011A9\n"},
        // Text order: "100" before "20".
        {"select codesize order by codesize", "codesize\n0\n100\n20\n300\n5\n"},
        {"select funname, codesize order by codesize desc limit 3",
         "funname\tcodesize\nInit(void)\t5\n_malloc\t300\nRun(void)\t20\n"},
        {"select classname, funname order by classname desc, funname",
         "classname\tfunname\nCWin\tFoo\nCApp\tInit(void)\nCApp\tRun(void)\n\t_malloc\n\t_printf\n"},
        {"select funname where codesize > 50", "funname\n_printf\n_malloc\n"},
        {"SELECT FunName FROM x WHERE CodeSize >= 100 AND CodeSize < 300", "funname\n_printf\n"},
        {"select funname, codesize / 4, 'k' + classname where objname == 'app.obj'",
         "funname\tExpr2\tExpr3\nRun(void)\t5\tkCApp\nInit(void)\t1.25\tkCApp\nFoo\t0\tkCWin\n"},
        // The statement is lower-cased, so 'Foo' is looked for as foo.
        {"select funname where funname == 'Foo'", ""},
        {"select funname limit 2", "funname\n_printf\nRun(void)\n"},
        {"select funname limit 0", ""},
        {"select funname limit -3", ""},
        {"select funname limit x", ""},
        {"select count(*)", "_count\n5\n"},
        // A lone count counts every source row once one row passes WHERE.
        {"select count(*) where codesize > 200", "_count\n5\n"},
        {"select count(*) where codesize > 1000", ""},
        // Other aggregates without GROUP BY read the row itself: 0.
        {"select funname, sum(codesize) limit 2", "funname\tcodesize_sum\n_printf\t0\nRun(void)\t0\n"},
        // A failing item leaves its cell out.
        {"select funname, nothing limit 1", "funname\n_printf\n"},
        {"select funname, codesize > 'x' limit 1", "funname\n_printf\n"},
        // A WHERE that does not compile is no condition.
        {"select funname where codesize > limit 2", "funname\n_printf\nRun(void)\n"},
        // A HAVING that fails keeps the group.
        {"select dllname, count(*) group by dllname having dllname > 1",
         "dllname\t_count\n\t2\nKERNEL\t1\nLIBC\t2\n"},
    };
    // All cases share one dataset, so a statement that changed its source could upset the cases
    // after it.
    dataset_t* d = functions();
    for (const auto& c : cases) {
        outcome_t o = select(c.statement, d);
        EXPECT_EQ(o.table, c.table) << c.statement;
        EXPECT_EQ(o.error, "") << c.statement;
        EXPECT_EQ(o.box, "") << c.statement;
    }
    delete d;
}

// Checks three things apart from each other, because a failure may fill them differently: a bad
// GROUP BY sets error and box, a bad ORDER BY only the box, and an empty select list neither.
TEST(Query, Failures)
{
    // "null" stands for no result. A WHERE failure is different: it returns the rows that passed
    // so far. With "address > 0" the three addresses made of digits pass and 0040107D, which is
    // text, ends the pass.
    struct {
        const char* statement;
        const char* table;
        std::string error;
        const char* box;
    } cases[] = {
        {"select", "null", "", ""},
        {"select 1 2", "null", "", ""},
        {"select ,", "null", "", ""},
        {"select count()", "null", "count() empty!|\xCD\xB3\xBC\xC6\xD7\xD6\xB6\xCE\xBF\xD5!", ""},
        {"select sum(nothing)", "null", std::string(kNoField) + "|" + kNoField, kNoField},
        {"select funname group by classname", "null", std::string(kGroupBox) + "|" + kGroupBox, kGroupBox},
        {"select funname order by funname asc", "null", "", kOrderBox},
        {"select funname order by nothing desc", "null", "", kOrderBox},
        // WHERE failing on a row stops the pass: here on the first row.
        {"select funname where funname > 1", "", "", "where >> syntax error"},
        // ... and here on the third: the rows before it stay.
        {"select funname where address > 0", "funname\n_printf\nRun(void)\nInit(void)\n", "", "where >> syntax error"},
    };
    dataset_t* d = functions();
    for (const auto& c : cases) {
        outcome_t o = select(c.statement, d);
        EXPECT_EQ(o.table, c.table) << c.statement;
        EXPECT_EQ(o.error, c.error) << c.statement;
        EXPECT_EQ(o.box, c.box) << c.statement;
    }
    // A source without rows gives no result even for "select *", whereas a WHERE that lets no row
    // through gives an empty one.
    dataset_t empty("");
    EXPECT_EQ(select("select *", &empty).table, "null");
    delete d;
}

// Hidden rows must be skipped by the plain pass and by grouping alike. The flag is set on the
// source rows, so the dataset can't be shared with other tests.
TEST(Query, HiddenRowsTakeNoPart)
{
    dataset_t* d = functions();
    d->children[1]->flags |= NODE_HIDDEN;   // Run(void)
    d->children[4]->flags |= NODE_HIDDEN;   // Foo
    EXPECT_EQ(select("select funname", d).table, "funname\n_printf\nInit(void)\n_malloc\n");
    // Of the three app.obj rows only Init(void) is still visible, so the count falls from 3 to 1
    // and the sum from 25 to 5. The KERNEL row adds nothing.
    EXPECT_EQ(select("select objname, count(*), sum(codesize) group by objname", d).table,
              "objname\t_count\tcodesize_sum\napp.obj\t1\t5\nmalloc.obj\t1\t300\nprintf.obj\t1\t100\n");
    // The visible rows are still evaluated: comparing the text of funname with a number fails and
    // is reported as usual.
    EXPECT_EQ(select("select funname where funname == 1", d).box, "where >> syntax error");
    delete d;
}

// A later sort key may only reorder rows whose earlier keys are equal, and it must do so in each
// such run, including the one at the end of the table.
TEST(Query, SortsByLaterKeysInsideEveryRun)
{
    // The last run of equal b values is sorted too.
    dataset_t* d = make_dataset({"a", "b"}, {{"3", "x"}, {"1", "y"}, {"2", "x"}, {"9", "y"}, {"5", "y"}, {"4", "z"}});
    // By b descending the runs are z (4), y (1, 9, 5) and x (3, 2). Sorting a inside them gives 4,
    // then 1 5 9, then 2 3, so the closing x run has to change places.
    EXPECT_EQ(select("select a, b order by b desc, a", d).table, "a\tb\n4\tz\n1\ty\n5\ty\n9\ty\n2\tx\n3\tx\n");
    EXPECT_EQ(select("select a, b order by b, a desc", d).table, "a\tb\n3\tx\n2\tx\n9\ty\n5\ty\n1\ty\n4\tz\n");
    // An order column that a row lacks sorts as an empty cell.
    dataset_t* m = make_dataset({"a", "b"}, {{"2", "q"}, {"1", "x"}});
    m->children[0]->attrs.clear();
    m->children[0]->attr("a") = "2";
    m->children[0]->attr("b") = "7";
    EXPECT_EQ(select("select a, b order by a", m).table, "a\tb\n1\tx\n2\t7\n");
    delete m;
    delete d;
}

// A step budget that runs out anywhere (row pass, any group, sorting) gives
// either the whole result or none, and never a half-made one.
TEST(Query, ABudgetRunningOutAnywhereGivesAllOrNothing)
{
    dataset_t* d = functions();
    const char* statement = "select objname, count(*), sum(codesize), dllname group by objname having _count > 0";
    // The reference result, made under the limits a query_t starts with. Later runs must match it
    // exactly or return nothing.
    const std::string whole = select(statement, d).table;
    bool stopped = false, finished = false;
    // The budget grows one step at a time, so that it runs out at successive points of the work.
    // The loop ends at the first budget that is enough.
    for (int steps = 1; steps < 400 && !finished; steps++) {
        query_t q;
        // Set before the split, so query_split has to leave the limits alone. If it reset them, no
        // run would stop and the check on "stopped" would fail.
        q.limits.steps = steps;
        query_split(statement, q);
        dataset_t* r = query_select(q, d);
        if (r) {
            EXPECT_EQ(q.failure.kind, QUERY_OK) << steps;
            EXPECT_EQ(table_text(r), whole) << steps;
            finished = true;
        } else {
            EXPECT_EQ(q.failure.kind, QUERY_TOO_EXPENSIVE) << steps;
            stopped = true;
        }
        delete r;
    }
    // Both outcomes must have been seen, or the loop proved nothing: the small budgets have to
    // stop the query and one below 400 has to finish it.
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(finished);
    delete d;
}

// Finding each row's group is work too: a table whose keys chained up in
// the group dictionaries once ran on unmetered, whatever the limit.
TEST(Query, GroupKeyLookupsCountAgainstTheStepLimit)
{
    std::vector<std::vector<std::string>> lines;
    // Even rows get b.obj and odd rows a.obj, which makes 1500 of each. With only two groups,
    // nearly all the work lies in finding the group of a row, not in creating groups.
    for (int i = 0; i < 3000; i++)
        lines.push_back({i % 2 ? "a.obj" : "b.obj"});
    dataset_t* d = make_dataset({"objname"}, lines);
    // 1000 steps are fewer than one per row for 3000 rows, so the query must stop. A million
    // leaves ample room, and the same statement must then finish.
    struct {
        int64_t steps;
        bool finishes;
    } cases[] = {{1000, false}, {1000000, true}};
    for (auto& c : cases) {
        query_t q;
        q.limits.steps = c.steps;
        query_split("select objname, count(*) group by objname", q);
        dataset_t* r = query_select(q, d);
        EXPECT_EQ(r != nullptr, c.finishes) << c.steps;
        EXPECT_EQ(q.failure.kind, c.finishes ? QUERY_OK : QUERY_TOO_EXPENSIVE) << c.steps;
        if (r) {
            EXPECT_EQ(table_text(r), "objname\t_count\na.obj\t1500\nb.obj\t1500\n");
        }
        delete r;
    }
    delete d;
}

// Goes through query_run, which takes the statement, the limits and an error to fill in one call,
// and checks the limits first and then the kind and texts of the failures.
TEST(Query, UserLimitsReportTooExpensive)
{
    dataset_t* d = functions();
    query_error_t err;
    evallimits_t limits = query_user_limits(d->children.count());
    // The loop's condition is the constant 1, so it would never end by itself on even the first
    // row. Only the step limit can bring the call back.
    dataset_t* r = query_run("select funname where for (i = 0; 1; i += 1) x = 1", d, limits, err);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(err.kind, QUERY_TOO_EXPENSIVE);
    EXPECT_STREQ(err.english.c_str(), "query too expensive");
    // The limits and the error are used again right after a run that failed. That run must not
    // have used up the caller's limits, and success must set the kind back to QUERY_OK.
    r = query_run("select funname where codesize > 50", d, limits, err);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(err.kind, QUERY_OK);
    EXPECT_EQ(table_text(r), "funname\n_printf\n_malloc\n");
    delete r;
    // A statement naming thousands of missing columns would add them to
    // every row; under the user limits it stops instead.
    {
        // 1000 rows and 2000 missing names would come to two million new cells if grouping created
        // them.
        std::vector<std::vector<std::string>> lines(1000, {"x"});
        dataset_t* wide = make_dataset({"a"}, lines);
        std::string names;
        for (int i = 0; i < 2000; i++)
            names += (i ? ", c" : "c") + std::to_string(i);
        std::string statement = "select " + names + " group by " + names;
        EXPECT_EQ(query_run(statement.c_str(), wide, query_user_limits(1000), err), nullptr);
        EXPECT_EQ(err.kind, QUERY_TOO_EXPENSIVE);
        // The stopped query must not have left cells in the source: the first row still has its
        // single column, a.
        EXPECT_EQ(wide->children[0]->attrs.count(), 1);
        // The same missing names without GROUP BY are merely failing items, so the statement fits
        // the limits and returns all 1000 rows.
        statement = "select a, " + names;
        dataset_t* ok = query_run(statement.c_str(), wide, query_user_limits(1000), err);
        ASSERT_NE(ok, nullptr);   // failing items create no cells
        EXPECT_EQ(ok->child_count(), 1000);
        delete ok;
        delete wide;
    }
    // Every failure comes back with its kind and a text in both languages,
    // also where the executor's own error text says nothing.
    dataset_t empty("");
    struct {
        const char* statement;
        dataset_t* source;
        query_error_kind_t kind;
        const char* english;
        std::string chinese;
    } cases[] = {
        {"select ((codesize", d, QUERY_BAD_SELECT, "the select list does not compile: () unpair!",
         "SELECT\xC1\xD0\xB1\xED\xCE\xDE\xB7\xA8\xB1\xE0\xD2\xEB: \xC0\xA8\xBA\xC5\xB2\xBB\xC6\xA5\xC5\xE4!"},
        {"where codesize > 1", d, QUERY_BAD_SELECT, "the select list does not compile: it is empty",
         "SELECT\xC1\xD0\xB1\xED\xCE\xDE\xB7\xA8\xB1\xE0\xD2\xEB: \xCE\xAA\xBF\xD5"},
        {"select ,", d, QUERY_BAD_SELECT, "the select list names no columns", "SELECT\xC1\xD0\xB1\xED\xC3\xBB\xD3\xD0\xC1\xD0"},
        {"select *", &empty, QUERY_NO_ROWS, "the table has no rows",
         "\xB1\xED\xD6\xD0\xC3\xBB\xD3\xD0\xCA\xFD\xBE\xDD\xD0\xD0"},
        {"select count()", d, QUERY_COUNT_EMPTY, "count() empty!", "\xCD\xB3\xBC\xC6\xD7\xD6\xB6\xCE\xBF\xD5!"},
        {"select sum(nothing)", d, QUERY_NO_FIELD, "[nothing] no such column!", kNoField},
        {"select nothing group by x", d, QUERY_GROUP_COLUMN,
         "GROUP BY column not found: add it to the SELECT list first", kGroupBox},
        {"select funname order by nosuch", d, QUERY_ORDER_COLUMN,
         "ORDER BY column not found: add it to the SELECT list first", kOrderBox},
        {"select funname where address > 0", d, QUERY_WHERE_FAILED, "where >> syntax error", "where >> syntax error"},
    };
    for (const auto& c : cases) {
        // A fresh error and a forgotten box for each case, so that a text from the case before
        // can't pass for this one's.
        err = query_error_t();
        forget_last_message_box();
        dataset_t* result = query_run(c.statement, c.source, limits, err);
        // A WHERE failure is the only kind in this list that still returns a result, namely the
        // rows found before it. The caller therefore has to look at the kind and not just at the
        // pointer, and has to delete what it gets.
        EXPECT_EQ(result != nullptr, c.kind == QUERY_WHERE_FAILED) << c.statement;
        delete result;
        EXPECT_EQ(err.kind, c.kind) << c.statement;
        EXPECT_STREQ(err.english.c_str(), c.english) << c.statement;
        EXPECT_EQ(std::string(err.chinese.c_str()), c.chinese) << c.statement;
        EXPECT_STREQ(last_message_box_text(), "") << c.statement;
    }
    delete d;
}

}   // namespace

namespace {

// Works like select, but lets the caller switch the shortcuts on or off, so that one statement can
// be run both ways over the same rows and the outcomes compared.
outcome_t select_with(const char* statement, dataset_t* source, bool shortcuts)
{
    query_t q;
    q.shortcuts = shortcuts;
    query_split(statement, q);
    forget_last_message_box();
    dataset_t* r = query_select(q, source);
    const char* box = query_error_box_text(q.failure);
    outcome_t o{table_text(r), q.error.c_str(), box ? box : ""};
    // The engine reports; only its caller may show a box.
    EXPECT_STREQ(last_message_box_text(), "") << statement;
    delete r;
    return o;
}

// Cells of every kind the value rules tell apart; a few rows lack k.
dataset_t* mixed()
{
    const char* const numbers[] = {"5", "-3", "007", "1.5", "2.25", "", "10", "0.1", "1.2.3", "100", "20",
                                   "-0", "99999999999999999999", "3", "5", "0.30000000000000004", "abc", "-7.5"};
    const char* const words[] = {"b", "a", "abc", "", "x", "B", "\xB0\xA1", "aa"};
    dataset_t* d = new dataset_t("");
    for (int i = 0; i < 60; i++) {
        xmlnode_t* row = new xmlnode_t("", d);
        // The id differs in each row, so a sort that ends with it has no ties left.
        row->attr("id").format("%02d", i);
        row->attr("n") = numbers[(i * 7) % 18];
        row->attr("s") = words[(i * 5) % 8];
        // Rows 12, 25, 38 and 51 get no k at all, which is not the same as an empty one. In the
        // others i * 3 % 6 is 0 or 3, so k is "5" on even rows and "1.5" on odd ones.
        if (i % 13 != 12)
            row->attr("k") = numbers[(i * 3) % 6];
    }
    return d;
}

}   // namespace

// The path without shortcuts serves as the reference: no expected tables are written down, the two
// runs only have to agree, failures included.
TEST(Query, ShortcutsGiveTheFullPathsResults)
{
    // The conditions mix plain comparisons, swapped sides, and/or chains, missing k cells and
    // comparisons of text with numbers, where the shortcut must fail just as the full path does.
    const char* const wheres[] = {
        "n > 3", "3 < n", "n == 5", "n != 5", "n == 1.5", "n <= 0.1", "n >= -3 and n < 10", "n > 1 or s == 'b'",
        "s == 'abc'", "s != 'x'", "s == ''", "n == 'abc'", "n > 1 and s > 1", "n == 7.0", "n > 1e1",
        "k == 5 or k == 3", "n == -0", "n < 99999999999999999999", "(n > 1) and (n < 50 or s == 'aa')",
    };
    dataset_t* d = mixed();
    for (const char* w : wheres) {
        std::string statement = std::string("select id, n, s where ") + w;
        outcome_t fast = select_with(statement.c_str(), d, true);
        outcome_t full = select_with(statement.c_str(), d, false);
        EXPECT_EQ(fast.table, full.table) << statement;
        EXPECT_EQ(fast.box, full.box) << statement;
    }
    // Apart from the one with limit 0, which keeps no rows, the statements have the unique id as
    // their last sort key. The order is then fully settled and whole tables can be compared. A
    // limit of 1000 is more than the 60 rows.
    const char* const ordered[] = {
        "select id, n, s order by n, id limit 5",
        "select id, n, s order by n desc, id limit 7",
        "select n, s, id order by s desc, n, id limit 9",
        "select id, s where n > 0 order by s, id desc limit 4",
        "select id, n order by n limit 0",
        "select id, n order by id desc limit 1000",
        "select id, k, n order by k, id limit 6",           // k is missing on some rows
        "select id, k order by id limit 3",
        "select id, n, k order by n desc, k, id limit 3",   // dropped rows may lack k
        "select id, n + 1, s order by s, id limit 5",
        "select id, n, n order by n, id limit 4",            // two items write n
        "select id, n, s where n == 'abc' order by id limit 3",
    };
    for (const char* statement : ordered) {
        outcome_t fast = select_with(statement, d, true);
        outcome_t full = select_with(statement, d, false);
        EXPECT_EQ(fast.table, full.table) << statement;
        EXPECT_EQ(fast.error, full.error) << statement;
        EXPECT_EQ(fast.box, full.box) << statement;
    }
    // With ties the kept rows may differ, their order keys may not.
    auto keys_of = [&](bool shortcuts) {
        query_t q;
        q.shortcuts = shortcuts;
        query_split("select id, s order by s desc limit 12", q);
        dataset_t* r = query_select(q, d);
        std::string keys;
        for (xmlnode_t* row : r->children)
            keys += std::string(row->attr("s").c_str()) + ",";
        delete r;
        return keys;
    };
    EXPECT_EQ(keys_of(true), keys_of(false));
    delete d;
}

// The trace of every node evaluated is large: only the verbose switch asks
// for it, and then the cell-reading shortcut steps aside so that every row's
// trace is written.
TEST(Query, WhereIsTracedOnlyWhenAskedFor)
{
    dataset_t* d = make_dataset({"v"}, {{"1"}, {"5"}});
    // The trace needs both switches: logging on with the trace off writes none, and neither does
    // the trace switch with logging off.
    struct {
        bool log, trace, traced;
    } cases[] = {{true, false, false}, {true, true, true}, {false, true, false}};
    for (const auto& c : cases) {
        log_capture_t capture;
        log_enable(c.log);
        g_eval_trace = c.trace;
        outcome_t o = select("select v where v > 2", d);
        // The switch is global, so it is turned off right after the query and before the checks,
        // or later queries would be traced too.
        g_eval_trace = false;
        std::string log = capture.take();
        EXPECT_EQ(o.table, "v\n5\n");
        // Operands are logged before their operator, so "v > 2" gives var, number, > for a row.
        // Two rows give that twice, and the last var is the select item of the row with 5, the
        // only one that passes.
        EXPECT_EQ(log.find("var|number|>|var|number|>|var|") != std::string::npos, c.traced) << log;
        // The bar separates trace entries, so without a trace the log must not contain a single
        // one.
        EXPECT_EQ(log.find("|") != std::string::npos, c.traced) << log;
    }
    delete d;
}
