// "--export excel|html": a map's table, or one of its views, written as the
// workbook or page the window's export writes, without a window.
#include "app/cli.h"

#include "common/core/convert.h"
#include "common/platform/codepage.h"
#include "common/platform/launch.h"
#include "common/platform/locale.h"
#include "common/platform/paths.h"
#include "export/sheet.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"

#include <cstdio>
#include <cstring>

namespace {

int export_table(const cli_args_t& args)
{
    const char* format = args.value ? args.value : "";
    if (std::strcmp(format, "excel") != 0 && std::strcmp(format, "html") != 0)
        return cli_usage_error("--export takes excel or html, not", format);
    if (!args.file)
        return cli_usage_error("--export needs a MAP file", nullptr);
    const map_view_t* view = cli_view_of(args.view);
    if (!view)
        return cli_usage_error("unknown view", args.view);
    bool english;
    if (!args.lang)
        english = system_default_language() != LANGUAGE_CHINESE;
    else if (std::strcmp(args.lang, "en") == 0 || std::strcmp(args.lang, "zh") == 0)
        english = std::strcmp(args.lang, "en") == 0;
    else
        return cli_usage_error("--lang takes en or zh, not", args.lang);

    // The function list is written from its columns: records of a million
    // rows would take several times the map's size.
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
    const sheet_source_t source =
        view->source == VIEW_FUNCTIONS ? sheet_source_t::of(functions, nullptr) : sheet_source_t::of(&table);
    if (source.rows() == 0) {
        std::fprintf(stderr, "Empty Dataset!\n");
        return 1;
    }

    strmap_t<string_t> titles;
    column_titles_fill(titles, english);
    // The sheet is named after the map's file name, in the program's code page.
    string_t sheet;
    utf8_to_cp936(file_name_of(args.file), sheet);

    bool excel = std::strcmp(format, "excel") == 0;
    string_t path = args.out ? string_t(args.out) : export_file_path(excel ? "excel2003.xml" : "ie.htm");
    string_t written;
    bool ok = sheet_export_source_to(source, sheet.c_str(), titles, format, path.c_str(), SHEET_NO_OPEN, &written);
    if (!ok) {
        std::fprintf(stderr, "celdramap: cannot write '%s': %s\n", path.c_str(),
                     *sheet_last_error() ? sheet_last_error() : "write failed");
        return 1;
    }
    std::printf("%s\n", written.c_str());
    if (args.open && !open_with_program(written.c_str(), nullptr))
        std::fprintf(stderr, "celdramap: cannot open '%s' with xdg-open\n", written.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

cli_command_t g_export("--export", CLI_TAKES_VALUE, export_table,
                       "--export excel|html FILE.map     the table (or a view) as an Excel 2003 workbook or HTML page");

}   // namespace
