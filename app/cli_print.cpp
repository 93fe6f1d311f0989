// "--print": the function table of a map, or one of its views.
#include "app/cli.h"
#include "app/cli_output.h"
#include "common/core/convert.h"
#include "common/script/table.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <cstring>

namespace {

// --fail-if-larger: the function table's total code size against the budget.
int check_size_budget(const cli_args_t& args, int64_t total)
{
    int64_t budget = 0;
    if (!cli_parse_bytes(args.fail_if_larger, budget))
        return cli_usage_error("--fail-if-larger takes a number of bytes, not", args.fail_if_larger);
    if (total <= budget)
        return 0;
    string_t size, limit;
    group_digits(total, size);
    group_digits(budget, limit);
    std::fprintf(stderr, "celdramap: the code is %s bytes, more than the budget of %s bytes\n", size.c_str(),
                 limit.c_str());
    return kExitOverBudget;
}

// Every view reads the function list as a column table: a million rows
// need no record each, which halves the memory of the run. The grouped
// views are made from it, the segment and section views from the map's head.
int print_table(const cli_args_t& args)
{
    if (!args.file)
        return cli_usage_error("--print needs a MAP file", nullptr);
    const map_view_t* view = cli_view_of(args.view);
    if (!view)
        return cli_usage_error("unknown view", args.view);
    int64_t unused;
    if (args.fail_if_larger && !cli_parse_bytes(args.fail_if_larger, unused))
        return cli_usage_error("--fail-if-larger takes a number of bytes, not", args.fail_if_larger);
    table_t functions;
    dataset_t table;
    query_error_t error;
    switch (map_view_load(*view, args.file, &functions, &table, &error)) {
    case MAP_VIEW_UNREADABLE:
        return cli_fail_open(args.file, map_open_error());
    case MAP_VIEW_QUERY_FAILED:
        return cli_fail_query(error);
    case MAP_VIEW_LOADED:
        break;
    }
    // A table without rows still names its columns.
    if (view->source == VIEW_FUNCTIONS)
        write_column_table(stdout, args.format, functions, view->columns);
    else
        write_table(stdout, args.format, &table, view->columns);
    if (std::fflush(stdout) != 0)
        return 1;
    if (!args.fail_if_larger)
        return 0;
    table.destroy_children();
    // The segment and section views read no function; the budget needs them.
    if (view->source != VIEW_FUNCTIONS && view->source != VIEW_GROUPED && !parse_map(args.file, &functions))
        return cli_fail_open(args.file, map_open_error());
    return check_size_budget(args, table_total(functions, "codesize"));
}

cli_command_t g_print("--print", CLI_NO_VALUE, print_table,
                      "--print FILE.map [--view MODE]   the function table (or a view), TAB-separated");

}   // namespace
