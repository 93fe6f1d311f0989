// "--export excel|html": a map's table, or one of its views, written as the
// workbook or page the window's export writes, without a window.
#include "app/cli.h"

#include "common/core/convert.h"
#include "common/platform/codepage.h"
#include "common/platform/launch.h"
#include "common/platform/locale.h"
#include "common/platform/paths.h"
#include "common/script/query.h"
#include "export/sheet.h"
#include "mapanalyzer/analyzer.h"
#include "mapfile/mapparser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The grouped views and the statements that compute them.
const char* const kViews[][2] = {
    {"classname", "select classname, count(*), sum(codesize) group by classname"},
    {"dllname", "select dllname, count(*), sum(codesize) group by dllname"},
    {"objname", "select objname, count(*), sum(codesize), dllname group by objname"},
};

int usage_error(const char* text, const char* what)
{
    std::fprintf(stderr, "celdramap: %s '%s'\n", text, what ? what : "");
    cli_usage(true);
    return 2;
}

int export_table(const cli_args_t& args)
{
    const char* format = args.value ? args.value : "";
    if (std::strcmp(format, "excel") != 0 && std::strcmp(format, "html") != 0)
        return usage_error("--export takes excel or html, not", format);
    if (!args.file) {
        std::fprintf(stderr, "celdramap: --export needs a MAP file\n");
        cli_usage(true);
        return 2;
    }
    const char* view = args.view ? args.view : "[none]";
    const char* statement = nullptr;
    bool segments = std::strcmp(view, "segment") == 0;
    bool full = std::strcmp(view, "[none]") == 0 || std::strcmp(view, "none") == 0;
    for (auto& v : kViews)
        if (std::strcmp(view, v[0]) == 0)
            statement = v[1];
    if (!segments && !full && !statement)
        return usage_error("unknown view", view);
    bool english;
    if (!args.lang)
        english = system_default_language() != LANGUAGE_CHINESE;
    else if (std::strcmp(args.lang, "en") == 0 || std::strcmp(args.lang, "zh") == 0)
        english = std::strcmp(args.lang, "en") == 0;
    else
        return usage_error("--lang takes en or zh, not", args.lang);

    dataset_t table;
    bool ok = segments ? read_segment_table(args.file, &table) : parse_map(args.file, &table);
    if (!ok)
        return cli_fail_open(args.file, map_open_error());
    dataset_t* rows = &table;
    dataset_t* grouped = nullptr;
    if (statement && table.child_count() > 0) {
        query_t query;
        query_split(statement, query);
        grouped = query_select(query, &table);
        if (!grouped)
            return cli_fail_query(query.failure);
        rows = grouped;
    }
    if (rows->child_count() == 0) {
        delete grouped;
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
    ok = sheet_export_to(rows, sheet.c_str(), titles, format, path.c_str(), SHEET_NO_OPEN, &written);
    delete grouped;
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
