// "--print": the function table of a map, or one of its views.
#include "app/cli.h"
#include "app/cli_output.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <cstring>

namespace {

// --fail-if-larger: the function table's total code size against the budget.
int check_size_budget(const cli_args_t& args, const map_view_t& view, dataset_t& rows)
{
    int64_t budget = 0;
    if (!cli_parse_bytes(args.fail_if_larger, budget))
        return cli_usage_error("--fail-if-larger takes a number of bytes, not", args.fail_if_larger);
    int64_t total;
    if (view.source == VIEW_FUNCTIONS) {
        total = table_total(&rows, "codesize");
    } else {
        dataset_t functions;
        if (!parse_map(args.file, &functions))
            return cli_fail_open(args.file, map_open_error());
        total = table_total(&functions, "codesize");
    }
    if (total <= budget)
        return 0;
    string_t size, limit;
    cli_group_digits(total, size);
    cli_group_digits(budget, limit);
    std::fprintf(stderr, "celdramap: the code is %s bytes, more than the budget of %s bytes\n", size.c_str(),
                 limit.c_str());
    return kExitOverBudget;
}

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
    write_table(stdout, args.format, &table, view->columns);
    if (std::fflush(stdout) != 0)
        return 1;
    return args.fail_if_larger ? check_size_budget(args, *view, table) : 0;
}

cli_command_t g_print("--print", CLI_NO_VALUE, print_table,
                      "--print FILE.map [--view MODE]   the function table (or a view), TAB-separated");

}   // namespace
