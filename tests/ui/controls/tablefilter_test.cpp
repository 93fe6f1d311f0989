// The table filter: plain texts (case, escapes, double-byte characters,
// shown number forms, cell borders), patterns and bad patterns, and the
// narrowing while a text grows giving what a fresh search gives.
#include "ui/controls/tablefilter.h"

#include "common/core/xmlnode.h"
#include "common/script/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FilterTest : testing::Test {
    xmlnode_t table;
    array_t<string_t> keys;
    array_t<int32_t> letters;

    void SetUp() override
    {
        // The second byte of U+4E02 (0x81 0x41) is an "A"; 0x81 0x61 is another character.
        add("app.lib", "CApp::Run(void)", "1024", "a.obj");
        add("\xB2\xE2\xCA\xD4.lib", "\x81\x41", "7", "b.obj");
        add("zlib.lib", "inflate_fast", "2048", "secret.obj");
        add("core.lib", "util::Str::len(void)", "12", "c.obj");
        const char* const k[] = {"dllname", "funname", "codesize"};
        const int32_t l[] = {'s', 's', 'm'};
        for (int i = 0; i < 3; i++) {
            keys.push_back(string_t(k[i]));
            letters.push_back(l[i]);
        }
    }
    void add(const char* dll, const char* fun, const char* size, const char* obj)
    {
        xmlnode_t* row = new xmlnode_t("");
        row->attr("dllname") = dll;
        row->attr("funname") = fun;
        row->attr("codesize") = size;
        row->attr("objname") = obj;
        table.append_child(row);
    }
    std::string shown_rows(table_filter_t& filter)
    {
        std::string out;
        for (int r = 0; r < filter.rows(); r++)
            if (filter.shown[r])
                out += (char)('0' + r);
        return out;
    }
};

TEST_F(FilterTest, TextsAndPatterns)
{
    struct {
        const char* typed;
        filter_kind_t kind;
        const char* rows;   // the row numbers shown
    } const cases[] = {
        {"", FILTER_NONE, "0123"},
        {"capp", FILTER_TEXT, "0"},
        {"RUN(VOID)", FILTER_TEXT, "0"},
        {"(void)", FILTER_TEXT, "03"},   // brackets are plain characters
        {".", FILTER_TEXT, "0123"},      // and so is a dot
        {"a.l", FILTER_TEXT, ""},
        {"1,024", FILTER_TEXT, "0"},   // numbers as the column shows them
        {"1024", FILTER_TEXT, ""},
        {"a", FILTER_TEXT, "02"},   // not the second byte of row 1's character
        {"\x81\x41", FILTER_TEXT, "1"},
        {"\x81\x61", FILTER_TEXT, ""},   // a double-byte character is never folded
        {"\xCA\xD4", FILTER_TEXT, "1"},
        {"\xE2\xCA", FILTER_TEXT, ""},       // halves of two characters
        {"secret", FILTER_TEXT, ""},         // a column the table does not show
        {"lib\tinflate", FILTER_TEXT, ""},   // never across two cells
        {"libinflate", FILTER_TEXT, ""},
        {"zzz", FILTER_TEXT, ""},
        {"/", FILTER_TEXT, ""},
        {"/^CAPP::/", FILTER_PATTERN, ""},   // a row starts with its library
        {"/^core\\.lib/", FILTER_PATTERN, "3"},
        {"/run|fast/", FILTER_PATTERN, "02"},
        {"/\\d,\\d{3}/", FILTER_PATTERN, "02"},
        {"/a/", FILTER_PATTERN, "02"},          // not the trail byte "A" of row 1's character
        {"/\\x41/", FILTER_PATTERN, "02"},      // nor is it an "A" written as a byte
        {"/^..\\.lib/", FILTER_PATTERN, "1"},   // a dot takes a double-byte character whole
        {"/^.{4}\\.lib/", FILTER_PATTERN, "23"},
        {"/[^\\x00-\\x7f]\\./", FILTER_PATTERN, "1"},
        {"/\\xE2\\xCA/", FILTER_PATTERN, ""},   // halves of two characters
        {"/(zlib|core)\\.lib\\tu/", FILTER_PATTERN, "3"},
        {"/fast\\t2,048$/", FILTER_PATTERN, "2"},   // "$" ends the row's last cell
        {"/\\t$/", FILTER_PATTERN, ""},             // no tab follows it
        {"/^\\t/", FILTER_PATTERN, ""},             // nor goes before the first
        {"/lib\\t\\S+\\(void\\)/", FILTER_PATTERN, "03"},
        {"/in.?flate|cap+/", FILTER_PATTERN, "02"},
        {"/^[a-z]+\\.lib/", FILTER_PATTERN, "023"},   // a literal (".lib") that every row holds
        {"/qqq/", FILTER_PATTERN, ""},
        {"//", FILTER_PATTERN, "0123"},
        {"/[unclosed/", FILTER_BAD_PATTERN, "0123"},
        {"/(/", FILTER_BAD_PATTERN, "0123"},
        {"/(a)\\1/", FILTER_BAD_PATTERN, "0123"},   // back references are not read
        {"/a**/", FILTER_BAD_PATTERN, "0123"},
    };
    table_filter_t filter;
    filter.build(table.children.begin(), table.child_count(), keys, letters);
    for (const auto& c : cases) {
        table_filter_t fresh;
        fresh.build(table.children.begin(), table.child_count(), keys, letters);
        EXPECT_EQ(fresh.apply(c.typed), c.kind) << c.typed;
        EXPECT_EQ(shown_rows(fresh), c.rows) << c.typed;
        EXPECT_EQ(fresh.matched, (int)std::strlen(c.rows)) << c.typed;
        // The same index, one text after another, answers as a fresh one.
        filter.apply(c.typed);
        EXPECT_EQ(shown_rows(filter), c.rows) << "after the text before: " << c.typed;
    }
}

TEST_F(FilterTest, TypingOnAndBackGivesFreshAnswers)
{
    // Grows (narrowed search), shrinks, and grows into another word.
    const char* const typed[] = {"l", "li", "lib", "li", "l", "le", "len", "len(", "", "n", "na"};
    table_filter_t filter;
    filter.build(table.children.begin(), table.child_count(), keys, letters);
    for (const char* t : typed) {
        filter.apply(t);
        table_filter_t fresh;
        fresh.build(table.children.begin(), table.child_count(), keys, letters);
        fresh.apply(t);
        EXPECT_EQ(shown_rows(filter), shown_rows(fresh)) << t;
        EXPECT_EQ(filter.matched, fresh.matched) << t;
    }
}

// Built from a column table in a shown order, the filter reads the very
// text it reads from the same rows as records: tabs in cells, shown number
// forms, a key the table lacks, and an order that skips and repeats rows.
TEST_F(FilterTest, ATableInItsShownOrderReadsAsItsRecords)
{
    add("tab\tin.lib", "line\nfeed", "1234567", "d.obj");
    add("", "", "", "");
    table_t columns;
    const char* const names[] = {"dllname", "funname", "codesize", "objname"};
    for (const char* n : names)
        columns.add_column(n);
    columns.add_rows(table.child_count());
    for (int r = 0; r < table.child_count(); r++)
        for (int c = 0; c < 4; c++) {
            const string_t& v = table.child(r)->attr(names[c]);
            columns.set_cell(r, c, v.c_str(), v.length());
        }
    keys.push_back(string_t("classname"));   // in neither
    letters.push_back('s');
    array_t<int32_t> order;
    xmlnode_t records;
    for (int r : {5, 2, 0, 4, 2})
        order.push_back(r);
    table_rows(columns, &records, &order);
    table_filter_t from_records, from_table;
    from_records.build(records.children.begin(), records.child_count(), keys, letters);
    from_table.build(columns, order, keys, letters);
    EXPECT_EQ(std::string(from_table.text.begin(), (size_t)from_table.text.count()),
              std::string(from_records.text.begin(), (size_t)from_records.text.count()));
    for (const char* typed : {"lib", "1,234", "/^tab in/", "zz"}) {
        from_records.apply(typed);
        from_table.apply(typed);
        EXPECT_EQ(shown_rows(from_table), shown_rows(from_records)) << typed;
    }
}

TEST(FilterEmpty, NoRowsNoMatches)
{
    table_filter_t filter;
    array_t<string_t> keys;
    array_t<int32_t> letters;
    filter.build(nullptr, 0, keys, letters);
    EXPECT_EQ(filter.apply("x"), FILTER_TEXT);
    EXPECT_EQ(filter.matched, 0);
    EXPECT_EQ(filter.apply("/x/"), FILTER_PATTERN);
    EXPECT_EQ(filter.matched, 0);
}

}   // namespace

// Rows enough for several threads' shares: each line sits where its start
// says, folded, with cell tabs and the shown number forms, and the last
// rows are found as the first are.
TEST(FilterLines, EveryRowOfALargeTableIsItsOwnLine)
{
    const int kRows = 50000;
    table_t t;
    const int name = t.add_column("name"), size = t.add_column("size");
    t.add_rows(kRows);
    for (int r = 0; r < kRows; r++) {
        const std::string n = r % 5 == 0 ? "" : "Fn" + std::to_string(r) + (r % 7 ? "" : "\tX");
        const std::string s = std::to_string(r * 1000 + 7);
        t.set_cell(r, name, n.data(), (int)n.size());
        t.set_cell(r, size, s.data(), (int)s.size());
    }
    array_t<string_t> keys;
    keys.push_back(string_t("size"));
    keys.push_back(string_t("name"));
    array_t<int32_t> letters;
    letters.push_back('m');
    letters.push_back('s');
    array_t<int32_t> order;
    for (int r = kRows - 1; r >= 0; r--)
        order.push_back(r);
    table_filter_t f;
    f.build(t, order, keys, letters);
    ASSERT_EQ(f.rows(), kRows);
    auto grouped = [](long long v) {
        std::string d = std::to_string(v), out;
        for (size_t i = 0; i < d.size(); i++) {
            if (i > 0 && (d.size() - i) % 3 == 0)
                out += ',';
            out += d[i];
        }
        return out;
    };
    std::string expected;
    for (int i = 0; i < kRows; i++) {
        const int r = kRows - 1 - i;
        ASSERT_EQ(f.starts[i], (int64_t)expected.size()) << i;
        expected += grouped((long long)r * 1000 + 7) + "\t";
        expected += (r % 5 == 0 ? "" : "fn" + std::to_string(r) + (r % 7 ? "" : " x")) + "\t\n";
    }
    ASSERT_EQ(f.starts[kRows], (int64_t)expected.size());
    EXPECT_EQ(std::string(f.text.begin(), (size_t)f.text.count()), expected);
    EXPECT_EQ(f.apply("/^1,007\tfn1$/"), FILTER_PATTERN);
    EXPECT_EQ(f.matched, 1);
    EXPECT_EQ(f.shown[kRows - 2], 1);
    f.apply("49,999,007");
    EXPECT_EQ(f.matched, 1);
    EXPECT_EQ(f.shown[0], 1);
}
