// Column tables: growth in both directions, stored texts, writers on many
// threads, ranking in the dataset order, records made from rows.
#include "common/script/table.h"

#include "common/core/workers.h"
#include "common/script/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string cell(const table_t& t, int row, int col)
{
    byteview_t v = t.cell(row, col);
    EXPECT_EQ(v.p[v.len], 0) << "row " << row << " column " << col;
    return std::string(v.p, (size_t)v.len);
}
}   // namespace

TEST(Table, ColumnsAndRowsGrowWithEmptyCells)
{
    table_t t;
    int a = t.add_column("a");
    EXPECT_EQ(t.add_rows(3), 0);
    t.set_cell(1, a, "one", 3);
    // A column added to rows already there, and rows added past the first
    // capacity, start empty; the cells written before keep their texts.
    int b = t.add_column("b");
    EXPECT_EQ(t.add_column("a"), a);
    EXPECT_EQ(t.add_rows(5), 3);
    t.set_cell(7, b, "last", 4);
    for (int r = 0; r < t.rows; r++) {
        EXPECT_EQ(cell(t, r, a), r == 1 ? "one" : "") << r;
        EXPECT_EQ(cell(t, r, b), r == 7 ? "last" : "") << r;
        EXPECT_EQ(t.flags[r], 0u);
    }
    EXPECT_EQ(t.column("b"), b);
    EXPECT_EQ(t.column("c"), -1);
    // Out-of-range writes change nothing.
    t.set_cell(8, a, "x", 1);
    t.set_cell(0, 2, "x", 1);
    t.set_cell(-1, a, "x", 1);
    EXPECT_EQ(cell(t, 0, a), "");
}

TEST(Table, SetCellKeepsEveryByteAndReplacesOldText)
{
    table_t t;
    int c = t.add_column("c");
    t.add_rows(4);
    std::string with_nul("a\0b", 3);
    std::string big(600000, 'x');   // larger than a quarter of a setter block
    std::string gbk = "\xD6\xD0\xCE\xC4";
    t.set_cell(0, c, with_nul.data(), (int)with_nul.size());
    t.set_cell(1, c, big.data(), (int)big.size());
    t.set_cell(2, c, gbk.data(), (int)gbk.size());
    t.set_cell(3, c, "first", 5);
    t.set_cell(3, c, "second", 6);
    EXPECT_EQ(cell(t, 0, c), with_nul);
    EXPECT_EQ(cell(t, 1, c), big);
    EXPECT_EQ(cell(t, 2, c), gbk);
    EXPECT_EQ(cell(t, 3, c), "second");
    t.set_cell(3, c, "", 0);
    EXPECT_EQ(cell(t, 3, c), "");
    // Many small cells spill over into further blocks.
    table_t many;
    int m = many.add_column("m");
    many.add_rows(40000);
    for (int r = 0; r < many.rows; r++) {
        std::string s = "text number " + std::to_string(r);
        many.set_cell(r, m, s.data(), (int)s.size());
    }
    for (int r : {0, 9999, 25000, 39999})
        EXPECT_EQ(cell(many, r, m), "text number " + std::to_string(r));
}

TEST(Table, WritersOnThreadsGiveTheSerialCells)
{
    const int kRows = 20000, kStretch = 777;
    auto text_of = [](int r, int col) {
        // Shared texts repeat every 50 rows; others are unique; some are empty.
        if (col == 0)
            return r % 13 == 0 ? std::string() : "lib" + std::to_string(r % 50) + ".dll";
        return "name_" + std::to_string(r) + std::string((size_t)(r % 40), 'z');
    };
    auto fill = [&](table_t& t, int threads) {
        t.add_column("shared");
        t.add_column("own");
        t.add_rows(kRows);
        int stretches = (kRows + kStretch - 1) / kStretch;
        run_tasks(stretches, threads, [&](int s) {
            table_writer_t w(t);
            for (int r = s * kStretch; r < kRows && r < (s + 1) * kStretch; r++) {
                std::string a = text_of(r, 0), b = text_of(r, 1);
                w.set_shared(r, 0, a.data(), (int)a.size());
                w.set(r, 1, b.data(), (int)b.size());
            }
            w.finish();
        });
    };
    table_t one, many;
    fill(one, 1);
    fill(many, 8);
    for (int r = 0; r < kRows; r++) {
        for (int c = 0; c < 2; c++) {
            ASSERT_EQ(cell(one, r, c), text_of(r, c)) << r << "," << c;
            ASSERT_EQ(cell(many, r, c), text_of(r, c)) << r << "," << c;
        }
    }
    // A repeated text is one stored copy, within one writer's stretch and
    // across writers on other threads.
    EXPECT_EQ(many.text(1, 0), many.text(51, 0));
    EXPECT_EQ(many.text(1, 0), many.text(1 + 50 * 16, 0));
    EXPECT_EQ(many.text(2, 0), many.text(kRows - 48, 0));
    EXPECT_NE(many.text(1, 1), many.text(51, 1));
}

TEST(Table, WriterSharesManyDistinctTextsCorrectly)
{
    // More distinct shared texts than the writer's first lookup table holds,
    // each seen twice: every cell still reads its own text.
    table_t t;
    t.add_column("k");
    t.add_rows(6000);
    {
        table_writer_t w(t);
        for (int r = 0; r < 6000; r++) {
            std::string s = "k" + std::to_string(r % 3000);
            w.set_shared(r, 0, s.data(), (int)s.size());
        }
    }   // the destructor finishes
    for (int r = 0; r < 6000; r++)
        ASSERT_EQ(cell(t, r, 0), "k" + std::to_string(r % 3000)) << r;
    EXPECT_EQ(t.text(5, 0), t.text(3005, 0));
}

TEST(Table, TextsOnEitherSideOfEveryBlockAndSpanBorderReadBack)
{
    // Writers whose stretches hold from a few bytes to more than a block
    // of text, on threads, then huge cells of their own: texts of every
    // length parity land across the 1 MB spans that references count in.
    const int kRows = 60000;
    auto text_of = [](int r) {
        const int len = r % 997 == 0 ? 70000 + r % 3 : r % 61;
        std::string s((size_t)len, (char)('a' + r % 26));
        if (len > 0)
            s[0] = (char)('0' + r % 10);
        return s;
    };
    const int stretches[] = {1, 7, 4096, 30000};
    for (int stretch : stretches) {
        table_t t;
        t.add_column("c");
        t.add_rows(kRows);
        run_tasks((kRows + stretch - 1) / stretch, 8, [&](int s) {
            table_writer_t w(t);
            for (int r = s * stretch; r < kRows && r < (s + 1) * stretch; r++) {
                std::string v = text_of(r);
                w.set(r, 0, v.data(), (int)v.size());
            }
        });
        for (int r = 0; r < kRows; r++)
            ASSERT_EQ(cell(t, r, 0), text_of(r)) << "stretch " << stretch << ", row " << r;
        std::string huge((3 << 20) + 1, 'h');
        t.set_cell(5, 0, huge.data(), (int)huge.size());
        t.set_cell(6, 0, "after", 5);
        table_t moved;
        moved.swap(t);
        EXPECT_EQ(t.rows, 0);
        EXPECT_EQ(cell(moved, 5, 0), huge);
        EXPECT_EQ(cell(moved, 6, 0), "after");
        EXPECT_EQ(cell(moved, kRows - 1, 0), text_of(kRows - 1));
    }
}

TEST(Table, RankByColumnMatchesTheDatasetOrder)
{
    std::vector<std::vector<std::string>> cases = {
        {"10", "9", "100", "", "1"},
        {"b", "abc", "ab", "B", "ab"},
        {"aaaaaaaaaaaaB", "aaaaaaaaaaaaA", "aaaaaaaaaaaa"},
        {"\xB0\xA1", "z", "\xB0", ""},
    };
    for (const auto& c : cases) {
        table_t t;
        int col = t.add_column("v");
        t.add_rows((int)c.size());
        array_t<string_t> strings;
        for (int i = 0; i < (int)c.size(); i++) {
            t.set_cell(i, col, c[i].data(), (int)c[i].size());
            strings.push_back(string_t(c[i].c_str()));
        }
        array_t<int32_t> from_table, from_strings;
        table_rank_by_column(t, col, from_table);
        rank_strings(strings, from_strings);
        ASSERT_EQ(from_table.count(), (int)c.size());
        for (int i = 0; i < (int)c.size(); i++)
            EXPECT_EQ(from_table[i], from_strings[i]) << c[0] << " at " << i;
    }
    table_t none;
    array_t<int32_t> perm;
    perm.push_back(3);
    table_rank_by_column(none, 0, perm);
    EXPECT_EQ(perm.count(), 0);
}

TEST(Table, RowsBecomeRecordsWithTheirCellsAndFlags)
{
    table_t t;
    int a = t.add_column("name");
    int b = t.add_column("size");
    t.add_rows(2);
    t.set_cell(0, a, "main", 4);
    t.set_cell(0, b, "12", 2);
    t.set_cell(1, b, "7", 1);
    t.flags[1] = NODE_HIDDEN;
    dataset_t d;
    new xmlnode_t("", &d);   // a record already there stays first
    table_rows(t, &d);
    ASSERT_EQ(d.child_count(), 3);
    xmlnode_t* r0 = d.child(1);
    xmlnode_t* r1 = d.child(2);
    ASSERT_EQ(r0->attrs.count(), 2);
    EXPECT_STREQ(r0->attrs.key(0).c_str(), "name");
    EXPECT_STREQ(r0->attrs.key(1).c_str(), "size");
    EXPECT_STREQ(r0->attr("name").c_str(), "main");
    EXPECT_STREQ(r0->attr("size").c_str(), "12");
    EXPECT_STREQ(r1->attrs.value(0).c_str(), "");
    EXPECT_STREQ(r1->attrs.value(1).c_str(), "7");
    EXPECT_EQ(r0->flags, 0u);
    EXPECT_EQ(r1->flags, (uint32_t)NODE_HIDDEN);

    // Many rows in a given order (made on several threads): each record in
    // its place, and an index that names no row skipped.
    table_t big;
    big.add_column("n");
    big.add_rows(10000);
    for (int r = 0; r < big.rows; r++) {
        std::string v = std::to_string(r);
        big.set_cell(r, 0, v.data(), (int)v.size());
    }
    array_t<int32_t> order;
    for (int r = big.rows - 1; r >= 0; r--)
        order.push_back(r == 5000 ? big.rows : r);
    dataset_t ordered;
    table_rows(big, &ordered, &order);
    ASSERT_EQ(ordered.child_count(), big.rows - 1);
    for (int k = 0, r = big.rows - 1; k < ordered.child_count(); k++, r--) {
        if (r == 5000)
            r--;
        ASSERT_STREQ(ordered.child(k)->attr("n").c_str(), std::to_string(r).c_str()) << k;
    }
}
