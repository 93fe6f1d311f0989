// The file dialog: modes and their parts, paths and patterns, the folder
// tree and the file list, the address bar and its history, the file
// types, the splitter, confirming, and the command table.
//
//   paths ........... is_under, filedialog_normal_path, filedialog_parent
//   patterns ........ filedialog_matches, filedialog_patterns_of
//   rows ............ tree_folder_row, fill_tree, fill_list, open_close
//   navigation ...... go_to, refuse_folder, history
//   modes ........... filedialog_switch, filedialog_open_*, filedialog_save_file
//   commands ........ kCommands, the handler's on_ functions
#include "ui/dialogs/filedialog.h"

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "common/core/log.h"
#include "common/platform/config.h"
#include "common/platform/folders.h"
#include "scene/scene.h"
#include "scene/window_widget.h"
#include "ui/controls/factory.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/skin.h"
#include "ui/controls/treelist.h"
#include "ui/dialogs/messagebox.h"
#include "ui/dialogs/popupmenu.h"
#include "ui/dialogs/texts.h"

#include <cstdio>
#include <cstring>

namespace {

// Lets the user pick a file to open, a folder, or a name to save under, and posts the caller's
// command with the chosen path. The dialog node holds the state: "switch" is the mode, "command"
// the caller and "folder" the folder shown, which the address bar repeats until someone types in
// it. Opening a mode sets these before it fills the rows, because the filling reads them. Handlers
// take a row's full path from its "name" and its kind from its "icon". Choices end in deliver, in
// save mode by way of save_as.
const int kHistoryMax = 10;
const int32_t kTreeMin = 50;   // the tree never gets narrower than this from the left edge
const int32_t kListMin = 60;   // nor the list than this from the right edge
const int32_t kBarWidth = 10;
const char* const kFadedColor = "55555555";     // save mode's files: there to see, not to open
// Also serves as a mark: refuse_unnamed recognises such a row by this colour, so no other kind of
// row may use it.
const char* const kUnnamedColor = "ff999999";   // names the system holds in no text encoding

// Gives null before there is a scene, so callers test the node and not g_scene.
xmlnode_t* find(const char* path) { return g_scene ? g_scene->find(path) : nullptr; }

// Null for a null node and for a node whose object is not a treelist_t; callers then go without
// selection.
treelist_t* tree_widget(xmlnode_t* node) { return node ? dynamic_cast<treelist_t*>(node->object) : nullptr; }

// With a list widget on the node the widget clears its own rows; without one the child nodes are
// destroyed directly.
void clear_rows(xmlnode_t* list)
{
    if (treelist_t* t = tree_widget(list))
        t->clear_rows();
    else
        list->destroy_children();
}

// Does nothing when the node has no list widget, so filling rows does not depend on one being
// there.
void select_row(xmlnode_t* list, xmlnode_t* row, int32_t extra)
{
    if (treelist_t* t = tree_widget(list))
        t->select_row(row, extra);
}

// Read afresh from the dialog node at each use. Without the dialog the result is empty, which
// equals none of the mode names.
string_t mode_of_dialog()
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    return w ? w->attr("switch") : string_t();
}

// Null, an empty string and FILEDIALOG_TOP all mean the level above "/", where the places are
// listed.
bool is_top(const char* path) { return !path || !*path || std::strcmp(path, FILEDIALOG_TOP) == 0; }

// ---- paths

// Whether `path` is `base` or lies below it, by whole steps.
bool is_under(const char* path, const char* base)
{
    const size_t n = std::strlen(base);
    if (std::strncmp(path, base, n) != 0)
        return false;
    // A matching prefix must end at a step: "/home/ann2" is not under "/home/ann", because the
    // byte after the prefix is "2". The last test is for a base that ends in "/" itself, such as
    // the root, where the next byte already belongs to a name.
    return path[n] == 0 || path[n] == '/' || (n > 0 && base[n - 1] == '/');
}

string_t join(const char* folder, const char* name)
{
    // The root already ends in "/", so "/" and "etc" give "/etc", while "/usr" and "lib" give
    // "/usr/lib".
    string_t out(folder);
    if (out.empty() || out[out.length() - 1] != '/')
        out.append('/');
    out.append(name);
    return out;
}

// The part after the last "/"; paths use only "/" between steps, and a
// trail byte of a double-byte character is never "/", so a plain search is safe.
const char* last_step(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // With nothing after the last slash, as in "/", the whole path is returned, so the result is
    // not empty unless the path is.
    return slash && slash[1] ? slash + 1 : path;
}

// ---- rows

const char* place_icon(place_kind_t kind)
{
    // These names are more than pictures: on_open_close decides by them whether a row may be
    // filled with sub-folders.
    switch (kind) {
    case PLACE_REMOVABLE: return "icon_floppy";
    case PLACE_NETWORK: return "icon_netdisk";
    case PLACE_CDROM: return "icon_cdrom";
    default: return "icon_harddisk";
    }
}

// "text" is what the user sees and "name" the full path the handlers work with; the two differ for
// folders and files. The row belongs to its parent and goes when the parent's rows are cleared.
xmlnode_t* new_row(xmlnode_t* parent, const char* text, const char* icon, const char* name, uint32_t flags)
{
    xmlnode_t* row = new xmlnode_t("item", parent);
    row->attr("text") = text;
    row->attr("icon") = icon;
    row->attr("name") = name;
    row->flags |= flags;
    return row;
}

// In the tree these rows get a button and start collapsed; in the list they are plain rows with
// flags 0.
void add_places(xmlnode_t* parent, uint32_t flags)
{
    array_t<place_t> places;
    list_places(places);
    for (const place_t& p : places)
        new_row(parent, p.path.c_str(), place_icon(p.kind), p.path.c_str(), flags);
}

// A folder's sub-folders as tree rows; hidden ones only when `keep` lies in them.
folder_status_t add_folder_rows(xmlnode_t* parent, const char* path, const char* keep)
{
    // The status is returned even when no row was added, so a caller can tell an empty folder from
    // one that could not be read.
    array_t<folder_entry_t> entries;
    const folder_status_t status = read_folder_entries(path, entries);
    for (const folder_entry_t& e : entries) {
        // A name without a text encoding cannot be turned into a path to descend into, so the tree
        // leaves such folders out.
        if (!e.folder || !e.named)
            continue;
        const string_t full = join(path, e.name.c_str());
        // Without this exception a path such as "/home/ann/.config/app" would stop at "/home/ann",
        // since ".config" would have no row to go through.
        if (e.hidden && !(keep && is_under(keep, full.c_str())))
            continue;
        uint32_t flags = ROW_BUTTON | ROW_COLLAPSED;
        // This looks one level deeper without adding rows. An inert button makes on_open_close
        // ignore the row, as there is nothing to open.
        if (!folder_has_subfolders(full.c_str()))
            flags |= ROW_BUTTON_INERT;
        new_row(parent, e.name.c_str(), "icon_folder", full.c_str(), flags);
    }
    return status;
}

// The information box for a folder that could not be read.
void refuse_folder(const char* path, folder_status_t status)
{
    // Any status other than missing or denied gets the general failure text, so call this only
    // after a read has failed.
    const int text = status == FOLDER_MISSING  ? TEXT_FOLDER_MISSING
                     : status == FOLDER_DENIED ? TEXT_FOLDER_DENIED
                                               : TEXT_FOLDER_FAILED;
    string_t message;
    message.format(dialog_text(text), path);
    info_box(message.c_str(), "");
}

}   // namespace

// Turns what was typed or stored into an absolute path with single slashes and no "." or ".."
// steps. It works on the text alone and does not look at the disk, so the result may name
// something that does not exist. Null, empty and top input give FILEDIALOG_TOP.
string_t filedialog_normal_path(const char* path, const char* base)
{
    if (is_top(path))
        return string_t(FILEDIALOG_TOP);
    string_t raw;
    // Only a lone "~" or one followed by "/" means the home folder; "~ann" is an ordinary name
    // relative to the base.
    if (path[0] == '~' && (path[1] == 0 || path[1] == '/')) {
        raw = home_folder();
        raw.append(path + 1);
    } else if (path[0] != '/') {
        // A relative path has no folder to start from at the places, so the root is used there.
        // Doubled slashes from this joining vanish when the steps are split.
        raw = is_top(base) ? string_t("/") : string_t(base);
        raw.append('/');
        raw.append(path);
    } else {
        raw = path;
    }
    array_t<string_t> steps;
    const char* p = raw.c_str();
    while (*p) {
        while (*p == '/')
            p++;
        const char* end = std::strchr(p, '/');
        const int len = end ? (int)(end - p) : (int)std::strlen(p);
        string_t step;
        step.assign(p, len);
        p += len;
        if (step.empty() || step == ".")
            continue;
        // A ".." takes back the step before it and is dropped at the root. With the base
        // "/home/ann", "../bob/./x" becomes "/home/bob/x", and "/../etc" becomes "/etc".
        if (step == "..") {
            if (steps.count() > 0)
                steps.remove_at(steps.count() - 1);
            continue;
        }
        steps.push_back(step);
    }
    string_t out;
    for (const string_t& s : steps) {
        out.append('/');
        out.append(s);
    }
    // When every step was cancelled or there were none, as for "/" or "/a/..", the root is meant
    // and not the top.
    if (out.empty())
        out = "/";
    return out;
}

// Each call goes one level up: "/home/ann" gives "/home", then "/", then FILEDIALOG_TOP, which is
// its own parent. Loops that climb with it therefore stop at is_top.
string_t filedialog_parent(const char* path)
{
    if (is_top(path) || std::strcmp(path, "/") == 0)
        return string_t(FILEDIALOG_TOP);
    const char* slash = std::strrchr(path, '/');
    // A slash at the very start is the root itself; cutting there would leave an empty string,
    // which means the top.
    if (!slash || slash == path)
        return string_t("/");
    string_t out;
    out.assign(path, (int)(slash - path));
    return out;
}

namespace {

// Folds ASCII capitals alone, whatever the locale; bytes from 0x80 up pass unchanged.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// Byte comparison with ASCII letters folded; a byte that follows a lead
// byte is compared as it is, so a double-byte character never folds.
bool same_folded(const char* a, const char* b, int n)
{
    bool trail = false;
    for (int i = 0; i < n; i++) {
        const unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (trail ? x != y : fold(x) != fold(y))
            return false;
        // Following the lead bytes of `a` is enough: folding leaves bytes from 0x80 up as they
        // are, so a lead byte has already been found equal in both strings. After a lead byte
        // 0x81, "A" and "a" count as different; on their own they are the same.
        trail = !trail && x >= 0x80;
    }
    return true;
}

// Matches one pattern of `plen` bytes, which need not end in a null because it lies inside a
// longer list. The first star stands for any run of bytes, and a later star is compared as a plain
// character.
bool pattern_matches(const char* name, const char* pattern, int plen)
{
    const int nlen = (int)std::strlen(name);
    // Both forms take names without a dot too, so "*.*" matches "README"; names that start with a
    // dot stay out.
    if ((plen == 3 && std::strncmp(pattern, "*.*", 3) == 0) || (plen == 1 && pattern[0] == '*'))
        return name[0] != '.';
    // A dot name has to be asked for with a dot: "*.conf" passes over ".my.conf", while ".*" finds
    // it.
    if (name[0] == '.' && pattern[0] != '.')
        return false;
    const char* star = (const char*)std::memchr(pattern, '*', (size_t)plen);
    if (!star)
        return nlen == plen && same_folded(name, pattern, plen);
    // The text before the star must start the name and the text after it must end it. For "*.txt"
    // head is 0 and tail is 4, so "a.txt" is compared from its second byte.
    const int head = (int)(star - pattern), tail = plen - head - 1;
    // The length test keeps the two parts from sharing bytes: "ab*ba" needs four, so "aba" does
    // not match. It also keeps the tail's start from falling before the name.
    if (head + tail == 0 || nlen < head + tail)
        return false;
    return same_folded(name, pattern, head) && same_folded(name + nlen - tail, star + 1, tail);
}

}   // namespace

bool filedialog_matches(const char* name, const char* patterns)
{
    const char* p = patterns ? patterns : "";
    while (*p == ' ')
        p++;
    // A blank list means no filter and lets dot names through as well, unlike "*.*".
    if (!*p)
        return true;
    while (*p) {
        const char* end = std::strchr(p, ',');
        int len = end ? (int)(end - p) : (int)std::strlen(p);
        int start = 0;
        // Spaces around a pattern are cut off, so "*.c, *.h" holds "*.c" and "*.h". A piece with
        // nothing left, as between two commas, is passed over.
        while (start < len && p[start] == ' ')
            start++;
        while (len > start && p[len - 1] == ' ')
            len--;
        if (len > start && pattern_matches(name, p + start, len - start))
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

// Takes the patterns out of a type's description: "Pictures(*.png,*.jpg)" gives "*.png,*.jpg".
string_t filedialog_patterns_of(const char* file_type)
{
    string_t out;
    const char* open = file_type ? std::strchr(file_type, '(') : nullptr;
    const char* close = open ? std::strchr(open, ')') : nullptr;
    // Without a closed pair of parentheses the whole text is taken as the patterns, so a bare
    // "*.txt" works too; null gives an empty string.
    if (!close) {
        out = file_type ? file_type : "";
        return out;
    }
    out.assign(open + 1, (int)(close - open - 1));
    // Semicolons separate file types in a filter; inside one type they list patterns too.
    for (int i = 0; i < out.length(); i++)
        if (out[i] == ';')
            out.data()[i] = ',';
    return out;
}

// Builds the tree anew and opens it along the path, reading just the folders on the way. It
// returns false only without a tree; an unreadable folder ends the descent early and shows no
// message.
bool filedialog_fill_tree(xmlnode_t* tree, const char* path)
{
    if (!tree)
        return false;
    clear_rows(tree);
    xmlnode_t* top = new_row(tree, FILEDIALOG_TOP, "icon_computer", FILEDIALOG_TOP, ROW_BUTTON);
    add_places(top, ROW_BUTTON | ROW_COLLAPSED);
    if (is_top(path)) {
        select_row(tree, top, 0);
        return true;
    }
    // The place that holds the path most closely: the home folder rather than "/".
    xmlnode_t* cur = nullptr;
    // With the places "/" and "/home/ann", the path "/home/ann/doc" lies under both, and the
    // longer name wins. When no place holds the path, the places stay collapsed and nothing is
    // selected.
    for (xmlnode_t* place : top->children)
        if (is_under(path, place->attr("name").c_str()) &&
            (!cur || place->attr("name").length() > cur->attr("name").length()))
            cur = place;
    // Each round opens one row, adds its sub-folders and moves to the child that holds the path.
    // For "/home/ann/doc" from the place "/home/ann", the first round finds "doc" and the second
    // opens it and stops there.
    while (cur) {
        cur->flags &= ~ROW_COLLAPSED;
        const string_t here = cur->attr("name");
        const folder_status_t status = add_folder_rows(cur, here.c_str(), path);
        xmlnode_t* next = nullptr;
        // Names in a folder differ and is_under compares whole steps, so one child at most can
        // match.
        if (status == FOLDER_OK && !here.equals(path))
            for (xmlnode_t* c : cur->children)
                if (is_under(path, c->attr("name").c_str()))
                    next = c;
        if (!next) {
            // The path itself, or the nearest row reached when a folder is unreadable or has no
            // matching child. The extra value is the height of the rows below it: three
            // sub-folders give three row heights.
            select_row(tree, cur, treelist_t::kRowHeight * cur->child_count());
            break;
        }
        cur = next;
    }
    return true;
}

// Shows a folder's rows, or the places for the top. False means the rows are unchanged: either
// there is no list or the read failed, and the read failure has already been reported to the user.
// It needs the list's "extension" and the dialog's mode to be set beforehand.
bool filedialog_fill_list(xmlnode_t* list, const char* path)
{
    if (!list)
        return false;
    if (is_top(path)) {
        clear_rows(list);
        add_places(list, 0);
        // There may be no places at all; then the selection is given null.
        select_row(list, list->child_count() > 0 ? list->child(0) : nullptr, 0);
        return true;
    }
    array_t<folder_entry_t> entries;
    const folder_status_t status = read_folder_entries(path, entries);
    if (status != FOLDER_OK) {
        refuse_folder(path, status);
        return false;
    }
    // The old rows go only after the read has succeeded, which is what lets a failed folder leave
    // the list as it was.
    clear_rows(list);
    const string_t patterns = list->attr("extension");
    const bool saving = mode_of_dialog() == "savefile";
    // In the root this row's "name" is FILEDIALOG_TOP, so going up from "/" leads to the places.
    xmlnode_t* up = new_row(list, "..", "icon_upfolder", filedialog_parent(path).c_str(), 0);
    // Two passes over the same entries put the folders before the files while keeping the order of
    // the read within each group.
    for (const folder_entry_t& e : entries)
        if (e.folder && !e.hidden) {
            xmlnode_t* row = new_row(list, e.name.c_str(), "icon_folder", join(path, e.name.c_str()).c_str(), 0);
            if (!e.named)
                row->attr("textcolor") = kUnnamedColor;
        }
    for (const folder_entry_t& e : entries) {
        // Files are not tested for being hidden; the patterns decide. "*.*" drops dot names, and
        // an empty "extension" keeps them.
        if (e.folder || !filedialog_matches(e.name.c_str(), patterns.c_str()))
            continue;
        xmlnode_t* row = new_row(list, e.name.c_str(), "icon_file", join(path, e.name.c_str()).c_str(), 0);
        // The unnamed colour comes before the faded one, because in save mode refuse_unnamed must
        // still recognise the row.
        if (!e.named)
            row->attr("textcolor") = kUnnamedColor;
        else if (saving)
            row->attr("textcolor") = kFadedColor;
    }
    select_row(list, up, 0);
    return true;
}

namespace {

// ---- navigation

string_t address_text() { return get_text_by_path(FILEDIALOG_ADDRESS_PATH); }

// The folder shown now (the address bar may hold a path still being typed).
string_t shown_folder()
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    return w ? w->attr("folder") : string_t();
}

// Sets the attribute and the address bar together. on_ok takes any difference between the two as a
// path typed but not entered, so a change of folder has to go through here.
void set_shown_folder(const char* path)
{
    if (xmlnode_t* w = find(FILEDIALOG_PATH))
        w->attr("folder") = path;
    set_text_by_path(FILEDIALOG_ADDRESS_PATH, path);
}

// Shows a folder in the list and the tree. A folder that cannot be read
// leaves both as they were; when it is the folder shown (it went away or
// lost its permission) the dialog falls back to the nearest one that reads.
bool go_to(const char* target)
{
    // Resolved against the folder shown before anything changes, so a typed "../src" is relative
    // to what the user sees.
    const string_t path = filedialog_normal_path(target, shown_folder().c_str());
    xmlnode_t* list = find(FILEDIALOG_LIST_PATH);
    const bool folder_mode = mode_of_dialog() == "openfolder";
    // In the file modes filling the list is itself the test of the folder, and it brings up the
    // message when the read fails.
    if (!folder_mode && !filedialog_fill_list(list, path.c_str())) {
        if (path.equals(shown_folder().c_str())) {
            string_t up = filedialog_parent(path.c_str());
            // Climbs until a folder is found or the top is reached. If "/a/b/c" is shown and
            // "/a/b" was deleted, "/a" comes up next.
            while (!is_top(up.c_str()) && !path_is_folder(up.c_str()))
                up = filedialog_parent(up.c_str());
            set_shown_folder(up.c_str());
            filedialog_fill_list(list, up.c_str());
            filedialog_fill_tree(find(FILEDIALOG_TREE_PATH), up.c_str());
        } else {
            // The typed path is replaced by the folder still shown; otherwise the next OK would
            // try the refused path again.
            set_text_by_path(FILEDIALOG_ADDRESS_PATH, shown_folder().c_str());
        }
        return false;
    }
    // Folder mode does not fill the list, so the path is tested here. The read serves only to
    // learn which reason to give.
    if (folder_mode && !is_top(path.c_str()) && !path_is_folder(path.c_str())) {
        array_t<folder_entry_t> probe;
        refuse_folder(path.c_str(), read_folder_entries(path.c_str(), probe));
        set_text_by_path(FILEDIALOG_ADDRESS_PATH, shown_folder().c_str());
        return false;
    }
    set_shown_folder(path.c_str());
    filedialog_fill_tree(find(FILEDIALOG_TREE_PATH), path.c_str());
    return true;
}

// Stores the folder twice: under the key of the present caller, where the next opening for that
// caller starts, and in the history shared by all callers. The places are not stored.
void remember_folder(const char* folder)
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    if (!w || is_top(folder))
        return;
    string_t key(FILEDIALOG_FOLDER_KEY);
    key.append(w->attr("command"));
    g_config.get(key.c_str()) = folder;
    // The history: newest first, each folder once.
    string_t& history = g_config.get(FILEDIALOG_HISTORY_KEY);
    string_t kept(folder);
    kept.append('\n');
    // The new folder is already in `kept` and counts as the first, so at most nine old ones
    // follow.
    int count = 1;
    const char* p = history.c_str();
    while (*p && count < kHistoryMax) {
        const char* end = std::strchr(p, '\n');
        const int len = end ? (int)(end - p) : (int)std::strlen(p);
        // The lengths are compared first, so "/home/a" does not remove "/home/ab" from the
        // history. An old entry equal to the new one is left out, which moves that folder to the
        // front.
        if (len > 0 && !((int)std::strlen(folder) == len && std::strncmp(p, folder, (size_t)len) == 0)) {
            string_t entry;
            entry.assign(p, len);
            kept.append(entry);
            kept.append('\n');
            count++;
        }
        p += len + (end ? 1 : 0);
    }
    // Assigned only now, because `p` walks through the text of `history` until the loop ends.
    history = kept;
}

// Posts the caller's command with the chosen path and closes the dialog.
void deliver(const char* result)
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    if (!w || !g_cmdmanager)
        return;
    // A copy: the node's "command" has to stay the bare caller, since remember_folder makes its
    // key from it.
    string_t command = w->attr("command");
    if (command.empty())
        return;
    command.append(' ');
    const int before = command.length();
    cmd_append_text(command, result, '\'');
    // If nothing was appended there is no path to send, so the command is not posted and the
    // dialog stays open.
    if (command.length() == before)
        return;
    // In folder mode the result is itself the folder to remember; in the other modes it is the
    // folder around the file.
    remember_folder(mode_of_dialog() == "openfolder" ? result : filedialog_parent(result).c_str());
    g_cmdmanager->post(command.c_str());
    if (window_widget_t* win = window_of(w))
        g_scene->hide_window(win);
}

}   // namespace

// ---- modes

void filedialog_switch(const char* window_path, const char* case_name)
{
    xmlnode_t* w = find(window_path);
    if (!w)
        return;
    const char* c = case_name ? case_name : "";
    w->attr("switch") = c;
    // A node's "case" may name several modes, as it is searched for the mode's name and not
    // compared with it. An empty mode matches nothing and hides each node that has a "case".
    auto shows = [c](xmlnode_t* n) { return *c && std::strstr(n->attr("case").c_str(), c) != nullptr; };
    // The drawn parts below "resizedraw" are handled apart from the window's own children, which
    // follow. Nodes without a "case" belong to every mode and keep their flag.
    if (xmlnode_t* layer = w->child_by_id("resizedraw"))
        for (xmlnode_t* n : layer->children)
            if (n->attr_find("case") >= 0) {
                if (shows(n))
                    n->flags &= ~NODE_HIDDEN;
                else
                    n->flags |= NODE_HIDDEN;
            }
    for (xmlnode_t* n : w->children) {
        if (!n->object)
            continue;
        if (n->attr_find("case") >= 0) {
            if (shows(n))
                n->flags &= ~NODE_HIDDEN;
            else
                n->flags |= NODE_HIDDEN;
        }
        if (n->id.starts_with("panelbtn.")) {
            // The mode's button is found by the end of its id: "panelbtn.savefile" is marked in
            // the mode "savefile".
            const bool mine = *c && n->id.ends_with(c);
            n->attr("src") = mine ? "panelbtn_select" : "panelbtn";
            // The widget keeps its own source region, so changing the node's "src" alone would
            // leave the old picture on a live widget.
            if (widget_t* wd = widget_of(n))
                find_region(mine ? "panelbtn_select" : "panelbtn", wd->src);
        }
    }
    // Hidden and shown parts change the arrangement, so the window is laid out again once all
    // flags are set.
    if (window_widget_t* win = window_of(w))
        g_scene->layout(win);
}

namespace {

// The tree ends where the splitter starts, and the list begins after it.
void place_tree_and_list(xmlnode_t* w, const char* tree_move)
{
    // Only the tree's edge is set here; the splitter handlers set the list's "move" themselves.
    if (xmlnode_t* tree = w->child_by_id("treelist"))
        tree->attr("move") = tree_move;
}

void show_dialog(xmlnode_t* w)
{
    window_widget_t* win = window_of(w);
    if (!win)
        return;
    // Laid out before it is shown, since the callers have just changed "move" values and the
    // texts.
    g_scene->layout(win);
    g_scene->show_window(win);
    // The keyboard starts where the mode's choice is made.
    const char* first = mode_of_dialog() == "savefile"   ? FILEDIALOG_FILENAME_PATH
                        : mode_of_dialog() == "openfile" ? FILEDIALOG_LIST_PATH
                                                         : FILEDIALOG_TREE_PATH;
    if (widget_t* focus = widget_of(find(first)))
        g_scene->focus = focus;
}

// The start folder, or the nearest folder above it that is still there.
string_t start_folder(const char* start)
{
    // An empty start gives the top, so a caller without a remembered folder begins at the places.
    // A remembered "/a/b" that has gone falls back to "/a", or further up if need be.
    string_t path = filedialog_normal_path(start, "");
    while (!is_top(path.c_str()) && !path_is_folder(path.c_str()))
        path = filedialog_parent(path.c_str());
    return path;
}

// The part of a "move" value before its first comma, as a number.
int32_t first_number(const string_t& move)
{
    // "-250,50,-240,-38" gives -250; a text that does not start with a number gives 0.
    int32_t v = 0;
    std::sscanf(move.c_str(), "%d", &v);
    return v;
}

// Sets what the modes have in common and returns the dialog node, or null when there is none.
// Callers fill the rows after it, because the filling depends on the mode set here.
xmlnode_t* open_dialog(const char* mode, const char* caller)
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    if (!w)
        return nullptr;
    filedialog_switch(FILEDIALOG_PATH, mode);
    w->attr("command") = caller ? caller : "";
    // The window's title is the mode's caption tile, in both languages.
    if (xmlnode_t* layer = w->child_by_id("resizedraw"))
        for (xmlnode_t* n : layer->children) {
            // attr() would add an empty "case" to every tile, and the next
            // switch would then hide the tiles that belong to every mode.
            const char* c = n->attr_or_null("case");
            const char* font = n->attr_or_null("font");
            // The whole "case" is compared here, not a part of it as in filedialog_switch, so a
            // tile shared by several modes cannot become the title.
            if (c && font && std::strcmp(c, mode) == 0 && std::strcmp(font, "title") == 0) {
                w->attr("text") = n->attr("text");
                w->attr("en") = n->attr("en");
            }
        }
    return w;
}

}   // namespace

void filedialog_open_file(const char* start, const char* caller, const char* filter)
{
    xmlnode_t* w = open_dialog("openfile", caller);
    if (!w)
        return;
    const char* f = filter ? filter : "";
    // The full filter is kept on the tree node, where try3 reads it to build the menu of file
    // types.
    if (xmlnode_t* tree = find(FILEDIALOG_TREE_PATH))
        tree->attr("filter") = f;
    // The first file type of the filter is the one shown.
    string_t first(f);
    if (const char* semi = std::strchr(f, ';'))
        first.assign(f, (int)(semi - f));
    if (xmlnode_t* list = find(FILEDIALOG_LIST_PATH)) {
        // An empty filter leaves "extension" empty, which shows every file. It has to be set
        // before the list is filled below.
        list->attr("extension") = *f ? filedialog_patterns_of(first.c_str()) : string_t();
        list->attr("doubleclick") = "sys.openfile.fileopen";
    }
    set_text_by_path(FILEDIALOG_FILETYPE_PATH, first.c_str());
    const string_t path = start_folder(start);
    set_shown_folder(path.c_str());
    filedialog_fill_tree(find(FILEDIALOG_TREE_PATH), path.c_str());
    filedialog_fill_list(find(FILEDIALOG_LIST_PATH), path.c_str());
    if (xmlnode_t* bar = find(FILEDIALOG_BAR_PATH)) {
        string_t move;
        // The tree's right edge is the splitter's left one: with the splitter at
        // "-250,50,-240,-38" the tree gets "8,50,-250,-38". This also narrows a tree that folder
        // mode had widened.
        move.format("8,50,%d,-38", (int)first_number(bar->attr("move")));
        place_tree_and_list(w, move.c_str());
    }
    show_dialog(w);
}

void filedialog_open_folder(const char* start, const char* caller)
{
    xmlnode_t* w = open_dialog("openfolder", caller);
    if (!w)
        return;
    if (xmlnode_t* tree = find(FILEDIALOG_TREE_PATH))
        tree->attr("filter") = "";
    const string_t path = start_folder(start);
    set_shown_folder(path.c_str());
    filedialog_fill_tree(find(FILEDIALOG_TREE_PATH), path.c_str());
    // Without a list beside it, the tree reaches to 8 from the window's right edge.
    place_tree_and_list(w, "8,50,-8,-38");
    show_dialog(w);
}

void filedialog_save_file(const char* start, const char* caller, const char* file_name)
{
    xmlnode_t* w = open_dialog("savefile", caller);
    if (!w)
        return;
    if (xmlnode_t* list = find(FILEDIALOG_LIST_PATH)) {
        // Every file is shown whatever its type, so the user sees which names are taken.
        list->attr("extension") = "";
        // Folders still open with a double-click; a file's name goes to the name box.
        list->attr("doubleclick") = "sys.openfile.fileopen";
    }
    const string_t path = start_folder(start);
    set_shown_folder(path.c_str());
    filedialog_fill_tree(find(FILEDIALOG_TREE_PATH), path.c_str());
    filedialog_fill_list(find(FILEDIALOG_LIST_PATH), path.c_str());
    if (xmlnode_t* bar = find(FILEDIALOG_BAR_PATH)) {
        string_t move;
        move.format("8,50,%d,-38", (int)first_number(bar->attr("move")));
        place_tree_and_list(w, move.c_str());
    }
    set_text_by_path(FILEDIALOG_FILENAME_PATH, file_name ? file_name : "");
    show_dialog(w);
}

// ---- commands

namespace {

const cmd_row_t<filedialog_handler_t> kCommands1[] = {
    {"sysdialog.openfile", CMD_EXACT, &filedialog_handler_t::on_open_file},
    {"sysdialog.openfolder", CMD_EXACT, &filedialog_handler_t::on_open_folder},
    {"sysdialog.savefile", CMD_EXACT, &filedialog_handler_t::on_save_file},
    {"sys.openfile.changepath", CMD_EXACT, &filedialog_handler_t::on_change_path},
    {"sys.openfile.openclose", CMD_EXACT, &filedialog_handler_t::on_open_close},
    {"sys.openfile.select", CMD_EXACT, &filedialog_handler_t::on_select},
    {"sys.openfile.fileopen", CMD_EXACT, &filedialog_handler_t::on_file_open},
    {"sys.openfile.setfiletype", CMD_EXACT, &filedialog_handler_t::on_set_file_type},
    {"sys.openfile.setaddress", CMD_EXACT, &filedialog_handler_t::on_set_address},
    {"sys.openfile.dragwin", CMD_EXACT, &filedialog_handler_t::on_drag_window},
    {"sys.openfile.dragbar", CMD_EXACT, &filedialog_handler_t::on_drag_bar},
    {"sys.openfile.ok", CMD_EXACT, &filedialog_handler_t::on_ok},
    {"sys.openfile.replace", CMD_EXACT, &filedialog_handler_t::on_replace},
};

// A missing word arrives as null and becomes an empty string, so the handlers need not test for
// it.
string_t copy_of(const char* text) { return string_t(text ? text : ""); }

// Searches all levels below `root`, not `root` itself. `row` is only compared and not read, so a
// pointer to a node that is gone does no harm here.
bool holds(const xmlnode_t* root, const xmlnode_t* row)
{
    for (const xmlnode_t* c : root->children)
        if (c == row || holds(c, row))
            return true;
    return false;
}

xmlnode_t* context_row(cmdhandler_t& h)
{
    xmlnode_t* row = h.context_node();
    widget_t* issuer = h.context_widget();
    // Only a row of the list that sent the command: a stale or foreign node names nothing.
    if (!row || !issuer || !issuer->node)
        return nullptr;
    return holds(issuer->node, row) ? row : nullptr;
}

// A file the system names in no text encoding cannot travel as text.
bool refuse_unnamed(xmlnode_t* row)
{
    // Returns true when the row was refused and the user told; the caller then has to stop.
    if (!row->attr("textcolor").equals(kUnnamedColor))
        return false;
    string_t message;
    message.format(dialog_text(TEXT_NAME_UNNAMED), row->attr("text").c_str());
    info_box(message.c_str(), "");
    return true;
}

// Save mode's last word: a name that exists asks first.
void save_as(const string_t& result)
{
    // A name that is a folder is entered and not saved over, and the name box is emptied for a new
    // name.
    if (path_is_folder(result.c_str())) {
        go_to(result.c_str());
        set_text_by_path(FILEDIALOG_FILENAME_PATH, "");
        return;
    }
    if (!path_is_folder(filedialog_parent(result.c_str()).c_str())) {
        array_t<folder_entry_t> probe;
        const string_t folder = filedialog_parent(result.c_str());
        // Read just for the reason: the user learns whether the folder is missing or denied.
        refuse_folder(folder.c_str(), read_folder_entries(folder.c_str(), probe));
        return;
    }
    if (!path_is_file(result.c_str())) {
        deliver(result.c_str());
        return;
    }
    string_t question, command("sys.openfile.replace ");
    question.format(dialog_text(TEXT_REPLACE), last_step(result.c_str()));
    // The question's command carries the whole path, and on_replace gets it back from there, so
    // changes in the dialog meanwhile do not alter the answer.
    cmd_append_text(command, result.c_str(), '\'');
    question_box(question.c_str(), command.c_str());
}

}   // namespace

void filedialog_handler_t::on_open_file(const string_t&)
{
    const string_t caller = copy_of(next_word());
    const string_t filter = copy_of(next_text());
    string_t key(FILEDIALOG_FOLDER_KEY);
    key.append(caller);
    // The folder remember_folder stored for this same caller; without one the start is empty and
    // the dialog opens at the places.
    const string_t start = g_config.contains(key.c_str()) ? g_config.get(key.c_str()) : string_t();
    filedialog_open_file(start.c_str(), caller.c_str(), filter.c_str());
}

void filedialog_handler_t::on_open_folder(const string_t&)
{
    const string_t caller = copy_of(next_word());
    // An empty start: folder mode opens at the places each time.
    filedialog_open_folder("", caller.c_str());
}

void filedialog_handler_t::on_save_file(const string_t&)
{
    const string_t caller = copy_of(next_word());
    const string_t name = copy_of(next_text());
    string_t key(FILEDIALOG_FOLDER_KEY);
    key.append(caller);
    const string_t start = g_config.contains(key.c_str()) ? g_config.get(key.c_str()) : string_t();
    filedialog_save_file(start.c_str(), caller.c_str(), name.c_str());
}

void filedialog_handler_t::on_change_path(const string_t&)
{
    const string_t path = copy_of(next_text());
    go_to(path.c_str());
}

void filedialog_handler_t::on_open_close(const string_t&)
{
    xmlnode_t* row = context_row(*this);
    if (!row || (row->flags & ROW_BUTTON_INERT))
        return;
    // The list that sent the command, which need not be the dialog's own tree.
    treelist_t* tree = tree_widget(context_widget() ? context_widget()->node : nullptr);
    if (!(row->flags & ROW_COLLAPSED)) {
        row->flags |= ROW_COLLAPSED;
    } else {
        row->flags &= ~ROW_COLLAPSED;
        const string_t icon = row->attr("icon");
        const bool browsable = icon == "icon_folder" || icon == "icon_harddisk" || icon == "icon_fdisk" ||
                               icon == "icon_cdrom" || icon == "icon_computer";
        // Sub-folders are read on the first opening and kept, so closing and opening again does
        // not read them anew. A row that got no children, as after a failed read, is tried again.
        if (row->child_count() == 0 && browsable) {
            const string_t path = row->attr("name");
            const folder_status_t status = add_folder_rows(row, path.c_str(), nullptr);
            if (status != FOLDER_OK)
                refuse_folder(path.c_str(), status);
        }
    }
    // The selected row may be the one toggled, and its children then take a different height. It
    // is selected again with that height, or 0 when it is collapsed.
    if (tree)
        if (xmlnode_t* selected = tree->get_selected())
            tree->select_row(selected,
                             (selected->flags & ROW_COLLAPSED) ? 0 : treelist_t::kRowHeight * selected->child_count());
}

void filedialog_handler_t::on_select(const string_t&)
{
    xmlnode_t* row = context_row(*this);
    if (!row)
        return;
    const string_t path = row->attr("name");
    const bool folder_mode = mode_of_dialog() == "openfolder";
    // When the folder cannot be read, the address and the folder shown stay as they were. The tree
    // is not rebuilt as in go_to, so branches the user opened remain open.
    if (!folder_mode && !filedialog_fill_list(find(FILEDIALOG_LIST_PATH), path.c_str()))
        return;
    set_shown_folder(path.c_str());
}

void filedialog_handler_t::on_file_open(const string_t&)
{
    xmlnode_t* row = context_row(*this);
    if (!row || refuse_unnamed(row))
        return;
    const string_t path = row->attr("name");
    // Whatever is not a file is entered: folders, places and the ".." row, whose "name" is the
    // parent.
    if (row->attr("icon") != "icon_file") {
        go_to(path.c_str());
        return;
    }
    if (mode_of_dialog() == "savefile") {
        set_text_by_path(FILEDIALOG_FILENAME_PATH, row->attr("text").c_str());
        return;
    }
    deliver(path.c_str());
}

void filedialog_handler_t::on_set_file_type(const string_t&)
{
    const string_t type = copy_of(next_text());
    // Stored before the list is filled again, because the filling reads the patterns from the
    // node.
    if (xmlnode_t* list = find(FILEDIALOG_LIST_PATH))
        list->attr("extension") = filedialog_patterns_of(type.c_str());
    set_text_by_path(FILEDIALOG_FILETYPE_PATH, type.c_str());
    filedialog_fill_list(find(FILEDIALOG_LIST_PATH), shown_folder().c_str());
}

// Enter in the address bar: a folder is shown, a file is taken as if it
// had been double-clicked (in save mode its name goes to the name box).
void filedialog_handler_t::on_set_address(const string_t&)
{
    const string_t typed = address_text();
    const string_t path = filedialog_normal_path(typed.c_str(), shown_folder().c_str());
    // Anything but a file is a folder to show; go_to says why one cannot be.
    if (!path_is_file(path.c_str()) || mode_of_dialog() == "openfolder") {
        go_to(path.c_str());
        return;
    }
    // Shows the file's folder first, which also puts the folder in place of the typed file in the
    // address bar. If the dialog stays open for a question, the bar then agrees with the folder
    // shown.
    go_to(filedialog_parent(path.c_str()).c_str());
    if (mode_of_dialog() == "savefile") {
        set_text_by_path(FILEDIALOG_FILENAME_PATH, last_step(path.c_str()));
        save_as(path);
        return;
    }
    deliver(path.c_str());
}

void filedialog_handler_t::on_drag_window(const string_t&)
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    xmlnode_t* bar = find(FILEDIALOG_BAR_PATH);
    window_widget_t* win = window_of(w);
    widget_t* bar_widget = widget_of(bar);
    // Acts only when a visible splitter has come closer to the left edge than kTreeMin, as happens
    // when the window gets narrower.
    if (!win || !bar_widget || (bar->flags & NODE_HIDDEN) || bar_widget->x >= kTreeMin)
        return;
    string_t move;
    // Positions are kept as distances from the right edge. In a window 400 wide the splitter gets
    // -350 to -340, which puts its left edge at 50 again, and the list begins at -340.
    move.format("%d,50,%d,-38", (int)(kTreeMin - win->width), (int)(kTreeMin + kBarWidth - win->width));
    bar->attr("move") = move;
    move.format("8,50,%d,-38", (int)(kTreeMin - win->width));
    place_tree_and_list(w, move.c_str());
    if (xmlnode_t* list = find(FILEDIALOG_LIST_PATH)) {
        move.format("%d,50,-8,-38", (int)(kTreeMin + kBarWidth - win->width));
        list->attr("move") = move;
    }
    g_scene->layout(win);
}

void filedialog_handler_t::on_drag_bar(const string_t&)
{
    xmlnode_t* w = find(FILEDIALOG_PATH);
    xmlnode_t* bar = find(FILEDIALOG_BAR_PATH);
    window_widget_t* win = window_of(w);
    widget_t* bar_widget = widget_of(bar);
    if (!win || !bar_widget)
        return;
    // The same distance from the right edge, kept in bounds: in a window 400 wide, x = 20 gives
    // -380 and is raised to -350, while x = 390 gives -10 and is lowered to -60.
    int32_t d = bar_widget->x - win->width;
    if (d < kTreeMin - win->width)
        d = kTreeMin - win->width;
    // Tested last, so the list's minimum wins over the tree's in a window narrower than 110.
    if (d > -kListMin)
        d = -kListMin;
    string_t move;
    move.format("%d,50,%d,-38", (int)d, (int)(d + kBarWidth));
    bar->attr("move") = move;
    move.format("8,50,%d,-38", (int)d);
    place_tree_and_list(w, move.c_str());
    if (xmlnode_t* list = find(FILEDIALOG_LIST_PATH)) {
        move.format("%d,50,-8,-38", (int)(d + kBarWidth));
        list->attr("move") = move;
    }
    g_scene->layout(win);
}

void filedialog_handler_t::on_ok(const string_t&)
{
    // A path typed but not yet entered counts as entered.
    const string_t typed = address_text();
    // Just the typed path is dealt with on this press; the name box and the selected row wait for
    // the next OK.
    if (!typed.equals(shown_folder().c_str())) {
        on_set_address(string_t());
        return;
    }
    const string_t folder = shown_folder();
    const string_t mode = mode_of_dialog();
    // A whole path in the name box names its own folder, so it saves also
    // while the dialog shows the places.
    if (mode == "savefile") {
        const string_t name = get_text_by_path(FILEDIALOG_FILENAME_PATH);
        // A bare name such as "a.txt" needs a folder, and the places are none. In "/home/ann" it
        // becomes "/home/ann/a.txt".
        if (name.empty() || (is_top(folder.c_str()) && name.c_str()[0] != '/' && name.c_str()[0] != '~'))
            return;
        save_as(filedialog_normal_path(name.c_str(), folder.c_str()));
        return;
    }
    // For the two other modes the places are neither a folder to return nor a level with files.
    if (is_top(folder.c_str()))
        return;
    if (mode == "openfolder") {
        deliver(folder.c_str());
        return;
    }
    treelist_t* list = tree_widget(find(FILEDIALOG_LIST_PATH));
    xmlnode_t* row = list ? list->get_selected() : nullptr;
    if (!row || refuse_unnamed(row))
        return;
    // OK on a folder row goes into it, as a double-click does: a folder is no file to open.
    if (row->attr("icon") != "icon_file") {
        go_to(row->attr("name").c_str());
        return;
    }
    deliver(row->attr("name").c_str());
}

void filedialog_handler_t::on_replace(const string_t&)
{
    // The user has agreed to replace the file, so the path goes straight to deliver and is not
    // asked about again.
    const string_t path = copy_of(next_text());
    if (!path.empty())
        deliver(path.c_str());
}

void filedialog_handler_t::try1(bool* flag) { cmd_dispatch(*this, kCommands1, flag); }

void filedialog_handler_t::try2(bool* flag) { *flag = false; }

// The address bar's history and the file types, for "popupmenu.dynamic".
void filedialog_handler_t::try3(bool* flag)
{
    // `flag` is cleared for a command that is not for this dialog and left as it came when the
    // menu was filled.
    const char* word = next_word();
    if (!word || std::strcmp(word, "popupmenu.dynamic") != 0) {
        *flag = false;
        return;
    }
    const string_t source = copy_of(next_word());
    if (source == "sys.openfile.addressbar") {
        array_t<string_t> entries;
        const char* p = g_config.get(FILEDIALOG_HISTORY_KEY).c_str();
        while (*p) {
            const char* end = std::strchr(p, '\n');
            const int len = end ? (int)(end - p) : (int)std::strlen(p);
            if (len > 0) {
                string_t e;
                e.assign(p, len);
                entries.push_back(e);
            }
            p += len + (end ? 1 : 0);
        }
        array_t<place_t> places;
        list_places(places);
        // Places follow the remembered folders, and one already in the history is not listed
        // twice. They do not count towards kHistoryMax.
        for (const place_t& place : places) {
            bool known = false;
            for (const string_t& e : entries)
                known = known || e.equals(place.path.c_str());
            if (!known)
                entries.push_back(place.path);
        }
        for (const string_t& e : entries) {
            string_t command("sys.openfile.changepath ");
            // Appended through cmd_append_text rather than directly, as a folder name may hold
            // spaces and still has to arrive as one text.
            cmd_append_text(command, e.c_str(), '\'');
            popup_add(e.c_str(), command.c_str(), nullptr);
        }
        return;
    }
    if (source == "sys.openfile.filetype") {
        xmlnode_t* tree = find(FILEDIALOG_TREE_PATH);
        string_t types = tree ? tree->attr("filter") : string_t();
        // The separator is needed only after an existing filter; the entry for all files then
        // always comes last.
        if (!types.empty())
            types.append(';');
        types.append("All File(*.*)");
        const char* p = types.c_str();
        while (*p) {
            const char* end = std::strchr(p, ';');
            const int len = end ? (int)(end - p) : (int)std::strlen(p);
            if (len > 0) {
                string_t type, command("sys.openfile.setfiletype ");
                type.assign(p, len);
                cmd_append_text(command, type.c_str(), '\'');
                popup_add(type.c_str(), command.c_str(), nullptr);
            }
            p += len + (end ? 1 : 0);
        }
        return;
    }
    *flag = false;
}

filedialog_handler_t* filedialog_handler()
{
    // One handler for the whole program, made on the first call; callers get a pointer they must
    // not delete.
    static filedialog_handler_t handler;
    return &handler;
}
