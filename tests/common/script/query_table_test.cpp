// Statements over a column table against the same statements over the
// records table_rows makes of it: the same rows, cells, cell order, column
// names, errors and limits, for every awkward case the executor has.
#include "common/script/query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/script/table.h"

namespace {

// Everything a caller can see of a run.
std::string outcome(query_t& q, dataset_t* result)
{
    std::string s = result ? std::to_string(result->child_count()) + " rows\n" : "null\n";
    if (result) {
        for (const xmlnode_t* row : result->children) {
            for (int k = 0; k < row->attrs.count(); k++)
                s += std::string(row->attrs.key(k).c_str()) + "=" + row->attrs.value(k).c_str() + ";";
            s += "\n";
        }
    }
    s += "columns:";
    for (const string_t& c : q.columns)
        s += std::string(" ") + c.c_str();
    s += "\nerror: " + std::string(q.error.c_str());
    s += "\nfailure: " + std::to_string(q.failure.kind) + " " + q.failure.english.c_str() + " | " +
         q.failure.chinese.c_str();
    s += q.too_expensive ? "\ntoo expensive" : "";
    return s;
}

std::string over_records(const char* statement, const table_t& t, const array_t<int32_t>* order,
                         const evallimits_t& limits, bool shortcuts = true)
{
    dataset_t records("");
    table_rows(t, &records, order);
    query_t q;
    q.limits = limits;
    q.shortcuts = shortcuts;
    query_split(statement, q);
    dataset_t* r = query_select(q, &records);
    std::string s = outcome(q, r);
    delete r;
    return s;
}

std::string over_table(const char* statement, const table_t& t, const array_t<int32_t>* order,
                       const evallimits_t& limits, bool shortcuts = true)
{
    query_t q;
    q.limits = limits;
    q.shortcuts = shortcuts;
    query_split(statement, q);
    dataset_t* r = query_select(q, t, order);
    std::string s = outcome(q, r);
    delete r;
    return s;
}

// The same with the rows left by column where the executor can: those
// rows, made records, must be the records the record path gives.
std::string over_table_by_column(const char* statement, const table_t& t, const array_t<int32_t>* order,
                                 const evallimits_t& limits, bool* by_column_used = nullptr, bool shortcuts = true)
{
    query_t q;
    q.limits = limits;
    q.shortcuts = shortcuts;
    query_split(statement, q);
    table_t by_column;
    dataset_t* r = query_select(q, t, order, &by_column);
    if (by_column_used)
        *by_column_used = by_column.rows > 0;
    if (r && by_column.rows > 0) {
        EXPECT_EQ(r->child_count(), 0) << statement;
        table_rows(by_column, r);
    }
    EXPECT_TRUE(r || by_column.rows == 0) << statement;
    std::string s = outcome(q, r);
    delete r;
    return s;
}

void fill(table_t& t, const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows)
{
    for (const std::string& c : columns)
        t.add_column(c.c_str());
    t.add_rows((int)rows.size());
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < columns.size(); c++)
            t.set_cell((int)r, (int)c, rows[r][c].c_str(), (int)rows[r][c].size());
}

// Numbers and texts that the value rules tell apart, empty cells, a
// double-byte name, a size that is text (row 6: WHERE on size fails there)
// and a hidden row (row 3).
void functions(table_t& t)
{
    fill(t, {"dllname", "funname", "classname", "objname", "codesize", "address"},
         {
             {"LIBC", "_printf", "", "printf.obj", "100", "00401000"},
             {"", "Run(void)", "CApp", "app.obj", "20", "00401064"},
             {"", "Init(void)", "CApp", "app.obj", "5", "00401078"},
             {"LIBC", "_hidden", "CApp", "app.obj", "7", "0040107A"},
             {"LIBC", "_malloc", "", "malloc.obj", "300", "0040107D"},
             {"KERNEL", "\xB4\xFA\xC2\xEB", "CWin", "app.obj", "", "004011A9"},
             {"KERNEL", "Odd", "CWin", "win.obj", "abc", "004011B0"},
             {"LIBC", "_puts", "", "printf.obj", "007", "004011C0"},
             {"", "Paint(void)", "CWin", "win.obj", "1.5", "004011D0"},
         });
    t.flags[3] |= NODE_HIDDEN;
}

const char* const kStatements[] = {
    // plain selects
    "select *",
    "select funname, codesize",
    "select funname, funname, codesize",
    "select funname, nosuch, codesize",
    "select codesize + 1, funname + 'x', -codesize",
    "select digital(codesize, 1), sqrt(codesize), pow(codesize, 2)",
    "select funname, sum(codesize), count(*) + 1",
    // WHERE: the shortcut and the evaluator, passing, failing mid-way, on missing columns
    "select funname where codesize > 10",
    "select funname where codesize > 10 and codesize < 200",
    "select funname where classname == 'capp' or dllname == ''",
    "select funname where codesize == 7.0",
    "select funname where codesize == '007'",
    "select funname where codesize > 50",
    "select funname where nosuch > 1",
    "select funname where codesize + 0 > 10",
    "select funname where not (codesize > 10)",
    "select funname where digital(codesize) == 's5.00'",
    "select funname where 1",
    // a single count reads every row, hidden ones too
    "select count(*)",
    "select count(codesize)",
    "select count(*) where codesize > 50",
    "select count(*) where funname == 'nothing'",
    "select sum(codesize)",
    // grouping
    "select objname, count(*), sum(codesize), dllname group by objname",
    "select classname, count(*), sum(codesize) group by classname",
    "select dllname, count(codesize), avg(codesize), merge(funname) group by dllname",
    "select classname, objname, count(*) group by classname, objname",
    "select objname, classname, count(*) group by classname, objname",
    "select classname, min(codesize), count(*) group by classname",
    "select classname, sum(nosuch) group by classname",
    "select classname, count(*) group by classname having _count > 1",
    "select classname, count(*) group by classname having sum(codesize) > 20",
    "select classname, count(*) group by classname having nosuch > 1",
    "select classname, codesize + 1, count(*) + 1 group by classname",
    "select classname, codesize > 10, count(*) group by classname",   // fails on one group's first row
    "select classname, count(*) where codesize > 10 group by classname",
    "select classname, count(*) where codesize > 50 group by classname",
    "select classname, count(*) where codesize < 0 group by classname",
    // group columns the rows lack: grouping makes them empty on every row it reads
    "select zz, count(*) group by zz",
    "select zz, count(*) where zz == '' group by zz",
    "select zz, funname, count(*) group by zz, zz",
    "select _count, count(*) group by _count",
    "select expr1, codesize + 1 group by expr1",
    "select expr1, funname group by expr1",
    // ORDER BY, LIMIT and the kept few of both
    "select funname, codesize order by codesize",
    "select funname, codesize order by codesize desc, funname",
    "select funname, codesize order by codesize desc limit 3",
    "select funname, classname order by classname, funname desc limit 4",
    "select funname, codesize + 1 order by codesize limit 2",
    "select funname, codesize where codesize > 10 order by codesize limit 2",
    "select classname, count(*) group by classname order by _count desc limit 1",
    "select funname limit 0",
    "select funname limit -1",
    "select funname limit 3x",
    // errors
    "select count()",
    "select sum(nothing)",
    "select funname group by classname",
    "select funname order by nosuch",
    "select funname order by funname asc",
    "select ((codesize",
    "select ,",
    "where codesize > 1",
};

evallimits_t unlimited() { return evallimits_t(); }

}   // namespace

TEST(QueryTable, StatementsGiveWhatTheRecordsGive)
{
    table_t t;
    functions(t);
    array_t<int32_t> reversed, narrowed;
    for (int r = t.rows - 1; r >= 0; r--)
        reversed.push_back(r);
    // A filtered, repeated and partly invalid order: the rows table_rows takes.
    for (int r : {8, -1, 2, 2, 6, 99, 3, 0})
        narrowed.push_back(r);
    const array_t<int32_t>* orders[] = {nullptr, &reversed, &narrowed};
    for (const array_t<int32_t>* order : orders)
        for (const char* statement : kStatements)
            for (bool shortcuts : {true, false})
                EXPECT_EQ(over_table(statement, t, order, unlimited(), shortcuts),
                          over_records(statement, t, order, unlimited(), shortcuts))
                    << statement << (order ? " (ordered)" : "") << (shortcuts ? "" : " (no shortcuts)");
    for (const array_t<int32_t>* order : orders)
        for (const char* statement : kStatements)
            for (bool shortcuts : {true, false})
                EXPECT_EQ(over_table_by_column(statement, t, order, unlimited(), nullptr, shortcuts),
                          over_records(statement, t, order, unlimited(), shortcuts))
                    << statement << (order ? " (ordered)" : "") << (shortcuts ? "" : " (no shortcuts)")
                    << " (by column)";
}

// Rows stay by column only where every item gives a cell on every row (or
// group); an item that fails on a later one turns those before it into records.
TEST(QueryTable, PlainSelectsKeepTheirRowsByColumn)
{
    table_t t;
    functions(t);
    const struct {
        const char* statement;
        bool by_column;
    } cases[] = {
        {"select *", true},
        {"select funname, funname, codesize + 1", true},
        {"select funname where codesize > 10 limit 2", true},
        {"select funname where codesize > 1000", false},          // no rows at all
        {"select funname, codesize where codesize > 50", true},   // WHERE fails on row 6: the rows before
        {"select funname, codesize > 10", false},                 // fails on row 6: records from there on
        {"select funname, nosuch", false},
        {"select count(*)", false},
        {"select classname, count(*) group by classname", true},
        {"select classname, count(*) group by classname having _count > 2", true},
        {"select classname, count(*), dllname group by classname order by dllname desc", true},
        {"select classname, codesize > 10 group by classname", false},   // fails on the third group
        {"select classname, nosuch, count(*) group by classname", false},
        {"select funname order by funname", true},
        {"select funname, codesize order by codesize desc, funname", true},
        {"select funname order by funname limit 2", false},   // the kept few are records
        {"select funname, codesize > 10 order by funname", false},
    };
    for (const auto& c : cases) {
        bool used = false;
        EXPECT_EQ(over_table_by_column(c.statement, t, nullptr, unlimited(), &used),
                  over_records(c.statement, t, nullptr, unlimited()))
            << c.statement;
        EXPECT_EQ(used, c.by_column) << c.statement;
    }
    // A limit that stops the statement leaves nothing by column either.
    evallimits_t tight;
    tight.steps = 20;
    bool used = true;
    EXPECT_EQ(over_table_by_column("select *", t, nullptr, tight, &used), over_records("select *", t, nullptr, tight));
    EXPECT_FALSE(used);
}

// A table without rows, an order that lists none, rows without columns.
TEST(QueryTable, EmptyTablesGiveWhatEmptyRecordsGive)
{
    table_t empty, bare;
    fill(empty, {"funname", "codesize"}, {});
    bare.add_rows(3);
    array_t<int32_t> none, invalid;
    invalid.push_back(-5);
    invalid.push_back(7);
    table_t one;
    fill(one, {"funname"}, {{"a"}});
    const struct {
        const table_t* table;
        const array_t<int32_t>* order;
    } cases[] = {{&empty, nullptr}, {&bare, nullptr}, {&one, &none}, {&one, &invalid}};
    const char* const statements[] = {"select *",
                                      "select funname",
                                      "select count(*)",
                                      "select zz, count(*) group by zz",
                                      "select funname where 1",
                                      "select zz where zz == '' group by zz"};
    for (const auto& c : cases)
        for (const char* statement : statements)
            EXPECT_EQ(over_table(statement, *c.table, c.order, unlimited()),
                      over_records(statement, *c.table, c.order, unlimited()))
                << statement;
    // Somewhere above the outcome is not "no rows": the fixtures reach the executor.
    EXPECT_NE(over_table("select zz, count(*) group by zz", bare, nullptr, unlimited()).find("1 rows"),
              std::string::npos);
}

// Every step and cell budget stops both the same way: the metering is the
// same work counted the same.
TEST(QueryTable, LimitsStopBothAtTheSamePoint)
{
    table_t t;
    functions(t);
    const char* const statements[] = {
        "select objname, count(*), sum(codesize), dllname group by objname having _count > 0",
        "select funname, codesize where codesize > 10 order by codesize desc limit 2",
        "select zz, merge(funname) group by zz",
        "select *",
    };
    for (const char* statement : statements) {
        bool stopped = false, finished = false;
        for (int64_t budget = 1; budget < 400 && !finished; budget++) {
            evallimits_t steps;
            steps.steps = budget;
            const std::string table = over_table(statement, t, nullptr, steps);
            EXPECT_EQ(table, over_records(statement, t, nullptr, steps)) << statement << " steps " << budget;
            EXPECT_EQ(over_table_by_column(statement, t, nullptr, steps), table) << statement << " steps " << budget;
            const bool stop = table.find("too expensive") != std::string::npos;
            stopped = stopped || stop;
            finished = !stop;
        }
        EXPECT_TRUE(stopped && finished) << statement;
        for (int64_t budget = 1; budget < 80; budget++) {
            evallimits_t cells;
            cells.cells = budget;
            EXPECT_EQ(over_table(statement, t, nullptr, cells), over_records(statement, t, nullptr, cells))
                << statement << " cells " << budget;
            EXPECT_EQ(over_table_by_column(statement, t, nullptr, cells), over_records(statement, t, nullptr, cells))
                << statement << " cells " << budget;
        }
    }
    // The user limits on the table's own row count, as the command line sets them.
    query_error_t by_table, by_records;
    dataset_t records("");
    table_rows(t, &records);
    const char* runaway = "select funname where for (i = 0; 1; i += 1) x = 1";
    dataset_t* a = query_run(runaway, t, query_user_limits(t.rows), by_table);
    dataset_t* b = query_run(runaway, &records, query_user_limits(t.rows), by_records);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(by_table.kind, QUERY_TOO_EXPENSIVE);
    EXPECT_EQ(by_records.kind, QUERY_TOO_EXPENSIVE);
}

// The table is read, never written: a grouping over columns it lacks adds none.
TEST(QueryTable, LeavesTheTableAsItWas)
{
    table_t t;
    functions(t);
    query_t q;
    query_split("select zz, count(*) where zz == '' group by zz", q);
    dataset_t* r = query_select(q, t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->child_count(), 1);
    delete r;
    EXPECT_EQ(t.column_count(), 6);
    EXPECT_EQ(t.column("zz"), -1);
}
