// Dataset rules: columns from the first row, ordering by text, row moves.
#include "common/script/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Builds small datasets by hand and checks row order after ranking, reordering, reversing,
// deleting and moving rows. Most checks read one column back as a list of strings, top to bottom,
// through this helper. Ranking and moving are separate steps: rank_by_column only fills a
// permutation, and reorder_rows then applies it. Reading goes through attr, which adds an empty
// cell to a row that lacks the column, so looking at a dataset can change it.
std::vector<std::string> column(dataset_t& d, const char* name)
{
    std::vector<std::string> out;
    for (int i = 0; i < d.child_count(); i++)
        out.push_back(d.child(i)->attr(name).c_str());
    return out;
}
// Passing d as the parent attaches each row, in the order of the values. The caller must delete
// the dataset.
dataset_t* make(std::initializer_list<const char*> values)
{
    dataset_t* d = new dataset_t();
    for (const char* v : values) {
        xmlnode_t* row = new xmlnode_t("", d);
        row->attr("v") = v;
    }
    return d;
}
}   // namespace

TEST(Dataset, ColumnsComeFromTheFirstRow)
{
    dataset_t d;
    // With no first row to take columns from, the count is 0.
    EXPECT_EQ(dataset_column_count(&d), 0);
    xmlnode_t* a = new xmlnode_t("", &d);
    a->attr("name") = "x";
    a->attr("size") = "1";
    xmlnode_t* b = new xmlnode_t("", &d);
    b->attr("size") = "2";
    b->attr("name") = "y";
    EXPECT_EQ(dataset_column_count(&d), 2);
    // Reading a missing column appends an empty cell at the end of that row.
    EXPECT_TRUE(a->attr("extra").empty());
    EXPECT_STREQ(a->attrs.key(2).c_str(), "extra");
}

TEST(Dataset, RankByColumnSortsAsText)
{
    // Digits compare as characters, so 100 comes before 9, and bytes compare as unsigned, so \xB0
    // sorts after z.
    struct {
        std::vector<const char*> in;
        std::vector<std::string> out;
    } cases[] = {
        {{"10", "9", "100"}, {"10", "100", "9"}},
        {{"b", "abc", "ab", "B"}, {"B", "ab", "abc", "b"}},
        {{"aaaaaaaaaaaaB", "aaaaaaaaaaaaA"}, {"aaaaaaaaaaaaA", "aaaaaaaaaaaaB"}},
        {{"\xB0\xA1", "z"}, {"z", "\xB0\xA1"}},
    };
    for (auto& c : cases) {
        dataset_t d;
        for (const char* v : c.in)
            (new xmlnode_t("", &d))->attr("v") = v;
        array_t<int32_t> perm;
        // perm lists old row indices in their new order: for 10, 9, 100 it is 0, 2, 1.
        rank_by_column(&d, "v", perm);
        reorder_rows(d.children, perm, 0, d.child_count());
        EXPECT_EQ(column(d, "v"), c.out);
    }
    // A row without the column gets an empty cell, which sorts first.
    dataset_t d;
    (new xmlnode_t("", &d))->attr("v") = "a";
    (new xmlnode_t("", &d))->attr("w") = "b";
    array_t<int32_t> perm;
    rank_by_column(&d, "v", perm);
    EXPECT_EQ(perm[0], 1);
}

TEST(Dataset, ReorderReverseDelete)
{
    dataset_t* d = make({"a", "b", "c", "d", "e"});
    array_t<int32_t> p;
    for (int v : {2, 0, 1})
        p.push_back(v);
    // The arguments are the first row and the number of rows, and the entries of p count from that
    // first row: 2, 0, 1 picks old rows 3, 1, 2.
    reorder_rows(d->children, p, 1, 3);   // rows 1..3 become old 3, 1, 2
    EXPECT_EQ(column(*d, "v"), (std::vector<std::string>{"a", "d", "b", "c", "e"}));
    reorder_rows(d->children, p, 0, 0);
    EXPECT_EQ(column(*d, "v"), (std::vector<std::string>{"a", "d", "b", "c", "e"}));
    reverse(d->children);
    EXPECT_EQ(column(*d, "v"), (std::vector<std::string>{"e", "c", "b", "d", "a"}));
    // Removes indices 4, 2 and 0, that is a, b and e.
    for (int i = d->child_count() - 1; i >= 0; i -= 2)
        delete_row(d, i);   // back to front keeps later indices valid
    EXPECT_EQ(column(*d, "v"), (std::vector<std::string>{"c", "d"}));
    // An index past the end is ignored.
    delete_row(d, 7);
    EXPECT_EQ(d->child_count(), 2);
    delete d;

    array_t<int32_t> one;
    one.push_back(4);
    reverse(one);
    EXPECT_EQ(one[0], 4);
    array_t<int32_t> none;
    reverse(none);
    EXPECT_EQ(none.count(), 0);
}

TEST(Dataset, MoveRowsBetweenDatasets)
{
    dataset_t* from = make({"x", "y"});
    dataset_t to;
    to.move_children(from);
    // The rows now belong to the target, but the emptied source must still be deleted.
    EXPECT_EQ(from->child_count(), 0);
    EXPECT_EQ(column(to, "v"), (std::vector<std::string>{"x", "y"}));
    delete from;
}
