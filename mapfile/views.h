// The views of a map in one table: the function list, the three grouped
// views and the segment table, each with what computes it, the columns it
// prints and the window's column layout; and the column titles. The window,
// "--print --view" and "--export --view" read it; drawing is the window's.
#pragma once
#include "common/core/string.h"
#include "common/core/strmap.h"
#include "common/script/dataset.h"
#include "common/script/query.h"
#include "common/script/table.h"

enum map_view_source_t {
    VIEW_FUNCTIONS,   // the parser's function table as it stands
    VIEW_GROUPED,     // the statement over the function table
    VIEW_SEGMENTS,    // the segment table of the map's head
    VIEW_SECTIONS     // code, data and uninitialised data per object file (mapfile/sections.h)
};

enum map_view_reach_t {
    VIEW_EVERYWHERE,    // the window's groupby menu and the command line
    VIEW_COMMAND_LINE   // the command line only, so far
};

struct map_view_t {
    const char* mode;          // the word of "celdramap.groupby MODE" and "--view MODE"
    map_view_source_t source;
    map_view_reach_t reach;
    const char* statement;     // the SELECT of a grouped view; null for the others
    const char* columns;       // the columns the rows hold, in order: the printed header
    const char* tablename;     // the window's columns, in its order
    const char* tablewidth;    // their widths in pixels, 0 for the rest of the row
    const char* tableformat;   // per column: s text, m number
};

extern const map_view_t kMapViews[];
extern const int kMapViewCount;

// The view of a mode ("[none]", "objname", "dllname", "classname",
// "segment", "sections"), or null for a mode that names none.
const map_view_t* map_view_of(const char* mode);

// Reads the map at path (operating-system bytes) and puts the view's rows
// into out (emptied first). A map without functions gives no rows, also for
// a grouped view.
enum map_view_load_t {
    MAP_VIEW_LOADED,
    MAP_VIEW_UNREADABLE,   // map_open_error() says why
    MAP_VIEW_QUERY_FAILED  // *error says why
};
map_view_load_t map_view_load(const map_view_t& view, const char* path, dataset_t* out, query_error_t* error);
// The same with the function list kept by column: the function view leaves
// its rows in functions (out stays empty); a grouped view reads them there
// and puts its rows into out, as map_view_load does; the segment and section
// views read the map's head into out. Either way functions holds what the
// map's function list holds once the view needed it (empty otherwise).
map_view_load_t map_view_load(const map_view_t& view, const char* path, table_t* functions, dataset_t* out,
                              query_error_t* error);
// A grouped view of a function table already read: its rows go into out
// (emptied first); false with *error set when the statement fails.
bool map_view_group(const map_view_t& view, dataset_t* functions, dataset_t* out, query_error_t* error);
// The same rows from a function table, its rows taken in `order` (null: the
// table's own), as map_view_group gives for the table's records in that
// order; the records are made only for the result.
bool map_view_group_table(const map_view_t& view, const table_t& functions, const array_t<int32_t>* order,
                          dataset_t* out, query_error_t* error);

// One column key with its titles: English and the second language (code page 936).
struct column_title_t {
    const char* key;
    const char* english;
    const char* chinese;
};
extern const column_title_t kColumnTitles[];
extern const int kColumnTitleCount;
// Fills titles (key -> title) for the language; replaces what was there.
void column_titles_fill(strmap_t<string_t>& titles, bool english);
