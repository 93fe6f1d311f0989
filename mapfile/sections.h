// What each library and object file puts into the image: its bytes in
// sections of code, of data and of uninitialised data, from the segment
// table and every public and static symbol of the map.
#pragma once
#include <cstdint>

#include "common/core/xmlnode.h"

// Appends one row per library and object file, in that order: dllname,
// objname, code, data, bss, total. A symbol owns the bytes from its address
// to the next symbol of its section, or to the section's end; a section of
// class CODE counts as code, one named .bss (or of class BSS) as
// uninitialised data, any other of class DATA as data. False when the file
// cannot be read (map_open_error() says why).
bool read_sections(const char* path, xmlnode_t* out);
bool read_sections_text(const char* text, int64_t len, xmlnode_t* out);
