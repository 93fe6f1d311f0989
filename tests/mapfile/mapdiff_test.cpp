// Comparing two builds: pairs of small maps and the rows their diff gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/script/table.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "tests/support/map_text.h"
#include "tests/support/real_maps.h"

namespace {

// Builds the text of a linker map from a few symbols and runs it through the real parser, so the
// diffs work on rows as a loaded map gives them. It returns void because ASSERT_TRUE can only be
// used in a function that does.
void parse(const std::vector<map_symbol_t>& symbols, bool wide, xmlnode_t& table)
{
    std::string text = map_text(symbols, wide);
    ASSERT_TRUE(parse_map_text(text.data(), (int)text.size(), &table));
}

// "funname objname oldsize newsize delta status" per row.
std::string rows_text(const xmlnode_t& out)
{
    std::string s;
    for (const xmlnode_t* row : out.children) {
        // A space goes before each cell except the first of a line, which is recognised by an
        // empty string or a trailing newline. That keeps the expected texts free of stray blanks.
        for (const char* c : {"funname", "objname", "oldsize", "newsize", "delta", "status"})
            s += std::string(s.empty() || s.back() == '\n' ? "" : " ") + row->attr_or_null(c);
        s += "\n";
    }
    return s;
}

TEST(MapDiff, FunctionsOfTwoBuilds)
{
    // No sizes are given, as a function's size is the distance to the next symbol: _gone at 0x1100
    // with _end at 0x1200 has 256 bytes. The last symbol has nothing after it and gets size 0, so
    // most cases close with an _end whose own row does not change.
    struct case_t {
        const char* what;
        std::vector<map_symbol_t> old_symbols, new_symbols;
        bool wide;
        const char* rows;   // changed rows only
    } cases[] = {
        {"added and removed",
         {{"_keep", "a.obj", 0x1000}, {"_gone", "a.obj", 0x1100}, {"_end", "a.obj", 0x1200}},
         {{"_keep", "a.obj", 0x1000}, {"_new", "a.obj", 0x1100}, {"_end", "a.obj", 0x1200}},
         false,
         "_gone a.obj 256 0 -256 removed\n_new a.obj 0 256 256 added\n"},
        {"grown and shrunk, the larger change first",
         {{"_a", "a.obj", 0x1000}, {"_b", "a.obj", 0x1010}, {"_end", "a.obj", 0x1020}},
         {{"_a", "a.obj", 0x1000}, {"_b", "a.obj", 0x1020}, {"_end", "a.obj", 0x1028}},
         false,
         "_a a.obj 16 32 16 grown\n_b a.obj 16 8 -8 shrunk\n"},
        {"renamed: one goes, one comes",
         {{"_old_name", "a.obj", 0x1000}, {"_end", "a.obj", 0x1010}},
         {{"_new_name", "a.obj", 0x1000}, {"_end", "a.obj", 0x1010}},
         false,
         "_new_name a.obj 0 16 16 added\n_old_name a.obj 16 0 -16 removed\n"},
        {"moved to another object: matched by its name, shown where it is now",
         {{"?Run@CApp@@QAEXXZ", "a.obj", 0x1000}, {"_end", "c.obj", 0x1010}},
         {{"?Run@CApp@@QAEXXZ", "LIB:b.obj", 0x1000}, {"_end", "c.obj", 0x1020}},
         false,
         "Run(void) b.obj 16 32 16 grown\n"},
        {"one static name in two objects: each pairs with its own",
         {{"_s", "a.obj", 0x1000}, {"_s", "b.obj", 0x1010}, {"_end", "c.obj", 0x1030}},
         {{"_s", "a.obj", 0x1000}, {"_s", "b.obj", 0x1010}, {"_end", "c.obj", 0x1040}},
         false,
         "_s b.obj 32 48 16 grown\n"},
        {"a static name that leaves one of its objects is not taken for a move",
         {{"_s", "a.obj", 0x1000}, {"_s", "b.obj", 0x1010}, {"_end", "c.obj", 0x1030}},
         {{"_s", "a.obj", 0x1000}, {"_end", "c.obj", 0x1010}},
         false,
         "_s b.obj 32 0 -32 removed\n"},
        {"symbols at one address: the first has no code, and is matched too",
         {{"_x", "a.obj", 0x1000}, {"_y", "a.obj", 0x1000}, {"_end", "a.obj", 0x1010}},
         {{"_x", "a.obj", 0x1000}, {"_y", "a.obj", 0x1000}, {"_end", "a.obj", 0x1020}},
         false,
         "_y a.obj 16 32 16 grown\n"},
        {"an empty old map",
         {},
         {{"_a", "a.obj", 0x1000}, {"_end", "a.obj", 0x1040}},
         false,
         "_a a.obj 0 64 64 added\n_end a.obj 0 0 0 added\n"},
        {"an empty new map",
         {{"_a", "a.obj", 0x1000}, {"_end", "a.obj", 0x1040}},
         {},
         false,
         "_a a.obj 64 0 -64 removed\n_end a.obj 0 0 0 removed\n"},
        {"a 64-bit pair",
         {{"_a", "a.obj", 0x1000}, {"_end", "a.obj", 0x1100}},
         {{"_a", "a.obj", 0x1000}, {"_end", "a.obj", 0x1200}},
         true,
         "_a a.obj 256 512 256 grown\n"},
    };
    for (const case_t& c : cases) {
        // New tables for each case, so that no rows of the previous one are left in the output.
        xmlnode_t old_table, new_table, out;
        parse(c.old_symbols, c.wide, old_table);
        parse(c.new_symbols, c.wide, new_table);
        diff_totals_t totals;
        diff_functions(&old_table, &new_table, DIFF_CHANGED_ROWS, &out, &totals);
        EXPECT_EQ(rows_text(out), c.rows) << c.what;
        // The totals cover every function, kept or not.
        EXPECT_EQ(totals.old_value[0], table_total(&old_table, "codesize")) << c.what;
        EXPECT_EQ(totals.new_value[0], table_total(&new_table, "codesize")) << c.what;
        // A matched pair gives one row and an unmatched function one of its own, so the row count
        // lies between the larger table and the sum of both. In the first case three old and three
        // new functions with two pairs give four rows, within 3 and 6.
        int64_t rows = 0;
        for (int64_t n : totals.rows)
            rows += n;
        EXPECT_GE(rows, std::max(old_table.child_count(), new_table.child_count())) << c.what;
        EXPECT_LE(rows, old_table.child_count() + new_table.child_count()) << c.what;
    }
}

TEST(MapDiff, AllRowsKeepTheUnchangedOnesInKeyOrder)
{
    xmlnode_t old_table, new_table, out;
    // The maps list _b before _a, so output in map order would be noticed. Only _a changes: 0x1020
    // - 0x1010 is 16 bytes in the old build, 0x1024 - 0x1010 is 20 in the new one.
    parse({{"_b", "a.obj", 0x1000}, {"_a", "a.obj", 0x1010}, {"_end", "a.obj", 0x1020}}, false, old_table);
    parse({{"_b", "a.obj", 0x1000}, {"_a", "a.obj", 0x1010}, {"_end", "a.obj", 0x1024}}, false, new_table);
    diff_totals_t totals;
    // With all rows kept, the larger change still comes first; _b and _end both have a delta of 0
    // and follow by name.
    diff_functions(&old_table, &new_table, DIFF_ALL_ROWS, &out, &totals);
    EXPECT_EQ(rows_text(out), "_a a.obj 16 20 4 grown\n_b a.obj 16 16 0 same\n_end a.obj 0 0 0 same\n");
    EXPECT_EQ(totals.rows[DIFF_SAME], 2);
    EXPECT_EQ(totals.rows[DIFF_GROWN], 1);
    // Stops here if rows are missing, since the column check below reads the first one.
    ASSERT_EQ(out.child_count(), 3);
    // Every row names its columns in one order.
    std::string keys;
    for (int k = 0; k < out.child(0)->attrs.count(); k++)
        keys += std::string(k ? "," : "") + out.child(0)->attrs.key(k).c_str();
    EXPECT_EQ(keys, "dllname,funname,classname,objname,oldsize,newsize,delta,status");
}

TEST(MapDiff, NamesThatShareTheirFirstBytesSortByTheRest)
{
    // Equal sizes, so only the names order the rows: shorter and longer
    // than eight bytes, equal in their first eight, a prefix of another.
    const char* const names[] = {"_abcdefghij", "_abcdefgh", "_abc",      "_abcdefghia",
                                 "_abcdefgZ",   "_abcdefg",  "_abcdefghi"};
    std::vector<map_symbol_t> symbols;
    uint64_t at = 0x1000;
    for (const char* n : names) {
        symbols.push_back({n, "a.obj", at});
        // Starts 0x10 apart give each listed name 16 bytes. _zz_end is last in the map, has size
        // 0, and so sorts behind them all.
        at += 0x10;
    }
    symbols.push_back({"_zz_end", "a.obj", at});
    // The old table stays empty, which makes each symbol an added one with its whole size as
    // delta.
    xmlnode_t old_table, new_table, out;
    parse(symbols, false, new_table);
    diff_totals_t totals;
    diff_functions(&old_table, &new_table, DIFF_CHANGED_ROWS, &out, &totals);
    std::string order;
    for (const xmlnode_t* row : out.children)
        order += std::string(row->attr_or_null("funname")) + " ";
    EXPECT_EQ(order, "_abc _abcdefg _abcdefgZ _abcdefgh _abcdefghi _abcdefghia _abcdefghij _zz_end ");
}

// Every cell of every row, one row a line.
std::string all_cells(const xmlnode_t& out)
{
    std::string s;
    for (const xmlnode_t* row : out.children) {
        // The keys are written along with the values, so two outputs compare equal only if their
        // columns come in the same order too.
        for (int c = 0; c < row->attrs.count(); c++)
            s += std::string(row->attrs.key(c).c_str()) + "=" + row->attrs.value(c).c_str() + "\t";
        s += "\n";
    }
    return s;
}

// The first row out of the documented order (largest absolute delta first,
// then name, class and object by bytes), or -1.
int order_broken_at(const xmlnode_t& out)
{
    // Each row is compared with the one before it, so a table of none or one has nothing out of
    // order. The result is the later row of the first bad pair.
    for (int r = 1; r < out.child_count(); r++) {
        const xmlnode_t* a = out.child(r - 1);
        const xmlnode_t* b = out.child(r);
        long long da = std::llabs(std::atoll(a->attr_or_null("delta")));
        long long db = std::llabs(std::atoll(b->attr_or_null("delta")));
        // Signs are ignored, so -16 and 16 tie and go on to the names. Where the absolute deltas
        // differ they settle the pair alone, and the names are not looked at.
        if (da != db) {
            if (da < db)
                return r;
            continue;
        }
        // The first column that differs decides: a smaller text ends the comparison as in order, a
        // larger one is the break. Rows equal in all three columns count as in order.
        for (const char* c : {"funname", "classname", "objname"}) {
            int k = std::string(a->attr_or_null(c)).compare(b->attr_or_null(c));
            if (k > 0)
                return r;
            if (k < 0)
                break;
        }
    }
    return -1;
}

// Two builds the size of a small program many times over: sizes that
// repeat, a static name in many objects, removed, added and grown ones.
void generated_builds(xmlnode_t& old_table, xmlnode_t& new_table)
{
    // Both lists are complete before c_str() is taken from any entry, because a vector that grows
    // may move its strings and leave such pointers dangling.
    std::vector<std::string> names, objects;
    // Every seventh symbol shares one static name, spread over many objects. The other names
    // repeat after 9000 steps, and the unit number i / 9000 moves on with them: i = 1 and i = 9001
    // have the same name, in unit0 and unit1.
    for (int i = 0; i < 70000; i++) {
        names.push_back(i % 7 == 0 ? std::string("_static_helper")
                                   : "_function_with_a_long_name_" + std::to_string(i % 9000));
        objects.push_back("lib" + std::to_string(i % 13) + ":unit" + std::to_string(i / 9000) + ".obj");
    }
    std::vector<map_symbol_t> old_symbols, new_symbols;
    uint64_t old_at = 0x1000, new_at = 0x1000;
    for (int i = 0; i < 70000; i++) {
        // The old build lacks each i with i % 11 == 3, the new one each with i % 17 == 5. So
        // number 3 is only in the new build and number 5 only in the old one.
        if (i % 11 != 3)
            old_symbols.push_back({names[(size_t)i].c_str(), objects[(size_t)i].c_str(), old_at});
        if (i % 17 != 5)
            new_symbols.push_back({names[(size_t)i].c_str(), objects[(size_t)i].c_str(), new_at});
        // The address moves on even for a symbol left out, so the one before it takes over the
        // space. In the old build number 3 is missing, and number 2 gets its own 0x30 bytes plus
        // 0x40, 0x70 in all.
        old_at += 0x10 * (uint64_t)(1 + i % 5);
        // In the new build every third symbol gets 4 * (i % 4) extra bytes: 0, 12, 8 and 4 for i =
        // 0, 3, 6 and 9, then the same again. Some stay as they were, and equal deltas occur often
        // enough to put the tie-breaking to work.
        new_at += 0x10 * (uint64_t)(1 + i % 5) + (i % 3 == 0 ? 4 * (uint64_t)(i % 4) : 0);
    }
    parse(old_symbols, false, old_table);
    parse(new_symbols, false, new_table);
}

TEST(MapDiff, RowsAreTheSameOnOneThreadAndOnMany)
{
    struct case_t {
        std::string what;
        std::string old_path, new_path;   // empty: the generated builds
    };
    // The generated pair is in the list whatever the machine has, so the test does real work even
    // without real maps.
    std::vector<case_t> cases = {{"generated builds", "", ""}};
    const std::vector<std::string> real = real_map_paths();
    for (size_t i = 0; i < real.size(); i++) {
        // Each map is compared with itself, where no size changes and the names alone order the
        // rows, and then with its neighbour. Three real maps give three pairs of the first kind
        // and two of the second.
        cases.push_back({real[i] + " against itself", real[i], real[i]});
        if (i + 1 < real.size())
            cases.push_back({real[i] + " against " + real[i + 1], real[i], real[i + 1]});
    }
    for (const case_t& c : cases) {
        xmlnode_t old_table, new_table;
        if (c.old_path.empty()) {
            generated_builds(old_table, new_table);
        } else {
            ASSERT_TRUE(parse_map(c.old_path.c_str(), &old_table)) << c.what;
            ASSERT_TRUE(parse_map(c.new_path.c_str(), &new_table)) << c.what;
        }
        for (diff_rows_t keep : {DIFF_CHANGED_ROWS, DIFF_ALL_ROWS}) {
            xmlnode_t one, many, odd;
            diff_totals_t t1, t8, t3;
            // The last argument is the number of threads. Three does not divide the work as evenly
            // as eight, so the borders between the parts fall in other places.
            diff_functions(&old_table, &new_table, keep, &one, &t1, 1);
            diff_functions(&old_table, &new_table, keep, &many, &t8, 8);
            diff_functions(&old_table, &new_table, keep, &odd, &t3, 3);
            // Only the single-thread rows are checked for their order; the other two must equal
            // them cell by cell and so are covered as well.
            EXPECT_EQ(order_broken_at(one), -1) << c.what;
            const std::string expected = all_cells(one);
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing both
            // texts, which can run to many thousands of rows.
            EXPECT_TRUE(all_cells(many) == expected) << c.what << ", 8 threads";
            EXPECT_TRUE(all_cells(odd) == expected) << c.what << ", 3 threads";
            for (int s = 0; s < 5; s++)
                EXPECT_EQ(t8.rows[s], t1.rows[s]) << c.what;
        }
    }
}

// The records as a column table, cells in the first row's column order.
void table_of(const xmlnode_t& records, table_t& table)
{
    // Cleared first, so a table that was used before does not keep its old columns and rows.
    table.clear();
    // The columns are taken from the first record, so without records the table stays without
    // columns too.
    if (records.child_count() == 0)
        return;
    const xmlnode_t* first = records.child(0);
    for (int c = 0; c < first->attrs.count(); c++)
        table.add_column(first->attrs.key(c).c_str());
    table.add_rows(records.child_count());
    for (int r = 0; r < records.child_count(); r++)
        for (int c = 0; c < first->attrs.count(); c++) {
            // Looked up by name and not by position, so a record with another attribute order
            // still fills the right cells. A missing attribute becomes an empty cell.
            const char* v = records.child(r)->attr_or_null(first->attrs.key(c).c_str());
            table.set_cell(r, c, v ? v : "", v ? (int)std::strlen(v) : 0);
        }
}

// Rows in the reverse of their order, as records lent to a dataset and as
// an order over the table; the rows of a reversed list tie the other way.
TEST(MapDiff, TablesGiveTheRowsRecordsGive)
{
    struct case_t {
        std::string what;
        std::string old_path, new_path;   // empty: the generated builds
    };
    std::vector<case_t> cases = {{"generated builds", "", ""}};
    const std::vector<std::string> real = real_map_paths();
    // Takes a pair of neighbours at every third map, (0, 1), (3, 4) and so on, to limit the
    // running time.
    for (size_t i = 0; i + 1 < real.size(); i += 3)
        cases.push_back({real[i] + " against " + real[i + 1], real[i], real[i + 1]});
    for (const case_t& c : cases) {
        xmlnode_t old_records, new_records;
        if (c.old_path.empty()) {
            generated_builds(old_records, new_records);
        } else {
            ASSERT_TRUE(parse_map(c.old_path.c_str(), &old_records)) << c.what;
            ASSERT_TRUE(parse_map(c.new_path.c_str(), &new_records)) << c.what;
        }
        table_t old_table, new_table;
        table_of(old_records, old_table);
        table_of(new_records, new_table);
        // The new side in reverse, in two forms that must mean the same: a list of row numbers
        // over the table, and a node whose children are the records themselves. The nodes are only
        // borrowed and still belong to new_records.
        array_t<int32_t> reversed;
        xmlnode_t reversed_records;
        for (int r = new_table.rows - 1; r >= 0; r--) {
            reversed.push_back(r);
            reversed_records.children.push_back(new_records.child(r));
        }
        for (diff_rows_t keep : {DIFF_CHANGED_ROWS, DIFF_ALL_ROWS}) {
            xmlnode_t from_records, from_tables, as_rows, reversed_expected, reversed_rows;
            diff_totals_t t_records, t_tables, t_table_out;
            // Three routes to one result: records in and records out, tables in and records out,
            // tables in and a table out. The first is the yardstick for the other two.
            diff_functions(&old_records, &new_records, keep, &from_records, &t_records, 3);
            diff_functions(&old_table, &new_table, keep, &from_tables, &t_tables, 3);
            table_t out;
            diff_functions(&old_table, &new_table, keep, &out, &t_table_out, 3);
            // Called without a list of rows, this turns the whole output table into records, so
            // that all_cells can compare it with the others.
            table_rows(out, &as_rows);
            const std::string expected = all_cells(from_records);
            EXPECT_TRUE(all_cells(from_tables) == expected) << c.what;
            EXPECT_TRUE(all_cells(as_rows) == expected) << c.what << ", into a table";
            for (int s = 0; s < 5; s++) {
                EXPECT_EQ(t_tables.rows[s], t_records.rows[s]) << c.what;
                EXPECT_EQ(t_table_out.rows[s], t_records.rows[s]) << c.what;
            }
            EXPECT_EQ(t_table_out.new_value[0], t_records.new_value[0]) << c.what;
            diff_functions(&old_records, &reversed_records, keep, &reversed_expected, nullptr);
            // diff_side_t pairs a table with the order in which its rows are to be read. The
            // records in the same order give the expected rows, with no totals asked for.
            diff_functions(&old_table, diff_side_t(&new_table, &reversed), keep, &reversed_rows, nullptr);
            EXPECT_TRUE(all_cells(reversed_rows) == all_cells(reversed_expected)) << c.what << ", reversed";
        }
        // Emptied before the node is destroyed, or the same rows would be freed here and again by
        // new_records. No ASSERT may stand between the filling and this line, as its early return
        // would leave the list full.
        reversed_records.children.resize(0);   // lent
        xmlnode_t segments_records, segments_table;
        // Segments are read from the map file, and the generated builds have none.
        if (!c.new_path.empty()) {
            ASSERT_TRUE(read_segment_table(c.new_path.c_str(), &segments_records));
            ASSERT_TRUE(read_segment_table(c.new_path.c_str(), &segments_table));
            // The counts are written into the segment rows themselves, so two separate copies are
            // read, one for the function records and one for the column table.
            count_segment_functions(&segments_records, &new_records, "partcount");
            count_segment_functions(&segments_table, new_table, "partcount");
            EXPECT_EQ(all_cells(segments_table), all_cells(segments_records)) << c.what;
        }
    }
}

// One row of a grouped list as it reaches the diff: a key, a summed size and a count, all as text.
// Building the rows by hand lets a test repeat a key or leave it empty.
xmlnode_t* group_row(xmlnode_t& table, const char* key, const char* size, const char* count)
{
    xmlnode_t* row = new xmlnode_t("", &table);
    row->attr("classname") = key;
    row->attr("codesize_sum") = size;
    row->attr("_count") = count;
    return row;
}

TEST(MapDiff, GroupsMatchByKeyAndSumARepeatedKey)
{
    // Each measure names the column to read, then the three to write: old, new and difference. The
    // first one decides status and order; a row where only a later one moved is "changed", as
    // CView is with 50 bytes on both sides and a count going from 1 to 2.
    const diff_measure_t measures[] = {{"codesize_sum", "oldsize", "newsize", "delta"},
                                       {"_count", "oldcount", "newcount", "countdelta"}};
    const char* key = "classname";
    xmlnode_t old_rows, new_rows, out;
    group_row(old_rows, "CApp", "100", "2");
    group_row(old_rows, "CView", "50", "1");
    group_row(old_rows, "CGone", "10", "1");
    // Equal on both sides, so it is left out of the changed rows, yet its 7 bytes are still in
    // both totals below.
    group_row(old_rows, "CSame", "7", "1");
    group_row(new_rows, "CApp", "60", "1");
    group_row(new_rows, "CApp", "60", "1");    // one key twice: the two sum
    group_row(new_rows, "CView", "50", "2");   // only the count moved
    group_row(new_rows, "CSame", "7", "1");
    group_row(new_rows, "", "5", "1");   // the functions without a class
    diff_totals_t totals;
    // The key is passed as an array of column names with its length, here a single one.
    diff_groups(&old_rows, &new_rows, &key, 1, measures, 2, DIFF_CHANGED_ROWS, &out, &totals);
    std::string s;
    for (const xmlnode_t* row : out.children) {
        for (const char* c :
             {"classname", "oldsize", "newsize", "delta", "oldcount", "newcount", "countdelta", "status"})
            s += std::string(row->attr_or_null(c)) + " ";
        s += "\n";
    }
    // The two CApp rows add up to 60 + 60 = 120 bytes and 1 + 1 = 2 functions, so the size grows
    // by 20 while the count stays. The rows follow the size delta without its sign: 20, 10, 5, 0.
    // The empty key is a group like any other.
    EXPECT_EQ(s,
              "CApp 100 120 20 2 2 0 grown \n"
              "CGone 10 0 -10 1 0 -1 removed \n"
              " 0 5 5 0 1 1 added \n"
              "CView 50 50 0 1 2 1 changed \n");
    // Old: 100 + 50 + 10 + 7 = 167. New: 60 + 60 + 50 + 7 + 5 = 182, with both rows of the
    // repeated key.
    EXPECT_EQ(totals.old_value[0], 167);
    EXPECT_EQ(totals.new_value[0], 182);
}

TEST(MapDiff, GroupsCopyAColumnFromTheNewRowElseTheOld)
{
    const diff_measure_t measures[] = {{"codesize_sum", "oldsize", "newsize", "delta"}};
    const char* key = "objname";
    // This column is carried along without taking part in the matching: a.obj still pairs although
    // its library differs between the builds.
    const char* copied = "dllname";
    xmlnode_t old_rows, new_rows, out;
    auto row = [](xmlnode_t& table, const char* obj, const char* size, const char* dll) {
        xmlnode_t* r = new xmlnode_t("", &table);
        r->attr("objname") = obj;
        r->attr("codesize_sum") = size;
        r->attr("dllname") = dll;
    };
    row(old_rows, "a.obj", "10", "old.lib");
    row(old_rows, "gone.obj", "5", "gone.lib");
    row(new_rows, "a.obj", "30", "new.lib");
    row(new_rows, "b.obj", "1", "");
    // The totals may be null when nobody needs them. The copied columns follow as an array and its
    // length, like the keys.
    diff_groups(&old_rows, &new_rows, &key, 1, measures, 1, DIFF_ALL_ROWS, &out, nullptr, &copied, 1);
    std::string s;
    for (const xmlnode_t* r : out.children) {
        for (int c = 0; c < r->attrs.count(); c++)
            s += std::string(r->attrs.key(c).c_str()) + "=" + r->attrs.value(c).c_str() + " ";
        s += "\n";
    }
    // a.obj is on both sides and shows the new library; gone.obj has no new row and keeps the old
    // one; b.obj shows the empty text of its new row. The copied column stands between the key and
    // the measures.
    EXPECT_EQ(s,
              "objname=a.obj dllname=new.lib oldsize=10 newsize=30 delta=20 status=grown \n"
              "objname=gone.obj dllname=gone.lib oldsize=5 newsize=0 delta=-5 status=removed \n"
              "objname=b.obj dllname= oldsize=0 newsize=1 delta=1 status=added \n");
}

TEST(MapDiff, SegmentsCountTheFunctionsInside)
{
    // _a and _b lie inside .text. _d at 0x9000 lies in none of the three segments and must be
    // counted nowhere, so the counts add up to 2 although the map has 3 functions.
    std::string text = map_text({{"_a", "a.obj", 0x1000}, {"_b", "a.obj", 0x2000}, {"_d", "a.obj", 0x9000}});
    xmlnode_t functions, segments;
    // One text is parsed twice, for its functions and for its segments, so both tables describe
    // the same map and their addresses can be compared.
    ASSERT_TRUE(parse_map_text(text.data(), (int)text.size(), &functions));
    ASSERT_TRUE(read_segment_table_text(text.data(), (int)text.size(), &segments));
    count_segment_functions(&segments, &functions, "partcount");
    std::string s;
    for (const xmlnode_t* row : segments.children)
        s += std::string(row->attr_or_null("partname")) + "=" + row->attr_or_null("partcount") + " ";
    EXPECT_EQ(s, ".text=2 .data=0 .bss=0 ");
}

}   // namespace
