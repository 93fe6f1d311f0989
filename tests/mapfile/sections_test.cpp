// The bytes each object file puts into code, data and uninitialised data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapfile/sections.h"
#include "tests/support/map_text.h"

namespace {

// Builds a map text from the symbols, reads the sections back and flattens each row to one line:
// library, object, code, data, bss and total. An object without a library has an empty first
// field, so its line starts with a space, as " a.obj 256 4096 0 4352".
std::string sections_of(const std::vector<map_symbol_t>& symbols, bool wide = false)
{
    std::string text = map_text(symbols, wide);
    xmlnode_t rows;
    EXPECT_TRUE(read_sections_text(text.data(), (int64_t)text.size(), &rows));
    std::string s;
    for (const xmlnode_t* row : rows.children) {
        for (const char* c : {"dllname", "objname", "code", "data", "bss", "total"})
            s += std::string(row->attr_or_null(c)) + (std::strcmp(c, "total") ? " " : "\n");
    }
    return s;
}

TEST(Sections, EachSymbolOwnsTheBytesToTheNextOrToItsSectionsEnd)
{
    // The expected sizes show the limits that map_text gives its sections: code ends at 0x9000,
    // data at 0xA000 and bss at 0xB000. In the 64-bit case _a gets 0x9000 - 0x1000 = 32768 bytes,
    // stopping at the end of its section and not at _b, and _b gets 0xB000 - 0xA800 = 2048.
    struct case_t {
        const char* what;
        std::vector<map_symbol_t> symbols;
        bool wide;
        const char* rows;
    } cases[] = {
        {"code, data and uninitialised data of two objects and a library",
         {{"_main", "a.obj", 0x1000},
          {"_f", "LIB:b.obj", 0x1100},
          {"_table", "a.obj", 0x9000},
          {"_buffer", "LIB:b.obj", 0xA000}},
         false,
         // _f runs to the end of the code (0x9000); _table to the end of .data;
         // _buffer to the end of .bss.
         " a.obj 256 4096 0 4352\nLIB b.obj 32512 0 4096 36608\n"},
        {"bytes before a section's first symbol belong to no one",
         {{"_late", "a.obj", 0x8F00}, {"_x", "a.obj", 0x9F00}},
         false,
         " a.obj 256 256 0 512\n"},
        {"symbols at one address: the first owns nothing",
         {{"_x", "a.obj", 0x1000}, {"_y", "b.obj", 0x1000}, {"_z", "c.obj", 0x1010}},
         false,
         " a.obj 0 0 0 0\n b.obj 16 0 0 16\n c.obj 32752 0 0 32752\n"},
        {"a 64-bit image",
         {{"_a", "a.obj", 0x1000}, {"_b", "b.obj", 0xA800}},
         true,
         " a.obj 32768 0 0 32768\n b.obj 0 0 2048 2048\n"},
        {"no symbols", {}, false, ""},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(sections_of(c.symbols, c.wide), c.rows) << c.what;
}

TEST(Sections, AFileThatCannotBeReadGivesNothing)
{
    // The result must be false and the row list must stay without children.
    xmlnode_t rows;
    EXPECT_FALSE(read_sections("/nonexistent/x.map", &rows));
    EXPECT_EQ(rows.child_count(), 0);
}

}   // namespace
