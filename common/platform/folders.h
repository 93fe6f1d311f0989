// What the file dialog browses: the places that stand in for drives (the
// root, the home folder, mounted media) and one folder's entries, named in
// the program's code page. The dialog's rows, filters and modes are
// ui/dialogs/filedialog's.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/string.h"

enum place_kind_t : int32_t { PLACE_FIXED, PLACE_REMOVABLE, PLACE_NETWORK, PLACE_CDROM };

struct place_t {
    string_t path;   // code page 936, "/" separated
    place_kind_t kind = PLACE_FIXED;
};

// "/", the home folder, then the mount points under /media, /mnt and
// /run/media (in the order the mount table lists them), each once.
void list_places(array_t<place_t>& out);
// The same from a given home folder and mount table text (/proc/mounts form).
void list_places_from(const char* home, const char* mounts, array_t<place_t>& out);

struct folder_entry_t {
    string_t name;         // code page 936; bytes that are no UTF-8 show as "?"
    bool folder = false;   // a folder, or a link that leads to one
    bool hidden = false;   // the name starts with "."
    bool named = true;     // false when the on-disk name is no UTF-8: the shown name opens nothing
};

enum folder_status_t : int32_t {
    FOLDER_OK,
    FOLDER_MISSING,   // gone, or a path through something that is no folder
    FOLDER_DENIED,    // no permission to read it
    FOLDER_UNNAMED,   // the path does not convert to the system's names
    FOLDER_FAILED     // any other error of the system
};

// The entries of a folder (path in code page 936), sorted by name with
// ASCII letters folded (ties in byte order). Links are followed; a link to
// a folder that holds it (a loop) and a link that leads nowhere are left
// out. "." and ".." never appear.
folder_status_t read_folder_entries(const char* path, array_t<folder_entry_t>& out);
// True when the folder holds a folder (hidden ones too), loops aside.
bool folder_has_subfolders(const char* path);
// A path (code page 936) that names an existing file or folder.
bool path_is_folder(const char* path);
bool path_is_file(const char* path);
// The user's home folder in code page 936.
string_t home_folder();
