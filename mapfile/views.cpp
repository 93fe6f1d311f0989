// The table of views and column titles, and loading a view from a map file.
#include "mapfile/views.h"

#include "common/script/table_group.h"
#include "mapfile/mapparser.h"
#include "mapfile/sections.h"

#include <cstring>

// Describes the views of a map as data and fills a dataset for the chosen one. A view's source
// decides the path: segment and section views come straight from their readers, function views
// from the map parser, and grouped views run their select statement over the parsed functions. The
// function rows can travel as dataset nodes or in a column table, and each form has its own load
// and group routine. A load clears its outputs first, and its result tells an unreadable map from
// a failed statement. Column titles are kept apart from the views and are looked up by column key.
const map_view_t kMapViews[] = {
    {"[none]", VIEW_FUNCTIONS, VIEW_EVERYWHERE, nullptr, "dllname,funname,classname,objname,codesize,address",
     "dllname,objname,codesize,classname,address,funname", "80,100,80,100,60,0", "s,s,m,s,s,s"},
    {"objname", VIEW_GROUPED, VIEW_EVERYWHERE, "select objname, count(*), sum(codesize), dllname group by objname",
     "objname,_count,codesize_sum,dllname", "objname,_count,codesize_sum,dllname", "110,95,115,0", "s,m,m,s"},
    {"dllname", VIEW_GROUPED, VIEW_EVERYWHERE, "select dllname, count(*), sum(codesize) group by dllname",
     "dllname,_count,codesize_sum", "dllname,_count,codesize_sum", "110,95,0", "s,m,m"},
    {"classname", VIEW_GROUPED, VIEW_EVERYWHERE, "select classname, count(*), sum(codesize) group by classname",
     "classname,_count,codesize_sum", "classname,_count,codesize_sum", "110,95,0", "s,m,m"},
    {"segment", VIEW_SEGMENTS, VIEW_EVERYWHERE, nullptr, "partsize,partname,partsegment,partstart",
     "partname,partstart,partsize,partsegment", "80,60,80,0", "s,s,m,s"},
    {"sections", VIEW_SECTIONS, VIEW_COMMAND_LINE, nullptr, "dllname,objname,code,data,bss,total",
     "dllname,objname,code,data,bss,total", "80,110,80,80,80,0", "s,s,m,m,m,m"},
};
// Derived from the array, so a new view needs no second edit.
const int kMapViewCount = (int)(sizeof(kMapViews) / sizeof(kMapViews[0]));

// Keyed by column name because titles repeat: codesize and partsize share one. Some keys, such as
// oldsize and delta, belong to no view above. The third text is written as byte escapes, which
// makes it independent of the encoding this source is saved in. A hex escape swallows any hex
// digit that follows it, so text starting with one must go in a separate literal.
const column_title_t kColumnTitles[] = {
    {"_count", "Count Funciton", "\xBA\xAF\xCA\xFD\xBA\xCF\xBC\xC7"},
    {"codesize_sum", "Sum CodeSize", "\xB4\xFA\xC2\xEB\xD5\xBC\xD3\xC3\xC1\xBF(\xD7\xD6\xBD\xDA)"},
    {"classname", "Class", "CLASS\xC3\xFB\xB3\xC6"},
    {"dllname", "Dll", "DLL\xC3\xFB\xB3\xC6"},
    {"objname", "CppFilename", "CPP\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6"},
    {"funname", "Function", "FUNCTION\xC3\xFB\xB3\xC6"},
    {"codesize", "CodeSize", "\xB4\xFA\xC2\xEB\xD5\xBC\xD3\xC3\xC1\xBF(\xD7\xD6\xBD\xDA)"},
    {"address", "Address", "\xB5\xD8\xD6\xB7"},
    {"partsize", "CodeSize", "\xB4\xFA\xC2\xEB\xD5\xBC\xD3\xC3\xC1\xBF(\xD7\xD6\xBD\xDA)"},
    {"partname", "Name", "\xB6\xCE\xC3\xFB\xB3\xC6"},
    {"partsegment", "Segment", "Segment"},
    {"partstart", "Start", "\xC6\xF0\xCA\xBC\xB5\xD8\xD6\xB7"},
    {"code", "Code", "\xB4\xFA\xC2\xEB(\xD7\xD6\xBD\xDA)"},
    {"data", "Data", "\xCA\xFD\xBE\xDD(\xD7\xD6\xBD\xDA)"},
    {"bss", "Uninitialised", "\xCE\xB4\xB3\xF5\xCA\xBC\xBB\xAF\xCA\xFD\xBE\xDD(\xD7\xD6\xBD\xDA)"},
    {"total", "Total", "\xBA\xCF\xBC\xC6(\xD7\xD6\xBD\xDA)"},
    {"oldsize", "Old", "\xBE\xC9\xB4\xF3\xD0\xA1"},
    {"newsize", "New", "\xD0\xC2\xB4\xF3\xD0\xA1"},
    {"delta", "Delta", "\xB1\xE4\xBB\xAF"},
    {"status", "Status", "\xD7\xB4\xCC\xAC"},
    {"oldcount", "Old Count", "\xBE\xC9\xBA\xAF\xCA\xFD\xCA\xFD"},
    {"newcount", "New Count", "\xD0\xC2\xBA\xAF\xCA\xFD\xCA\xFD"},
    {"countdelta", "Count Delta", "\xBA\xAF\xCA\xFD\xCA\xFD\xB1\xE4\xBB\xAF"},
};
const int kColumnTitleCount = (int)(sizeof(kColumnTitles) / sizeof(kColumnTitles[0]));

// An exact, case-sensitive match. A null or unknown mode gives null; otherwise the pointer leads
// into the static table and must not be freed.
const map_view_t* map_view_of(const char* mode)
{
    for (const map_view_t& v : kMapViews)
        if (mode && std::strcmp(mode, v.mode) == 0)
            return &v;
    return nullptr;
}

namespace {

// The statement's rows into out; false with *error set when it failed.
bool take_rows(const query_t& query, dataset_t* grouped, dataset_t* out, query_error_t* error)
{
    // A null result is the sign of failure, and the reason is then in the query itself. error may
    // be null when the caller does not want it.
    if (!grouped) {
        if (error)
            *error = query.failure;
        return false;
    }
    // The rows must leave grouped before it is deleted; afterwards out holds them and only the
    // empty container goes.
    out->move_children(grouped);
    delete grouped;
    return true;
}

}   // namespace

// functions and out must be different datasets, because out is emptied before functions is read.
// No functions means success with no rows, and the statement is not run.
bool map_view_group(const map_view_t& view, dataset_t* functions, dataset_t* out, query_error_t* error)
{
    out->destroy_children();
    if (functions->child_count() == 0)
        return true;
    query_t query;
    query_split(view.statement, query);
    return take_rows(query, query_select(query, functions), out, error);
}

bool map_view_group_table(const map_view_t& view, const table_t& functions, const array_t<int32_t>* order,
                          dataset_t* out, query_error_t* error)
{
    out->destroy_children();
    // A null order stands for the whole table, while an order with no entries selects nothing: a
    // table of 500 rows with an empty order still returns no groups.
    if ((order ? order->count() : functions.rows) == 0)
        return true;
    // The direct grouping over the columns is tried first. When it returns false the statement
    // goes through the general query, so that alone is not yet a failure; error is set only if the
    // second attempt fails too.
    if (table_group_select(view.statement, functions, order, out))
        return true;
    query_t query;
    query_split(view.statement, query);
    return take_rows(query, query_select(query, functions, order), out, error);
}

// error is written only on the way to MAP_VIEW_QUERY_FAILED. For an unreadable map it keeps its
// old content.
map_view_load_t map_view_load(const map_view_t& view, const char* path, dataset_t* out, query_error_t* error)
{
    out->destroy_children();
    if (view.source == VIEW_SEGMENTS)
        return read_segment_table(path, out) ? MAP_VIEW_LOADED : MAP_VIEW_UNREADABLE;
    if (view.source == VIEW_SECTIONS)
        return read_sections(path, out) ? MAP_VIEW_LOADED : MAP_VIEW_UNREADABLE;
    if (!parse_map(path, out))
        return MAP_VIEW_UNREADABLE;
    if (view.source == VIEW_FUNCTIONS)
        return MAP_VIEW_LOADED;
    dataset_t functions("");
    // The parser put the function rows into out, but grouping empties out before it reads its
    // input. Moving them to a local dataset keeps them alive for the statement and leaves out free
    // for the groups.
    functions.move_children(out);
    return map_view_group(view, &functions, out, error) ? MAP_VIEW_LOADED : MAP_VIEW_QUERY_FAILED;
}

// Function rows end up in the table and not in out, so for a plain function view out stays empty
// on success. A grouped view fills both, and the table can then be grouped again without another
// parse.
map_view_load_t map_view_load(const map_view_t& view, const char* path, table_t* functions, dataset_t* out,
                              query_error_t* error)
{
    out->destroy_children();
    // parse_map appends to the table, so rows of an earlier load would otherwise be counted again.
    functions->clear();
    // These two sources have no function rows; the other overload handles them and the table stays
    // empty.
    if (view.source == VIEW_SEGMENTS || view.source == VIEW_SECTIONS)
        return map_view_load(view, path, out, error);
    if (!parse_map(path, functions))
        return MAP_VIEW_UNREADABLE;
    if (view.source == VIEW_FUNCTIONS)
        return MAP_VIEW_LOADED;
    return map_view_group_table(view, *functions, nullptr, out, error) ? MAP_VIEW_LOADED : MAP_VIEW_QUERY_FAILED;
}

// Overwrites the title of each listed key and leaves other keys alone, so calling it again with
// the other flag switches the language.
void column_titles_fill(strmap_t<string_t>& titles, bool english)
{
    for (int i = 0; i < kColumnTitleCount; i++)
        titles.get(kColumnTitles[i].key) = english ? kColumnTitles[i].english : kColumnTitles[i].chinese;
}
