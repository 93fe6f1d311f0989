// "--find-crash ADDRESS": the function of a map that contains an address.
#include "app/cli.h"
#include "app/cli_output.h"
#include "mapfile/crashlookup.h"
#include "mapfile/mapparser.h"

#include <cstdio>

namespace {

int find_crash(const cli_args_t& args)
{
    if (!args.file) {
        std::fprintf(stderr, "celdramap: --find-crash needs a MAP file\n");
        cli_usage(true);
        return 2;
    }
    if (args.view || args.lang || args.out || args.open) {
        std::fprintf(stderr, "celdramap: --find-crash takes only an address and a MAP file\n");
        cli_usage(true);
        return 2;
    }
    xmlnode_t table;
    if (!parse_map(args.file, &table))
        return cli_fail_open(args.file, map_open_error());
    int row = -1;
    switch (find_crash_row(&table, args.value, &row, nullptr)) {
    case CRASH_BAD_ROW:
        std::fprintf(stderr, "celdramap: error\n");
        return 1;
    case CRASH_NOT_FOUND:
        std::fprintf(stderr, "celdramap: Not find crash address!\n");
        return 1;
    case CRASH_FOUND:
        break;
    }
    // The found row alone, in the table's layout.
    xmlnode_t found;
    found.append_child(table.children[row]);
    print_dataset(stdout, &found);
    found.children.clear();   // the row stays owned by the table
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli_command_t g_find_crash("--find-crash", CLI_TAKES_VALUE, find_crash,
                           "--find-crash ADDRESS FILE.map   the function that contains a crash address");

}   // namespace
