// The crash-address lookup: the typed forms, the rule at a function's start,
// offsets, rebasing, return addresses, stack lines, and the real maps.
#include "mapfile/crashlookup.h"

#include "tests/support/real_maps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The new node takes the table as its parent and is not stored here, so a row is later reached by
// its position: the first call makes child 0, the second child 1. The address goes in as raw text,
// which lets a test store a short or non-hex one on purpose.
void add_row(xmlnode_t& table, const char* cls, const char* fun, const char* size, const char* address)
{
    xmlnode_t* r = new xmlnode_t("", &table);
    r->attr("funname") = fun;
    r->attr("classname") = cls;
    r->attr("codesize") = size;
    r->attr("address") = address;
}

// Any status but CRASH_FOUND gives "-", so a row of -1 is not used as an index, and the case
// tables can write "-" for a miss. The returned pointer refers to the row's own attribute and is
// good only while the table lives and that attribute is unchanged.
const char* name_of(const xmlnode_t& table, const crash_answer_t& a)
{
    return a.status == CRASH_FOUND ? table.child(a.row)->attr("funname").c_str() : "-";
}
}   // namespace

TEST(CrashLookup, TypedForms)
{
    // The normalised width follows the digits typed, not the value: 401a2f becomes eight digits,
    // while 0000000000401000 keeps all sixteen though its value would fit in eight. An offset gets
    // no padding, just upper-case digits after "+0x", with the module name in front as it was
    // typed and the blanks around the plus dropped.
    struct {
        const char* typed;
        uint64_t value;
        bool offset;
        const char* module;
        const char* normalised;
    } good[] = {
        {"401a2f", 0x401a2f, false, "", "00401A2F"},
        {"0x401A30", 0x401a30, false, "", "00401A30"},
        {"0X401000", 0x401000, false, "", "00401000"},
        {"7", 7, false, "", "00000007"},
        {"  00000001`40001000 \t\r\n", 0x140001000ull, false, "", "0000000140001000"},
        {"0x00000001`40001000", 0x140001000ull, false, "", "0000000140001000"},
        {"0000000000401000", 0x401000, false, "", "0000000000401000"},
        {"FFFFFFFFFFFFFFFF", ~0ull, false, "", "FFFFFFFFFFFFFFFF"},
        {"hl.dll+0x1a2b", 0x1a2b, true, "hl.dll", "hl.dll+0x1A2B"},
        {"+0x10", 0x10, true, "", "+0x10"},
        {" app + 1c ", 0x1c, true, "app", "app+0x1C"},
    };
    for (auto& c : good) {
        crash_address_t a;
        // ASSERT, not EXPECT, because the fields of the address mean nothing after a failed parse.
        ASSERT_TRUE(parse_crash_address(c.typed, -1, a)) << c.typed;
        EXPECT_EQ(a.value, c.value) << c.typed;
        EXPECT_EQ(a.offset, c.offset) << c.typed;
        EXPECT_STREQ(a.module.c_str(), c.module) << c.typed;
        EXPECT_STREQ(a.normalised.c_str(), c.normalised) << c.typed;
    }
    // The rejects mark the edges of the grammar. Seventeen digits overflow 64 bits, with or
    // without a module. A backtick needs digits on both sides, may occur once and is not allowed
    // in an offset. A plus needs digits after it and may not repeat. A module name holds neither a
    // blank nor "!", and blanks may not split a number or follow its prefix.
    const char* bad[] = {"",       "   ",   "0x",     "12345678901234567", "40zz00",         "`401000", "401000`",
                         "1`2`3",  "+",     "+0x",    "ntdll!Foo+0x14",    "a b+0x1",        "-401000", "0x0x1",
                         "1+2+3",  "x+0x`1", "401 000", "0x 401000",        "mod+0x12345678901234567"};
    for (const char* t : bad) {
        crash_address_t a;
        EXPECT_FALSE(parse_crash_address(t, -1, a)) << "'" << t << "'";
    }
    // A null text is refused like an empty one, with false, so a caller need not test the pointer
    // first.
    crash_address_t none;
    EXPECT_FALSE(parse_crash_address(nullptr, -1, none));
}

TEST(CrashLookup, ThirtyTwoBitMap)
{
    // The sizes join the functions end to end: 0x401000 + 2608 (0xA30) is 0x401A30, and 0x401A30 +
    // 1488 (0x5D0) is 0x402000. The last row has size 0 and must still answer for what lies above
    // it, which shows that a function reaches to the next start and not to the end of its own
    // size.
    xmlnode_t table;
    add_row(table, "", "first", "2608", "00401000");
    add_row(table, "CApp", "Run(void)", "1488", "00401A30");
    add_row(table, "", "last", "0", "00402000");
    crash_index_t index(&table);
    crash_options_t base;
    // An offset is added to this base: +0x1a30 becomes 0x401A30, the start of Run, and +0xfff
    // becomes 0x400FFF, which lies below the first function.
    base.load_address = 0x400000;
    crash_options_t rebased = base;
    rebased.rebase = true;
    // With rebasing, a typed address is moved from the actual base to the map's own: 0x10001A31 -
    // 0x10000000 + 0x400000 = 0x401A31, one byte into Run. An address under the actual base has no
    // place in the map and is a miss.
    rebased.actual_base = 0x10000000;
    crash_options_t ret = base;
    // A return address points behind its call, so a function that starts exactly there is passed
    // over in favour of the one before it. The offset is still counted from the typed address:
    // 0x401A30 - 0x401000 = 0xA30. Address 0 must not wrap around to the top of the range and land
    // in the last function.
    ret.return_address = true;
    // A function of "-" stands for a miss, and the offset beside it is then not compared.
    struct {
        const char* typed;
        const crash_options_t* options;
        const char* function;
        uint64_t offset;
    } cases[] = {
        {"401a30", &base, "Run(void)", 0},   // a function's first instruction is its own
        {"401000", &base, "first", 0},
        {"401a2f", &base, "first", 0xa2f},
        {"401a31", &base, "Run(void)", 1},
        {"400fff", &base, "-", 0},           // below the first function
        {"402000", &base, "last", 0},
        {"7fffffff", &base, "last", 0x7fbfdfff},
        {"100401a30", &base, "-", 0},        // no 32-bit image reaches above 32 bits
        {"+0x1a30", &base, "Run(void)", 0},
        {"demo.exe+0x1000", &base, "first", 0},
        {"+0xfff", &base, "-", 0},
        {"10001a31", &rebased, "Run(void)", 1},
        {"+0x1a31", &rebased, "Run(void)", 1},   // offsets need no rebasing
        {"0fffffff", &rebased, "-", 0},      // below the module as loaded
        {"401a30", &ret, "first", 0xa30},    // a call at the end of first returns here
        {"401a31", &ret, "Run(void)", 1},
        {"401000", &ret, "-", 0},
        {"0", &ret, "-", 0},
    };
    for (auto& c : cases) {
        crash_address_t a;
        ASSERT_TRUE(parse_crash_address(c.typed, -1, a)) << c.typed;
        // One index serves all the cases; only the address and the options change from one lookup
        // to the next.
        crash_answer_t answer = crash_lookup(index, a, *c.options);
        EXPECT_STREQ(name_of(table, answer), c.function) << c.typed;
        // A miss has no offset worth checking, so its English message is checked in its place.
        if (answer.status == CRASH_FOUND) {
            EXPECT_EQ(answer.offset, c.offset) << c.typed;
        } else {
            EXPECT_STREQ(answer.english, "Not find crash address!") << c.typed;
        }
    }
}

TEST(CrashLookup, SixtyFourBitMap)
{
    xmlnode_t table;
    add_row(table, "", "mainCRTStartup", "32", "0000000140001000");
    add_row(table, "Foo", "Bar(int)", "0", "0000000140001020");
    crash_index_t index(&table);
    crash_options_t o;
    // Offsets count from this base: 0x140000000 + 0x103C = 0x14000103C, which is 0x1C past the
    // start of Bar.
    o.load_address = 0x140000000ull;
    // Addresses above 32 bits are accepted for a wide map. The 32-bit test leaves this flag at its
    // default and expects 100401a30 to be a miss.
    o.wide = true;
    crash_options_t rebased = o;
    rebased.rebase = true;
    // The same rebasing with bases that need 64 bits: 0x7FF612341024 - 0x7FF612340000 +
    // 0x140000000 = 0x140001024, four bytes into Bar. One byte under the first function,
    // 0x7FF612340FFF, becomes 0x140000FFF and is a miss.
    rebased.actual_base = 0x7ff612340000ull;
    struct {
        const char* typed;
        const crash_options_t* options;
        const char* function;
        uint64_t offset;
    } cases[] = {
        {"00000001`40001020", &o, "Bar(int)", 0},
        {"140001000", &o, "mainCRTStartup", 0},
        {"40001000", &o, "-", 0},   // the low half alone is another address
        {"app.exe+0x103c", &o, "Bar(int)", 0x1c},
        {"00007ff6`12341024", &rebased, "Bar(int)", 4},
        {"7ff612340fff", &rebased, "-", 0},
    };
    for (auto& c : cases) {
        crash_address_t a;
        ASSERT_TRUE(parse_crash_address(c.typed, -1, a)) << c.typed;
        crash_answer_t answer = crash_lookup(index, a, *c.options);
        EXPECT_STREQ(name_of(table, answer), c.function) << c.typed;
        if (answer.status == CRASH_FOUND) {
            EXPECT_EQ(answer.offset, c.offset) << c.typed;
        }
    }
    // The location text joins class and function with "::" and adds the offset in upper-case hex.
    // Both parts are optional: the second check has an empty class and a zero offset, and must
    // give the bare function name without "::" or "+0x0".
    crash_address_t a;
    ASSERT_TRUE(parse_crash_address("app.exe+0x103c", -1, a));
    crash_answer_t answer = crash_lookup(index, a, o);
    string_t location;
    crash_location_text(table.child(answer.row), answer.offset, location);
    EXPECT_STREQ(location.c_str(), "Foo::Bar(int)+0x1C");
    crash_location_text(table.child(0), 0, location);
    EXPECT_STREQ(location.c_str(), "mainCRTStartup");
}

TEST(CrashLookup, OffsetsOfAnotherModuleAreNotLookedUp)
{
    xmlnode_t table;
    // The only function starts 0x1000 above the load address used below, so +0x1000 hits it
    // exactly and the module name alone decides each case.
    add_row(table, "", "first", "0", "10001000");
    crash_index_t index(&table);
    // Names are compared without directory, file extension or letter case, and an underscore typed
    // for a dot still matches. The map's own name is not shortened at its last dot, so
    // PEParser.Tests is another module than PEParser.Tests.Dllx64. Where either side names no
    // module, the offset is accepted.
    struct {
        const char* image;   // the map's module name
        const char* typed;
        crash_lookup_t status;
    } cases[] = {
        {"hl", "hl.dll+0x1000", CRASH_FOUND},
        {"hl", "HL.DLL+0x1000", CRASH_FOUND},
        {"hl", "C:\\game\\valve\\dlls\\hl.dll+0x1000", CRASH_FOUND},
        {"hl", "hl+0x1000", CRASH_FOUND},
        {"hl", "+0x1000", CRASH_FOUND},
        {"hl", "client.dll+0x1000", CRASH_OTHER_MODULE},
        {"hl", "ntdll+0x1000", CRASH_OTHER_MODULE},
        {"hl", "hl2.dll+0x1000", CRASH_OTHER_MODULE},
        {"PEParser.Tests.Dllx64", "PEParser_Tests_Dllx64+0x1000", CRASH_FOUND},   // as the debugger names it
        {"PEParser.Tests.Dllx64", "PEParser.Tests.Dllx64.dll+0x1000", CRASH_FOUND},
        {"PEParser.Tests.Dllx64", "PEParser.Tests+0x1000", CRASH_OTHER_MODULE},
        {"", "anything.dll+0x1000", CRASH_FOUND},   // a map that names no module
    };
    for (auto& c : cases) {
        crash_options_t o;
        o.load_address = 0x10000000;
        o.module = c.image;
        crash_address_t a;
        ASSERT_TRUE(parse_crash_address(c.typed, -1, a)) << c.typed;
        crash_answer_t answer = crash_lookup(index, a, o);
        EXPECT_EQ(answer.status, c.status) << c.image << " " << c.typed;
        // A refusal carries no row, so that a caller cannot show a function of the wrong module,
        // and its message has separate English and Chinese texts.
        if (c.status == CRASH_OTHER_MODULE) {
            EXPECT_EQ(answer.row, -1);
            EXPECT_STRNE(answer.english, answer.chinese);
        }
    }
}

TEST(CrashLookup, RowOrderDoesNotMatter)
{
    // Sorted by code size, the rows no longer follow their addresses.
    xmlnode_t table;
    // The starts run 0x402000, 0x401000, 0x403000. A search that took the rows as already
    // ascending would go wrong here, so the index has to order the starts itself and still report
    // the row's position in the table.
    add_row(table, "", "big", "4096", "00402000");
    add_row(table, "", "small", "16", "00401000");
    add_row(table, "", "mid", "512", "00403000");
    crash_options_t o;
    // crash_lookup_text takes the table and the typed text in one call. 0x402ABC lies between
    // 0x402000 and 0x403000, so row 0 answers. 0x401FFF belongs to "small", although its 16 bytes
    // end long before that address.
    EXPECT_STREQ(name_of(table, crash_lookup_text(&table, "00402abc", o)), "big");
    EXPECT_STREQ(name_of(table, crash_lookup_text(&table, "401fff", o)), "small");
    EXPECT_STREQ(name_of(table, crash_lookup_text(&table, "ffffffff", o)), "mid");
}

TEST(CrashLookup, MessagesForEveryFailure)
{
    xmlnode_t table;
    add_row(table, "", "ok", "0", "00401000");
    crash_options_t o;
    // The table is part of each case so that a null one can be tried as well; that reports a plain
    // miss rather than bad input.
    struct {
        const xmlnode_t* table;
        const char* typed;
        crash_lookup_t status;
    } cases[] = {
        {&table, "", CRASH_BAD_INPUT},
        {&table, "0x", CRASH_BAD_INPUT},
        {&table, "40zz00", CRASH_BAD_INPUT},
        {&table, "400000", CRASH_NOT_FOUND},
        {nullptr, "401000", CRASH_NOT_FOUND},   // no map loaded
    };
    // Whatever the failure, the row is -1 and both languages have a text of their own, so a caller
    // can show the message without looking at the status.
    for (auto& c : cases) {
        crash_answer_t a = crash_lookup_text(c.table, c.typed, o);
        EXPECT_EQ(a.status, c.status) << c.typed;
        EXPECT_EQ(a.row, -1) << c.typed;
        EXPECT_STRNE(a.english, "") << c.typed;
        EXPECT_STRNE(a.chinese, "") << c.typed;
        EXPECT_STRNE(a.english, a.chinese) << c.typed;
    }
    // The second address has six digits where the first has eight. The row named "ok" could answer
    // for 0x402000, yet the malformed neighbour spoils the whole lookup, since the function that
    // really owns the address might be the unreadable one.
    xmlnode_t bad;
    add_row(bad, "", "ok", "0", "00401000");
    add_row(bad, "", "short", "0", "401000");
    crash_answer_t a = crash_lookup_text(&bad, "402000", o);
    EXPECT_EQ(a.status, CRASH_BAD_ROW);
    EXPECT_EQ(a.row, -1);   // nothing is chosen when a row is malformed
    // A row without an address attribute counts as malformed and is not skipped.
    xmlnode_t missing;
    (new xmlnode_t("", &missing))->attr("funname") = "no address";
    EXPECT_EQ(crash_lookup_text(&missing, "402000", o).status, CRASH_BAD_ROW);
    // The width is right this time, but G is no hex digit.
    xmlnode_t nothex;
    add_row(nothex, "", "x", "0", "0040100G");
    EXPECT_EQ(crash_lookup_text(&nothex, "402000", o).status, CRASH_BAD_ROW);
}

TEST(CrashLookup, AddressesInPastedStackLines)
{
    // The first thing in the line that looks like an address wins. Frame numbers such as 00 or 3
    // and short hex words such as "cafe" are passed over, while a short number that is the whole
    // line, 401a2f, is taken. An offset counts only behind a module name, not behind a symbol
    // (app!main+0x14) or a source line number.
    struct {
        const char* line;
        const char* taken;   // the address text taken, or null for a line without one
    } cases[] = {
        {" # Child-SP          RetAddr           Call Site", nullptr},
        {"00 00000000`0014f8c8 00000001`40001234 app!main+0x14", "00000000`0014f8c8"},
        {" 0  hl.dll + 0x1a2b3", "hl.dll+0x1a2b3"},
        {"    eip = 0x1001a2b3   esp = 0x0019f6c0", "0x1001a2b3"},
        {"app.exe!Foo() Line 12 + 0x1c bytes\tC++", nullptr},
        {"frame 3 at 0040102a in main", "0040102a"},
        {"[0x00401000] (crash)", "0x00401000"},
        {"#2  hl.dll+0x1a2b", "hl.dll+0x1a2b"},
        {"401a2f", "401a2f"},
        {"  deadbeef  ", "deadbeef"},
        {"add cafe bead", nullptr},
        {"", nullptr},
        {"\r", nullptr},
    };
    for (auto& c : cases) {
        crash_address_t a;
        bool found = find_address_in_line(c.line, -1, a);
        EXPECT_EQ(found, c.taken != nullptr) << c.line;
        // The text is compared only if something was found and something was expected; the check
        // above already reports a disagreement between the two.
        if (found && c.taken) {
            EXPECT_STREQ(a.text.c_str(), c.taken) << c.line;
        }
    }
    // Once the blanks around the plus are gone, the pick must still be an offset with its value
    // set, and the leading frame number 0 must not have been taken for the address.
    crash_address_t a;
    ASSERT_TRUE(find_address_in_line(" 0  hl.dll + 0x1a2b3", -1, a));
    EXPECT_TRUE(a.offset);
    EXPECT_EQ(a.value, 0x1a2b3u);
}

TEST(CrashLookup, EveryFunctionStartOfTheRealMapsNamesThatFunction)
{
    std::vector<std::string> paths = real_map_paths();
    // The real maps may be absent on a machine, and the test is then skipped and does not fail.
    if (paths.empty())
        GTEST_SKIP() << "no real maps in " << real_maps_dir();
    for (const std::string& path : paths) {
        xmlnode_t table;
        map_info_t info;
        ASSERT_TRUE(parse_map(path.c_str(), &table, &info)) << path;
        crash_index_t index(&table);
        // One malformed row would turn all the lookups below into CRASH_BAD_ROW, so the index is
        // checked first.
        ASSERT_FALSE(index.bad_row) << path;
        crash_options_t o;
        // Base, width and module name come from the map itself, as they differ from one map to the
        // next.
        o.load_address = info.load_address;
        o.wide = info.wide;
        o.module = info.module.c_str();
        ASSERT_FALSE(info.module.empty()) << path;   // every linker map names its image first
        for (int i = 0; i < table.child_count(); i++) {
            xmlnode_t* row = table.child(i);
            crash_address_t a;
            // The row's own address text is parsed as if a user had typed it, so the map's
            // notation has to be valid input too.
            ASSERT_TRUE(parse_crash_address(row->attr_or_null("address"), -1, a)) << path << " row " << i;
            crash_answer_t answer = crash_lookup(index, a, o);
            ASSERT_EQ(answer.status, CRASH_FOUND) << path << " row " << i;
            // Of several symbols at one address the one that owns the code
            // (the last, with the code size) answers.
            int expect = i;
            // Rows at one address stand next to each other in a parsed map, so walking forward
            // reaches the last of them. If rows 4, 5 and 6 share a start, a lookup from any of the
            // three must give row 6.
            while (expect + 1 < table.child_count() && table.child(expect + 1)->attr("address").equals(row->attr("address")))
                expect++;
            ASSERT_EQ(answer.row, expect) << path << " row " << i;
            ASSERT_EQ(answer.offset, 0u) << path << " row " << i;
        }
        // The column table of the same map is indexed as its records are.
        table_t columns;
        ASSERT_TRUE(parse_map(path.c_str(), &columns)) << path;
        const crash_index_t by_column(columns);
        ASSERT_FALSE(by_column.bad_row) << path;
        // The counts have to agree before the loop, which reads both indexes by the same position;
        // starts and order run in parallel.
        ASSERT_EQ(by_column.starts.count(), index.starts.count()) << path;
        for (int i = 0; i < index.starts.count(); i++) {
            ASSERT_EQ(by_column.starts[i], index.starts[i]) << path << " row " << i;
            ASSERT_EQ(by_column.order[i], index.order[i]) << path << " row " << i;
        }
    }
}

namespace {
// A function table by column: class, function, address per row.
void fill_table(table_t& table, const std::vector<std::array<const char*, 3>>& rows)
{
    // There is no codesize column: the lookup has to manage with names and addresses. add_column
    // returns the index that set_cell takes below.
    const int cls = table.add_column("classname"), fun = table.add_column("funname"),
              address = table.add_column("address");
    // The first new row is added to each row number, so the helper also works on a table that
    // already has rows.
    const int first = table.add_rows((int)rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const int r = first + (int)i;
        table.set_cell(r, cls, rows[i][0], (int)std::strlen(rows[i][0]));
        table.set_cell(r, fun, rows[i][1], (int)std::strlen(rows[i][1]));
        table.set_cell(r, address, rows[i][2], (int)std::strlen(rows[i][2]));
    }
}
}   // namespace

// The index of a column table, read through the rows a list shows (sorted,
// filtered), answers as the records of those rows in that order do: twins
// at one address give the one shown last, a hidden row is never the answer,
// and a malformed cell counts only while it is shown.
TEST(CrashLookup, TableIndexOverShownRowsAnswersAsTheirRecords)
{
    table_t table;
    // Rows 1 and 2 share a start and a function name but differ in class, so the location text
    // tells which twin answered. Row 4 has a six-digit address and is malformed.
    fill_table(table, {{"A", "first", "00401000"},
                       {"A", "twin", "00401a30"},
                       {"B", "twin", "00401a30"},
                       {"", "third", "00402000"},
                       {"", "bad", "401a30"}});
    const crash_index_t index(table);
    // The flag covers the whole table, row 4 included. A lookup over shown rows must not fail
    // because of it unless row 4 is among them, which is what the last order tries.
    EXPECT_TRUE(index.bad_row);
    // Each list holds table rows in display order. In {2, 0, 3, 1} the twins stand at positions 0
    // and 3, so 0x401A30 is answered by position 3, table row 1, of class A. In {0, 1, 2, 3} it is
    // position 2, of class B.
    const std::vector<std::vector<int32_t>> orders = {
        {0, 1, 2, 3},      // as loaded, without the bad row
        {3, 2, 1, 0},      // sorted the other way
        {2, 0, 3, 1},      // twins apart
        {0, 3},            // filtered: no twin shown
        {1},               // one row
        {},                // a filter that matches nothing
        {0, 1, 2, 3, 4},   // the bad row shown
    };
    const char* typed[] = {"400fff", "401000", "401a2f", "401a30", "401fff", "402001", "ffffffff", "+0x1a31"};
    crash_options_t o;
    o.load_address = 0x400000;
    for (size_t i = 0; i < orders.size(); i++) {
        array_t<int32_t> shown;
        for (int32_t r : orders[i])
            shown.push_back(r);
        xmlnode_t records;
        // The shown rows are copied out as records in the same order; an index built freshly from
        // them gives the expected answer.
        table_rows(table, &records, &shown);
        for (bool return_address : {false, true}) {
            o.return_address = return_address;
            for (const char* t : typed) {
                SCOPED_TRACE("order " + std::to_string(i) + " " + t + (return_address ? " return" : ""));
                crash_address_t a;
                ASSERT_TRUE(parse_crash_address(t, -1, a));
                const crash_answer_t want = crash_lookup(crash_index_t(&records), a, o);
                // The index was built once over the full table, and only the list of shown rows
                // varies. An order or a filter must not need a new index.
                const crash_answer_t got = crash_lookup_text(index, t, o, &shown);
                EXPECT_EQ(got.status, want.status);
                // Both rows are positions in the shown list, not table rows, which is why the
                // location below goes through shown[got.row].
                EXPECT_EQ(got.row, want.row);
                EXPECT_EQ(got.offset, want.offset);
                EXPECT_STREQ(got.english, want.english);
                // Without a function the row is -1, which must not be used as an index into the
                // list or the records.
                if (got.status != CRASH_FOUND)
                    continue;
                string_t from_table, from_record;
                crash_location_text(table, shown[got.row], got.offset, from_table);
                crash_location_text(records.child(want.row), want.offset, from_record);
                EXPECT_STREQ(from_table.c_str(), from_record.c_str());
            }
        }
    }
    // The whole table in row order, as the command line looks it up.
    table_t good;
    fill_table(good, {{"A", "first", "00401000"}, {"B", "twin", "00401a30"}, {"B", "twin2", "00401a30"}});
    const crash_index_t whole(good);
    EXPECT_FALSE(whole.bad_row);
    // With no list of shown rows the answer is a table row. Rows 1 and 2 both start at 0x401A30,
    // so the later one, row 2, answers, and 0x401A31 is one byte into it.
    const crash_answer_t a = crash_lookup_text(whole, "401a31", crash_options_t());
    ASSERT_EQ(a.status, CRASH_FOUND);
    EXPECT_EQ(a.row, 2);
    string_t where;
    crash_location_text(good, a.row, a.offset, where);
    EXPECT_STREQ(where.c_str(), "B::twin2+0x1");
}
