// The views of a map, read through the table the window and the command line share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/core/tokenizer.h"
#include "common/script/table_group.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"
#include "tests/support/real_maps.h"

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

// A map of a few thousand functions over a handful of libraries, objects
// and classes, in no order of theirs, some with sizes that tie.
std::string generated_map(int symbols)
{
    std::mt19937 rng(11);
    std::string text =
        " generated\n\n Preferred load address is 00400000\n\n"
        " Start         Length     Name                   Class\n"
        " 0001:00000000 00100000H .text                   CODE\n\n"
        "  Address         Publics by Value              Rva+Base     Lib:Object\n\n";
    unsigned address = 0;
    for (int i = 0; i < symbols; i++) {
        address += 16 * (1 + rng() % 4);
        char line[200];
        const unsigned cls = rng() % 40, obj = rng() % 60, lib = rng() % 5;
        if (rng() % 5 == 0)
            std::snprintf(line, sizeof line, " 0001:%08X       _f%d                      %08X f   %s%u.obj\n", address,
                          i, 0x401000 + address, lib ? "" : "LIBC:", obj);
        else
            std::snprintf(line, sizeof line, " 0001:%08X       ?F%d@C%u@@QAEXXZ          %08X f   L%u:o%u.obj\n",
                          address, i, cls, 0x401000 + address, lib, obj);
        text += line;
    }
    return text + "\n entry point at        0001:00000010\n";
}

// The window's grouped views come from the table in the order the list
// shows it; the rows must be the executor's over the records the window
// made before, in that order, for every map the program meets.
void expect_grouped_views_match(const table_t& table, const std::string& what)
{
    array_t<int32_t> reversed;
    for (int r = table.rows - 1; r >= 0; r--)
        reversed.push_back(r);
    const array_t<int32_t>* orders[] = {nullptr, &reversed};
    for (int v = 0; v < kMapViewCount; v++) {
        const map_view_t& view = kMapViews[v];
        if (view.source != VIEW_GROUPED)
            continue;
        dataset_t probe("");
        EXPECT_TRUE(table.rows == 0 || table_group_select(view.statement, table, nullptr, &probe))
            << what << " " << view.mode;
        for (const array_t<int32_t>* order : orders) {
            dataset_t records(""), expected(""), got("");
            table_rows(table, &records, order);
            query_error_t error;
            ASSERT_TRUE(map_view_group(view, &records, &expected, &error)) << what << " " << view.mode;
            ASSERT_TRUE(map_view_group_table(view, table, order, &got, &error)) << what << " " << view.mode;
            EXPECT_EQ(dump(got), dump(expected)) << what << " " << view.mode << (order ? " reversed" : "");
        }
    }
}

TEST(Views, GroupedViewsFromTheTableMatchTheExecutor)
{
    std::vector<std::string> paths = {kViewsMap, CELDRA_SOURCE_DIR "/samples/demo.map",
                                      CELDRA_FIXTURES "/mapfile/empty.map"};
    for (const std::string& p : real_map_paths())
        paths.push_back(p);
    map_parse_options_t options;
    options.threads = 4;   // several writers: a repeated text is stored more than once
    for (const std::string& path : paths) {
        table_t table;
        ASSERT_TRUE(parse_map(path.c_str(), &table, nullptr, &options)) << path;
        expect_grouped_views_match(table, path);
    }
    const std::string text = generated_map(5000);
    table_t table;
    ASSERT_TRUE(parse_map_text(text.data(), (int64_t)text.size(), &table, nullptr, &options));
    ASSERT_GT(table.rows, 4000);
    expect_grouped_views_match(table, "generated");
}

// A table that the one-pass grouping cannot serve (a column the view names
// is missing, so the view's item fails on every group) runs the statement
// over the table itself, with the executor's rows and the same failures.
TEST(Views, GroupedViewsTheTableCannotServeAloneMatchTheExecutor)
{
    table_t lean;
    const int obj = lean.add_column("objname"), size = lean.add_column("codesize");
    lean.add_rows(4);
    const char* const cells[][2] = {{"b.obj", "10"}, {"a.obj", ""}, {"b.obj", "5"}, {"a.obj", "x"}};
    for (int r = 0; r < 4; r++) {
        lean.set_cell(r, obj, cells[r][0], (int)std::strlen(cells[r][0]));
        lean.set_cell(r, size, cells[r][1], (int)std::strlen(cells[r][1]));
    }
    array_t<int32_t> order;
    for (int r : {3, 0, 1})
        order.push_back(r);
    for (const char* mode : {"objname", "classname"}) {
        const map_view_t& view = *map_view_of(mode);
        dataset_t probe("");
        EXPECT_FALSE(table_group_select(view.statement, lean, &order, &probe)) << mode;
        dataset_t records(""), expected(""), got("");
        table_rows(lean, &records, &order);
        query_error_t want, error;
        const bool ok = map_view_group(view, &records, &expected, &want);
        EXPECT_EQ(map_view_group_table(view, lean, &order, &got, &error), ok) << mode;
        EXPECT_EQ(dump(got), dump(expected)) << mode;
        EXPECT_EQ(error.kind, want.kind) << mode;
        EXPECT_EQ(std::string(error.english.c_str()), want.english.c_str()) << mode;
    }
    // The object view's rows lack the library; the class view reads the
    // class every row lacks as empty, so all rows make one group.
    dataset_t objects(""), classes("");
    ASSERT_TRUE(map_view_group_table(*map_view_of("objname"), lean, &order, &objects, nullptr));
    EXPECT_EQ(dump(objects), "objname=a.obj;_count=2;codesize_sum=0;\nobjname=b.obj;_count=1;codesize_sum=10;\n");
    ASSERT_TRUE(map_view_group_table(*map_view_of("classname"), lean, &order, &classes, nullptr));
    EXPECT_EQ(dump(classes), "classname=;_count=3;codesize_sum=10;\n");
}

// Loading a view with the functions kept by column gives the rows of the
// records' load: the function view's table, every other view's records;
// a map that cannot be read is unreadable both ways.
TEST(Views, LoadingIntoAColumnTableGivesTheRecordsRows)
{
    std::vector<std::string> paths = {kViewsMap, CELDRA_SOURCE_DIR "/samples/demo.map",
                                      CELDRA_FIXTURES "/mapfile/empty.map"};
    for (const std::string& p : real_map_paths())
        paths.push_back(p);
    for (const std::string& path : paths) {
        for (int v = 0; v < kMapViewCount; v++) {
            const map_view_t& view = kMapViews[v];
            SCOPED_TRACE(path + " " + view.mode);
            dataset_t records(""), rows("");
            table_t functions;
            query_error_t error;
            ASSERT_EQ(map_view_load(view, path.c_str(), &records, &error), MAP_VIEW_LOADED);
            ASSERT_EQ(map_view_load(view, path.c_str(), &functions, &rows, &error), MAP_VIEW_LOADED);
            if (view.source == VIEW_FUNCTIONS) {
                EXPECT_EQ(rows.child_count(), 0);
                table_rows(functions, &rows);
            }
            EXPECT_EQ(dump(rows), dump(records));
        }
    }
    table_t functions;
    dataset_t rows("");
    EXPECT_EQ(map_view_load(*map_view_of("[none]"), "/nonexistent/x.map", &functions, &rows, nullptr),
              MAP_VIEW_UNREADABLE);
}

}   // namespace
