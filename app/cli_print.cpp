// "--print": the function table of a map, or one of its views.
#include "app/cli.h"
#include "app/cli_output.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <cstring>

void print_header(FILE* out, const char* const* names, int count)
{
    for (int i = 0; i < count; i++) {
        if (i)
            std::fputc('\t', out);
        std::fputs(names[i], out);
    }
    std::fputc('\n', out);
}

void print_header(FILE* out, const char* columns)
{
    for (const char* p = columns; *p; p++)
        std::fputc(*p == ',' ? '\t' : *p, out);
    std::fputc('\n', out);
}

void print_dataset(FILE* out, const xmlnode_t* dataset)
{
    if (!dataset || dataset->child_count() == 0)
        return;
    const xmlnode_t* first = dataset->child(0);
    int columns = first->attrs.count();
    for (int c = 0; c < columns; c++) {
        if (c)
            std::fputc('\t', out);
        const string_t& k = first->attrs.key(c);
        std::fwrite(k.c_str(), 1, (size_t)k.length(), out);
    }
    std::fputc('\n', out);
    for (int r = 0; r < dataset->child_count(); r++) {
        const xmlnode_t* row = dataset->child(r);
        for (int c = 0; c < columns; c++) {
            if (c)
                std::fputc('\t', out);
            // Rows built by the program share the first row's key order; the
            // lookup only matters for a row that differs.
            const strmap_t<string_t>& cells = row->attrs;
            int at = c < cells.count() && cells.key(c) == first->attrs.key(c) ? c : cells.find(first->attrs.key(c));
            if (at >= 0)
                std::fwrite(cells.value(at).c_str(), 1, (size_t)cells.value(at).length(), out);
        }
        std::fputc('\n', out);
    }
}

namespace {

int print_table(const cli_args_t& args)
{
    if (!args.file)
        return cli_usage_error("--print needs a MAP file", nullptr);
    const map_view_t* view = cli_view_of(args.view);
    if (!view)
        return cli_usage_error("unknown view", args.view);
    dataset_t table;
    query_error_t error;
    switch (map_view_load(*view, args.file, &table, &error)) {
    case MAP_VIEW_UNREADABLE:
        return cli_fail_open(args.file, map_open_error());
    case MAP_VIEW_QUERY_FAILED:
        return cli_fail_query(error);
    case MAP_VIEW_LOADED:
        break;
    }
    // A table without rows still names its columns.
    if (table.child_count() == 0)
        print_header(stdout, view->columns);
    else
        print_dataset(stdout, &table);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli_command_t g_print("--print", CLI_NO_VALUE, print_table,
                      "--print FILE.map [--view MODE]   the function table (or a view), TAB-separated");

}   // namespace
