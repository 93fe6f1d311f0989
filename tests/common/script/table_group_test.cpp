// Grouped statements over a column table against the executor over the
// table's records: the same rows, cells and order, or no answer at all.
#include "common/script/table_group.h"

#include "common/script/query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Every row as "key=value;..." lines, so that a difference shows where it is.
std::string dump(const dataset_t& rows)
{
    std::string s;
    for (const xmlnode_t* row : rows.children) {
        for (int k = 0; k < row->attrs.count(); k++)
            s += std::string(row->attrs.key(k).c_str()) + "=" + row->attrs.value(k).c_str() + ";";
        s += "\n";
    }
    return s;
}

std::string by_executor(const char* statement, const table_t& table, const array_t<int32_t>* order)
{
    dataset_t records("");
    table_rows(table, &records, order);
    query_t q;
    query_split(statement, q);
    dataset_t* result = query_select(q, &records);
    EXPECT_NE(result, nullptr) << statement << ": " << q.failure.english.c_str();
    std::string s = result ? dump(*result) : std::string();
    delete result;
    return s;
}

// Group texts that print alike ("007" and "7", "-" and "0"), empty cells,
// one text stored at several places, sizes that are not integers or not
// numbers, and totals past 2^53 where a plain sum would round.
const char* const kNames[] = {"", "CApp", "007", "7", "7.0", "-", "0", "CApp ", "capp", "\xB4\xFA\xC2\xEB", "."};
const char* const kSizes[] = {"", "16", "1.5", "abc", "-3", "9007199254740993", "0x10", "1e3", "00012", "."};

void fill(table_t& t, int rows, unsigned seed)
{
    std::mt19937 rng(seed);
    const int cls = t.add_column("classname"), size = t.add_column("codesize"), dll = t.add_column("dllname");
    t.add_rows(rows);
    // Two writers: each keeps its own copy of a repeated text.
    table_writer_t a(t), b(t);
    for (int r = 0; r < rows; r++) {
        table_writer_t& w = r % 3 ? a : b;
        const char* name = kNames[rng() % (sizeof kNames / sizeof kNames[0])];
        const char* bytes = kSizes[rng() % (sizeof kSizes / sizeof kSizes[0])];
        const std::string lib = "lib" + std::to_string(rng() % 4);
        w.set_shared(r, cls, name, (int)strlen(name));
        w.set(r, size, bytes, (int)strlen(bytes));
        w.set_shared(r, dll, lib.c_str(), (int)lib.size());
        t.flags[r] = rng() % 7 == 0 ? (uint32_t)NODE_HIDDEN : 0u;
    }
    a.finish();
    b.finish();
}

TEST(TableGroup, GivesTheExecutorsRowsInEitherOrder)
{
    table_t t;
    fill(t, 3000, 7);
    array_t<int32_t> shuffled;
    for (int r = 0; r < t.rows; r++)
        shuffled.push_back(t.rows - 1 - r);
    std::mt19937 rng(3);
    for (int i = t.rows - 1; i > 0; i -= 2) {
        const int j = (int)(rng() % (unsigned)(i + 1));
        const int32_t x = shuffled[i];
        shuffled[i] = shuffled[j];
        shuffled[j] = x;
    }
    array_t<int32_t> part;   // a few rows only, some twice, one that is no row
    for (int r : {5, 9, 5, 100000, 2999, 0})
        part.push_back(r);
    const char* const statements[] = {
        "select classname, count(*), sum(codesize) group by classname",
        "select dllname, count(*), sum(codesize), classname group by dllname",
        "SELECT classname, count(codesize), dllname GROUP BY classname",
        "select count(*), classname group by classname",
        "select classname, sum(codesize), sum(codesize) group by classname",
    };
    const array_t<int32_t>* orders[] = {nullptr, &shuffled, &part};
    for (const char* statement : statements) {
        for (const array_t<int32_t>* order : orders) {
            dataset_t rows("");
            ASSERT_TRUE(table_group_select(statement, t, order, &rows)) << statement;
            EXPECT_EQ(dump(rows), by_executor(statement, t, order)) << statement;
        }
    }
}

TEST(TableGroup, LeavesOtherStatementsToTheExecutor)
{
    table_t t;
    fill(t, 50, 1);
    const char* const statements[] = {
        "select classname, count(*) where codesize > 1 group by classname",
        "select classname, count(*) group by classname order by classname desc",
        "select classname, count(*) group by classname limit 3",
        "select classname, count(*) group by classname having _count > 1",
        "select classname, dllname, count(*) group by classname, dllname",
        "select classname, count(*) group by _count",
        "select classname, count(*) group by dllname",
        "select classname, sum(*) group by classname",
        "select classname, avg(codesize) group by classname",
        "select classname, count(*)",
        "select objname, count(*) group by objname",
        "select classname, sum(size) group by classname",
        "select classname + 1, count(*) group by classname",
    };
    for (const char* statement : statements) {
        dataset_t rows("");
        EXPECT_FALSE(table_group_select(statement, t, nullptr, &rows)) << statement;
        EXPECT_EQ(rows.child_count(), 0) << statement;
    }
    table_t empty;
    empty.add_column("classname");
    dataset_t rows("");
    EXPECT_FALSE(table_group_select("select classname, count(*) group by classname", empty, nullptr, &rows));
}

}   // namespace
