// The table writers of --format: every byte escaped, every table readable
// back by a JSON parser and a CSV reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/cli_format.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"
#include "tests/support/json_csv.h"

namespace {

std::string written(cli_format_t format, const xmlnode_t* table, const char* columns, const xmlnode_t* totals = nullptr)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    write_table(f, format, table, columns, totals);
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

// Names as the parser could hand them over: commas of template lists,
// quotes, control bytes, a Chinese name in code page 936, a lead byte with
// no trail and a byte that starts no character.
const char* const kNames[] = {
    "std::vector<int,class std::allocator<int> >",
    "say \"hi\"",
    "tab\there\r\nline",
    "\xD3\xB3\xC9\xE4",
    "end\xB5",
    "\xFF\x41",
    "",
};

xmlnode_t* table_of_names()
{
    xmlnode_t* t = new xmlnode_t("");
    int size = 1000;
    for (const char* n : kNames) {
        xmlnode_t* row = new xmlnode_t("", t);
        row->attr("funname") = n;
        row->attr("codesize").format("%d", size);
        size = size < 100000000 ? size * 10 : size + 1;   // growing sizes, within an int
    }
    return t;
}

TEST(CliFormat, EscapesEveryByte)
{
    struct case_t {
        const char* text;
        const char* json;
        const char* csv;
    } cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\""},
        {"back\\slash", "\"back\\\\slash\"", "back\\slash"},
        {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\"", "\"\x01\x1F\x7F\""},
        {"cr\rlf\n", "\"cr\\u000dlf\\u000a\"", "\"cr\rlf\n\""},
        {"\xD3\xB3\xC9\xE4", "\"\xE6\x98\xA0\xE5\xB0\x84\"", "\xD3\xB3\xC9\xE4"},   // 映射: converted in JSON only
        {"end\xB5", "\"end\xEF\xBF\xBD\"", "end\xB5"},                              // a lead byte without its trail
        {"\xFF"
         "A",
         "\"\xEF\xBF\xBD"
         "A\"",
         "\xFF"
         "A"},   // no character of the code page
        {"", "\"\"", ""},
        {"\x81\x40", "\"\xE4\xB8\x82\"", "\x81\x40"},   // the lowest pair of the code page
        {"\xA1\xA1", "\"\xE3\x80\x80\"", "\xA1\xA1"},   // a full-width space
        {"\x81\x30",
         "\"\xEF\xBF\xBD"
         "0\"",
         "\x81\x30"},   // a digit trail starts no pair
        {"\x80\x41",
         "\"\xEF\xBF\xBD"
         "A\"",
         "\x80\x41"},   // 0x80 leads no pair
        {"a\xD3\xB3\"\xC9\xE4\x01", "\"a\xE6\x98\xA0\\\"\xE5\xB0\x84\\u0001\"", "\"a\xD3\xB3\"\"\xC9\xE4\x01\""},
    };
    for (const case_t& c : cases) {
        string_t json, csv;
        json_string(c.text, (int)std::strlen(c.text), json);
        csv_field(c.text, (int)std::strlen(c.text), csv);
        EXPECT_STREQ(json.c_str(), c.json) << c.text;
        EXPECT_STREQ(csv.c_str(), c.csv) << c.text;
    }
    // A length that takes in a NUL: the lead byte before it has no trail.
    string_t json;
    json_string("\xD3\0z", 3, json);
    EXPECT_EQ(std::string(json.c_str(), (size_t)json.length()), "\"\xEF\xBF\xBD\\u0000z\"");
}

TEST(CliFormat, JsonAndCsvReadBack)
{
    xmlnode_t* t = table_of_names();
    json_value_t doc;
    ASSERT_TRUE(json_parse(written(FORMAT_JSON, t, nullptr), doc));
    ASSERT_EQ(doc.kind, json_value_t::ARRAY);
    ASSERT_EQ(doc.items.size(), sizeof kNames / sizeof kNames[0]);
    EXPECT_EQ(doc.items[0].get("funname")->text, kNames[0]);
    EXPECT_EQ(doc.items[1].get("funname")->text, kNames[1]);
    EXPECT_EQ(doc.items[2].get("funname")->text, kNames[2]);
    EXPECT_EQ(doc.items[3].get("funname")->text, "\xE6\x98\xA0\xE5\xB0\x84");
    EXPECT_EQ(doc.items[3].get("codesize")->kind, json_value_t::NUMBER);
    EXPECT_EQ(doc.items[3].get("codesize")->number, 1000000.0);

    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(csv_parse(written(FORMAT_CSV, t, nullptr), records));
    ASSERT_EQ(records.size(), 1 + sizeof kNames / sizeof kNames[0]);
    EXPECT_EQ(records[0], (std::vector<std::string>{"funname", "codesize"}));
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
        EXPECT_EQ(records[i + 1][0], kNames[i]) << i;   // the program's bytes, as tsv keeps them
    delete t;
}

// No rows: tsv and csv still write their header, json an empty array.
TEST(CliFormat, AnEmptyTableKeepsItsHeader)
{
    xmlnode_t empty("");
    EXPECT_EQ(written(FORMAT_TSV, &empty, "a,b_count"), "a\tb_count\n");
    EXPECT_EQ(written(FORMAT_CSV, &empty, "a,b_count"), "a,b_count\r\n");
    EXPECT_EQ(written(FORMAT_JSON, &empty, "a,b_count"), "[]\n");
    EXPECT_EQ(written(FORMAT_TEXT, &empty, "a,b_count"), "a      b_count\n--------------\ntotal        0\n");
}

// The same table streamed in blocks of `block` rows (0: no rows at all).
std::string streamed(cli_format_t format, const xmlnode_t* table, int block, const char* columns,
                     const xmlnode_t* totals)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    {
        table_stream_t stream(f, format, columns, totals != nullptr);
        for (int from = 0; block > 0 && from < table->child_count(); from += block) {
            xmlnode_t part;
            for (int r = from; r < from + block && r < table->child_count(); r++)
                part.children.push_back(table->child(r));
            stream.rows(&part);
            part.children.clear();   // lent, not owned
        }
        stream.finish(totals);
    }
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

TEST(CliFormat, AStreamedTableIsTheWrittenOne)
{
    xmlnode_t* table = table_of_names();
    xmlnode_t empty;
    xmlnode_t totals;
    totals.attr("oldsize") = "10";
    totals.attr("delta") = "-3";
    const std::string columns = "funname,codesize";   // the rows' own, as a diff names them
    struct case_t {
        cli_format_t format;
        bool with_totals;
    } cases[] = {{FORMAT_TSV, false}, {FORMAT_CSV, false}, {FORMAT_JSON, false}, {FORMAT_JSON, true}};
    for (const case_t& c : cases) {
        const xmlnode_t* t = c.with_totals ? &totals : nullptr;
        for (int block : {1, 2, 100})
            EXPECT_EQ(streamed(c.format, table, block, columns.c_str(), t),
                      written(c.format, table, columns.c_str(), t))
                << c.format << " in blocks of " << block;
        EXPECT_EQ(streamed(c.format, &empty, 0, columns.c_str(), t), written(c.format, &empty, columns.c_str(), t))
            << c.format << " without rows";
    }
    delete table;
}

std::string written_columns(cli_format_t format, const table_t& table, const char* columns)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    write_column_table(f, format, table, columns);
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

// A column table writes the bytes of its records in every format: escaped
// names, Chinese text in the aligned columns, sums of the size column, and
// a table without rows names the given columns.
TEST(CliFormat, AColumnTableWritesTheBytesOfItsRecords)
{
    xmlnode_t* records = table_of_names();
    table_t table;
    const int fun = table.add_column("funname"), size = table.add_column("codesize");
    table.add_rows(records->child_count());
    for (int r = 0; r < records->child_count(); r++) {
        const string_t& f = records->child(r)->attr("funname");
        const string_t& z = records->child(r)->attr("codesize");
        table.set_cell(r, fun, f.c_str(), f.length());
        table.set_cell(r, size, z.c_str(), z.length());
    }
    table_t empty;
    empty.add_column("funname");
    xmlnode_t no_rows;
    for (cli_format_t format : {FORMAT_TSV, FORMAT_CSV, FORMAT_JSON, FORMAT_TEXT}) {
        EXPECT_EQ(written_columns(format, table, "ignored,columns"), written(format, records, "ignored,columns"))
            << format;
        EXPECT_EQ(written_columns(format, empty, "a,b_count"), written(format, &no_rows, "a,b_count")) << format;
    }
    delete records;
}

TEST(CliFormat, TextAlignsGroupsDigitsAndSignsDeltas)
{
    xmlnode_t t("");
    const char* rows[][3] = {{"grew", "1234567", "12"}, {"shrank", "5", "-1000"}, {"same", "0", "0"}};
    for (auto& r : rows) {
        xmlnode_t* row = new xmlnode_t("", &t);
        row->attr("funname") = r[0];
        row->attr("newsize") = r[1];
        row->attr("delta") = r[2];
    }
    EXPECT_EQ(written(FORMAT_TEXT, &t, nullptr),
              "funname    newsize   delta\n"
              "grew     1,234,567     +12\n"
              "shrank           5  -1,000\n"
              "same             0       0\n"
              "--------------------------\n"
              "total    1,234,572    -988\n");
    // Given totals stand for the rows that are not shown.
    xmlnode_t totals("");
    totals.attr("newsize") = "9999";
    totals.attr("delta") = "7";
    std::string s = written(FORMAT_TEXT, &t, nullptr, &totals);
    EXPECT_NE(s.find("total        9,999      +7\n"), std::string::npos) << s;
    json_value_t doc;
    ASSERT_TRUE(json_parse(written(FORMAT_JSON, &t, nullptr, &totals), doc));
    ASSERT_EQ(doc.kind, json_value_t::OBJECT);
    EXPECT_EQ(doc.get("rows")->items.size(), 3u);
    EXPECT_EQ(doc.get("totals")->get("delta")->number, 7.0);
}

// One cell of text as a person reads it: the name column is 7 wide, the
// size column 8 (their titles), so each row line shows the cell's own
// display width.
TEST(CliFormat, TextCellsAreMeasuredByWhatIsShown)
{
    struct case_t {
        const char* name;
        const char* size;
        const char* line;
    } cases[] = {
        {"\xD3\xB3\xC9\xE4", "1234", "\xE6\x98\xA0\xE5\xB0\x84        1,234"},   // UTF-8, two columns a character
        {"end\xB5", "5", "end\xB5             5"},   // no character of the code page: its bytes, one column each
        {"a\tb", "007", "a\tb             7"},       // a control byte is passed on, one column
        {"", "", ""},                                // empty cells leave no blanks
        {"x", "12a", "x             12a"},           // no whole number: as it is
        {"x", "-0", "x               0"},
        {"x", "+5", "x               5"},   // a sign only on deltas
        {"x", "-1234", "x          -1,234"},
    };
    for (const case_t& c : cases) {
        xmlnode_t t("");
        xmlnode_t* row = new xmlnode_t("", &t);
        row->attr("funname") = c.name;
        row->attr("codesize") = c.size;
        const std::string s = written(FORMAT_TEXT, &t, nullptr);
        const size_t first = s.find('\n'), second = s.find('\n', first + 1);
        ASSERT_NE(second, std::string::npos) << s;
        EXPECT_EQ(s.substr(0, first), "funname  codesize") << c.name;
        EXPECT_EQ(s.substr(first + 1, second - first - 1), c.line) << c.name;
    }
}

// More rows than one thread formats at once: every format keeps the rows in
// their order, the widest cell of the last row widens the first, the sums
// take in every row, and one thread writes the same bytes as several.
TEST(CliFormat, ManyRowsKeepTheirOrderOnEveryThread)
{
    const int n = 10000;
    const std::string widest(300, 'w');
    xmlnode_t records("");
    table_t table;
    const int fun = table.add_column("funname"), size = table.add_column("codesize");
    table.add_rows(n);
    std::vector<std::string> names;
    for (int r = 0; r < n; r++) {
        std::string name = r == n - 1 ? widest : kNames[r % (sizeof kNames / sizeof kNames[0])] + std::to_string(r);
        xmlnode_t* row = new xmlnode_t("", &records);
        row->attr("funname") = name.c_str();
        row->attr("codesize").format("%d", r);
        table.set_cell(r, fun, name.data(), (int)name.size());
        const std::string z = std::to_string(r);
        table.set_cell(r, size, z.data(), (int)z.size());
        names.push_back(name);
    }
    for (cli_format_t format : {FORMAT_TSV, FORMAT_CSV, FORMAT_JSON, FORMAT_TEXT}) {
        map_set_default_threads(1);
        const std::string one = written(format, &records, nullptr);
        map_set_default_threads(4);
        EXPECT_EQ(written(format, &records, nullptr), one) << format;
        EXPECT_EQ(written_columns(format, table, nullptr), one) << format;
    }
    map_set_default_threads(0);

    json_value_t doc;
    ASSERT_TRUE(json_parse(written(FORMAT_JSON, &records, nullptr), doc));
    ASSERT_EQ(doc.items.size(), (size_t)n);
    std::vector<std::vector<std::string>> csv;
    ASSERT_TRUE(csv_parse(written(FORMAT_CSV, &records, nullptr), csv));
    ASSERT_EQ(csv.size(), (size_t)n + 1);
    for (int r = 0; r < n; r++) {
        ASSERT_EQ(doc.items[(size_t)r].get("codesize")->number, (double)r) << r;
        ASSERT_EQ(csv[(size_t)r + 1][0], names[(size_t)r]) << r;
    }

    const std::string text = written(FORMAT_TEXT, &records, nullptr);
    const size_t first = text.find('\n'), second = text.find('\n', first + 1);
    const std::string row0 = text.substr(first + 1, second - first - 1);
    EXPECT_EQ(row0.substr(0, std::strlen(kNames[0]) + 1), std::string(kNames[0]) + "0");
    // The size column is as wide as its total, "49,995,000".
    EXPECT_EQ(row0.substr(300), "  " + std::string(9, ' ') + "0") << row0;
    const std::string tail = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(tail, "total" + std::string(300 - 5 + 2, ' ') + "49,995,000\n");   // 0 + 1 + ... + 9999
}

}   // namespace
