// The views of a map, read through the table the window and the command line share.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/core/tokenizer.h"
#include "mapfile/views.h"

namespace {

typedef std::vector<std::vector<std::string>> cells_t;

// Header row first, then every row's cells in the header's order.
cells_t load_view(const char* mode, const char* path)
{
    const map_view_t* view = map_view_of(mode);
    cells_t out;
    EXPECT_NE(view, nullptr) << mode;
    if (!view)
        return out;
    dataset_t rows("");
    query_error_t error;
    EXPECT_EQ(map_view_load(*view, path, &rows, &error), MAP_VIEW_LOADED) << mode;
    EXPECT_EQ(error.kind, QUERY_OK) << mode;
    if (rows.children.empty())
        return out;
    const auto& head = rows.children[0]->attrs;
    out.emplace_back();
    for (int k = 0; k < head.count(); k++)
        out.back().push_back(head.key(k).c_str());
    for (xmlnode_t* row : rows.children) {
        EXPECT_EQ(row->attrs.count(), head.count());
        out.emplace_back();
        for (int k = 0; k < head.count(); k++) {
            const char* v = row->attr_or_null(head.key(k).c_str());
            out.back().push_back(v ? v : "<absent>");
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ",") + n;
    return s;
}

const char kViewsMap[] = CELDRA_FIXTURES "/mapfile/views.map";

TEST(Views, GroupedViewsOfAParsedMap)
{
    EXPECT_EQ(load_view("classname", kViewsMap), (cells_t{{"classname", "_count", "codesize_sum"},
                                                          {"", "6", "7808"},
                                                          {"CApp", "2", "256"},
                                                          {"CView", "2", "160"}}));
    EXPECT_EQ(load_view("dllname", kViewsMap), (cells_t{{"dllname", "_count", "codesize_sum"},
                                                        {"", "5", "544"},
                                                        {"KERNEL", "1", "0"},
                                                        {"LIBC", "3", "384"},
                                                        {"LIBD", "1", "7296"}}));
    // dllname comes from the object's first function in address order.
    EXPECT_EQ(load_view("objname", kViewsMap), (cells_t{{"objname", "_count", "codesize_sum", "dllname"},
                                                        {"app.obj", "2", "256", ""},
                                                        {"exit.obj", "1", "0", "KERNEL"},
                                                        {"main.obj", "1", "128", ""},
                                                        {"malloc.obj", "3", "7584", "LIBC"},
                                                        {"printf.obj", "1", "96", "LIBC"},
                                                        {"view.obj", "2", "160", ""}}));
    EXPECT_EQ(load_view("[none]", kViewsMap).size(), 11u);
}

// Every view: the columns its rows hold are the ones it prints for an
// empty table, the window shows each of them once, and each has a title in
// both languages (a missing one would leave a blank heading).
TEST(Views, EveryViewNamesTheColumnsItsRowsHold)
{
    strmap_t<string_t> english, chinese;
    column_titles_fill(english, true);
    column_titles_fill(chinese, false);
    for (int i = 0; i < kMapViewCount; i++) {
        const map_view_t& v = kMapViews[i];
        EXPECT_EQ(map_view_of(v.mode), &v);
        cells_t cells = load_view(v.mode, kViewsMap);
        ASSERT_FALSE(cells.empty()) << v.mode;
        EXPECT_EQ(joined(cells[0]), v.columns) << v.mode;
        EXPECT_TRUE(load_view(v.mode, CELDRA_FIXTURES "/mapfile/empty.map").empty()) << v.mode;
        array_t<string_t> shown, widths, formats;
        split(v.tablename, ",", shown);
        split(v.tablewidth, ",", widths);
        split(v.tableformat, ",", formats);
        EXPECT_EQ(shown.count(), (int)cells[0].size()) << v.mode;
        EXPECT_EQ(widths.count(), shown.count()) << v.mode;
        EXPECT_EQ(formats.count(), shown.count()) << v.mode;
        for (const string_t& column : shown) {
            EXPECT_NE(std::find(cells[0].begin(), cells[0].end(), column.c_str()), cells[0].end()) << v.mode;
            EXPECT_FALSE(english.get(column.c_str()).empty()) << column.c_str();
            EXPECT_FALSE(chinese.get(column.c_str()).empty()) << column.c_str();
        }
    }
    EXPECT_EQ(map_view_of("none"), nullptr);   // the command line's spelling, not a view of its own
    EXPECT_EQ(map_view_of(nullptr), nullptr);
}

TEST(Views, AMapThatCannotBeReadLoadsNoView)
{
    dataset_t rows("");
    rows.append_child(new xmlnode_t("stale"));
    EXPECT_EQ(map_view_load(*map_view_of("classname"), "/nonexistent/x.map", &rows, nullptr), MAP_VIEW_UNREADABLE);
    EXPECT_EQ(rows.child_count(), 0);
}

}   // namespace
