// Where things are on disk: the running executable, the data folders, the
// export files and the configuration file; folder listing. Paths use "/" and
// are the operating system's bytes, passed through unchanged.
#pragma once

#include "common/core/array.h"
#include "common/core/string.h"

// The running program's file (/proc/self/exe); empty when it cannot be read.
string_t exe_path();
// The folder of a path: everything before the last "/" or "\" (double-byte
// aware); "." when there is none, "/" for a file in the root.
string_t folder_of(const char* path);
// "a" + "/" + "b", without doubling a separator that "a" already ends with.
string_t join_path(const char* a, const char* b);
// A path as seen from the folder `base` (the current folder when null), with
// "." and ".." steps taken: the path a file named on the command line keeps
// wherever the program later is when it opens it again.
string_t absolute_path(const char* path, const char* base = nullptr);

bool is_folder(const char* path);
bool is_file(const char* path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool make_folders(const char* path);

// The folder with the loose resources ("skin", "imdata"): CELDRAMAP_DATA
// when set, otherwise "data" beside the executable or in one of its parent
// folders (so a build tree inside the source tree finds the sources' data).
bool find_data_folder(string_t& out);
bool find_data_folder_from(const char* start_folder, string_t& out);

// The path an export file is written to: beside the executable when that
// folder is writable and is not a "bin" folder (an installed program),
// otherwise $XDG_DATA_HOME/celdramap (created on demand, default
// ~/.local/share/celdramap).
string_t export_file_path(const char* file_name);
string_t export_file_path_from(const char* program_folder, const char* file_name);

// The settings file: $XDG_CONFIG_HOME (default ~/.config) + "/celdramap/config".
string_t config_file_path();
// Where earlier builds kept it: $XDG_CONFIG_HOME + the skin's key path with
// "\" as "/" + "/config". Empty, "." and ".." components of the key path are
// dropped so the file stays under the configuration folder.
string_t config_old_file_path(const char* key_path);

enum list_mode_t { LIST_FLAT, LIST_RECURSIVE };
// Appends every file of the folder as "folder/name", names in byte order, then
// (recursive mode) the files of each sub-folder whose name does not begin
// with "." the same way. Byte order stands in for the sorted order of the
// Windows file search so that the first listed of two equal names is stable.
void list_files(const char* folder, array_t<string_t>& out, list_mode_t mode);
// True when the folder holds a sub-folder whose name does not begin with ".".
bool has_subfolders(const char* folder);
