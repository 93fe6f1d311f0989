// "--print": the function table of a map, or one of its views.
#include "app/cli.h"
#include "app/cli_output.h"
#include "app/cli_query.h"
#include "mapfile/mapparser.h"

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

const char* const kFunctionColumns[] = {"dllname", "funname", "classname", "objname", "codesize", "address"};
const char* const kSegmentColumns[] = {"partsize", "partname", "partsegment", "partstart"};

int print_table(const cli_args_t& args)
{
    if (!args.file) {
        std::fprintf(stderr, "celdramap: --print needs a MAP file\n");
        cli_usage(true);
        return 2;
    }
    const char* view = args.view ? args.view : "[none]";
    if (const char* statement = cli_view_query(view))
        return cli_print_query(args, statement, CLI_QUERY_VIEW);
    bool segments = std::strcmp(view, "segment") == 0;
    if (!segments && std::strcmp(view, "[none]") != 0 && std::strcmp(view, "none") != 0) {
        std::fprintf(stderr, "celdramap: unknown view '%s'\n", view);
        cli_usage(true);
        return 2;
    }
    xmlnode_t table;
    bool ok = segments ? read_segment_table(args.file, &table) : parse_map(args.file, &table);
    if (!ok)
        return cli_fail_open(args.file, map_open_error());
    if (table.child_count() == 0) {
        if (segments)
            print_header(stdout, kSegmentColumns, 4);
        else
            print_header(stdout, kFunctionColumns, 6);
    } else {
        print_dataset(stdout, &table);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli_command_t g_print("--print", CLI_NO_VALUE, print_table,
                      "--print FILE.map [--view MODE]   the function table (or a view), TAB-separated");

}   // namespace
