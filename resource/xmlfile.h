// xmlfile_t: a document of the program's small XML dialect, read from a file
// or from memory and parsed into top-level xmlnode_t trees. Forgiving and
// fast: elements, attributes, text and comments; no character references,
// no validation beyond the balance of start and end tags.
//
// Limits: a tag text is cut after 4000 bytes (the rest of the tag reads as
// character data), so no attribute value is longer than that. Elements are
// nested at most kOpenMax deep: a start tag that would open one more stops
// the parse, logs "xmlfile_t::parse() too deep! (%d, %s)\n" and makes it
// return false; the elements built up to there stay in roots.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/memfile.h"
#include "common/core/xmlnode.h"

struct xmlfile_t : memfile_t {
    static const int kOpenMax = 50;
    static const int kTextMax = 4000;   // text buffer; longer runs go on in an overflow string
    static const int kTagMax = 4000;    // tag buffer

    array_t<xmlnode_t*> roots;           // top-level elements in order; owned
    uint8_t lower_names = 0;             // lower tag names and attribute keys as they are read
    int32_t depth = 0;                   // open elements during a parse
    xmlnode_t* open_stack[kOpenMax] = {};// the open elements, outermost first
    xmlnode_t* current = nullptr;        // the element whose text is being collected

    xmlfile_t() = default;
    ~xmlfile_t() override;

    // False when name or data is absent. Takes the data (allocated with a NUL
    // after length bytes, as memfile_t::alloc_block does) and parses it.
    bool open_memory(const char* block_name, char* block, int32_t block_size) override;
    // False for an empty path or an unreadable file; otherwise reads and parses.
    bool open_file(const char* path) override;

    // Parses the held data, adding its top-level elements to roots.
    bool parse();
    // Moves every root to the end of parent's children; roots is then empty.
    void move_roots(xmlnode_t* parent);
    void destroy_roots();
};

// ASCII lowering that leaves both bytes of a double-byte character alone.
void lower_ascii(char* bytes, int count);
