// The analyzer's commands and views. Rows live in the tree list node of the
// main window; while a grouped or segment view is shown the full function
// list waits in `saved`, or as the table beside the list, so switching back
// never re-reads the file.
#include "mapanalyzer/analyzer.h"

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "command/handles.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/log.h"
#include "common/core/reasons.h"
#include "common/core/workers.h"
#include "common/platform/clipboard.h"
#include "common/platform/codepage.h"
#include "common/platform/config.h"
#include "common/platform/launch.h"
#include "common/platform/paths.h"
#include "common/script/query.h"
#include "common/undname/undname.h"
#include "export/sheet.h"
#include "gfx/richtext.h"
#include "host/window.h"
#include "input/inputstate.h"
#include "mapfile/crashlookup.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/treelist.h"
#include "ui/controls/treemap.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/popupmenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const char kTitleChinese[] = "Celdra \xD3\xB3\xC9\xE4\xCE\xC4\xBC\xFE\xB7\xD6\xCE\xF6\xC6\xF7";
const char kTitleEnglish[] = "Celdra Map Analyzer";
const char kVersionMark[] = "(v1.1)";
const char kCaption[] = "celdramap";
const char kLoadCaller[] = "celdramap.load";   // the file dialog remembers a folder per caller
const char kCompareCaller[] = "celdramap.compare";
const char kUnwritableName[] = "the name cannot be written in the system's code page";

// The file system takes UTF-8; the program's paths are code page 936.
bool os_path(const char* path, string_t& out)
{
    return path && *path && cp936_to_utf8(path, out);
}

xmlnode_t* new_item(const char* text, const char* en, const char* command)
{
    xmlnode_t* item = new xmlnode_t("item");
    item->attr("text") = text;
    item->attr("en") = en;
    item->attr("command") = command;
    return item;
}

void insert_child(xmlnode_t* parent, int pos, xmlnode_t* child)
{
    parent->children.push_back(child);
    for (int i = parent->child_count() - 1; i > pos; i--)
        parent->children[i] = parent->children[i - 1];
    parent->children[pos] = child;
}

void remove_child(xmlnode_t* parent, int pos)
{
    xmlnode_t* child = parent->children[pos];
    parent->children.remove_at(pos);
    delete child;
}

// The tree list widget of a node, when its window has been built.
treelist_t* treelist_widget(xmlnode_t* node)
{
    return node ? dynamic_cast<treelist_t*>(node->object) : nullptr;
}

// Through the widget when there is one, so that its scrolling and selection start over.
void clear_rows(xmlnode_t* list)
{
    if (treelist_t* widget = treelist_widget(list))
        widget->clear_rows();
    else
        list->destroy_children();
}

// The width an address column needs in the list's font: the widest hex
// digit times the digits, and the cell's 4-pixel inset on both sides. Without
// a font (no window yet) the views' widths, made for eight digits, are
// doubled for sixteen.
int32_t address_width(const xmlnode_t* list, int digits, int32_t view_width)
{
    const treelist_t* widget = list ? dynamic_cast<const treelist_t*>(list->object) : nullptr;
    if (!widget || !widget->font)
        return digits > 8 ? view_width * 2 : view_width;
    int32_t widest = 0;
    for (const char* d = "0123456789ABCDEF"; *d; d++) {
        const char one[2] = {*d, 0};
        int32_t w = measure_text(*widget->font, one);
        if (w > widest)
            widest = w;
    }
    int32_t need = widest * digits + 8;
    return need > view_width ? need : view_width;
}

// Widens the address columns (the function list's addresses, the segment
// starts) of a view to their digits.
void fit_address_columns(const xmlnode_t* list, const string_t& names, string_t& widths, int digits)
{
    array_t<string_t> keys, sizes;
    split(names, ",", keys);
    split(widths, ",", sizes);
    string_t out;
    for (int i = 0; i < sizes.count(); i++) {
        if (i)
            out.append(',');
        bool address = i + 1 < sizes.count() && i < keys.count() && (keys[i].equals("address") || keys[i].equals("partstart"));
        if (address)
            out.append_format("%d", address_width(list, digits, (int32_t)std::atoi(sizes[i].c_str())));
        else
            out.append(sizes[i]);
    }
    widths = out;
}

bool is_separator(const xmlnode_t* item)
{
    const char* text = item->attr_or_null("text");
    return !text || !*text;
}

}   // namespace

void recent_list_split(const char* value, array_t<string_t>& entries)
{
    const char* p = value ? value : "";
    while (*p) {
        const char* end = std::strchr(p, '\n');
        int len = end ? (int)(end - p) : (int)std::strlen(p);
        if (len > 0) {
            string_t entry;
            entry.assign(p, len);
            entries.push_back(entry);
        }
        p += len;
        if (*p == '\n')
            p++;
    }
}

namespace {

void recent_list_join(const array_t<string_t>& entries, string_t& value)
{
    value.clear();
    for (const string_t& e : entries) {
        value.append(e);
        value.append('\n');
    }
}

}   // namespace

void recent_list_add(string_t& value, const char* entry)
{
    if (!entry || !*entry || std::strchr(entry, '\n'))
        return;
    array_t<string_t> entries;
    recent_list_split(value.c_str(), entries);
    int found = -1;
    for (int i = 0; i < entries.count(); i++)
        if (entries[i].equals(entry)) {
            found = i;
            break;
        }
    // The entry moves to the front and the others keep their order, so the
    // list stays most recent first.
    if (found < 0) {
        entries.push_back(string_t(entry));
        found = entries.count() - 1;
    }
    for (int i = found; i > 0; i--)
        entries[i].swap(entries[i - 1]);
    while (entries.count() > kRecentListMax)
        entries.remove_at(entries.count() - 1);
    recent_list_join(entries, value);
}

void recent_list_remove(string_t& value, const char* entry)
{
    array_t<string_t> entries;
    recent_list_split(value.c_str(), entries);
    for (int i = entries.count() - 1; i >= 0; i--)
        if (entries[i].equals(entry ? entry : ""))
            entries.remove_at(i);
    recent_list_join(entries, value);
}

bool is_map_path(const char* path)
{
    if (!path)
        return false;
    const unsigned char* p = (const unsigned char*)path;
    int len = (int)std::strlen(path);
    if (len < 4)
        return false;
    // Whether the byte at index i is the second byte of a double-byte character.
    array_t<uint8_t> trail;
    trail.resize(len);
    for (int i = 0; i < len; i++)
        trail[i] = 0;
    for (int i = 0; i < len; i++)
        if (p[i] >= 0x80 && i + 1 < len) {
            trail[i + 1] = 1;
            i++;
        }
    const char* ext = ".map";
    for (int k = 0; k < 4; k++) {
        int i = len - 4 + k;
        unsigned char c = p[i];
        if (c >= 0x80 || trail[i]) {
            if (c != (unsigned char)ext[k])
                return false;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c - 'A' + 'a');
        if (c != (unsigned char)ext[k])
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool analyzer_t::english() const
{
    return !g_config.get("ui.language").empty();
}

xmlnode_t* analyzer_t::treelist() const
{
    return g_scene ? g_scene->find(ANALYZER_TREELIST_PATH) : nullptr;
}

xmlnode_t* analyzer_t::selected() const
{
    xmlnode_t* list = treelist();
    treelist_t* widget = treelist_widget(list);
    xmlnode_t* row = widget ? widget->get_selected() : selected_row ? handle_node(selected_row) : nullptr;
    // Only a row that is shown now counts; one waiting in the saved list, or
    // hidden by the filter, does not.
    const bool shown_from_table =
        widget && widget->is_table_record(row) && widget->table_order.find(widget->table_record_row) >= 0;
    if (!row || !list || (list->children.find(row) < 0 && !shown_from_table))
        return nullptr;
    return row;
}

void analyzer_t::set_status(const char* text)
{
    status = text ? text : "";
    if (xmlnode_t* bar = g_scene ? g_scene->find(ANALYZER_STATUS_PATH) : nullptr)
        bar->attr("text") = status;
    set_text_by_path(ANALYZER_STATUS_PATH, status.c_str());
}

void analyzer_t::write_table_attrs(xmlnode_t* list, const map_view_t& view, int32_t sort)
{
    list->attr("tablename") = view.tablename;
    list->attr("tablewidth") = view.tablewidth;
    fit_address_columns(list, list->attr("tablename"), list->attr("tablewidth"), map_info.wide ? 16 : 8);
    list->attr("tableformat") = view.tableformat;
    write_tabletext(list);
    if (treelist_t* widget = treelist_widget(list))
        widget->keep_sort_state(sort);
}

void analyzer_t::write_tabletext(xmlnode_t* list)
{
    array_t<string_t> keys;
    split(list->attr("tablename"), ",", keys);
    string_t text;
    for (int i = 0; i < keys.count(); i++) {
        if (i > 0)
            text.append(',');
        text.append(titles.get(keys[i].c_str()));
    }
    list->attr("tabletext") = text;
}

void analyzer_t::forget_crash_index()
{
    delete crash_index;
    crash_index = nullptr;
}

void analyzer_t::rows_as_records()
{
    settle_export(functions);
    forget_crash_index();
    if (functions_aside) {
        // The list shows a grouped view: the functions wait where the
        // records of every other view wait, in the order they were shown.
        table_rows(functions, &saved, &functions_order);
        saved_sort = functions_sort;
        functions.clear();
        functions_order.resize(0);
        functions_aside = false;
        return;
    }
    xmlnode_t* list = treelist();
    treelist_t* widget = treelist_widget(list);
    if (!list || functions.rows == 0) {
        functions.clear();
        return;
    }
    if (!widget || widget->table != &functions) {
        table_rows(functions, list);
        functions.clear();
        return;
    }
    const int chosen = widget->selected_grid_row();
    const bool chosen_by_menu = selected_row && handle_node(selected_row) == widget->table_record;
    // Filtered, every row of the view becomes a record, and those that do
    // not match wait where a filtered list of records keeps them.
    array_t<int32_t> order;
    order.swap(table_filtered ? filter_order : widget->table_order);
    const int32_t sx = widget->scroll_x, sy = widget->scroll_y;
    widget->set_table(nullptr);
    table_rows(functions, list, &order);
    functions.clear();
    if (table_filtered) {
        table_filtered = false;
        filter_order.resize(0);
        filter_rows.resize(0);
        for (xmlnode_t* row : list->children)
            filter_rows.push_back(row);
        list->children.resize(0);
        for (int i = 0; i < filter_rows.count(); i++)
            (i < filter.shown.count() && filter.shown[i] ? list->children : filtered_out.children)
                .push_back(filter_rows[i]);
    }
    widget->scroll_x = sx;
    widget->scroll_y = sy;
    if (chosen >= 0 && chosen < list->child_count())
        widget->selected_handle = handle_of_node(list->child(chosen));
    if (chosen_by_menu)
        selected_row = chosen >= 0 && chosen < list->child_count() ? handle_of_node(list->child(chosen)) : 0;
}

void analyzer_t::set_functions_aside(xmlnode_t* list, treelist_t* widget, int32_t sort)
{
    functions_sort = sort;
    functions_order.swap(widget->table_order);
    clear_rows(list);
    functions_aside = true;
}

void analyzer_t::shown_rows_as_records()
{
    if (!functions_aside)
        rows_as_records();
}

int analyzer_t::shown_rows(xmlnode_t* list) const
{
    treelist_t* widget = treelist_widget(list);
    if (widget && widget->table)
        return widget->row_count();
    return list ? list->child_count() : 0;
}

int32_t analyzer_t::shown_sort(xmlnode_t* list)
{
    treelist_t* widget = treelist_widget(list);
    return widget ? widget->shown_sort_state() : 0;
}

void analyzer_t::restore_saved(xmlnode_t* list, int32_t* sort_back)
{
    if (functions_aside) {
        functions_aside = false;
        treelist_t* widget = treelist_widget(list);
        if (widget) {
            clear_rows(list);
            widget->set_table(&functions);
            widget->table_order.swap(functions_order);
            *sort_back = functions_sort;
        } else {
            settle_export(functions);
            functions.clear();
            forget_crash_index();
        }
        functions_order.resize(0);
        return;
    }
    if (saved.child_count() == 0)
        return;
    if (!list) {
        saved.destroy_children();
        return;
    }
    clear_rows(list);
    list->move_children(&saved);
    *sort_back = saved_sort;
}

// Every view change goes through here: the filter lets go of the rows
// before the view replaces them, and filters the new rows by the same text.
void analyzer_t::group_by(const char* mode_word)
{
    unfilter();
    filter_stale = true;
    // The compared list goes aside as the plain list does, so that coming
    // back shows it as it was left, without comparing anew.
    if (compared_shown) {
        if (xmlnode_t* list = treelist()) {
            compared_sort = shown_sort(list);
            treelist_t* widget = treelist_widget(list);
            if (widget && widget->table == &compared_table) {
                compared_order.swap(widget->table_order);
                clear_rows(list);
            } else {
                compared_kept.move_children(list);
            }
        }
        compared_shown = false;
    }
    // A view that could not be shown has said why; a comparison of it would hide that.
    if (show_view(mode_word) && comparing)
        compare_view(mode_word);
    status_unfiltered = status;
    if (!filter_text.empty()) {
        string_t text(filter_text);
        filter_text.clear();
        apply_filter(text.c_str());
    }
}

bool analyzer_t::show_view(const char* mode_word)
{
    string_t mode(mode_word ? mode_word : "");
    column_titles_fill(titles, english());
    xmlnode_t* list = treelist();
    // The function list comes back in the order it was left, from where it
    // waited or (shown again, as a language switch does) where it stands.
    const map_view_t* before = map_view_of(g_config.get(ANALYZER_GROUPBY_KEY).c_str());
    int32_t sort_back = before && before->source == VIEW_FUNCTIONS ? shown_sort(list) : 0;
    restore_saved(list, &sort_back);
    g_config.get(ANALYZER_GROUPBY_KEY) = mode;
    if (!list)
        return false;
    const map_view_t* view = map_view_of(mode.c_str());
    if (!view || view->reach != VIEW_EVERYWHERE)
        return false;
    string_t shown_name;   // the file's name may hold escape bytes: shown, never obeyed
    text_shown_literally(file_name_of(map_path.c_str()), shown_name);
    const char* name = shown_name.c_str();
    treelist_t* widget = treelist_widget(list);
    if (view->source == VIEW_FUNCTIONS) {
        write_table_attrs(list, *view, sort_back);
        if (shown_rows(list) == 0) {
            set_status("Ready");
        } else {
            string_t text;
            text.format(english() ? "<%s> Total List %d Lines" : "<%s> \xC1\xD0\xB1\xED\xD7\xDC\xB9\xB2 %d \xD0\xD0",
                        name, shown_rows(list));
            set_status(text.c_str());
        }
        return true;
    }
    // A grouped view reads the table the list shows, and the segment view
    // needs no function rows: the table waits beside either. A list of
    // records goes the records' way.
    const bool from_table = (view->source == VIEW_GROUPED || view->source == VIEW_SEGMENTS) && widget &&
                            widget->table == &functions && functions.rows > 0;
    if (!from_table) {
        rows_as_records();
        if (list->child_count() == 0)
            return true;
    }
    if (view->source == VIEW_SEGMENTS) {
        // The table is read from the file when asked for; the file may have
        // gone since the map was loaded. The function list then stays, under
        // its own columns (not the view's before), and the status says why.
        string_t path;
        xmlnode_t parts;
        const bool named = os_path(map_path.c_str(), path);
        if (!named || !read_segment_table(path.c_str(), &parts)) {
            write_table_attrs(list, *map_view_of("[none]"), sort_back);
            string_t text;
            text.format(english() ? "Can't read the segment table of <%s>: %s"
                                  : "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1 <%s> \xB5\xC4\xB6\xCE\xB1\xED: %s",
                        name, reason_text(named ? map_open_error() : kUnwritableName, english()));
            set_status(text.c_str());
            return false;
        }
        if (from_table) {
            set_functions_aside(list, widget, sort_back);
        } else {
            saved_sort = sort_back;
            saved.move_children(list);
        }
        list->move_children(&parts);
        write_table_attrs(list, *view, 0);
        set_status("");
        return true;
    }
    write_table_attrs(list, *view, 0);
    dataset_t grouped("");
    query_error_t error;
    const bool ok = from_table ? map_view_group_table(*view, functions, &widget->table_order, &grouped, &error)
                               : map_view_group(*view, list, &grouped, &error);
    if (const char* box = query_error_box_text(error))
        message_box(box, "", MSGBOX_OK);
    if (!ok) {
        log_printf("analyzer_t >> %s: %s\r\n", view->statement, error.english.c_str());
        return false;
    }
    if (from_table) {
        set_functions_aside(list, widget, sort_back);
    } else {
        saved_sort = sort_back;
        saved.move_children(list);
    }
    list->move_children(&grouped);
    string_t text;
    text.format(english() ? "<%s> Total Groups %d Lines"
                          : "<%s> \xB7\xD6\xD7\xE9\xCD\xB3\xBC\xC6\xD7\xDC\xB9\xB2 %d \xD0\xD0",
                name, list->child_count());
    set_status(text.c_str());
    return true;
}

int analyzer_load_threads()
{
    if (map_default_threads() > 0)
        return map_default_threads();
    const string_t& setting = g_config.get(ANALYZER_THREADS_KEY);
    int threads = 0;
    for (int i = 0; i < setting.length() && threads <= 4096; i++) {
        if (setting[i] < '0' || setting[i] > '9')
            return 0;
        threads = threads * 10 + (setting[i] - '0');
    }
    return threads;
}

bool analyzer_t::load(const char* path_text)
{
    string_t path(path_text ? path_text : ""), os;
    if (!os_path(path.c_str(), os))
        return load_failed(path, kUnwritableName);
    if (load_mode == LOAD_IN_BACKGROUND) {
        start_load(path, os, LOAD_SHOWN_MAP);
        return true;
    }
    table_t parsed;
    map_info_t info;
    map_parse_options_t options;
    options.threads = analyzer_load_threads();
    if (!parse_map(os.c_str(), &parsed, &info, &options))
        return load_failed(path, map_open_error());
    take_loaded(path, parsed, info);
    return true;
}

bool analyzer_t::load_failed(const string_t& path, const char* reason)
{
    log_printf("analyzer_t >> can't open map [%s] %s\r\n", path.c_str(), reason ? reason : "");
    recent_list_remove(g_config.get(ANALYZER_RECENTMAP_KEY), path.c_str());
    rebuild_recent_menu();
    // The box says which file and why under its usual first line.
    string_t shown, text("FileOpen Failed!");
    text_shown_literally(file_name_of(path.c_str()), shown);
    if (reason && *reason) {
        text.append("\r\n<");
        text.append(shown);
        text.append(">: ");
        text.append(reason_text(reason, english()));
    }
    message_box(text.c_str(), kCaption, 0);
    return false;
}

void analyzer_t::take_loaded(const string_t& path, table_t& parsed, const map_info_t& info)
{
    settle_export(functions);
    unfilter();
    map_path = path;
    map_info = info;
    recent_list_add(g_config.get(ANALYZER_RECENTMAP_KEY), path.c_str());
    rebuild_recent_menu();
    // However the map came (dialog, recent list, drop), the next Load starts beside it.
    string_t folder_key(FILEDIALOG_FOLDER_KEY);
    folder_key.append(kLoadCaller);
    g_config.get(folder_key.c_str()) = folder_of(path.c_str());
    // A baseline is mostly found beside the build it is compared with: the
    // first Compare With starts there, later ones where the last one went.
    string_t compare_key(FILEDIALOG_FOLDER_KEY);
    compare_key.append(kCompareCaller);
    if (!g_config.contains(compare_key.c_str()))
        g_config.get(compare_key.c_str()) = folder_of(path.c_str());
    saved.destroy_children();
    functions_aside = false;
    functions_order.resize(0);
    forget_crash_index();
    compared_kept.destroy_children();   // the new map is compared anew
    forget_compared_table();
    compared_shown = false;
    compared_rows_stale = true;
    if (xmlnode_t* list = treelist()) {
        clear_rows(list);
        functions.swap(parsed);
        // Without a widget to draw the table, the list holds records.
        if (treelist_t* widget = treelist_widget(list))
            widget->set_table(&functions);
        else
            rows_as_records();
    }
    if (g_cmdmanager)
        g_cmdmanager->execute("celdramap.groupby [none]");
    else
        group_by("[none]");
    refresh_treemap();
}

// ---------------------------------------------------------------------------
// Background loads: the worker parses, the frame shows how far it got, and
// only a load that ends well replaces the shown map.

analyzer_t::~analyzer_t()
{
    delete exporting;   // stops the worker before the table it reads goes
    exporting = nullptr;
    delete pending;   // stops the worker
    pending = nullptr;
    delete pending_baseline;
    pending_baseline = nullptr;
    // The scene is being torn down around us: its nodes (the list among
    // them) may be gone already, so only what we own is let go here.
    for (dataset_t* groups : baseline_groups)
        delete groups;
    baseline_groups.resize(0);
    forget_crash_index();
}

void analyzer_t::start_load(const string_t& path, const string_t& os, load_target_t target)
{
    // An export's progress is no status to give back.
    if (!pending && !pending_baseline)
        status_before_load = exporting ? status_before_export : status;
    // A new load replaces one of its kind still running; the shown map stays
    // until it ends. A map and a baseline load side by side.
    map_load_t*& slot = target == LOAD_BASELINE ? pending_baseline : pending;
    delete slot;
    slot = nullptr;
    if (!undecorator_available())
        check_failed("library_load(\"imagehlp.dll\")", __FILE__, __LINE__, false);
    log_printf(
        target == LOAD_BASELINE ? "analyzer_t >> loading baseline [%s]\r\n" : "analyzer_t >> loading map [%s]\r\n",
        path.c_str());
    slot = new map_load_t;
    slot->start(path.c_str(), os.c_str(), analyzer_load_threads(),
                target == LOAD_BASELINE ? LOAD_FUNCTIONS_AND_SEGMENTS : LOAD_FUNCTIONS);
    show_cancel_button(true);
    show_load_progress();
}

void analyzer_t::cancel_load()
{
    if (!pending && !pending_baseline)
        return;
    if (pending)
        log_printf("analyzer_t >> load cancelled [%s]\r\n", pending->path.c_str());
    if (pending_baseline)
        log_printf("analyzer_t >> baseline load cancelled [%s]\r\n", pending_baseline->path.c_str());
    delete pending;
    pending = nullptr;
    delete pending_baseline;
    pending_baseline = nullptr;
    show_cancel_button(false);
    set_status(status_before_load.c_str());
}

void analyzer_t::show_cancel_button(bool shown)
{
    xmlnode_t* button = g_scene ? g_scene->find(ANALYZER_CANCEL_PATH) : nullptr;
    if (!button)
        return;
    if (exporting)
        shown = true;
    if (shown)
        button->flags &= ~NODE_HIDDEN;
    else
        button->flags |= NODE_HIDDEN;
    // The layout passes over hidden controls: place the button now.
    if (widget_t* window = widget_of(g_scene->find(ANALYZER_MAIN_PATH)))
        g_scene->layout(window);
}

// The map's progress when both load; the baseline's once the map is in.
void analyzer_t::show_load_progress()
{
    const map_load_t* job = pending ? pending : pending_baseline;
    if (!job)
        return;
    const bool base = job == pending_baseline;
    const map_progress_t& p = job->progress;
    const char* name = file_name_of(job->path.c_str());
    int64_t total = p.bytes_total.load(), read = p.bytes_read.load();
    int64_t rows = p.rows_total.load();
    // "Loading", or "Loading the baseline"
    const char* what =
        english() ? (base ? "Loading the baseline" : "Loading")
                  : (base ? "\xD5\xFD\xD4\xDA\xBC\xD3\xD4\xD8\xBB\xF9\xD7\xBC" : "\xD5\xFD\xD4\xDA\xBC\xD3\xD4\xD8");
    string_t text;
    if (rows > 0) {
        text.format(english() ? "%s <%s>: %m of %m functions ready (Esc cancels)"
                              : "%s <%s>: %m / %m \xB8\xF6\xBA\xAF\xCA\xFD (Esc \xC8\xA1\xCF\xFB)",
                    what, name, (int)p.rows_built.load(), (int)rows);
    } else {
        text.format(english() ? "%s <%s>: %m of %m KB read, %m symbols found (Esc cancels)"
                              : "%s <%s>: %m / %m KB, %m \xB8\xF6\xB7\xFB\xBA\xC5 (Esc \xC8\xA1\xCF\xFB)",
                    what, name, (int)(read / 1024), (int)(total / 1024), (int)p.symbols.load());
    }
    if (!text.equals(status))
        set_status(text.c_str());
}

void analyzer_t::finish_load(load_target_t target)
{
    map_load_t*& slot = target == LOAD_BASELINE ? pending_baseline : pending;
    map_load_t* job = slot;
    slot = nullptr;
    if (!pending && !pending_baseline)
        show_cancel_button(false);
    set_status(status_before_load.c_str());
    if (job->ok && target == LOAD_BASELINE) {
        log_printf("analyzer_t >> loaded baseline [%s] %d functions\r\n", job->path.c_str(), job->functions.rows);
        take_baseline(job->path, job->functions, job->segments);
    } else if (job->ok) {
        log_printf("analyzer_t >> loaded map [%s] %d functions\r\n", job->path.c_str(), job->functions.rows);
        take_loaded(job->path, job->functions, job->info);
    } else if (target == LOAD_BASELINE) {
        baseline_failed(job->path, job->error.c_str());
    } else {
        load_failed(job->path, job->error.c_str());
    }
    // A load still running gives back what this one showed.
    status_before_load = status;
    delete job;
}

// Ctrl+O does what the File drop-down's first entry (Load) does.
void analyzer_t::load_key()
{
    xmlnode_t* menu = g_scene ? g_scene->find(ANALYZER_MENU_PATH) : nullptr;
    if (!menu || menu->child_count() == 0 || menu->child(0)->child_count() == 0 || !g_cmdmanager)
        return;
    const string_t command = menu->child(0)->child(0)->attr("command");
    if (!command.empty())
        g_cmdmanager->post(command.c_str());
}

void analyzer_t::process_step()
{
    // Keys count only while they reach the main window (not a dialog's).
    xmlnode_t* main = g_scene ? g_scene->find(ANALYZER_MAIN_PATH) : nullptr;
    bool main_on_top = g_scene && main && g_scene->top_window && g_scene->top_window->node == main && !g_scene->popup &&
                       !g_scene->modal;
    if (g_input && main_on_top && g_input->held[KEY_CTRL] && g_input->went(KEY_O))
        load_key();
    // The export is what the status shows while it runs: Escape stops it.
    if (exporting) {
        if (g_input && main_on_top && g_input->went(KEY_ESCAPE)) {
            cancel_export();
            return;
        }
        if (exporting->finished())
            finish_export();
        else
            show_export_progress();
    }
    if (!pending && !pending_baseline) {
        filter_step(main_on_top);
        return;
    }
    // A finished load would replace the table the export reads: it waits.
    if (exporting)
        return;
    if (g_input && main_on_top && g_input->went(KEY_ESCAPE)) {
        cancel_load();
        return;
    }
    if (pending && pending->finished())
        finish_load(LOAD_SHOWN_MAP);
    if (pending_baseline && pending_baseline->finished())
        finish_load(LOAD_BASELINE);
    show_load_progress();
}

// The recent maps stand between the File drop-down's first two separators.
void analyzer_t::rebuild_recent_menu()
{
    xmlnode_t* menu = g_scene ? g_scene->find(ANALYZER_MENU_PATH) : nullptr;
    if (!menu || menu->child_count() == 0)
        return;
    xmlnode_t* drop = menu->child(0);
    int first = -1;
    for (int i = 0; i < drop->child_count() && first < 0; i++)
        if (is_separator(drop->child(i)))
            first = i;
    if (first < 0)
        return;
    while (first + 1 < drop->child_count() && !is_separator(drop->child(first + 1)))
        remove_child(drop, first + 1);
    array_t<string_t> entries;
    recent_list_split(g_config.get(ANALYZER_RECENTMAP_KEY).c_str(), entries);
    int pos = first + 1;
    for (const string_t& e : entries) {
        string_t command("celdramap.load ");
        cmd_append_text(command, e.c_str(), '"');
        string_t shown;
        text_shown_literally(e.c_str(), shown);
        insert_child(drop, pos++, new_item(shown.c_str(), shown.c_str(), command.c_str()));
    }
}

void analyzer_t::show_map()
{
    if (g_cmdmanager)
        g_cmdmanager->execute("celdramap.groupby [none]");
    else
        group_by("[none]");
    set_status("Ready");
    rebuild_recent_menu();
    xmlnode_t* main = g_scene ? g_scene->find(ANALYZER_MAIN_PATH) : nullptr;
    if (!main)
        return;
    string_t chinese(kTitleChinese), en(kTitleEnglish);
    chinese.append(kVersionMark);
    en.append(kVersionMark);
    if (g_config.get("ui.language").equals("en"))
        chinese.swap(en);
    main->attr("text") = chinese;
    main->attr("en") = en;
    show_window(main);
    main->flags &= ~NODE_HIDDEN;
    // The keyboard starts in the list: arrows, page keys and Ctrl+C work at once.
    if (widget_t* list = widget_of(treelist()))
        g_scene->focus = list;
}

void analyzer_t::drop_file(const char* path)
{
    if (!is_map_path(path))
        return;
    string_t command("celdramap.load ");
    cmd_append_text(command, path, '"');
    if (g_cmdmanager)
        g_cmdmanager->post(command.c_str());
}

void analyzer_t::open_crash_dialog()
{
    const char* title = english() ? "Find Crash Address" : "\xB2\xE9\xD5\xD2\xBA\xAF\xCA\xFD\xB5\xD8\xD6\xB7";
    if (xmlnode_t* t = g_scene ? g_scene->find(ANALYZER_CRASH_TITLE_PATH) : nullptr)
        t->attr("text") = title;
    set_text_by_path(ANALYZER_CRASH_TITLE_PATH, title);
    xmlnode_t* dialog = g_scene ? g_scene->find(ANALYZER_CRASH_PATH) : nullptr;
    if (!dialog)
        return;
    if (window_widget_t* w = window_of(dialog))
        g_scene->layout(w);
    show_window(dialog);
    dialog->flags &= ~NODE_HIDDEN;
    // Typing goes to the address at once; Enter there looks it up.
    if (widget_t* box = widget_of(g_scene->find(ANALYZER_CRASH_ADDRESS_PATH)))
        g_scene->focus = box;
}

namespace {

// Rows of another table looked at through a node of their own, which lets
// go of them before it ends.
struct lent_rows_t {
    xmlnode_t node;
    ~lent_rows_t() { node.children.resize(0); }
};

}   // namespace

// Where the module really was and whether the address is a return address:
// an empty "Loaded At" box means the map's own load address. False (after
// telling the user) for a box that holds no address.
bool analyzer_t::crash_dialog_options(crash_options_t& options)
{
    xmlnode_t* box = g_scene ? g_scene->find(ANALYZER_CRASH_BASE_PATH) : nullptr;
    string_t typed;
    if (box)
        typed = box->object ? get_text_by_path(ANALYZER_CRASH_BASE_PATH) : string_t(box->attr("text"));
    typed.trim(" \t");
    if (!typed.empty()) {
        crash_address_t base;
        if (!parse_crash_address(typed.c_str(), typed.length(), base) || base.offset) {
            string_t shown, text;
            text_shown_literally(typed.c_str(), shown);
            text.format(english() ? "'%s' is not an address. Type where the module was loaded, such as 10000000, "
                                    "or leave Loaded At empty."
                                  : "'%s' \xB2\xBB\xCA\xC7\xB5\xD8\xD6\xB7\xA1\xA3\xC7\xEB\xCA\xE4\xC8\xEB"
                                    "\xC4\xA3\xBF\xE9\xCA\xB5\xBC\xCA\xBC\xD3\xD4\xD8\xB5\xC4\xB5\xD8"
                                    "\xD6\xB7\xA3\xAC\xC8\xE7 10000000\xA3\xAC\xBB\xF2\xC1\xF4\xBF\xD5\xA1\xA3",
                        shown.c_str());
            message_box(text.c_str(), kCaption, 0);
            return false;
        }
        options.rebase = true;
        options.actual_base = base.value;
    }
    if (xmlnode_t* check = g_scene ? g_scene->find(ANALYZER_CRASH_RETURN_PATH) : nullptr)
        if (widget_t* w = widget_of(check))
            options.return_address = (w->flags & WIDGET_CHECKED) != 0;
    return true;
}

int analyzer_t::find_crash()
{
    // The lookup shows the function list. A compared list already shown
    // stays as the user sorted it: showing it again would compare anew.
    if (!comparing || !g_config.get(ANALYZER_GROUPBY_KEY).equals("[none]")) {
        if (g_cmdmanager)
            g_cmdmanager->execute("celdramap.groupby [none]");
        else
            group_by("[none]");
    }
    // A node without a widget keeps its text in its attribute.
    string_t typed;
    if (xmlnode_t* box = g_scene ? g_scene->find(ANALYZER_CRASH_ADDRESS_PATH) : nullptr)
        typed = box->object ? get_text_by_path(ANALYZER_CRASH_ADDRESS_PATH) : string_t(box->attr("text"));
    crash_options_t options;
    options.load_address = map_info.load_address;
    options.wide = map_info.wide;
    options.module = map_info.module.c_str();
    xmlnode_t* list = treelist();
    treelist_t* widget = treelist_widget(list);
    // The plain list and the compared one are each looked up in their own
    // table; records only where the list holds records.
    if (!comparing && widget && widget->table == &functions && functions.rows > 0) {
        if (!crash_dialog_options(options))
            return CRASH_BAD_INPUT;
        return find_crash_in_table(widget, typed.c_str(), options);
    }
    if (comparing && widget && widget->table == &compared_table && functions_aside && functions.rows > 0) {
        if (!crash_dialog_options(options))
            return CRASH_BAD_INPUT;
        return find_crash_in_compared(widget, typed.c_str(), options);
    }
    rows_as_records();
    if (!crash_dialog_options(options))
        return CRASH_BAD_INPUT;
    return find_crash_in_records(list, typed.c_str(), options);
}

int analyzer_t::find_crash_in_table(treelist_t* widget, const char* typed, const crash_options_t& options)
{
    if (!crash_index || crash_index->starts.count() != functions.rows) {
        delete crash_index;
        crash_index = new crash_index_t(functions);
    }
    // The list's order holds the rows it shows: sorted, filtered, or both.
    const array_t<int32_t>& shown = widget->table_order;
    crash_answer_t answer = crash_lookup_text(*crash_index, typed, options, &shown);
    const int k = answer.row;
    if (answer.status != CRASH_FOUND || k < 0 || k >= shown.count()) {
        message_box(english() ? answer.english : answer.chinese, kCaption, 0);
        return answer.status == CRASH_FOUND ? CRASH_NOT_FOUND : answer.status;
    }
    const int function = shown[k];
    xmlnode_t* found = widget->grid_row(k);   // the selection's lent record
    selected_row = handle_of_node(found);
    const int rows = widget->row_count();
    widget->content_height = treelist_t::kRowHeight * rows;   // the rows may not be drawn yet
    widget->reveal_y(treelist_t::kRowHeight * (rows + 1), treelist_t::kRowHeight);
    widget->select_row(found, 0);
    string_t location;
    crash_location_text(functions, function, answer.offset, location);
    crash_found(answer.normalised.c_str(), location);
    return CRASH_FOUND;
}

int analyzer_t::find_crash_in_records(xmlnode_t* list, const char* typed, const crash_options_t& options)
{
    lent_rows_t lent;
    array_t<xmlnode_t*> compared_rows;
    const xmlnode_t* table = list;
    if (comparing && list) {
        lend_compared_functions(lent.node, compared_rows);
        table = &lent.node;
    }
    crash_answer_t answer = crash_lookup_text(table, typed, options);
    int row = answer.row;
    if (answer.status != CRASH_FOUND || !table || row < 0 || row >= table->child_count()) {
        message_box(english() ? answer.english : answer.chinese, kCaption, 0);
        return answer.status == CRASH_FOUND ? CRASH_NOT_FOUND : answer.status;
    }
    const xmlnode_t* function = table->child(row);
    xmlnode_t* found = table == list ? list->child(row) : compared_rows[row];
    selected_row = handle_of_node(found);
    if (treelist_t* widget = treelist_widget(list)) {
        widget->content_height = treelist_t::kRowHeight * list->child_count();   // the rows may not be drawn yet
        widget->reveal_y(treelist_t::kRowHeight * (list->child_count() + 1), treelist_t::kRowHeight);
        widget->select_row(found, 0);
    }
    string_t location;
    crash_location_text(function, answer.offset, location);
    crash_found(answer.normalised.c_str(), location);
    return CRASH_FOUND;
}

// The address joins the history; the row shows where the function starts,
// the status how far into it the address lies.
void analyzer_t::crash_found(const char* normalised, const string_t& location)
{
    recent_list_add(g_config.get(ANALYZER_FINDADDRESS_KEY), normalised);
    string_t text(normalised);
    text.append(" = ");
    text.append(location);
    set_status(text.c_str());
    log_printf("analyzer_t >> crash address %s\r\n", text.c_str());
}

void analyzer_t::fill_address_history()
{
    xmlnode_t* menu = g_scene ? g_scene->find(ANALYZER_POPUP_LIST_PATH) : nullptr;
    if (!menu)
        return;
    menu->destroy_children();
    array_t<string_t> entries;
    recent_list_split(g_config.get(ANALYZER_FINDADDRESS_KEY).c_str(), entries);
    for (const string_t& e : entries) {
        string_t command("ui.settext " ANALYZER_CRASH_ADDRESS_PATH " ");
        if (!cmd_append_quoted(command, e.c_str(), '"'))
            continue;
        menu->append_child(new_item(e.c_str(), e.c_str(), command.c_str()));
    }
}

void analyzer_t::popup_menu()
{
    // The tree list sends this for the row it was right-clicked on.
    if (xmlnode_t* row = context_node())
        selected_row = handle_of_node(row);
    xmlnode_t* menu = g_scene ? g_scene->find(ANALYZER_POPUP_LIST_PATH) : nullptr;
    if (!menu)
        return;
    if (treelist_t* widget = treelist_widget(menu))
        widget->clear_rows();
    else
        menu->destroy_children();
    // "text" holds the shown language and "en" the other, as the language switch expects.
    const char* chinese = "\xB8\xB4\xD6\xC6\xB5\xB1\xC7\xB0\xD0\xD0";
    menu->append_child(new_item(english() ? "CopyLine" : chinese, english() ? chinese : "CopyLine", "celdramap.copyline"));
    // At the mouse, as a context menu opens; the popup keeps itself on screen.
    popup_at(g_input ? g_input->mouse_x : 0, g_input ? g_input->mouse_y : 0);
}

string_t analyzer_t::copy_line_text() const
{
    string_t text;
    const xmlnode_t* row = selected();
    if (!row)
        return text;
    for (int i = 0; i < row->attrs.count(); i++) {
        if (i > 0)
            text.append("\r\n");
        text.append(row->attrs.key(i));
        text.append(" = ");
        text.append(row->attrs.value(i));
    }
    text.append("\r\n");
    return text;
}

void analyzer_t::copy_line()
{
    string_t text = copy_line_text();
    if (text.empty())
        return;
    if (!clipboard_put(text.c_str()))
        log_printf("analyzer_t >> the clipboard refused the row\r\n");
}

void analyzer_t::export_table(const char* format)
{
    if (exporting) {
        message_box(english() ? "An export is running: wait for it to end or cancel it (Esc)."
                              : "\xD5\xFD\xD4\xDA\xB5\xBC\xB3\xF6\xA3\xAC\xC7\xEB\xB5\xC8\xB4\xFD\xC6\xE4\xBD\xE1"
                                "\xCA\xF8\xBB\xF2\xC8\xA1\xCF\xFB (Esc)\xA1\xA3",
                    kCaption, 0);
        return;
    }
    // The table the list shows is written from its columns, in the order
    // and with the filter the list shows it; other views are records.
    xmlnode_t* list = treelist();
    treelist_t* widget = treelist_widget(list);
    const table_t* drawn = list ? drawn_table(widget) : nullptr;   // the functions, or the compared ones
    if (!drawn) {
        shown_rows_as_records();
        list = treelist();
    }
    const sheet_source_t source = drawn ? sheet_source_t::of(*drawn, &widget->table_order) : sheet_source_t::of(list);
    if (!list || source.rows() == 0) {
        message_box(english() ? "Empty Dataset!" : "\xBF\xD5\xCA\xFD\xBE\xDD\xBC\xAF!", kCaption, 0);
        return;
    }
    if (titles.count() == 0)
        column_titles_fill(titles, english());
    const string_t word(format ? format : "");
    const bool excel = word.equals("excel"), html = word.equals("html");
    // A table is long to write: the window goes on while a worker writes it.
    // Grouped views are a few thousand records at most and are written at once.
    if (drawn && (excel || html) && load_mode == LOAD_IN_BACKGROUND) {
        const string_t target = export_file_path(excel ? "excel2003.xml" : "ie.htm");
        log_printf("analyzer_t >> exporting %s [%s] %d rows\r\n", word.c_str(), target.c_str(), source.rows());
        status_before_export = status;
        exporting = new export_job_t;
        exporting->start(*drawn, widget->table_order, file_name_of(map_path.c_str()), titles, word.c_str(),
                         target.c_str());
        show_cancel_button(true);
        show_export_progress();
        return;
    }
    string_t written;
    if (sheet_export_source_to(source, file_name_of(map_path.c_str()), titles, word.c_str(), nullptr, SHEET_OPEN,
                               &written)) {
        export_reported(written, nullptr);
        return;
    }
    log_printf("analyzer_t >> export %s wrote nothing\r\n", word.c_str());
    if (!*sheet_last_error())
        return;   // not an export format: nothing was tried
    export_reported(written, sheet_last_error());
}

void analyzer_t::export_reported(const string_t& written, const char* reason)
{
    if (!reason) {
        // The file goes to one of two places; the status says which.
        string_t shown, text;
        utf8_to_cp936_lossy(written.c_str(), shown);
        text.format(english() ? "Exported to '%s'" : "\xD2\xD1\xB5\xBC\xB3\xF6\xB5\xBD '%s'", shown.c_str());
        set_status(text.c_str());
        return;
    }
    // The user learns where and why; the previous export is still there.
    string_t converted, shown, text;
    utf8_to_cp936_lossy(written.c_str(), converted);
    text_shown_literally(converted.c_str(), shown);
    text.format(english() ? "Export failed, can't write '%s': %s"
                          : "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xAC\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB '%s': %s",
                shown.c_str(), reason_text(reason, english()));
    message_box(text.c_str(), kCaption, 0);
}

void analyzer_t::show_export_progress()
{
    if (!exporting || exporting->stopping())
        return;
    string_t shown, text;
    utf8_to_cp936_lossy(file_name_of(exporting->target.c_str()), shown);
    string_t name;
    text_shown_literally(shown.c_str(), name);
    text.format(english() ? "Exporting <%s>: %m of %m rows written (Esc cancels)"
                          : "\xD5\xFD\xD4\xDA\xB5\xBC\xB3\xF6 <%s>: %m / %m \xD0\xD0 (Esc \xC8\xA1\xCF\xFB)",
                name.c_str(), (int)exporting->progress.rows_written.load(), exporting->rows());
    if (!text.equals(status))
        set_status(text.c_str());
}

void analyzer_t::finish_export()
{
    export_job_t* job = exporting;
    if (!job)
        return;
    job->wait();
    exporting = nullptr;
    show_cancel_button(pending || pending_baseline);
    if (job->result == SHEET_WRITTEN) {
        log_printf("sheet_export >> wrote '%s'\r\n", job->target.c_str());
        export_reported(job->target, nullptr);
        // Whole although a stop was asked for as it ended: kept, not opened.
        if (!job->stopping())
            open_with_setting(job->target.c_str(),
                              job->format.equals("excel") ? SHEET_EXCEL_PROGRAM_KEY : SHEET_HTML_PROGRAM_KEY);
    } else if (job->result == SHEET_CANCELLED) {
        log_printf("analyzer_t >> export cancelled [%s]\r\n", job->target.c_str());
        set_status(english() ? "Export cancelled" : "\xD2\xD1\xC8\xA1\xCF\xFB\xB5\xBC\xB3\xF6");
    } else {
        log_printf("sheet_export >> cannot write '%s': %s\r\n", job->target.c_str(), job->error.c_str());
        export_reported(job->target, job->error.c_str());
    }
    // A load still running gives back what the export's end showed.
    if (pending || pending_baseline)
        status_before_load = status;
    delete job;
}

void analyzer_t::cancel_export()
{
    if (!exporting || exporting->stopping())
        return;
    // The worker removes its temporary file as it stops; the frame that
    // sees it ended reports the end, so the window never waits for it.
    log_printf("analyzer_t >> cancelling export [%s]\r\n", exporting->target.c_str());
    exporting->stop();
    set_status(english() ? "Cancelling the export..." : "\xD5\xFD\xD4\xDA\xC8\xA1\xCF\xFB\xB5\xBC\xB3\xF6...");
}

void analyzer_t::settle_export(const table_t& table)
{
    if (exporting && exporting->reads(&table))
        finish_export();
}

namespace {

// The compared views' columns. The function list keeps its names around the
// sizes; the grouped and segment views show the sizes, the function counts
// and the status, then their key, which takes the rest of the row.
const char kCompareFunctionNames[] = "dllname,objname,classname,oldsize,newsize,delta,status,funname";
const char kCompareFunctionWidths[] = "80,100,100,70,70,70,60,0";
const char kCompareFunctionFormats[] = "s,s,s,m,m,m,s,s";
const char kCompareGroupNames[] = "oldsize,newsize,delta,oldcount,newcount,status,";
const char kCompareGroupWidths[] = "80,80,80,80,80,70,";
const char kCompareGroupFormats[] = "m,m,m,m,m,s,";
const int32_t kCompareCopiedWidth = 100;   // a column of the plain view shown beside the key
const diff_measure_t kCompareGroupMeasures[] = {{"codesize_sum", "oldsize", "newsize", "delta"},
                                                {"_count", "oldcount", "newcount", "countdelta"}};
const diff_measure_t kCompareSegmentMeasures[] = {{"partsize", "oldsize", "newsize", "delta"},
                                                  {"partcount", "oldcount", "newcount", "countdelta"}};
const char* const kSegmentKey = "partname";

// A function as a compared row and a row of the map shown both name it:
// library, name, class, object file and (new) size, and their hash.
struct function_key_t {
    std::string_view cell[4];
    int64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const function_key_t& o) const
    {
        return hash == o.hash && size == o.size && cell[0] == o.cell[0] && cell[1] == o.cell[1] &&
               cell[2] == o.cell[2] && cell[3] == o.cell[3];
    }
};

// The key of library, name, class and object file cells and a size cell.
function_key_t function_key_of(const std::string_view* parts, std::string_view size)
{
    function_key_t k;
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; i++) {
        k.cell[i] = parts[i];
        for (unsigned char c : k.cell[i])
            h = (h ^ c) * 0x100000001b3ull;
        h = (h ^ 0xff) * 0x100000001b3ull;   // "ab"+"c" is not "a"+"bc"
    }
    for (size_t i = 0; i < size.size() && size[i] >= '0' && size[i] <= '9'; i++)
        k.size = k.size * 10 + (size[i] - '0');
    k.hash = (h ^ (uint64_t)k.size) * 0x100000001b3ull;
    return k;
}

// Hands out rows by key, each row once and those of one key in their
// order: the rows of each hash are chained by open addressing (the heads
// find the slots), and a slot's cursor skips the rows already handed out,
// so that many rows of one key cost no more than one each.
struct key_matcher_t {
    const std::vector<function_key_t>& keys;
    size_t mask = 0;
    std::vector<int32_t> head, cursor, next;
    std::vector<char> taken;

    explicit key_matcher_t(const std::vector<function_key_t>& row_keys) : keys(row_keys)
    {
        const int32_t n = (int32_t)keys.size();
        size_t slots = 16;
        while (slots < (size_t)n * 2)
            slots *= 2;
        mask = slots - 1;
        head.assign(slots, -1);
        cursor.assign(slots, -1);
        next.assign((size_t)n, -1);
        taken.assign((size_t)n, 0);
        for (int32_t r = 0; r < n; r++) {
            const size_t at = slot_of(keys[(size_t)r].hash);
            if (head[at] < 0)
                head[at] = r;
            else
                next[(size_t)cursor[at]] = r;
            cursor[at] = r;   // the chain's last row while it is built
        }
        cursor = head;
    }
    size_t slot_of(uint64_t hash) const
    {
        size_t at = hash & mask;
        while (head[at] >= 0 && keys[(size_t)head[at]].hash != hash)
            at = (at + 1) & mask;
        return at;
    }
    // The first row of that key not handed out yet, or -1.
    int32_t take(const function_key_t& key)
    {
        const size_t at = slot_of(key.hash);
        int32_t r = cursor[at];
        while (r >= 0 && (taken[(size_t)r] || !(keys[(size_t)r] == key)))
            r = next[(size_t)r];
        if (r < 0)
            return -1;
        taken[(size_t)r] = 1;
        while (cursor[at] >= 0 && taken[(size_t)cursor[at]])
            cursor[at] = next[(size_t)cursor[at]];
        return r;
    }
};

// The cells of one table's rows stand in the same places: the place found
// in one row is tried first in the next, which spares most lookups.
struct cell_reader_t {
    const char* name;
    int name_len;
    int at = -1;
    explicit cell_reader_t(const char* n) : name(n), name_len((int)std::strlen(n)) {}
    std::string_view operator()(const xmlnode_t* row)
    {
        const strmap_t<string_t>& cells = row->attrs;
        if (at < 0 || at >= cells.count() || cells.key(at).length() != name_len ||
            std::memcmp(cells.key(at).c_str(), name, (size_t)name_len) != 0)
            at = cells.find(name, name_len);
        if (at < 0)
            return std::string_view();
        return std::string_view(cells.value(at).c_str(), (size_t)cells.value(at).length());
    }
};

struct function_key_reader_t {
    cell_reader_t cells[5];
    explicit function_key_reader_t(const char* size_column)
        : cells{cell_reader_t("dllname"), cell_reader_t("funname"), cell_reader_t("classname"),
                cell_reader_t("objname"), cell_reader_t(size_column)}
    {
    }
    function_key_t operator()(const xmlnode_t* row)
    {
        std::string_view parts[4];
        for (int i = 0; i < 4; i++)
            parts[i] = cells[i](row);
        return function_key_of(parts, cells[4](row));
    }
};

// The columns a plain grouped view shows besides its key and its measures
// (the object view's library): its compared view shows them too, as the
// new build's group gives them (the old build's for a group it lost).
void compared_group_copies(const map_view_t& view, array_t<string_t>& copied)
{
    array_t<string_t> columns;
    split(view.columns, ",", columns);
    for (const string_t& c : columns) {
        bool measured = c.equals(view.mode);
        for (const diff_measure_t& m : kCompareGroupMeasures)
            measured = measured || c.equals(m.column);
        if (!measured)
            copied.push_back(c);
    }
}

}   // namespace

void analyzer_t::compare_view(const char* mode_word)
{
    xmlnode_t* list = treelist();
    const map_view_t* view = map_view_of(mode_word ? mode_word : "");
    if (!list || !view || view->reach != VIEW_EVERYWHERE)
        return;
    // The map's functions: the table the list shows or the one set beside a
    // grouped view, in the order shown; else records, in the saved list
    // while a view shows. The total is theirs in every view, so that it
    // reads the same throughout.
    treelist_t* widget = treelist_widget(list);
    const bool table_shown = !functions_aside && widget && widget->table == &functions;
    const bool from_table = functions_aside || table_shown;
    const xmlnode_t* records = saved.child_count() > 0 ? &saved : list;
    const int64_t before = baseline_code;
    const int64_t after = from_table ? table_total(functions, "codesize") : table_total(records, "codesize");
    dataset_t out;
    diff_totals_t totals;
    string_t names, widths, formats;
    int32_t sort_back = 0;   // the arrow of the compared list as it was left
    if (view->source == VIEW_FUNCTIONS && from_table && widget) {
        // The list draws the compared rows from a table of their own, as it
        // draws the functions; coming back shows them in the order left.
        const bool kept = compared_table.rows > 0;
        if (!kept) {
            diff_functions(&baseline, diff_side_t(&functions, table_shown ? &widget->table_order : &functions_order),
                           DIFF_ALL_ROWS, &compared_table, &totals);
            compared_order.resize(0);
            compared_rows_stale = true;
        } else {
            sort_back = compared_sort;
        }
        if (table_shown)
            set_functions_aside(list, widget, shown_sort(list));
        else
            clear_rows(list);
        widget->set_table(&compared_table);
        if (kept && compared_order.count() == compared_table.rows)
            widget->table_order.swap(compared_order);
        compared_order.resize(0);
        compared_shown = true;
        names = kCompareFunctionNames;
        widths = kCompareFunctionWidths;
        formats = kCompareFunctionFormats;
    } else if (view->source == VIEW_FUNCTIONS) {
        if (compared_kept.child_count() == 0) {
            diff_functions(&baseline, list, DIFF_ALL_ROWS, &out, &totals);
            compared_rows_stale = true;
        } else {
            out.move_children(&compared_kept);
            sort_back = compared_sort;
        }
        compared_shown = true;
        saved_sort = shown_sort(list);
        saved.move_children(list);
        names = kCompareFunctionNames;
        widths = kCompareFunctionWidths;
        formats = kCompareFunctionFormats;
    } else {
        const char* key = view->mode;
        array_t<string_t> copied;
        if (view->source == VIEW_SEGMENTS) {
            if (from_table)
                count_segment_functions(list, functions, "partcount");
            else
                count_segment_functions(list, &saved, "partcount");
            key = kSegmentKey;
            diff_groups(&baseline_segments, list, &key, 1, kCompareSegmentMeasures, 2, DIFF_ALL_ROWS, &out, &totals);
        } else {
            const int slot = (int)(view - kMapViews);
            while (baseline_groups.count() <= slot)
                baseline_groups.push_back(nullptr);
            if (!baseline_groups[slot]) {
                dataset_t* groups = new dataset_t;
                query_error_t error;
                if (!map_view_group_table(*view, baseline, nullptr, groups, &error)) {
                    log_printf("analyzer_t >> %s: %s\r\n", view->statement, error.english.c_str());
                    delete groups;
                    return;
                }
                baseline_groups[slot] = groups;
            }
            compared_group_copies(*view, copied);
            array_t<const char*> copied_names;
            for (const string_t& c : copied)
                copied_names.push_back(c.c_str());
            diff_groups(baseline_groups[slot], list, &key, 1, kCompareGroupMeasures, 2, DIFF_ALL_ROWS, &out, &totals,
                        copied_names.begin(), copied_names.count());
        }
        clear_rows(list);
        names = kCompareGroupNames;
        widths = kCompareGroupWidths;
        formats = kCompareGroupFormats;
        for (const string_t& c : copied) {
            names.append(c.c_str());
            names.append(',');
            widths.append_format("%d,", kCompareCopiedWidth);
            formats.append("s,");
        }
        names.append(key);
        widths.append('0');
        formats.append('s');
    }
    list->move_children(&out);
    log_printf("analyzer_t >> compared %s with [%s]: %d rows\r\n", view->mode, baseline_path.c_str(), shown_rows(list));
    list->attr("tablename") = names;
    list->attr("tablewidth") = widths;
    list->attr("tableformat") = formats;
    write_tabletext(list);
    if (widget)
        widget->keep_sort_state(sort_back);
    string_t shown, old_text, new_text, change_text;
    text_shown_literally(file_name_of(baseline_path.c_str()), shown);
    group_digits(before, old_text);
    group_digits(after, new_text);
    group_digits(after >= before ? after - before : before - after, change_text);
    string_t text;
    text.format(english() ? "Compared with <%s>: %s -> %s bytes, %s%s"
                          : "\xD2\xD1\xD3\xEB <%s> \xB1\xC8\xBD\xCF: %s -> %s \xD7\xD6\xBD\xDA, %s%s",
                shown.c_str(), old_text.c_str(), new_text.c_str(), after >= before ? "+" : "-", change_text.c_str());
    set_status(text.c_str());
}

bool analyzer_t::compare_with(const char* path_text)
{
    string_t path(path_text ? path_text : ""), os;
    if (!os_path(path.c_str(), os))
        return baseline_failed(path, kUnwritableName);
    if (load_mode == LOAD_IN_BACKGROUND) {
        start_load(path, os, LOAD_BASELINE);
        return true;
    }
    table_t functions;
    xmlnode_t segments;
    if (!parse_map(os.c_str(), &functions) || !read_segment_table(os.c_str(), &segments))
        return baseline_failed(path, map_open_error());
    return take_baseline(path, functions, segments);
}

bool analyzer_t::baseline_failed(const string_t& path, const char* reason)
{
    log_printf("analyzer_t >> can't compare with [%s] %s\r\n", path.c_str(), reason ? reason : "");
    string_t shown, text;
    text_shown_literally(file_name_of(path.c_str()), shown);
    text.format(english() ? "Can't compare with <%s>: %s" : "\xCE\xDE\xB7\xA8\xD3\xEB <%s> \xB1\xC8\xBD\xCF: %s",
                shown.c_str(), reason && *reason ? reason_text(reason, english()) : "?");
    message_box(text.c_str(), kCaption, 0);
    return false;
}

bool analyzer_t::take_baseline(const string_t& path, table_t& functions, xmlnode_t& segments)
{
    // Every row of such a baseline would read "added": it is not the map meant.
    if (functions.rows == 0)
        return baseline_failed(
            path, english() ? "it holds no functions" : "\xC6\xE4\xD6\xD0\xC3\xBB\xD3\xD0\xBA\xAF\xCA\xFD");
    forget_baseline();
    baseline.swap(functions);
    baseline_segments.move_children(&segments);
    count_segment_functions(&baseline_segments, baseline, "partcount");
    baseline_code = table_total(baseline, "codesize");
    baseline_path = path;
    comparing = true;
    string_t mode = g_config.get(ANALYZER_GROUPBY_KEY);
    const map_view_t* view = map_view_of(mode.c_str());
    if (!view || view->reach != VIEW_EVERYWHERE)
        mode = "[none]";
    group_by(mode.c_str());
    refresh_treemap();
    return true;
}

void analyzer_t::forget_baseline()
{
    compared_kept.destroy_children();
    forget_compared_table();
    compared_shown = false;   // the rows shown go with the next view change
    compared_rows_stale = true;
    baseline.clear();
    baseline_segments.destroy_children();
    for (dataset_t* groups : baseline_groups)
        delete groups;
    baseline_groups.resize(0);
    baseline_code = 0;
    baseline_path.clear();
}

void analyzer_t::stop_comparing()
{
    if (pending_baseline) {
        log_printf("analyzer_t >> baseline load cancelled [%s]\r\n", pending_baseline->path.c_str());
        delete pending_baseline;
        pending_baseline = nullptr;
        if (!pending) {
            show_cancel_button(false);
            set_status(status_before_load.c_str());
        }
    }
    if (!comparing)
        return;
    comparing = false;
    forget_baseline();
    string_t mode = g_config.get(ANALYZER_GROUPBY_KEY);
    const map_view_t* view = map_view_of(mode.c_str());
    if (!view || view->reach != VIEW_EVERYWHERE)
        mode = "[none]";
    group_by(mode.c_str());
    status_before_load = status;
    refresh_treemap();
}

// Pairs each function of the map shown with the compared row that names
// it. Two functions of one name, class, object file and size are told
// apart by their order only: the k-th one stands for the k-th such row.
void analyzer_t::match_compared_rows()
{
    compared_rows_stale = false;
    compared_row_of.resize(0);
    compared_function_at.resize(0);
    const xmlnode_t* list = treelist();
    if (!list)
        return;
    const array_t<xmlnode_t*>& all = filter_rows.count() > 0 ? filter_rows : list->children;
    std::vector<xmlnode_t*> rows;
    std::vector<function_key_t> keys;
    function_key_reader_t compared_key("newsize"), shown_key("codesize");
    cell_reader_t status("status");
    for (xmlnode_t* row : all) {
        const std::string_view side = status(row);
        if (side.empty() || side == diff_status_name(DIFF_REMOVED))
            continue;
        rows.push_back(row);
        keys.push_back(compared_key(row));
    }
    key_matcher_t matcher(keys);
    compared_row_of.resize(saved.child_count());
    compared_function_at.resize(saved.child_count());
    for (int f = 0; f < saved.child_count(); f++) {
        compared_function_at[f] = saved.child(f);
        const int32_t r = matcher.take(shown_key(saved.child(f)));
        compared_row_of[f] = r < 0 ? nullptr : rows[(size_t)r];
    }
}

const table_t* analyzer_t::drawn_table(const treelist_t* widget) const
{
    if (!widget)
        return nullptr;
    if (widget->table == &functions && !functions_aside && functions.rows > 0)
        return &functions;
    if (widget->table == &compared_table && compared_table.rows > 0)
        return &compared_table;
    return nullptr;
}

void analyzer_t::forget_compared_table()
{
    settle_export(compared_table);
    xmlnode_t* list = treelist();
    treelist_t* widget = treelist_widget(list);
    if (widget && widget->table == &compared_table)
        clear_rows(list);
    compared_table.clear();
    compared_order.resize(0);
    compared_table_row_of.resize(0);
    compared_match_order.resize(0);
}

// Pairs each function, in the order it waits aside, with the compared row
// that names it, as match_compared_rows does for records: the k-th function
// of one name, class, object file and size stands for the k-th such row in
// the compared list's order.
void analyzer_t::match_compared_table(const treelist_t* widget)
{
    compared_rows_stale = false;
    compared_match_order.resize(0);
    for (int32_t r : functions_order)
        compared_match_order.push_back(r);
    compared_table_row_of.resize(functions_order.count());
    const array_t<int32_t>& view = table_filtered ? filter_order : widget->table_order;
    const int status = compared_table.column("status");
    const int size = compared_table.column("newsize");
    const int code = functions.column("codesize");
    const char* const kNames[] = {"dllname", "funname", "classname", "objname"};
    int compared_cells[4], function_cells[4];
    for (int i = 0; i < 4; i++) {
        compared_cells[i] = compared_table.column(kNames[i]);
        function_cells[i] = functions.column(kNames[i]);
    }
    auto key_of = [](const table_t& table, int row, const int* cells, int size_cell) {
        std::string_view parts[4];
        for (int i = 0; i < 4; i++)
            if (cells[i] >= 0) {
                const byteview_t v = table.cell(row, cells[i]);
                parts[i] = std::string_view(v.p, (size_t)v.len);
            }
        std::string_view bytes;
        if (size_cell >= 0) {
            const byteview_t v = table.cell(row, size_cell);
            bytes = std::string_view(v.p, (size_t)v.len);
        }
        return function_key_of(parts, bytes);
    };
    std::vector<int32_t> rows;
    std::vector<function_key_t> keys;
    for (int32_t r : view) {
        const byteview_t side = status >= 0 ? compared_table.cell(r, status) : byteview_t{"", 0};
        const std::string_view side_text(side.p, (size_t)side.len);
        if (side_text.empty() || side_text == diff_status_name(DIFF_REMOVED))
            continue;
        rows.push_back(r);
    }
    // The keys of both sides hash every cell: made in stretches side by side.
    const int kStretch = 65536;
    keys.resize(rows.size());
    std::vector<function_key_t> function_keys((size_t)functions_order.count());
    const int compared_stretches = (int)((rows.size() + kStretch - 1) / kStretch);
    const int function_stretches = (functions_order.count() + kStretch - 1) / kStretch;
    run_tasks(compared_stretches + function_stretches, worker_count(0), [&](int t) {
        if (t < compared_stretches) {
            for (size_t i = (size_t)t * kStretch; i < rows.size() && i < ((size_t)t + 1) * kStretch; i++)
                keys[i] = key_of(compared_table, rows[i], compared_cells, size);
            return;
        }
        const int u = t - compared_stretches;
        for (int f = u * kStretch; f < functions_order.count() && f < (u + 1) * kStretch; f++)
            function_keys[(size_t)f] = key_of(functions, functions_order[f], function_cells, code);
    });
    key_matcher_t matcher(keys);
    for (int f = 0; f < functions_order.count(); f++) {
        const int32_t r = matcher.take(function_keys[(size_t)f]);
        compared_table_row_of[f] = r < 0 ? -1 : rows[(size_t)r];
    }
}

// The compared list names no addresses: the lookup runs over the functions
// whose compared rows the list shows (the filter counts), in their order,
// and selects the compared row of the one found.
int analyzer_t::find_crash_in_compared(treelist_t* widget, const char* typed, const crash_options_t& options)
{
    bool stale = compared_rows_stale || compared_match_order.count() != functions_order.count();
    for (int f = 0; f < functions_order.count() && !stale; f++)
        stale = compared_match_order[f] != functions_order[f];
    if (stale)
        match_compared_table(widget);
    std::vector<int32_t> grid_of((size_t)compared_table.rows, -1);
    for (int k = 0; k < widget->table_order.count(); k++)
        grid_of[(size_t)widget->table_order[k]] = k;
    array_t<int32_t> lent;
    std::vector<int32_t> lent_grid;
    for (int f = 0; f < functions_order.count(); f++) {
        const int32_t r = compared_table_row_of[f];
        if (r < 0 || grid_of[(size_t)r] < 0)
            continue;
        lent.push_back(functions_order[f]);
        lent_grid.push_back(grid_of[(size_t)r]);
    }
    if (!crash_index || crash_index->starts.count() != functions.rows) {
        delete crash_index;
        crash_index = new crash_index_t(functions);
    }
    crash_answer_t answer = crash_lookup_text(*crash_index, typed, options, &lent);
    const int k = answer.row;
    if (answer.status != CRASH_FOUND || k < 0 || k >= lent.count()) {
        message_box(english() ? answer.english : answer.chinese, kCaption, 0);
        return answer.status == CRASH_FOUND ? CRASH_NOT_FOUND : answer.status;
    }
    xmlnode_t* found = widget->grid_row(lent_grid[(size_t)k]);   // the selection's lent record
    selected_row = handle_of_node(found);
    const int rows = widget->row_count();
    widget->content_height = treelist_t::kRowHeight * rows;   // the rows may not be drawn yet
    widget->reveal_y(treelist_t::kRowHeight * (rows + 1), treelist_t::kRowHeight);
    widget->select_row(found, 0);
    string_t location;
    crash_location_text(functions, lent[k], answer.offset, location);
    crash_found(answer.normalised.c_str(), location);
    return CRASH_FOUND;
}

// The compared function list names no addresses. The lookup runs over the
// map's own functions whose compared rows are shown (the filter counts as in
// the plain list); shown_rows gives each lent function's row of the list.
void analyzer_t::lend_compared_functions(xmlnode_t& lent, array_t<xmlnode_t*>& shown_rows)
{
    const xmlnode_t* list = treelist();
    if (!list)
        return;
    bool stale = compared_rows_stale || compared_function_at.count() != saved.child_count();
    for (int f = 0; f < saved.child_count() && !stale; f++)
        stale = compared_function_at[f] != saved.child(f);
    if (stale)
        match_compared_rows();
    const bool filtered = filter_rows.count() > 0;
    std::unordered_set<const xmlnode_t*> shown;
    if (filtered)
        shown.insert(list->children.begin(), list->children.end());
    for (int f = 0; f < saved.child_count(); f++) {
        xmlnode_t* row = compared_row_of[f];
        if (!row || (filtered && shown.count(row) == 0))
            continue;
        lent.children.push_back(saved.child(f));
        shown_rows.push_back(row);
    }
}

namespace {

// Library colours: soft, told apart at a glance, dark text readable on each.
const uint32_t kLibraryColors[] = {0x8FB8E8, 0xF2B36B, 0x9BD48E, 0xE59A9A, 0xC3A6E0,
                                   0x8ED6D0, 0xE8D27A, 0xD9A6C8, 0xA9C29B, 0xB8B8B8};

struct treemap_group_t {
    xmlnode_t* entry;
    int64_t size, old_size, delta, area;
};

// The cells that tell a function's row from the others of its name: the
// address in the map's own list, the two sizes in a compared one. A leaf
// keeps those its row has, and "nth" when earlier rows had the same ones.
const char* const kTreemapRowKeys[] = {"dllname", "objname", "classname", "funname", "address", "oldsize", "newsize"};

// The rows a treemap is made of: records, or a column table's rows in an
// order, read alike; a cell of a column the rows lack reads null.
struct treemap_rows_t {
    array_t<xmlnode_t*> records;
    const table_t* table = nullptr;
    const array_t<int32_t>* order = nullptr;   // null: the table's rows in their own order

    int count() const { return table ? (order ? order->count() : table->rows) : records.count(); }
    // The table row of the k-th row (-1 for records).
    int32_t table_row(int k) const { return table ? (order ? (*order)[k] : k) : -1; }
    const char* cell(int k, const char* key) const
    {
        if (!table)
            return records[k]->attr_or_null(key);
        const int c = column_of(key);
        return c < 0 ? nullptr : table->text(table_row(k), c);
    }
    // A million rows read a dozen columns each: the columns found are kept
    // by the key's address (the keys are a few literals).
    mutable const char* cached_key[16] = {};
    mutable int cached_column[16] = {};
    mutable int cached = 0;
    int column_of(const char* key) const
    {
        for (int i = 0; i < cached; i++)
            if (cached_key[i] == key)
                return cached_column[i];
        const int c = table->column(key);
        if (cached < 16) {
            cached_key[cached] = key;
            cached_column[cached++] = c;
        }
        return c;
    }
    const char* text(int k, const char* key) const
    {
        const char* v = cell(k, key);
        return v ? v : "";
    }
};

// A row's identity cells, held by address: they outlive the fill (the
// table's text blocks or the records' attributes), so a million rows make
// no copies of them.
struct row_identity_t {
    const char* cells[std::size(kTreemapRowKeys)];
    bool operator==(const row_identity_t& other) const
    {
        for (size_t i = 0; i < std::size(cells); i++)
            if (std::strcmp(cells[i], other.cells[i]) != 0)
                return false;
        return true;
    }
};

row_identity_t row_identity(const treemap_rows_t& rows, int k)
{
    row_identity_t id;
    for (size_t i = 0; i < std::size(kTreemapRowKeys); i++)
        id.cells[i] = rows.text(k, kTreemapRowKeys[i]);
    return id;
}

// How many earlier rows had a row's identity, for the "nth" of its leaf.
// The slots are open addressed in one block and name a row, whose cells
// are read again to tell identities apart: a million rows make no node each.
struct identity_counts_t {
    struct slot_t {
        uint64_t hash;
        int32_t row;    // -1: empty
        int32_t seen;   // rows of the identity so far
    };
    const treemap_rows_t& rows;
    std::vector<slot_t> slots;
    size_t mask;

    identity_counts_t(const treemap_rows_t& of, int row_count) : rows(of)
    {
        size_t capacity = 16;
        while (capacity < (size_t)row_count * 2)
            capacity <<= 1;
        slots.assign(capacity, slot_t{0, -1, 0});
        mask = capacity - 1;
    }
    static uint64_t hash_of(const row_identity_t& id)
    {
        uint64_t h = 0;
        for (const char* c : id.cells)
            h = (h ^ std::hash<std::string_view>()(c)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 31);
    }
    // The count before row k, which it then joins.
    int earlier(int k)
    {
        const row_identity_t id = row_identity(rows, k);
        const uint64_t h = hash_of(id);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            slot_t& slot = slots[i];
            if (slot.row < 0) {
                slot = slot_t{h, k, 1};
                return 0;
            }
            if (slot.hash == h && row_identity(rows, slot.row) == id)
                return slot.seen++;
        }
    }
};

// A leaf keeps no cell its entries already hold: the library and the
// object file are its grandparent's and parent's keys (null: not known,
// which matches any), the function its text. A kept cell matches only a
// row that has it; one held above matches an absent cell as empty, as the
// groups were keyed.
bool row_matches_leaf(const treemap_rows_t& rows, int k, const xmlnode_t* leaf, const char* dll, const char* obj)
{
    for (const char* key : kTreemapRowKeys) {
        const bool above = key == kTreemapRowKeys[0] || key == kTreemapRowKeys[1] || key == kTreemapRowKeys[3];
        const char* want = key == kTreemapRowKeys[0]   ? dll
                           : key == kTreemapRowKeys[1] ? obj
                           : key == kTreemapRowKeys[3] ? leaf->attr_or_null("text")
                                                       : leaf->attr_or_null(key);
        if (!want)
            continue;
        const char* have = above ? rows.text(k, key) : rows.cell(k, key);
        if (!have || std::strcmp(want, have) != 0)
            return false;
    }
    return true;
}

// The entries of one level by key; hashed, the keys held by address as the
// rows' cells are.
using treemap_groups_t = std::unordered_map<std::string_view, treemap_group_t>;

struct treemap_library_t {
    treemap_group_t group;
    treemap_groups_t objects;
};

// The group entry of a key under a parent, made on first use.
treemap_group_t& group_of(treemap_groups_t& groups, xmlnode_t* parent, const char* key, const char* shown)
{
    auto found = groups.find(key);
    if (found != groups.end())
        return found->second;
    xmlnode_t* entry = new xmlnode_t("", parent);
    entry->attr("text") = shown;
    // The zoom finds the group again by its key when the entries are made anew.
    entry->attr("key") = key;
    return groups[key] = treemap_group_t{entry, 0, 0, 0, 0};
}

void write_group(treemap_group_t& g, bool compared)
{
    g.entry->attr("size").format("%lld", (long long)g.size);
    if (compared) {
        g.entry->attr("delta").format("%lld", (long long)g.delta);
        g.entry->attr("oldsize").format("%lld", (long long)g.old_size);
        g.entry->attr("area").format("%lld", (long long)g.area);
    }
}

}   // namespace

void analyzer_t::fill_treemap(treemap_zoom_t zoom)
{
    xmlnode_t* map = g_scene ? g_scene->find(ANALYZER_TREEMAP_PATH) : nullptr;
    if (!map)
        return;
    treemap_t* widget = dynamic_cast<treemap_t*>(map->object);
    array_t<string_t> zoomed;
    if (widget && zoom == TREEMAP_KEEP_ZOOM)
        widget->path_keys(zoomed);
    // Every function of the map, shown by the filter or not: from the table
    // the list shows or keeps aside, in its order, else from the records.
    treemap_rows_t rows;
    xmlnode_t* list = treelist();
    treelist_t* list_widget = treelist_widget(list);
    if (functions_aside) {
        rows.table = &functions;
        rows.order = &functions_order;
    } else if (list_widget && list_widget->table == &functions) {
        rows.table = &functions;
        rows.order = table_filtered ? &filter_order : &list_widget->table_order;
    } else if (saved.child_count() > 0) {
        for (xmlnode_t* r : saved.children)
            rows.records.push_back(r);
    } else if (filter_rows.count() > 0) {
        for (xmlnode_t* r : filter_rows)
            rows.records.push_back(r);
    } else if (list) {
        for (xmlnode_t* r : list->children)
            rows.records.push_back(r);
    }
    table_t compared;
    if (comparing) {
        diff_totals_t totals;
        if (rows.table) {
            diff_functions(&baseline, diff_side_t(rows.table, rows.order), DIFF_ALL_ROWS, &compared, &totals);
        } else {
            // The rows are lent to the diff, not copied: the node lets go of them before it ends.
            dataset_t current;
            for (xmlnode_t* r : rows.records)
                current.children.push_back(r);
            diff_functions(&baseline, &current, DIFF_ALL_ROWS, &compared, &totals);
            current.children.resize(0);
        }
        rows.records.resize(0);
        rows.table = &compared;
        rows.order = nullptr;
        rows.cached = 0;
    }
    map->destroy_children();
    const char* no_library = english() ? "(no library)" : "(\xCE\xDE\xBF\xE2)";
    // A million leaves take their attribute keys held, not looked up in the pool each time.
    const strkey_t k_text("text"), k_size("size"), k_nth("nth"), k_delta("delta"), k_area("area"), k_removed("removed");
    struct leaf_key_t {
        const char* column;   // one of kTreemapRowKeys: read by its address
        strkey_t key;
    };
    const leaf_key_t leaf_keys[] = {{kTreemapRowKeys[2], strkey_t(kTreemapRowKeys[2])},
                                    {kTreemapRowKeys[4], strkey_t(kTreemapRowKeys[4])},
                                    {kTreemapRowKeys[5], strkey_t(kTreemapRowKeys[5])},
                                    {kTreemapRowKeys[6], strkey_t(kTreemapRowKeys[6])}};
    std::unordered_map<std::string_view, treemap_library_t> libraries;
    identity_counts_t same_keys(rows, rows.count());
    const char* removed_status = diff_status_name(DIFF_REMOVED);
    const int row_count = rows.count();
    treemap_group_t *last_library = nullptr, *last_object = nullptr;
    const char *last_dll = "", *last_obj = "";
    for (int k = 0; k < row_count; k++) {
        const char* dll = rows.text(k, "dllname");
        const char* obj = rows.text(k, "objname");
        const int64_t size = comparing ? std::atoll(rows.text(k, "newsize")) : std::atoll(rows.text(k, "codesize"));
        const int64_t old_size = comparing ? std::atoll(rows.text(k, "oldsize")) : 0;
        // A function the build lost would have no area: it keeps its old one, striped.
        const bool removed = comparing && std::strcmp(rows.text(k, "status"), removed_status) == 0;
        const int64_t area = removed ? old_size : size;
        // Rows of one object file mostly come together: the last one's groups are tried first.
        if (!last_object || std::strcmp(dll, last_dll) != 0 || std::strcmp(obj, last_obj) != 0) {
            auto lib_at = libraries.find(dll);
            if (lib_at == libraries.end()) {
                xmlnode_t* entry = new xmlnode_t("", map);
                entry->attr("text") = *dll ? dll : no_library;
                entry->attr("key") = dll;
                lib_at = libraries.emplace(dll, treemap_library_t{treemap_group_t{entry, 0, 0, 0, 0}, {}}).first;
            }
            last_library = &lib_at->second.group;
            last_object = &group_of(lib_at->second.objects, last_library->entry, obj, obj);
            last_dll = dll;
            last_obj = obj;
        }
        treemap_group_t& lib = *last_library;
        treemap_group_t& o = *last_object;
        // The leaf holds what its entries above do not (see row_matches_leaf);
        // its colour is its object file's, its area its size unless removed.
        xmlnode_t* leaf = new xmlnode_t("", o.entry);
        leaf->attr(k_text) = rows.text(k, "funname");
        leaf->attr(k_size).format("%lld", (long long)size);
        for (const leaf_key_t& key : leaf_keys)
            if (const char* v = rows.cell(k, key.column))
                leaf->attr(key.key) = v;
        if (const int earlier = same_keys.earlier(k))
            leaf->attr(k_nth).format("%d", earlier);
        if (comparing)
            leaf->attr(k_delta) = rows.text(k, "delta");
        if (removed) {
            leaf->attr(k_area).format("%lld", (long long)area);
            leaf->attr(k_removed) = "1";
        }
        for (treemap_group_t* g : {&lib, &o}) {
            g->size += size;
            g->old_size += old_size;
            g->delta += size - old_size;
            g->area += area;
        }
    }
    // The colours go round the libraries in the order of their keys.
    std::vector<std::pair<std::string_view, treemap_library_t*>> by_key;
    by_key.reserve(libraries.size());
    for (auto& lib : libraries)
        by_key.emplace_back(lib.first, &lib.second);
    std::sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int index = 0;
    for (auto& lib : by_key) {
        write_group(lib.second->group, comparing);
        char color[12];
        std::snprintf(color, sizeof color, "%06X", kLibraryColors[index++ % 10]);
        // Every level below keeps its library's colour, however far the map is zoomed.
        lib.second->group.entry->attr("color") = color;
        for (auto& o : lib.second->objects) {
            write_group(o.second, comparing);
            o.second.entry->attr("color") = color;
        }
    }
    map->attr("toptext") = english() ? "All" : "\xC8\xAB\xB2\xBF";
    // What the colours of a comparison mean.
    const char* legend = "";
    if (comparing)
        legend = english() ? "red: grown  green: shrunk  striped: removed (old size)"
                           : "\xBA\xEC: \xD4\xF6\xB4\xF3  \xC2\xCC: \xBC\xF5\xD0\xA1  \xCC\xF5\xCE\xC6: "
                             "\xD2\xD1\xC9\xBE\xB3\xFD(\xB0\xB4\xD4\xAD\xB4\xF3\xD0\xA1)";
    map->attr("legend") = legend;
    map->attr("removedtext") = english() ? "removed, was" : "\xD2\xD1\xC9\xBE\xB3\xFD, \xD4\xAD\xB4\xF3\xD0\xA1";
    if (widget) {
        widget->follow_keys(zoomed);
        widget->colors = comparing ? TREEMAP_BY_DELTA : TREEMAP_BY_COLOR;
    }
    if (xmlnode_t* window = g_scene->find(ANALYZER_TREEMAP_WINDOW_PATH))
        window->attr("text") = english() ? "Code Treemap" : "\xB4\xFA\xC2\xEB\xB7\xD6\xB2\xBC\xCD\xBC";
    log_printf("analyzer_t >> treemap of %d functions%s\r\n", row_count, comparing ? ", compared" : "");
}

void analyzer_t::open_treemap()
{
    xmlnode_t* window = g_scene ? g_scene->find(ANALYZER_TREEMAP_WINDOW_PATH) : nullptr;
    if (!window)
        return;
    fill_treemap(TREEMAP_TOP);
    if (window_widget_t* w = window_of(window))
        g_scene->layout(w);
    show_window(window);
    window->flags &= ~NODE_HIDDEN;
    // The arrows, Enter and Backspace work in the map at once.
    if (widget_t* map = widget_of(g_scene->find(ANALYZER_TREEMAP_PATH)))
        g_scene->focus = map;
}

void analyzer_t::refresh_treemap()
{
    xmlnode_t* window = g_scene ? g_scene->find(ANALYZER_TREEMAP_WINDOW_PATH) : nullptr;
    if (window && !(window->flags & NODE_HIDDEN)) {
        fill_treemap(TREEMAP_KEEP_ZOOM);
        set_window_title(window_of(window));
    }
}

void analyzer_t::select_from_treemap(xmlnode_t* entry)
{
    if (!entry || entry->child_count() > 0)
        return;
    // The function list shows every function (compared or not); a filter that hides it lets go.
    string_t mode = g_config.get(ANALYZER_GROUPBY_KEY);
    if (!mode.equals("[none]"))
        group_by("[none]");
    xmlnode_t* list = treelist();
    if (!list)
        return;
    // The rectangle's own row among those of its name: counted over every row
    // of the view in its order, shown by the filter or not.
    const char* nth_text = entry->attr_or_null("nth");
    const int nth = nth_text ? std::atoi(nth_text) : 0;
    treelist_t* widget = treelist_widget(list);
    treemap_rows_t rows;
    if (const table_t* drawn = drawn_table(widget)) {
        rows.table = drawn;
        rows.order = table_filtered ? &filter_order : &widget->table_order;
    } else {
        for (xmlnode_t* r : filter_rows.count() > 0 ? filter_rows : list->children)
            rows.records.push_back(r);
    }
    // The library and object file are the keys of the entries above the leaf.
    const char* dll = nullptr;
    const char* obj = nullptr;
    if (xmlnode_t* map = g_scene ? g_scene->find(ANALYZER_TREEMAP_PATH) : nullptr)
        for (xmlnode_t* lib : map->children) {
            for (xmlnode_t* o : lib->children)
                if (o->children.find(entry) >= 0) {
                    dll = lib->attr_or_null("key");
                    obj = o->attr_or_null("key");
                    break;
                }
            if (obj)
                break;
        }
    int found = -1, seen = 0;
    for (int k = 0; k < rows.count() && found < 0; k++)
        if (row_matches_leaf(rows, k, entry, dll, obj) && seen++ == nth)
            found = k;
    if (found < 0)
        return;
    xmlnode_t* row = rows.table ? nullptr : rows.records[found];
    const int32_t table_row = rows.table_row(found);
    const bool shown = rows.table ? widget->table_order.find(table_row) >= 0 : list->children.find(row) >= 0;
    if (!shown) {
        // A filter that hides the row lets go.
        set_text_by_path(ANALYZER_FILTER_PATH, "");
        apply_filter("");
    }
    if (rows.table && widget->table == rows.table)
        row = widget->grid_row(widget->table_order.find(table_row));   // the row's lent record
    if (!row)
        return;
    selected_row = handle_of_node(row);
    if (widget)
        widget->select_row(row, 0);
    // The table comes to the front with the row in view, and takes the keyboard.
    if (xmlnode_t* main = g_scene ? g_scene->find(ANALYZER_MAIN_PATH) : nullptr)
        activate_window(main);
    if (widget_t* w = widget_of(list))
        g_scene->focus = w;
}

void analyzer_t::unfilter()
{
    xmlnode_t* list = treelist();
    if (table_filtered) {
        table_filtered = false;
        treelist_t* widget = treelist_widget(list);
        if (widget && widget->table)
            widget->table_order.swap(filter_order);
        filter_order.resize(0);
        return;
    }
    if (filter_rows.count() == 0 && filtered_out.child_count() == 0)
        return;
    if (!list) {
        // The shown rows went with the list; only the hidden ones are still ours.
        filtered_out.destroy_children();
        filter_rows.resize(0);
        return;
    }
    list->children.resize(0);
    for (xmlnode_t* row : filter_rows)
        list->children.push_back(row);
    filtered_out.children.resize(0);
    filter_rows.resize(0);
}

namespace {

// The column keys and format letters the table shows: the widget's once it
// has read them from the node, else the node's own lists.
void shown_columns(xmlnode_t* list, array_t<string_t>& keys, array_t<int32_t>& letters)
{
    if (treelist_t* widget = treelist_widget(list)) {
        if (widget->column_keys.count() > 0) {
            for (const string_t& key : widget->column_keys)
                keys.push_back(key);
            for (int32_t letter : widget->column_formats)
                letters.push_back(letter);
            return;
        }
    }
    array_t<string_t> formats;
    split(list->attr("tablename"), ",", keys);
    split(list->attr("tableformat"), ",", formats);
    for (int i = 0; i < keys.count(); i++)
        letters.push_back(i < formats.count() && formats[i].length() ? formats[i][0] : 's');
}

}   // namespace

void analyzer_t::apply_filter(const char* typed)
{
    string_t text(typed ? typed : "");
    xmlnode_t* list = treelist();
    if (!list || text.equals(filter_text))
        return;
    if (filter_text.empty())
        status_unfiltered = status;
    filter_text = text;
    unfilter();
    if (text.empty()) {
        filter_mark(FILTER_NONE);
        set_status(status_unfiltered.c_str());
        log_printf("analyzer_t >> filter []: %s\r\n", status.c_str());
        return;
    }
    // The function list, compared or not, is filtered where it stands, in
    // its table; any other view holds records.
    treelist_t* widget = treelist_widget(list);
    const table_t* drawn = drawn_table(widget);
    const bool from_table = drawn != nullptr;
    if (!from_table)
        shown_rows_as_records();
    if (filter_stale) {
        array_t<string_t> keys;
        array_t<int32_t> letters;
        shown_columns(list, keys, letters);
        if (from_table)
            filter.build(*drawn, widget->table_order, keys, letters);
        else
            filter.build(list->children.begin(), list->child_count(), keys, letters);
        filter_stale = false;
    }
    const filter_kind_t kind = filter.apply(text.c_str());
    filter_mark(kind);
    int total = 0;
    if (from_table) {
        total = widget->table_order.count();
        filter_order.swap(widget->table_order);
        widget->table_order.set_capacity(filter.matched);
        for (int i = 0; i < total; i++)
            if (filter.shown[i])
                widget->table_order.push_back(filter_order[i]);
        table_filtered = true;
    } else {
        total = list->child_count();
        filter_rows.resize(0);
        for (xmlnode_t* row : list->children)
            filter_rows.push_back(row);
        list->children.resize(0);
        for (int i = 0; i < total; i++)
            (filter.shown[i] ? list->children : filtered_out.children).push_back(filter_rows[i]);
    }
    const int matched = widget ? widget->row_count() : list->child_count();
    if (widget) {
        widget->content_height = matched * treelist_t::kRowHeight;
        widget->update_scroll_bars();
        xmlnode_t* chosen = widget->get_selected();
        if (chosen && widget->selected_grid_row() >= 0)
            widget->select_row(chosen, 0);
        else
            widget->reveal_y(0, treelist_t::kRowHeight);
    }
    string_t status_text;
    status_text.format(english() ? "%m of %m rows" : "%m / %m \xD0\xD0", matched, total);
    set_status(status_text.c_str());
    if (kind == FILTER_BAD_PATTERN)
        log_printf("analyzer_t >> filter [%s]: bad pattern, %s at %d\r\n", text.c_str(), filter.why, filter.why_at);
    else
        log_printf("analyzer_t >> filter [%s]: %s\r\n", text.c_str(), status_text.c_str());
}

void analyzer_t::filter_mark(filter_kind_t kind)
{
    const char* mark = "";
    if (kind == FILTER_BAD_PATTERN)
        mark = english() ? "Bad pattern" : "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xD3\xD0\xCE\xF3";
    if (xmlnode_t* tile = g_scene ? g_scene->find(ANALYZER_FILTER_MARK_PATH) : nullptr)
        tile->attr("text") = mark;
    set_text_by_path(ANALYZER_FILTER_MARK_PATH, mark);
}

// The box's text is read each frame: every edit (typing, pasting, deleting)
// filters at once, and Escape in the main window empties the box.
void analyzer_t::filter_step(bool main_on_top)
{
    xmlnode_t* box = g_scene ? g_scene->find(ANALYZER_FILTER_PATH) : nullptr;
    if (!box || !box->object)
        return;
    // Ctrl+F is where typing a filter starts, wherever the keyboard was.
    if (main_on_top && g_input && g_input->held[KEY_CTRL] && g_input->went(KEY_F))
        if (widget_t* w = widget_of(box))
            g_scene->focus = w;
    if (main_on_top && g_input && g_input->went(KEY_ESCAPE) && !filter_text.empty()) {
        set_text_by_path(ANALYZER_FILTER_PATH, "");
        apply_filter("");
        return;
    }
    const string_t typed = get_text_by_path(ANALYZER_FILTER_PATH);
    if (!typed.equals(filter_text))
        apply_filter(typed.c_str());
}

// ---------------------------------------------------------------------------
// Commands. One row per command word; a row's function reads the arguments.

namespace {

const cmd_row_t<analyzer_t> kCommands[] = {
    {"ruradoraze.switchlang", CMD_EXACT, &analyzer_t::on_show_function_list},
    {"ruradoraze.showmap", CMD_EXACT, &analyzer_t::on_show_map},
    {"sysdropfile", CMD_EXACT, &analyzer_t::on_drop_file},
    {"celdramap.load", CMD_EXACT, &analyzer_t::on_load},
    {"celdramap.switchlang", CMD_EXACT, &analyzer_t::on_switch_language},
    {"celdramap.groupby", CMD_EXACT, &analyzer_t::on_group_by},
    {"celdra.tableclick", CMD_EXACT, &analyzer_t::on_table_click},
    {"celdramap.findcrash", CMD_EXACT, &analyzer_t::on_open_crash_dialog},
    {"celdramap.findcrash.ok", CMD_EXACT, &analyzer_t::on_find_crash},
    {"celdramap.about", CMD_EXACT, &analyzer_t::on_about},
    // The skin's menu offers a PDF export that has no writer: the item does nothing.
    {"celdramap.export_pdf", CMD_EXACT, nullptr},
    {"celdramap.export", CMD_EXACT, &analyzer_t::on_export},
    {"celdramap.popupmenu", CMD_EXACT, &analyzer_t::on_popup_menu},
    {"celdramap.copyline", CMD_EXACT, &analyzer_t::on_copy_line},
    {"celdramap.cancelload", CMD_EXACT, &analyzer_t::on_cancel_load},
    {"celdramap.filter", CMD_EXACT, &analyzer_t::on_filter},
    {"celdramap.compare", CMD_EXACT, &analyzer_t::on_compare},
    {"celdramap.stopcompare", CMD_EXACT, &analyzer_t::on_stop_compare},
    {"celdramap.treemap", CMD_EXACT, &analyzer_t::on_treemap},
    {"celdramap.treemapselect", CMD_EXACT, &analyzer_t::on_treemap_select},
};

}   // namespace

void analyzer_t::on_show_function_list(const string_t&) { g_cmdmanager->execute("celdramap.groupby [none]"); }

void analyzer_t::on_show_map(const string_t&) { show_map(); }

void analyzer_t::on_drop_file(const string_t&)
{
    const char* p = next_text();
    string_t path(p ? p : "");
    drop_file(path.c_str());
}

void analyzer_t::on_load(const string_t&)
{
    const char* p = next_text();
    string_t path(p ? p : "");
    load(path.c_str());
}

void analyzer_t::on_switch_language(const string_t&)
{
    g_cmdmanager->execute("inspector.switchlang");
    // The stored mode goes into a command: a damaged value must not add commands.
    string_t mode = g_config.get(ANALYZER_GROUPBY_KEY);
    const map_view_t* view = map_view_of(mode.c_str());
    if (!view || view->reach != VIEW_EVERYWHERE)
        mode = "[none]";
    string_t command("celdramap.groupby ");
    command.append(mode);
    g_cmdmanager->execute(command.c_str());
    refresh_treemap();   // its labels and legend
}

void analyzer_t::on_group_by(const string_t&)
{
    const char* m = next_word();
    string_t mode(m ? m : "");
    group_by(mode.c_str());
}

void analyzer_t::on_table_click(const string_t&)
{
    int column = next_number();
    treelist_t* widget = treelist_widget(treelist());
    if (!widget)
        return;
    // The whole view is sorted, so that emptying the filter shows every row
    // in this order, under the status of the whole view.
    const string_t text(filter_text), unfiltered(status_unfiltered);
    unfilter();
    widget->sort_by_column(column);
    filter_stale = true;
    if (!text.empty()) {
        filter_text.clear();
        apply_filter(text.c_str());
        status_unfiltered = unfiltered;
    }
}

void analyzer_t::on_open_crash_dialog(const string_t&) { open_crash_dialog(); }

void analyzer_t::on_find_crash(const string_t&) { find_crash(); }

void analyzer_t::on_about(const string_t&) { message_box("https://celdramap.example.org/\r\n2009/3/13", kCaption, 0); }

void analyzer_t::on_export(const string_t&)
{
    const char* f = next_word();
    string_t format(f ? f : "");
    export_table(format.c_str());
}

void analyzer_t::on_popup_menu(const string_t&) { popup_menu(); }

void analyzer_t::on_copy_line(const string_t&) { copy_line(); }

// One Cancel button stops what the status shows: the export, else the loads.
void analyzer_t::on_cancel_load(const string_t&)
{
    if (exporting)
        cancel_export();
    else
        cancel_load();
}

void analyzer_t::on_compare(const string_t&)
{
    const char* p = next_text();
    string_t path(p ? p : "");
    compare_with(path.c_str());
}

void analyzer_t::on_stop_compare(const string_t&) { stop_comparing(); }

void analyzer_t::on_treemap(const string_t&) { open_treemap(); }

void analyzer_t::on_treemap_select(const string_t&) { select_from_treemap(context_node()); }

void analyzer_t::on_filter(const string_t&)
{
    const char* t = next_text();
    string_t text(t ? t : "");
    if (xmlnode_t* box = g_scene ? g_scene->find(ANALYZER_FILTER_PATH) : nullptr) {
        box->attr("text") = text;
        set_text_by_path(ANALYZER_FILTER_PATH, text.c_str());
    }
    apply_filter(text.c_str());
}

void analyzer_t::try1(bool* flag) { cmd_dispatch(*this, kCommands, flag); }

void analyzer_t::try2(bool* flag)
{
    next_word();
    *flag = false;
}

void analyzer_t::try3(bool* flag)
{
    const char* word = next_word();
    if (word && std::strcmp(word, "popupmenu.dynamic") == 0) {
        const char* arg = next_word();
        if (arg && std::strcmp(arg, "celdramap.findaddress") == 0) {
            fill_address_history();
            return;
        }
    }
    *flag = false;
}

tool_t* create_analyzer(xmlnode_t* node)
{
    if (!node)
        return nullptr;
    // Another running instance adds to these lists too; its entries survive our save.
    config_merge_lines(ANALYZER_RECENTMAP_KEY, kRecentListMax);
    config_merge_lines(ANALYZER_FINDADDRESS_KEY, kRecentListMax);
    analyzer_t* tool = new analyzer_t;
    tool->owner = node;
    node->set_object(tool);
    return tool;
}
