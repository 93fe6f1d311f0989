// The MAP parser on small maps written here, on the bundled sample, on a map
// written by this machine's linker, and (when present) on real maps.
#include "mapfile/mapparser.h"

#include "tests/support/real_maps.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Holds plain string copies of a row's six attributes, so the rows can outlive the table they were
// read from and compare directly with literals.
struct row_t {
    std::string dll, fun, cls, obj, size, addr;
};

// Keeps the table's row order, which the tests index into. The initializer list below is
// positional, so its attributes must stay in the order in which row_t declares its fields.
std::vector<row_t> rows_of(const xmlnode_t& table)
{
    std::vector<row_t> out;
    for (int i = 0; i < table.child_count(); i++) {
        xmlnode_t* r = table.child(i);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
        // void. A row with a wrong attribute count is therefore reported and still copied.
        EXPECT_EQ(r->attrs.count(), 6);
        out.push_back({r->attr("dllname").c_str(), r->attr("funname").c_str(), r->attr("classname").c_str(),
                       r->attr("objname").c_str(), r->attr("codesize").c_str(), r->attr("address").c_str()});
    }
    return out;
}

// Returns the rows by value; the table they come from dies with this call. A failed parse is
// reported as a test failure here, and the caller still gets whatever rows the table held.
std::vector<row_t> parse(const std::string& text)
{
    xmlnode_t table;
    EXPECT_TRUE(parse_map_text(text.data(), (int)text.size(), &table));
    return rows_of(table);
}

// Gives segment 1 the class CODE and segment 2 the class DATA, with a 32-bit load address. The
// tests that append public lines depend on this: a symbol at 0001:... becomes a row, one at
// 0002:... does not. The segment lines must stay ahead of the publics, since the parser judges a
// symbol by the segments it has already read.
const char* const kHeader =
    " Preferred load address is 00400000\r\n"
    "\r\n"
    " Start         Length     Name                   Class\r\n"
    " 0001:00000000 00045fa5H .text                   CODE\r\n"
    " 0002:00000000 00001000H .data                   DATA\r\n"
    "\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n"
    "\r\n";

}   // namespace

TEST(MapParser, ColumnsOrderAndCodeSizes)
{
    // The lines are deliberately out of address order: 402000, 401a30, 402010, 401b00. The rows
    // are expected sorted, so _printf, the first line of the text, becomes the last row.
    std::vector<row_t> rows = parse(std::string(kHeader) +
                                    " 0001:00001000       _printf                    00402000 f   LIBC:printf.obj\r\n"
                                    " 0001:00000a30       ?Run@CApp@@QAEXXZ          00401a30 f   app.obj\r\n"
                                    " 0002:00000010       _g_data                    00402010     app.obj\r\n"
                                    " 0001:00000b00       _main                      00401b00 f i main.obj\r\n");
    ASSERT_EQ(rows.size(), 3u);   // the data symbol is dropped
    EXPECT_EQ(rows[0].cls, "CApp");
    EXPECT_EQ(rows[0].fun, "Run(void)");
    EXPECT_EQ(rows[0].dll, "");
    EXPECT_EQ(rows[0].obj, "app.obj");
    EXPECT_EQ(rows[0].addr, "00401A30");
    EXPECT_EQ(rows[0].size, "208");   // 0x401b00 - 0x401a30
    EXPECT_EQ(rows[1].fun, "_main");
    EXPECT_EQ(rows[1].obj, "main.obj");   // the f and i markers are not part of it
    // 0x402000 - 0x401b00 = 0x500 = 1280. The successor is the next function by address, not the
    // next line of the text, and _g_data does not count as one.
    EXPECT_EQ(rows[1].size, "1280");
    EXPECT_EQ(rows[2].dll, "LIBC");
    EXPECT_EQ(rows[2].obj, "printf.obj");
    EXPECT_EQ(rows[2].fun, "_printf");
    EXPECT_EQ(rows[2].size, "0");   // the last function has no successor
}

TEST(MapParser, NameRules)
{
    // The expected class is the outermost scope of the undecorated name, and whatever follows its
    // "::" stays in the function: util::Str::len splits into "util" and "Str::len(void)". Without
    // a scope the class is empty. The object field splits at its colon, with the library's
    // extension kept, as in "util.lib". For the CIL line, dropping the lone asterisks leaves "CIL
    // library *:* CIL module", which the colon then cuts into "CIL library *" and "* CIL module".
    struct {
        const char* decorated;
        const char* object;
        const char* dll;
        const char* cls;
        const char* fun;
        const char* obj;
    } cases[] = {
        {"_WinMain@16", "main.obj", "", "", "_WinMain", "main.obj"},
        {"@FastFunc@8", "main.obj", "", "", "@FastFunc", "main.obj"},
        {"_mainCRTStartup", "LIBCD:crt0.obj", "LIBCD", "", "_mainCRTStartup", "crt0.obj"},
        {"?push_back@?$vector@HV?$allocator@H@std@@@std@@QAEXABH@Z", "app.obj", "", "std",
         "vector<int,class std::allocator<int> >::push_back(int const &)", "app.obj"},
        {"?len@Str@util@@QBEHXZ", "util.lib:str.obj", "util.lib", "util", "Str::len(void)", "str.obj"},
        {"??3@YAXPAX@Z", "LIBCMT:delete.obj", "LIBCMT", "", "operator delete(void *)", "delete.obj"},
        // One-byte tokens are the flag markers, so the asterisks standing alone go.
        {"_helper", "* CIL library *:* CIL module *", "CIL library *", "", "_helper", "* CIL module"},
        // A lead byte at the end of a field stands alone: the TAB after the
        // name and the line break after the object are not its trail bytes.
        {"_cut\xB0", "a.obj", "", "", "_cut\xB0", "a.obj"},
        {"_tail", "lib:b\xB0", "lib", "", "_tail", "b\xB0"},
        {"_pair\xB0\xA1", "c\xB0\xA1.obj", "", "", "_pair\xB0\xA1", "c\xB0\xA1.obj"},
    };
    for (auto& c : cases) {
        // Puts the case's name and object into one otherwise fixed line in the CODE segment, so a
        // differing result can come only from those two fields.
        std::string line = std::string(" 0001:00000010       ") + c.decorated + " 00401010 f   " + c.object + "\r\n";
        std::vector<row_t> rows = parse(kHeader + line);
        // Must be fatal, because the checks below index row 0. The decorated name is streamed into
        // the messages to tell which case failed.
        ASSERT_EQ(rows.size(), 1u) << c.decorated;
        EXPECT_EQ(rows[0].dll, c.dll) << c.decorated;
        EXPECT_EQ(rows[0].cls, c.cls) << c.decorated;
        EXPECT_EQ(rows[0].fun, c.fun) << c.decorated;
        EXPECT_EQ(rows[0].obj, c.obj) << c.decorated;
    }
}

TEST(MapParser, SameAddressSortsByName)
{
    // Both symbols at 401100 are listed in reverse name order, so the sort has to fall back on the
    // name. _alpha then gets size 0, because its successor _zeta starts at the same address, and
    // _zeta gets 0x401180 - 0x401100 = 0x80 = 128.
    std::vector<row_t> rows = parse(std::string(kHeader) +
                                    " 0001:00000100       _zeta                      00401100 f   a.obj\r\n"
                                    " 0001:00000100       _alpha                     00401100 f   a.obj\r\n"
                                    " 0001:00000180       _next                      00401180 f   a.obj\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fun, "_alpha");
    EXPECT_EQ(rows[0].size, "0");
    EXPECT_EQ(rows[1].fun, "_zeta");
    EXPECT_EQ(rows[1].size, "128");
}

TEST(MapParser, AddressesFollowTheRvaBaseColumn)
{
    // A debug build puts .textbss first: code lives in segment 2 at RVA 0x11000.
    std::string debug =
        " Preferred load address is 00400000\r\n"
        " Start         Length     Name                   Class\r\n"
        " 0001:00000000 00010000H .textbss                DATA\r\n"
        " 0002:00000000 00004c73H .text$mn                CODE\r\n"
        "  Address         Publics by Value              Rva+Base       Lib:Object\r\n"
        " 0001:00000000       __enc$textbss$begin        00401000     <linker-defined>\r\n"
        " 0002:000006e0       ?Hello@@YAXXZ              004116e0 f   ConsoleApplication1.obj\r\n"
        " 0002:00000730       _puts                      00411730 f   MSVCRTD:puts.obj\r\n";
    // The class column decides what counts as code, not the segment number: the symbol in segment
    // 1 is dropped because .textbss is DATA, while the two in segment 2 stay. Hello ends where
    // _puts begins, so its size is 0x411730 - 0x4116e0 = 0x50 = 80.
    std::vector<row_t> rows = parse(debug);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fun, "Hello(void)");
    EXPECT_EQ(rows[0].addr, "004116E0");
    EXPECT_EQ(rows[0].size, "80");
    // Without the column the address is derived from segment, offset and base
    // (the first token after the name is still taken for the column).
    std::vector<row_t> derived = parse(
        " Preferred load address is 10000000\r\n"
        " 0001:00000000 00001000H .text                   CODE\r\n"
        " 0001:00000010       _f main.obj\r\n");
    ASSERT_EQ(derived.size(), 1u);
    // 0x10000000 for the load address, 0x1000 for segment 1 and 0x10 for the offset add up to
    // 10001010. The object is empty because "main.obj" was consumed as the column and nothing
    // follows it.
    EXPECT_EQ(derived[0].addr, "10001010");
    EXPECT_EQ(derived[0].obj, "");
}

TEST(MapParser, AddressWidthFollowsTheImage)
{
    // One CODE segment shared by the cases, so that their symbols are kept. Its length does not
    // limit them: several column values below lie far beyond 0x1000 bytes and still give rows.
    const char* const seg = " 0001:00000000 00001000H .text$mn                CODE\r\n";
    // Width depends on the values, not on how many digits the map prints: sixteen digits holding
    // 400000 still give eight-digit addresses, while one column value of 100000000 widens each row
    // of its map. The sizes are 64-bit differences, for example 0x100000000 - 0x401000 =
    // 4290768896. The derived cases add 0x1010 to the base: 1fffff000 becomes 200000010, but
    // fffff000 on a 32-bit image wraps to 00000010.
    struct {
        const char* what;
        const char* load;
        const char* publics;   // the lines after the segment table
        bool wide;
        // Listed in the order the parser should return them, sorted by address. The first case has
        // its two lines the other way round in the text.
        std::vector<std::pair<const char*, const char*>> rows;   // address, code size
    } cases[] = {
        {"64-bit image", "0000000140000000",
         " 0001:00000020       main                       0000000140001020 f   main.obj\r\n"
         " 0001:00000000       first                      0000000140001000 f   main.obj\r\n",
         true, {{"0000000140001000", "32"}, {"0000000140001020", "0"}}},
        {"32-bit image written with sixteen digits", "0000000000400000",
         " 0001:00000000       _a                         0000000000401000 f   a.obj\r\n"
         " 0001:00000010       _b                         0000000000401010 f   a.obj\r\n",
         false, {{"00401000", "16"}, {"00401010", "0"}}},
        {"a column above 32 bits makes the map 64-bit", "00400000",
         " 0001:00000000       _a                         00401000 f   a.obj\r\n"
         " 0001:00000010       _b                         0000000100000000 f   a.obj\r\n",
         true, {{"0000000000401000", "4290768896"}, {"0000000100000000", "0"}}},
        {"code sizes across a gap wider than 32 bits", "0000000180000000",
         " 0001:00000000       lo                         0000000180001000 f   a.obj\r\n"
         " 0001:00000010       hi                         0000000280001000 f   a.obj\r\n",
         true, {{"0000000180001000", "4294967296"}, {"0000000280001000", "0"}}},
        {"derived from a 64-bit base, no wrap at 32 bits", "00000001fffff000",
         " 0001:00000010       _f main.obj\r\n",
         true, {{"0000000200000010", "0"}}},
        {"derived on a 32-bit image wraps at 32 bits", "fffff000",
         " 0001:00000010       _f main.obj\r\n",
         false, {{"00000010", "0"}}},
    };
    for (auto& c : cases) {
        std::string text = std::string(" Preferred load address is ") + c.load + "\r\n" + seg + c.publics;
        xmlnode_t table;
        map_info_t info;
        ASSERT_TRUE(parse_map_text(text.data(), (int)text.size(), &table, &info)) << c.what;
        EXPECT_EQ(info.wide, c.wide) << c.what;
        // The numeric value is compared, so leading zeros in the map's load address do not matter
        // here.
        EXPECT_EQ(info.load_address, std::strtoull(c.load, nullptr, 16)) << c.what;
        std::vector<row_t> rows = rows_of(table);
        // Fatal on a mismatch, since the loop below uses the parsed row count to index the
        // expected rows.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].addr, c.rows[i].first) << c.what << " row " << i;
            EXPECT_EQ(rows[i].size, c.rows[i].second) << c.what << " row " << i;
        }
    }
}

TEST(MapParser, SegmentTable)
{
    // Two of the five lines qualify. The .data line lacks the H after its length, the .bss line
    // has a word too many between name and class, and .late, though well formed, stands after the
    // publics heading, where the segment table is over.
    std::string text =
        " Start         Length     Name                   Class\r\n"
        " 0001:00000000 00045fa5H .text                   CODE\r\n"
        " 0002:00000000 00001000  .data                   DATA\r\n"
        " 0003:00000000 00000010H .bss   extra            DATA\r\n"
        " 0004:00000000 000000ffH .rsrc                   DATA\r\n"
        "  Address         Publics by Value              Rva+Base     Lib:Object\r\n"
        " 0005:00000000 000000ffH .late                   DATA\r\n";
    xmlnode_t table;
    ASSERT_TRUE(read_segment_table_text(text.data(), (int)text.size(), &table));
    ASSERT_EQ(table.child_count(), 2);
    // The length is written in decimal: 0x45fa5 = 286629.
    EXPECT_STREQ(table.child(0)->attr("partsize").c_str(), "286629");
    EXPECT_STREQ(table.child(0)->attr("partname").c_str(), ".text");
    EXPECT_STREQ(table.child(0)->attr("partsegment").c_str(), "CODE");
    EXPECT_STREQ(table.child(1)->attr("partsize").c_str(), "255");
    // Pins the position of the attribute, not just its presence, since a lookup by name would not
    // notice a changed column order.
    EXPECT_STREQ(table.child(0)->attrs.key(0).c_str(), "partsize");
}

TEST(MapParser, ModuleNameFromTheFirstLine)
{
    // The name is the first line that is not blank, with the blanks around it removed. A line
    // known to be another part of the header does not count as a name, and neither does one with a
    // control character in it. In those cases, and for empty text, the parse still succeeds and
    // the module stays empty.
    struct {
        const char* text;
        const char* module;
    } cases[] = {
        {" hl\r\n\r\n Timestamp is 5b877deb (Thu Aug 30 01:17:31 2018)\r\n", "hl"},
        {"\n\n PEParser.Tests.Dllx64  \n", "PEParser.Tests.Dllx64"},
        {" Preferred load address is 00400000\r\n", ""},   // a map cut before its name
        {" Timestamp is 5b877deb\n", ""},
        {"", ""},
        {" \x01name\n", ""},
    };
    for (auto& c : cases) {
        xmlnode_t table;
        map_info_t info;
        ASSERT_TRUE(parse_map_text(c.text, (int)std::strlen(c.text), &table, &info)) << c.text;
        EXPECT_STREQ(info.module.c_str(), c.module) << c.text;
    }
}

TEST(MapParser, SegmentStarts)
{
    // A section's start is a symbol's column value minus its offset, plus the section's own
    // offset: 0x4116e0 - 0x6e0 = 0x411000 for segment 2, so .text$x at offset 4c80 starts at
    // 415C80. Without a symbol the previous end is rounded up to 4 KB: 0x415c80 + 0x100 =
    // 0x415d80, so .data starts at 416000. With no load address the first section starts at 1000
    // and ends at 2001, which puts the next at 3000.
    struct {
        const char* what;
        const char* text;
        std::vector<const char*> starts;
    } cases[] = {
        {"from the symbols; a section without any follows at the next 4 KB",
         " Preferred load address is 00400000\r\n"
         " Start         Length     Name                   Class\r\n"
         " 0001:00000000 00010000H .textbss                DATA\r\n"
         " 0002:00000000 00004c73H .text$mn                CODE\r\n"
         " 0002:00004c80 00000100H .text$x                 CODE\r\n"
         " 0003:00000000 00000010H .data                   DATA\r\n"
         "  Address         Publics by Value              Rva+Base       Lib:Object\r\n"
         " 0001:00000000       __enc$textbss$begin        00401000     <linker-defined>\r\n"
         " 0002:000006e0       ?Hello@@YAXXZ              004116e0 f   a.obj\r\n",
         {"00401000", "00411000", "00415C80", "00416000"}},
        {"64-bit", 
         " Preferred load address is 0000000140000000\r\n"
         " Start         Length     Name                   Class\r\n"
         " 0001:00000000 00002c80H .text$mn                CODE\r\n"
         " 0002:00000000 00000110H .CRT$XCA                DATA\r\n"
         "  Address         Publics by Value              Rva+Base               Lib:Object\r\n"
         " 0001:00000010       main                       0000000140001010 f   main.obj\r\n",
         {"0000000140001000", "0000000140004000"}},
        {"no load address and no symbols", 
         " Start         Length     Name                   Class\r\n"
         " 0001:00000000 00001001H .text                   CODE\r\n"
         " 0002:00000000 00000010H .data                   DATA\r\n",
         {"00001000", "00003000"}},
    };
    for (auto& c : cases) {
        xmlnode_t table;
        ASSERT_TRUE(read_segment_table_text(c.text, (int)std::strlen(c.text), &table)) << c.what;
        // Fatal, because the loop indexes the expected starts by the table's row number.
        ASSERT_EQ(table.child_count(), (int)c.starts.size()) << c.what;
        for (int i = 0; i < table.child_count(); i++) {
            EXPECT_STREQ(table.child(i)->attr("partstart").c_str(), c.starts[i]) << c.what << " row " << i;
            // partstart comes fourth, after the three attributes with size, name and class.
            EXPECT_STREQ(table.child(i)->attrs.key(3).c_str(), "partstart") << c.what;
        }
    }
}

TEST(MapParser, UnopenableFileAddsNothing)
{
    // Both calls share one table, so a row added by either failure would show in the count below.
    xmlnode_t table;
    EXPECT_FALSE(parse_map("/nonexistent/x.map", &table));
    EXPECT_FALSE(read_segment_table("/nonexistent/x.map", &table));
    EXPECT_EQ(table.child_count(), 0);
    EXPECT_STRNE(map_open_error(), "");
}

TEST(MapParser, HostileInputs)
{
    // A single token of 200000 bytes, which no fixed-size name buffer would hold.
    std::string big_name(200000, 'n');
    std::string many;
    many += kHeader;
    // 100000 symbols share one address, so the whole order rests on comparing names, and each size
    // comes out as 0.
    for (int i = 0; i < 100000; i++)
        many += " 0001:00000100       _same" + std::to_string(i) + " 00401100 f   a.obj\n";
    std::string nul_bytes = std::string(kHeader) + " 0001:00000100       _a\0b 00401100 f   a.obj\n";
    nul_bytes[nul_bytes.size() - 30] = '\0';
    // The second entry passes its length because it starts with a NUL byte, where a plain literal
    // would end. Others stop in the middle of a name or a column, use segment numbers and offsets
    // at the edge of their ranges, or consist of little but line breaks or blanks.
    std::vector<std::string> inputs = {
        "",
        std::string("\x00\x01\x02\xff\xfe", 5),
        std::string(kHeader) + " 0001:00000100       _cut_in_the_mid",
        std::string(kHeader) + " 0001:00000100       " + big_name + " 00401100 f   a.obj\n",
        std::string(kHeader) + " 0001:00000100       _x 0040110",
        " 0FFFFF:00000000 00045fa5H .text   CODE\n 0FFFFF:ffffffff       _wrap  ffffffff f  a.obj\n",
        " Preferred load address is ffffffff\n 0001:00000000 00000010H .text CODE\n 0001:fffffff0       _w\n",
        nul_bytes,
        std::string(1 << 20, '\n'),
        std::string(1 << 20, '\r'),
        std::string(kHeader) + std::string(300000, ' ') + "\n",
    };
    // What is checked is that both readers come back and report success. Malformed text is no
    // error to them, and the rows they make of it are not examined here.
    for (const std::string& in : inputs) {
        xmlnode_t table;
        EXPECT_TRUE(parse_map_text(in.data(), (int)in.size(), &table));
        xmlnode_t segs;
        EXPECT_TRUE(read_segment_table_text(in.data(), (int)in.size(), &segs));
    }
    xmlnode_t table;
    ASSERT_TRUE(parse_map_text(many.data(), (int)many.size(), &table));
    // Symbols that share an address are not merged: each line keeps its own row.
    ASSERT_EQ(table.child_count(), 100000);
    EXPECT_STREQ(table.child(99999)->attr("codesize").c_str(), "0");
}

TEST(MapParser, BundledSample)
{
    xmlnode_t table;
    ASSERT_TRUE(parse_map(CELDRA_SOURCE_DIR "/samples/demo.map", &table));
    std::vector<row_t> rows = rows_of(table);
    // Fatal, as the checks below reach up to row 26.
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(rows[0].cls, "geo");
    EXPECT_EQ(rows[0].fun, "Vec::len(void)");
    EXPECT_EQ(rows[0].addr, "00401000");
    EXPECT_EQ(rows[0].size, "32");
    EXPECT_EQ(rows[11].fun, "_WinMain");
    EXPECT_EQ(rows[12].fun, "@FastFunc");
    EXPECT_EQ(rows[14].dll, "LIBCMT");
    EXPECT_EQ(rows[14].obj, "memcpy.obj");
    EXPECT_EQ(rows[26].fun, "`scalar deleting destructor'(unsigned int)");
    // The undecorated name starts with a backquote and contains blanks, yet the class in front of
    // it is still split off.
    EXPECT_EQ(rows[26].cls, "CApp");
    EXPECT_EQ(rows[26].size, "0");
}

TEST(MapParser, MapWrittenByLldLink)
{
    // lld-link writes 16-digit load addresses and Rva+Base columns.
    xmlnode_t table;
    ASSERT_TRUE(parse_map(CELDRA_FIXTURES "/mapfile/lld_demo.map", &table));
    std::vector<row_t> rows = rows_of(table);
    ASSERT_EQ(rows.size(), 27u);
    // Eight digits are expected although the map prints sixteen, because the image's addresses fit
    // in 32 bits.
    EXPECT_EQ(rows[0].addr, "00401000");
    // Only the scope in front of the function name is split off; the geo:: inside the parameter
    // list stays.
    EXPECT_EQ(rows[1].fun, "Vec::operator+(struct geo::Vec const &)");
    EXPECT_EQ(rows[26].addr, "004016B0");
}

TEST(MapParser, FreshMapFromThisMachinesLinker)
{
    const char* cl = "/usr/lib/llvm-14/bin/clang-cl";
    // Both tools are probed through the shell's exit status, so a machine without them skips the
    // test instead of failing it.
    if (std::system("command -v lld-link >/dev/null 2>&1") != 0 || std::system((std::string("test -x ") + cl).c_str()) != 0)
        GTEST_SKIP() << "clang-cl or lld-link not installed";
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    std::string dir = "/tmp/celdra_lld_" + std::to_string(getpid());
    // The steps are joined with &&, so the first one to fail gives the exit status checked below.
    // The "--" ends clang-cl's options; without it the source path, which starts with a slash,
    // could be read as one.
    std::string cmd = "mkdir -p " + dir + " && cd " + dir + " && " + cl +
                      " --target=i686-pc-windows-msvc /c /Od /GS- /GR- /w -- " CELDRA_FIXTURES
                      "/mapfile/lld_demo.cpp >/dev/null 2>&1 && lld-link /map:demo.map /nodefaultlib "
                      "/entry:mainCRTStartup /subsystem:console /out:demo.exe lld_demo.obj >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    xmlnode_t table;
    ASSERT_TRUE(parse_map((dir + "/demo.map").c_str(), &table));
    std::vector<row_t> rows = rows_of(table);
    // The same count as in the stored map from lld-link, which goes with the same demo source.
    ASSERT_EQ(rows.size(), 27u);
    // Looks the function up by name instead of by row number, since another version of the
    // compiler may lay the functions out differently.
    bool found_run = false;
    for (const row_t& r : rows)
        found_run = found_run || (r.cls == "CApp" && r.fun == "Run(void)");
    EXPECT_TRUE(found_run);
    std::system(("rm -rf " + dir).c_str());
}

// Checks what must hold whatever a map contains: addresses do not decrease, a row's address plus
// its size is exactly the next row's address, and no function name is empty.
TEST(MapParser, RealMapsKeepTheirInvariants)
{
    std::vector<std::string> paths = real_map_paths();
    if (paths.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    int maps = 0;
    for (const std::string& name : paths) {
        xmlnode_t table;
        ASSERT_TRUE(parse_map(name.c_str(), &table)) << name;
        ASSERT_GT(table.child_count(), 0) << name;
        maps++;
        unsigned long long prev = 0;
        for (int i = 0; i < table.child_count(); i++) {
            xmlnode_t* r = table.child(i);
            unsigned long long a = std::strtoull(r->attr("address").c_str(), nullptr, 16);
            ASSERT_GE(a, prev) << name << " row " << i;
            if (i > 0) {
                // Code sizes are decimal while addresses are hexadecimal, hence the two different
                // bases. Row 0 has no predecessor and is left out.
                unsigned long long size = std::strtoull(table.child(i - 1)->attr("codesize").c_str(), nullptr, 10);
                ASSERT_EQ(prev + size, a) << name << " row " << i;
            }
            prev = a;
            ASSERT_FALSE(r->attr("funname").empty()) << name << " row " << i;
        }
    }
    // Once there are real maps at all, at least twenty are required, so a mostly empty directory
    // cannot pass for full coverage.
    EXPECT_GE(maps, 20);
}

namespace {
// The Rva+Base values of a map's public lines, upper-cased, read with a
// plain scan of the text: the first hex token of at least eight digits after
// the symbol name.
std::set<std::string> rva_base_values(const std::string& path, std::string& load)
{
    std::set<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes the LF alone, so a CR LF file would otherwise leave a CR at the end of
        // the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;)
            w.push_back(t);
        // The load address is the last word of its line. The caller's string stays untouched when
        // the map has no such line.
        if (line.find("Preferred load address is") != std::string::npos && !w.empty())
            load = w.back();
        // Thirteen characters with a colon at index 4 is the shape of 0001:00000000, four digits,
        // a colon and eight digits. Segment table lines have it too, but their third word is a
        // section name such as .text, which the hex test below turns away.
        if (w.size() < 3 || w[0].size() != 13 || w[0][4] != ':')
            continue;
        std::string v = w[2];
        if ((v.size() == 8 || v.size() == 16) && v.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            // The parser writes its addresses in upper case, so the values must match that to be
            // found in the set. toupper needs the cast, as a negative char would be out of its
            // range.
            for (char& ch : v)
                ch = (char)std::toupper((unsigned char)ch);
            out.insert(v);
        }
    }
    return out;
}
}   // namespace

TEST(MapParser, RealMapsPutEveryFunctionInsideACodeSegment)
{
    std::vector<std::string> paths = real_map_paths();
    if (paths.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    for (const std::string& path : paths) {
        xmlnode_t functions, segments;
        map_info_t info;
        ASSERT_TRUE(parse_map(path.c_str(), &functions, &info)) << path;
        ASSERT_TRUE(read_segment_table(path.c_str(), &segments)) << path;
        std::vector<std::pair<unsigned long long, unsigned long long>> code;
        for (int i = 0; i < segments.child_count(); i++) {
            xmlnode_t* s = segments.child(i);
            // Both readers must choose the same address width for one map. Comparing the text
            // lengths shows it: eight digits or sixteen.
            ASSERT_EQ(s->attr("partstart").length(), functions.child(0)->attr("address").length()) << path;
            if (s->attr("partsegment").equals("CODE")) {
                unsigned long long start = std::strtoull(s->attr("partstart").c_str(), nullptr, 16);
                // The end is exclusive: a function starting right at it belongs to the next
                // section.
                code.push_back({start, start + std::strtoull(s->attr("partsize").c_str(), nullptr, 10)});
            }
        }
        for (int i = 0; i < functions.child_count(); i++) {
            // For a load address of 400000, the offset fffff011 in segment 1 gives 0x400000 +
            // 0x1000 + 0xfffff011, which wraps at 32 bits to 400011. That lies below the first
            // section, so the code ranges alone would not accept it.
            unsigned long long a = std::strtoull(functions.child(i)->attr("address").c_str(), nullptr, 16);
            // Discarded funclets are listed at offsets just below their
            // section (0001:fffff011), so in the image's header page.
            bool inside = a >= info.load_address && a < info.load_address + 0x1000;
            for (auto& r : code)
                inside = inside || (a >= r.first && a < r.second);
            ASSERT_TRUE(inside) << path << " row " << i << " at " << functions.child(i)->attr("address").c_str();
        }
    }
}

TEST(MapParser, RealMapsShowTheirOwnRvaBaseValues)
{
    std::vector<std::string> paths = real_map_paths();
    if (paths.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    int wide_maps = 0;
    for (const std::string& path : paths) {
        std::string load;
        std::set<std::string> values = rva_base_values(path, load);
        // Works the width out from the text alone, independently of the parser: sixteen digits
        // whose upper eight are not all zero.
        bool wide = load.size() == 16 && load.compare(0, 8, "00000000") != 0;
        wide_maps += wide;
        xmlnode_t table;
        map_info_t info;
        ASSERT_TRUE(parse_map(path.c_str(), &table, &info)) << path;
        EXPECT_EQ(info.wide, wide) << path;
        for (int i = 0; i < table.child_count(); i++) {
            std::string a = table.child(i)->attr("address").c_str();
            ASSERT_EQ(a.size(), wide ? 16u : 8u) << path << " row " << i;
            // A 32-bit map written with sixteen digits shows their low eight.
            bool listed = values.count(a) || values.count("00000000" + a);
            ASSERT_TRUE(listed) << path << " row " << i << ": " << a;
        }
    }
    // Requires at least one 64-bit map among the real ones, since otherwise the wide branch of
    // this test would go unexercised.
    EXPECT_GE(wide_maps, 1);
}
