// resmanager_t: the list of resources the program knows (entries of the
// package appended to the executable, or loose files of the data folder)
// and loading one by name into a memfile_t or xmlfile_t. Callers cannot
// tell where the bytes came from. Filled once at start-up.
#pragma once
#include <cstdint>
#include <cstdio>

#include "common/core/array.h"
#include "common/core/memfile.h"
#include "common/core/string.h"

struct resentry_t {
    uint32_t data_offset = 0;     // absolute position of the packed data in the container
    uint32_t unpacked_size = 0;   // size of the resource
    uint32_t packed_size = 0;     // size of the packed data
    string_t name;                // lookup name, ASCII lower case
    string_t container_path;      // the file holding the packed data (the executable)
    string_t loose_path;          // full path of a loose file; empty for a package entry
};

enum package_result_t {
    PACKAGE_OK,        // entries added
    PACKAGE_NO_FILE,   // the executable cannot be opened
    PACKAGE_ABSENT,    // no package trailer
    PACKAGE_MODIFIED,  // integrity mismatch ("ExeFile has been modifyed!" was shown)
    PACKAGE_BROKEN,    // the trailer or an entry header is out of bounds, or the list is empty
};

enum resource_source_t { RESOURCES_NONE, RESOURCES_PACKAGE, RESOURCES_LOOSE };

struct resmanager_t {
    array_t<resentry_t*> entries;   // owned; never changed after start-up

    resmanager_t() = default;
    resmanager_t(const resmanager_t&) = delete;
    resmanager_t& operator=(const resmanager_t&) = delete;
    ~resmanager_t();

    // Reads the package trailer (following a chained one), checks integrity
    // and lists the entries. On anything but PACKAGE_OK no entry is added.
    package_result_t open_package(const char* exe_path);
    // Lists every file under the folder (recursively, names in byte order,
    // dot folders skipped) as loose entries named by their lowered file name.
    void add_loose_folder(const char* folder);
    // The data folder as the package holds it: "skin", then "imdata", then
    // every other file under the folder.
    void add_data_folder(const char* data_folder);

    // Start-up: CELDRAMAP_DATA when set; otherwise the package of the
    // running executable; otherwise the data folder found beside it or in a
    // parent folder. Shows "no exe!" when the executable cannot be opened.
    resource_source_t fill_at_startup();

    // Finds the resource (ASCII case-insensitive) and hands its bytes to the
    // object's open_memory or open_file, returning that result. A name that
    // is a path ("/...", or a drive letter and ":") is opened as a file.
    // A package entry whose data do not decode is delivered with length 0.
    bool load(const char* name, memfile_t& out);

    const resentry_t* find(const char* lowered_name) const;
    void clear();
};

// The files of a data folder in package order (see add_data_folder), each
// with its path relative to the folder.
void list_data_folder(const char* data_folder, array_t<string_t>& paths, array_t<string_t>& relative);
