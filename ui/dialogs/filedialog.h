// The file dialog on the skin's window "UserInterface/openfile" in its three
// modes (open a file, choose a folder, save under a name): the folder tree,
// the file list, the address bar with its history, the file types, the
// splitter, and the handler of the "sysdialog." and "sys.openfile."
// commands. Folders come from common/platform/folders; the caller learns
// the chosen path only through its own command.
#pragma once

#include "command/cmdhandler.h"
#include "common/core/string.h"
#include "common/core/xmlnode.h"

#define FILEDIALOG_PATH "UserInterface/openfile"
#define FILEDIALOG_ADDRESS_PATH "UserInterface/openfile/addressbar"
#define FILEDIALOG_TREE_PATH "UserInterface/openfile/treelist"
#define FILEDIALOG_LIST_PATH "UserInterface/openfile/filelist"
#define FILEDIALOG_FILETYPE_PATH "UserInterface/openfile/filetype"
#define FILEDIALOG_FILENAME_PATH "UserInterface/openfile/filename"
#define FILEDIALOG_BAR_PATH "UserInterface/openfile/bar"
// The folder a caller last took a file from: this prefix and the caller's command.
#define FILEDIALOG_FOLDER_KEY "ui.sysdialog.openfile."
// The folders files were last taken from, newest first: the address bar's drop list.
#define FILEDIALOG_HISTORY_KEY "ui.sysdialog.history"
// What the address bar shows above the places.
#define FILEDIALOG_TOP "Computer"

struct widget_t;

void filedialog_open_file(const char* start, const char* caller, const char* filter);
void filedialog_open_folder(const char* start, const char* caller);
void filedialog_save_file(const char* start, const char* caller, const char* file_name);

// Shows the window's parts whose "case" names the mode, hides the others,
// marks the mode's "panelbtn." button, and lays the window out.
void filedialog_switch(const char* window_path, const char* case_name);

// Whether a file name passes a comma list of patterns: none passes all;
// "*.*" and "*" every name that is not hidden; "*SUFFIX" a name ending so
// (ASCII case folded); "PREFIX*" one that starts so; a pattern without "*"
// that name only. A hidden name (leading ".") passes only a pattern that
// itself starts with ".".
bool filedialog_matches(const char* name, const char* patterns);
// The patterns of a file type text: what its first parentheses hold
// ("*.map" of "Map Files(*.map)"), lowered; the whole text without them.
string_t filedialog_patterns_of(const char* file_type);

// The folder a path names once "~" is the home folder, repeated and
// trailing "/" are one and none, and "." and ".." steps are taken; empty
// or FILEDIALOG_TOP gives FILEDIALOG_TOP; a relative path is taken from
// `base`.
string_t filedialog_normal_path(const char* path, const char* base);
// The folder above a path, FILEDIALOG_TOP above "/".
string_t filedialog_parent(const char* path);

// Refills the folder tree down to the folder (expanded and selected) and
// the file list with the folder's contents; false (nothing changed, the
// information box says why) when the folder cannot be read.
bool filedialog_fill_tree(xmlnode_t* tree, const char* path);
bool filedialog_fill_list(xmlnode_t* list, const char* path);

// The handler of the dialog's commands; registered after the framework's own.
struct filedialog_handler_t : cmdhandler_t {
    void try1(bool* flag) override;
    void try2(bool* flag) override;
    void try3(bool* flag) override;

    void on_open_file(const string_t& word);
    void on_open_folder(const string_t& word);
    void on_save_file(const string_t& word);
    void on_change_path(const string_t& word);
    void on_open_close(const string_t& word);
    void on_select(const string_t& word);
    void on_file_open(const string_t& word);
    void on_set_file_type(const string_t& word);
    void on_set_address(const string_t& word);
    void on_drag_window(const string_t& word);
    void on_drag_bar(const string_t& word);
    void on_ok(const string_t& word);
    void on_replace(const string_t& word);
};

filedialog_handler_t* filedialog_handler();
