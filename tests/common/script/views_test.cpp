// The analyzer's grouped views over a parsed map, cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/script/query.h"
#include "mapfile/mapparser.h"

namespace {

// Plain nested strings let a whole view be compared with its expected table in one check.
typedef std::vector<std::vector<std::string>> cells_t;

// Header row first, then every row's cells in the header's order.
cells_t run_view(const char* statement, dataset_t* source)
{
    // The header is read from the first row, so a view without rows comes back as an empty table
    // with no header at all.
    query_t q;
    query_split(statement, q);
    dataset_t* r = query_select(q, source);
    cells_t out;
    EXPECT_NE(r, nullptr) << statement;
    // EXPECT_NE does not stop the function, so a null result has to be turned away before it is
    // used.
    if (!r)
        return out;
    EXPECT_STREQ(q.error.c_str(), "");
    if (!r->children.empty()) {
        const auto& head = r->children[0]->attrs;
        out.emplace_back();
        for (int k = 0; k < head.count(); k++)
            out.back().push_back(head.key(k).c_str());
        for (xmlnode_t* row : r->children) {
            EXPECT_EQ(row->attrs.count(), head.count());
            out.emplace_back();
            for (int k = 0; k < head.count(); k++) {
                // Cells are looked up by column name, not by position, and a missing attribute is
                // told apart from one that is present but empty.
                const char* v = row->attr_or_null(head.key(k).c_str());
                out.back().push_back(v ? v : "<absent>");
            }
        }
    }
    // The result is the caller's to delete; by now its texts have been copied into the strings.
    delete r;
    return out;
}

TEST(Views, GroupedViewsOfAParsedMap)
{
    dataset_t map("");
    ASSERT_TRUE(parse_map(CELDRA_FIXTURES "/script/views.map", &map));
    ASSERT_EQ(map.child_count(), 10);

    // Every view splits the same ten records, so its counts add up to 10 and its sums to 8224:
    // here 7808 + 256 + 160. Rows without a class form a group of their own under the empty name.
    EXPECT_EQ(run_view("select classname, count(*), sum(codesize) group by classname", &map),
              (cells_t{{"classname", "_count", "codesize_sum"},
                       {"", "6", "7808"},
                       {"CApp", "2", "256"},
                       {"CView", "2", "160"}}));
    // LIBC's 384 is printf.obj's 96 plus 288 from malloc.obj, whose other 7296 is in LIBD. That
    // makes malloc.obj the object whose dllname below depends on address order.
    EXPECT_EQ(run_view("select dllname, count(*), sum(codesize) group by dllname", &map),
              (cells_t{{"dllname", "_count", "codesize_sum"},
                       {"", "5", "544"},
                       {"KERNEL", "1", "0"},
                       {"LIBC", "3", "384"},
                       {"LIBD", "1", "7296"}}));
    // dllname comes from the object's first function in address order.
    EXPECT_EQ(run_view("select objname, count(*), sum(codesize), dllname group by objname", &map),
              (cells_t{{"objname", "_count", "codesize_sum", "dllname"},
                       {"app.obj", "2", "256", ""},
                       {"exit.obj", "1", "0", "KERNEL"},
                       {"main.obj", "1", "128", ""},
                       {"malloc.obj", "3", "7584", "LIBC"},
                       {"printf.obj", "1", "96", "LIBC"},
                       {"view.obj", "2", "160", ""}}));
    // The source rows are untouched by the views.
    EXPECT_EQ(map.child_count(), 10);
    // The columns a view adds, such as _count, must not end up on the source records.
    EXPECT_EQ(map.child(0)->attrs.count(), 6);
}

}   // namespace
