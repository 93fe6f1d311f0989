// The crash-address lookup: normalisation, the strict comparison, row order.
#include "mapfile/crashlookup.h"

#include <gtest/gtest.h>

namespace {
void add_row(xmlnode_t& table, const char* fun, const char* size, const char* address)
{
    xmlnode_t* r = new xmlnode_t("", &table);
    r->attr("funname") = fun;
    r->attr("codesize") = size;
    r->attr("address") = address;
}
}   // namespace

TEST(CrashLookup, FindsTheFunctionStrictlyBelow)
{
    xmlnode_t table;
    add_row(table, "first", "2608", "00401000");
    add_row(table, "second", "0", "00401A30");
    struct {
        const char* typed;
        crash_lookup_t result;
        int row;
        const char* normalised;
    } cases[] = {
        {"401a2f", CRASH_FOUND, 0, "00401a2f"},
        {"0x401a30", CRASH_FOUND, 0, "00401a30"},   // equal to a start: the function before it
        {"401a31", CRASH_FOUND, 1, "00401a31"},
        {"401000", CRASH_NOT_FOUND, -1, "00401000"},
        {"400fff", CRASH_NOT_FOUND, -1, "00400fff"},
        {"0X401001", CRASH_FOUND, 0, "0X401001"},   // upper-case X stays and reads as a 0 digit
        {"0x1234567890", CRASH_NOT_FOUND, -1, "1234567890"},   // more than eight digits: target 0
        {"", CRASH_NOT_FOUND, -1, "00000000"},
    };
    for (auto& c : cases) {
        int row = -1;
        string_t normalised;
        EXPECT_EQ(find_crash_row(&table, c.typed, &row, &normalised), c.result) << c.typed;
        EXPECT_EQ(row, c.row) << c.typed;
        EXPECT_STREQ(normalised.c_str(), c.normalised) << c.typed;
    }
}

TEST(CrashLookup, RowOrderDoesNotMatter)
{
    // Sorted by code size, the rows no longer follow their addresses.
    xmlnode_t table;
    add_row(table, "big", "4096", "00402000");
    add_row(table, "small", "16", "00401000");
    add_row(table, "mid", "512", "00403000");
    int row = -1;
    ASSERT_EQ(find_crash_row(&table, "00402abc", &row, nullptr), CRASH_FOUND);
    EXPECT_EQ(row, 0);
    ASSERT_EQ(find_crash_row(&table, "401fff", &row, nullptr), CRASH_FOUND);
    EXPECT_EQ(row, 1);
    ASSERT_EQ(find_crash_row(&table, "ffffffff", &row, nullptr), CRASH_FOUND);
    EXPECT_EQ(row, 2);
}

TEST(CrashLookup, EmptyTablesAndMalformedRows)
{
    xmlnode_t empty;
    EXPECT_EQ(find_crash_row(&empty, "401000", nullptr, nullptr), CRASH_NOT_FOUND);
    EXPECT_EQ(find_crash_row(nullptr, "401000", nullptr, nullptr), CRASH_NOT_FOUND);
    xmlnode_t table;
    add_row(table, "ok", "0", "00401000");
    add_row(table, "short", "0", "401000");
    int row = 7;
    EXPECT_EQ(find_crash_row(&table, "402000", &row, nullptr), CRASH_BAD_ROW);
    EXPECT_EQ(row, 7);   // nothing is chosen when a row is malformed
    xmlnode_t missing;
    (new xmlnode_t("", &missing))->attr("funname") = "no address";
    EXPECT_EQ(find_crash_row(&missing, "402000", nullptr, nullptr), CRASH_BAD_ROW);
}
