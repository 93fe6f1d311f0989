// analyzer_t: the application proper. A tool on its "Process" node that
// loads a MAP file into the main window's tree list, switches between the
// function list and the grouped views, keeps the recent maps and crash
// addresses, copies and exports rows, and looks crash addresses up.
#pragma once
#include <cstdint>

#include "command/cmdhandler.h"
#include "common/core/array.h"
#include "common/core/string.h"
#include "common/core/strmap.h"
#include "common/core/xmlnode.h"
#include "common/script/dataset.h"
#include "mapanalyzer/exportjob.h"
#include "mapanalyzer/mapload.h"
#include "mapfile/mapparser.h"
#include "mapfile/views.h"
#include "ui/controls/tablefilter.h"

// Scene paths the analyzer works on.
struct crash_index_t;
struct crash_options_t;
struct treelist_t;

#define ANALYZER_MAIN_PATH "UserInterface/ruradoraze"
#define ANALYZER_MENU_PATH "UserInterface/ruradoraze/menu"
#define ANALYZER_TREELIST_PATH "UserInterface/ruradoraze/treelist"
#define ANALYZER_STATUS_PATH "UserInterface/ruradoraze/resizedraw/staticbar"
#define ANALYZER_POPUP_PATH "UserInterface/popupmenu"
#define ANALYZER_POPUP_LIST_PATH "UserInterface/popupmenu/treelist"
#define ANALYZER_FILTER_PATH "UserInterface/ruradoraze/filter"
#define ANALYZER_FILTER_MARK_PATH "UserInterface/ruradoraze/resizedraw/filtermark"
#define ANALYZER_TREEMAP_WINDOW_PATH "UserInterface/celdramap.treemap"
#define ANALYZER_TREEMAP_PATH "UserInterface/celdramap.treemap/map"
#define ANALYZER_CANCEL_PATH "UserInterface/ruradoraze/btnload"   // shown while a map loads or an export runs
#define ANALYZER_CRASH_PATH "UserInterface/celdramap.findcrash"
#define ANALYZER_CRASH_TITLE_PATH "UserInterface/celdramap.findcrash/resizedraw/title"
#define ANALYZER_CRASH_ADDRESS_PATH "UserInterface/celdramap.findcrash/address"
#define ANALYZER_CRASH_BASE_PATH "UserInterface/celdramap.findcrash/base"
#define ANALYZER_CRASH_RETURN_PATH "UserInterface/celdramap.findcrash/return"

// Configuration keys.
#define ANALYZER_GROUPBY_KEY "ui.celdramap.groupby"
#define ANALYZER_RECENTMAP_KEY "ui.celdra.recentmap"
#define ANALYZER_FINDADDRESS_KEY "ui.celdramap.findaddress"
#define ANALYZER_THREADS_KEY "ui.celdramap.threads"   // threads that load a map; empty: one per core
const int kRecentListMax = 10;

// The recent-list rules over a line-feed separated value: a present entry
// swaps places with the first one, a new one goes in front, the list keeps
// at most kRecentListMax entries, and every entry ends in a line feed.
void recent_list_split(const char* value, array_t<string_t>& entries);
void recent_list_add(string_t& value, const char* entry);
void recent_list_remove(string_t& value, const char* entry);

// The threads of a load: "--threads" of the command line, else the setting
// ANALYZER_THREADS_KEY when it is a whole number, else 0 (one per core).
int analyzer_load_threads();

// The last four bytes are ".map", ASCII letters folded unless they follow a lead byte.
bool is_map_path(const char* path);

// How "celdramap.load" reads a map, and "celdramap.export" writes the
// table the list shows: at once (the command returns with the rows in place
// or the file written; tests and tools), or on a worker while the window
// goes on.
enum load_mode_t { LOAD_AT_ONCE, LOAD_IN_BACKGROUND };

// Where a refilled treemap shows: at the top, or at the levels it showed.
enum treemap_zoom_t { TREEMAP_TOP, TREEMAP_KEEP_ZOOM };

struct analyzer_t : tool_t {
    xmlnode_t* owner = nullptr;      // the "ruradoraze" node under "Process"
    load_mode_t load_mode = LOAD_AT_ONCE;
    map_load_t* pending = nullptr;            // the map to show, loading in the background, or none
    map_load_t* pending_baseline = nullptr;   // the baseline to compare with, loading, or none
    string_t status_before_load;              // the status a cancelled or failed load gives back
    // The table export being written on a worker, or none. It reads the
    // table in place (in an order of its own): until it ends, a load that
    // has finished waits to replace the table, and whatever would let go of
    // the table first waits for the export (settle_export).
    export_job_t* exporting = nullptr;
    string_t status_before_export;   // the status when it started
    xmlnode_t saved;                 // the full function list while a grouped or segment view is shown
    // The sort arrow of each list that waits (treelist_t::sort_state), so
    // that a list shown again in the order it was left shows why.
    int32_t saved_sort = 0, functions_sort = 0, compared_sort = 0;
    // The map's function rows while the list shows them straight from the
    // table (a fraction of the memory of records); empty once any feature
    // that reads records has had them made (rows_as_records).
    table_t functions;
    // While a grouped view shows, made from the table, the table waits
    // beside the list with the order the list showed it in.
    bool functions_aside = false;
    array_t<int32_t> functions_order;
    // The start addresses of `functions`, made at the first lookup after a
    // load and kept while the table stands: sorting or filtering the list
    // only changes which rows a lookup reads and in what order.
    crash_index_t* crash_index = nullptr;
    strmap_t<string_t> titles;       // column key -> title in the current language
    string_t map_path;               // the loaded map (code page 936)
    map_info_t map_info;             // its load address and address width
    string_t status;                 // the status text last set
    uint32_t selected_row = 0;       // node handle of the row a right click or a lookup chose
    // The filter box: while it holds a text, the list shows only the rows
    // that match; the others wait in `filtered_out`, and `filter_rows` keeps
    // every row of the view in its order.
    table_filter_t filter;
    bool filter_stale = true;   // the rows changed since `filter` read them
    string_t filter_text;       // the text the list is filtered by now
    xmlnode_t filtered_out;
    array_t<xmlnode_t*> filter_rows;
    // While the list shows the table filtered, its order holds the rows
    // that match and `filter_order` every row of the view in its order.
    bool table_filtered = false;
    array_t<int32_t> filter_order;
    // Compare mode: the baseline map's functions, against which every view
    // shows old and new sizes, the change and its status.
    table_t baseline;
    xmlnode_t baseline_segments;   // its segment table, with the functions in each as "partcount"
    int64_t baseline_code = 0;     // the code size of all its functions
    // Its grouped views, by their place in kMapViews, made when first shown:
    // the baseline does not change while it is compared with.
    array_t<dataset_t*> baseline_groups;
    // The compared function list: waiting in `compared_kept`, in the order
    // the user sorted it, while another view shows; `compared_shown` while
    // the list shows it. Both end with the map or the baseline.
    xmlnode_t compared_kept;
    bool compared_shown = false;
    string_t baseline_path;
    bool comparing = false;
    // While the compared list shows: each function's compared row, by its
    // place in `saved` (none for one no row names), and the function that
    // stood there; made when a lookup needs it, again once the compared
    // rows are new or `saved` is in another order.
    array_t<xmlnode_t*> compared_row_of;
    array_t<xmlnode_t*> compared_function_at;
    bool compared_rows_stale = true;
    // While the window's list draws it, the compared function list is a
    // column table (records stay for a list without a widget); while
    // another view shows, its order waits in `compared_order`. For the
    // lookup, each function (by its place in `functions_order`) has its
    // compared row (-1 none), made for the order `compared_match_order`.
    table_t compared_table;
    array_t<int32_t> compared_order;
    array_t<int32_t> compared_table_row_of;
    array_t<int32_t> compared_match_order;
    string_t status_unfiltered;   // the view's status, shown again when the filter empties

    void try1(bool* flag) override;
    void try2(bool* flag) override;
    void try3(bool* flag) override;

    ~analyzer_t() override;
    // Each frame: the background load's progress, its end, Escape.
    void process_step() override;
    void load_key();

    // The commands, callable directly. In the background mode load() and
    // compare_with() only start the load and return true; its end shows as at once.
    bool load(const char* path);
    // Stops the background loads; the shown map and its comparison stay as they were.
    void cancel_load();
    // Asks the export's worker to stop; the frame that sees it ended says
    // so. No file is left, and one there before stays.
    void cancel_export();
    void group_by(const char* mode);
    void show_map();
    void drop_file(const char* path);
    void rebuild_recent_menu();
    void open_crash_dialog();
    // CRASH_FOUND etc. of mapfile/crashlookup.h. The message of a failed
    // lookup is shown in a message box.
    int find_crash();
    bool crash_dialog_options(crash_options_t& options);
    void fill_address_history();
    void popup_menu();
    // The text "celdramap.copyline" puts on the clipboard (empty without a row).
    string_t copy_line_text() const;
    void copy_line();
    void export_table(const char* format);
    // Shows only the rows of the view that match the text (empty: every row),
    // says how many in the status, marks a pattern that does not compile.
    void apply_filter(const char* text);
    // Puts every row of the view back in its order; the filter text stays.
    void unfilter();
    // Reads the baseline map and shows the current view compared with it;
    // false (with the message box saying why) when the map cannot be read,
    // and the comparison shown before stays.
    bool compare_with(const char* path);
    void stop_comparing();
    // Fills the treemap with the map's libraries, object files and functions
    // (in compare mode with their changes, removed ones too) and shows its
    // window at the top level.
    void open_treemap();
    // An open treemap follows a new map, a comparison started or stopped and
    // the language, keeping its zoom where the levels are still there.
    void refresh_treemap();
    // Selects the table row that a treemap function stands for, in the
    // function list, and makes the main window the active one.
    void select_from_treemap(xmlnode_t* entry);

    // The rows of the command table (analyzer.cpp): each reads its own
    // arguments from the command being offered.
    void on_show_function_list(const string_t& word);
    void on_show_map(const string_t& word);
    void on_drop_file(const string_t& word);
    void on_load(const string_t& word);
    void on_switch_language(const string_t& word);
    void on_group_by(const string_t& word);
    void on_table_click(const string_t& word);
    void on_open_crash_dialog(const string_t& word);
    void on_find_crash(const string_t& word);
    void on_about(const string_t& word);
    void on_export(const string_t& word);
    void on_popup_menu(const string_t& word);
    void on_copy_line(const string_t& word);
    void on_cancel_load(const string_t& word);
    void on_filter(const string_t& word);
    void on_compare(const string_t& word);
    void on_stop_compare(const string_t& word);
    void on_treemap(const string_t& word);
    void on_treemap_select(const string_t& word);

    xmlnode_t* treelist() const;
    xmlnode_t* selected() const;
    void set_status(const char* text);
    bool english() const;

private:
    enum load_target_t { LOAD_SHOWN_MAP, LOAD_BASELINE };
    void start_load(const string_t& path, const string_t& os, load_target_t target);
    void show_load_progress();
    void finish_load(load_target_t target);
    bool load_failed(const string_t& path, const char* reason);
    void take_loaded(const string_t& path, table_t& parsed, const map_info_t& info);
    // `functions` changed or went: the lookup's index of it goes too.
    void forget_crash_index();
    // The lookup over the table the list shows, and over its records.
    int find_crash_in_table(treelist_t* widget, const char* typed, const crash_options_t& options);
    int find_crash_in_compared(treelist_t* widget, const char* typed, const crash_options_t& options);
    void match_compared_table(const treelist_t* widget);
    // The compared table goes; a list that draws it lets go first.
    void forget_compared_table();
    // The table the list draws (the functions or the compared ones), or none.
    const table_t* drawn_table(const treelist_t* widget) const;
    int find_crash_in_records(xmlnode_t* list, const char* typed, const crash_options_t& options);
    void crash_found(const char* normalised, const string_t& location);
    // The function rows of the table as the list's records, in the order
    // shown, the selection kept; nothing when they are records already.
    void rows_as_records();
    // The rows the list shows as records; a table set aside stays a table.
    void shown_rows_as_records();
    // The table the list shows goes beside it, with its order and the sort
    // arrow of that order, for another view.
    void set_functions_aside(xmlnode_t* list, treelist_t* widget, int32_t sort);
    // Rows the list shows, from the table or as records.
    int shown_rows(xmlnode_t* list) const;
    bool baseline_failed(const string_t& path, const char* reason);
    bool take_baseline(const string_t& path, table_t& functions, xmlnode_t& segments);
    void forget_baseline();
    void match_compared_rows();
    void lend_compared_functions(xmlnode_t& lent, array_t<xmlnode_t*>& shown_rows);
    // Shown also stays while an export runs.
    void show_cancel_button(bool shown);
    void show_export_progress();
    void finish_export();
    // The export's end: written (no reason) in the status, else a box
    // saying where and why.
    void export_reported(const string_t& written, const char* reason);
    // Before the table goes or changes: an export reading it is waited for.
    void settle_export(const table_t& table);
    // The view's columns for the list, whose rows are sorted as `sort` says
    // (treelist_t::sort_state; 0 for rows in the view's own order).
    void write_table_attrs(xmlnode_t* list, const map_view_t& view, int32_t sort);
    void write_tabletext(xmlnode_t* list);
    // Brings the waiting function list back into the list; `sort_back`
    // then holds its sort arrow.
    void restore_saved(xmlnode_t* list, int32_t* sort_back);
    // The sort arrow of the rows the list shows now.
    static int32_t shown_sort(xmlnode_t* list);
    bool show_view(const char* mode);
    void compare_view(const char* mode);
    void filter_step(bool main_on_top);
    void filter_mark(filter_kind_t kind);
    void fill_treemap(treemap_zoom_t zoom);
};

// Builds the analyzer of a "ruradoraze" node and attaches it; the caller
// registers it as the second command handler.
tool_t* create_analyzer(xmlnode_t* node);
