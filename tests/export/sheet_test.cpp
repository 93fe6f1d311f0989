// The workbook and page writers: the bytes of both files, the cell rules,
// where files go and how they are opened, and whether real programs read them.
#include "export/sheet.h"

#include "common/core/log.h"
#include "common/platform/config.h"
#include "common/platform/paths.h"

#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Takes the text out of buf and leaves it empty, so a test can use the same buffer for its next
// document. The length is passed on, so a zero byte would not cut the result.
std::string text_of(textbuf_t& buf)
{
    string_t s;
    buf.take_string(s);
    return std::string(s.c_str(), s.length());
}

size_t count_of(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        n++;
    return n;
}

// Rows of (column, text) pairs in the given order.
void add_row(dataset_t& ds, std::initializer_list<std::pair<const char*, const char*>> cells)
{
    // Giving ds as the parent hangs the row into the dataset. Its attributes are its cells, and
    // one test reads them back by index, so the order of the pairs matters.
    xmlnode_t* row = new xmlnode_t("", &ds);
    for (auto& c : cells)
        row->attr(c.first) = c.second;
}

// The table of the golden files: titles for one of three columns, a number,
// a decimal, an address with leading zeros, a negative, hex text and markup.
void small_dataset(dataset_t& ds, strmap_t<string_t>& titles)
{
    add_row(ds, {{"classname", "CApp"}, {"codesize_sum", "3"}, {"address", "00401000"}});
    add_row(ds, {{"classname", "a<b & \"c\""}, {"codesize_sum", "12.50"}, {"address", "-5"}});
    add_row(ds, {{"classname", ""}, {"codesize_sum", "0x1f"}, {"address", "1234"}});
    // Only one column gets a title; the others are headed by their raw names.
    titles.get("classname") = "Class";
}

struct export_fixture : testing::Test {
    // Created with the fixture, before SetUp() runs. A directory of its own lets a test list it
    // and count exactly the files it made.
    std::string dir = temp_dir();
    // The workbook contains its creation time. With the clock pinned, two exports of the same data
    // give the same bytes, which the comparisons with stored files need.
    void SetUp() override { sheet_set_time(1234567890); }
    void TearDown() override
    {
        // Zero switches back to the real clock, so the pinned time does not reach tests that run
        // later in the same process.
        sheet_set_time(0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
};
}

TEST_F(export_fixture, files_match_the_reviewed_bytes)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    string_t written;
    // The last argument receives the path that was written and is optional, as the second call
    // shows. SHEET_NO_OPEN keeps a viewer from being started.
    ASSERT_TRUE(sheet_export_to(&ds, "x.map", titles, "excel", (dir + "/a.xml").c_str(), SHEET_NO_OPEN, &written));
    EXPECT_EQ(std::string(written.c_str()), dir + "/a.xml");
    // Compares whole files, so a deliberate change to the writers' output must be made in the
    // fixture files as well.
    EXPECT_EQ(read_file(dir + "/a.xml"), read_file(CELDRA_FIXTURES "/export/small.xml"));
    ASSERT_TRUE(sheet_export_to(&ds, "x.map", titles, "html", (dir + "/a.htm").c_str(), SHEET_NO_OPEN, nullptr));
    EXPECT_EQ(read_file(dir + "/a.htm"), read_file(CELDRA_FIXTURES "/export/small.htm"));
}

TEST_F(export_fixture, workbook_cells)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    add_row(ds, {{"objname", "a.obj"}, {"_count", "7"}, {"codesize_sum", "1,5"}});
    // The caller owns the tree that sheet_build() returns and deletes it once the text is in buf.
    // titles is empty here, which is why the headers checked below are the column names
    // themselves.
    xmlnode_t* wb = sheet_build(&ds, "m.map", titles);
    textbuf_t buf;
    sheet_xml_text(wb, buf);
    delete wb;
    std::string x = text_of(buf);
    EXPECT_EQ(x.find("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n<Workbook "), 0u);
    for (const char* title : {"objname", "_count", "codesize_sum"}) {
        std::string cell = std::string("<Cell ss:StyleID=\"s1\">\r\n          <Data ss:Type=\"String\">") + title + "</Data>";
        EXPECT_NE(x.find(cell), std::string::npos) << title;
    }
    EXPECT_NE(x.find("<Cell ss:StyleID=\"s2\">\r\n          <Data ss:Type=\"Number\">7</Data>"), std::string::npos);
    // The comma is not taken as a decimal point, so "1,5" becomes a text cell without a style
    // although it stands in a column of sizes.
    EXPECT_NE(x.find("<Cell>\r\n          <Data ss:Type=\"String\">1,5</Data>"), std::string::npos);
    EXPECT_NE(x.find("<Worksheet ss:Name=\"m.map\">"), std::string::npos);

    // A number is made of digits with at most one point, without sign, exponent or hex prefix, and
    // has at most fifteen significant digits, which is what a double keeps exactly.
    // 999999999999999 passes and 1000000000000000, with sixteen, does not. Leading zeros are not
    // counted.
    struct {
        const char* text;
        bool number;
    } cases[] = {{"1234", true}, {"12.50", true}, {"0", true}, {".5", true}, {"-5", false}, {"0x1f", false},
                 {"1e5", false}, {"", false},    {".", false},   {"1.2.3", false}, {"\xA3\xB1", false},
                 {"999999999999999", true}, {"0000999999999999999", true}, {"1000000000000000", false},
                 {"18446462598732840960", false}, {"0.1234567890123456", false}};
    for (auto& c : cases)
        EXPECT_EQ(sheet_is_number(c.text), c.number) << c.text;
}

TEST(export, escaping)
{
    // The result is plain ASCII: a character outside it becomes a decimal reference, and a byte
    // that forms no character becomes a question mark, as do the control bytes 7 and 1, while a
    // tab stays. Input is taken as text and not as markup, so "&amp;" is escaped once more.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        {"x>y 'q'", "x&gt;y 'q'"},
        {"\xD6\xD0\xCE\xC4", "&#20013;&#25991;"},     // two GB2312 characters
        {"\x81\x40", "&#19970;"},                     // a GBK character outside GB2312
        {"\x81\x30\x81\x30", "&#128;"},               // a four-byte GB18030 sequence
        {"\x80", "&#8364;"},                          // the euro sign of the code page
        {"bell\x07\x01 tab\t", "bell?? tab\t"},
        {"lead\xB0", "lead?"},
        {"\xFF\xFE", "??"},
        {"&amp;", "&amp;amp;"},
    };
    for (auto& c : cases) {
        string_t out;
        sheet_escape(c.in, out);
        EXPECT_STREQ(out.c_str(), c.out) << c.in;
    }
}

TEST(export, node_writer)
{
    xmlnode_t root("");
    root.id = "Main";
    root.attr("k") = "v";
    xmlnode_t* leaf = new xmlnode_t("leaf", &root);
    leaf->text = "t";
    new xmlnode_t("empty", &root);
    textbuf_t buf;
    // A node without a name is written as directory, with its id as the first attribute. The last
    // argument is the depth, at two spaces a level. Text keeps the closing tag on the same line,
    // and a node with neither text nor children closes itself.
    node_write_xml(buf, &root, 1);
    EXPECT_EQ(text_of(buf), "  <directory id=\"Main\" k=\"v\">\r\n    <leaf>t</leaf>\r\n    <empty/>\r\n  </directory>\r\n");

    // Long attribute values are written whole.
    xmlnode_t big("e");
    big.attr("v") = std::string(3000, 'a').c_str();
    node_write_xml(buf, &big, 0);
    EXPECT_EQ(text_of(buf), "<e v=\"" + std::string(3000, 'a') + "\"/>\r\n");
}

TEST_F(export_fixture, page_rules)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    xmlnode_t* wb = sheet_build(&ds, "x.map", titles);
    // Rows and columns with sizes and merges, as other workbooks carry them.
    xmlnode_t* table = wb->child_by_name("Worksheet")->child(0);
    // With three columns, children 0 to 2 of the table are the columns and child 3 is the header
    // row. The workbook counts additional columns and cells while the page counts all of them, so
    // Span 2 becomes span 3, MergeAcross 1 colspan 2 and MergeDown 2 rowspan 3.
    table->child(0)->attr("ss:Span") = "2";
    table->child(3)->attr("ss:Height") = "14.25";
    table->child(3)->child(0)->attr("ss:MergeAcross") = "1";
    table->child(3)->child(0)->attr("ss:MergeDown") = "2";
    textbuf_t buf;
    sheet_html_text(wb, buf);
    delete wb;
    std::string h = text_of(buf);
    EXPECT_EQ(h.find("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
                     "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n  <head><meta http-equiv=Content-Type content=\"text/html; "
                     "charset=GB2312\">\n<style>\n<!--table\n\t{mso-displayed-decimal-separator:\"\\.\";\n"),
              0u);
    EXPECT_NE(h.find("<col width=\"200\" style=\"mso-width-source:userset;mso-width-alt:7337;width:150.00pt\" span=\"3\"/>"),
              std::string::npos);
    // Points become pixels at 96 to 72: 14.25 * 96 / 72 = 19. In the same way the column width of
    // 150 points above gives 200.
    EXPECT_NE(h.find("<tr height=\"19\" style=\"height:14.25pt\">"), std::string::npos);
    EXPECT_NE(h.find("<td nowrap class=\"s1\" rowspan=\"3\" colspan=\"2\">Class</td nowrap>"), std::string::npos);
    EXPECT_NE(h.find("<td nowrap align=\"right\" class=\"s2\">3</td nowrap>"), std::string::npos);
    EXPECT_NE(h.find("<td nowrap>CApp</td nowrap>"), std::string::npos);
    // The third row has an empty classname, and an empty cell is written as a self-closed element.
    EXPECT_NE(h.find("<td nowrap/>"), std::string::npos);
    EXPECT_NE(h.find(".s1\n  {mso-style-parent:style0;\n  text-align:center;\n  border-top:0.5pt solid windowtext;\n"
                     "  border-bottom:0.5pt solid windowtext;\n  border-left:0.5pt solid windowtext;\n"
                     "  border-right:0.5pt solid windowtext;\n  background:#DCDCDC;\n  }\n.s2\n  {mso-style-parent:style0;\n  }\n-->\n"),
              std::string::npos);
    EXPECT_NE(h.find(" </x:ExcelWorkbook>\n</xml><![endif]-->\n</head>\r\n  <body>\r\n"), std::string::npos);

    // Without styles and without a worksheet table: no style rules, an empty table.
    xmlnode_t bare("Workbook");
    // The page writer has to cope with a workbook that has no children at all and still produce a
    // complete page.
    sheet_html_text(&bare, buf);
    h = text_of(buf);
    EXPECT_EQ(h.find(".s1"), std::string::npos);
    EXPECT_NE(h.find("style=\"border-collapse: collapse;\"/>"), std::string::npos);
}

TEST_F(export_fixture, files_are_replaced_and_opened)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    std::string path = dir + "/excel2003.xml";
    ASSERT_TRUE(sheet_export_to(&ds, "first.map", titles, "excel", path.c_str(), SHEET_NO_OPEN, nullptr));
    ASSERT_TRUE(sheet_export_to(&ds, "second.map", titles, "excel", path.c_str(), SHEET_NO_OPEN, nullptr));
    std::string x = read_file(path);
    // The first name must be gone as well: finding only the second would not rule out that the new
    // workbook was appended to the old one.
    EXPECT_EQ(x.find("first.map"), std::string::npos);
    EXPECT_NE(x.find("second.map"), std::string::npos);

    EXPECT_FALSE(sheet_export_to(&ds, "x", titles, "pdf", (dir + "/p").c_str(), SHEET_NO_OPEN, nullptr));
    // read_file() gives this text for a file that does not exist, so an unknown format must be
    // refused without leaving even an empty file.
    EXPECT_EQ(read_file(dir + "/p"), "<missing>");

    // The viewer named by the setting receives the path written.
    std::string script = dir + "/viewer.sh", record = dir + "/opened.txt";
    FILE* f = std::fopen(script.c_str(), "wb");
    // The script stores its first argument without a line break. The doubled percent sign reaches
    // the shell's printf as a single one.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", record.c_str());
    // Closed before it is run, so that the whole script is on disk; Linux also refuses to execute
    // a file that is still open for writing.
    std::fclose(f);
    chmod(script.c_str(), 0755);
    // g_config is shared by the whole process, which is why the test clears it at the end.
    // Otherwise later exports could start this script.
    g_config.get(SHEET_HTML_PROGRAM_KEY) = script.c_str();
    ASSERT_TRUE(sheet_export_to(&ds, "x.map", titles, "html", (dir + "/ie.htm").c_str(), SHEET_OPEN, nullptr));
    std::string got;
    // The viewer may still be running when the export returns, so its record is polled, with up to
    // 300 pauses of 10 ms, about three seconds.
    for (int i = 0; i < 300 && (got = read_file(record)) == "<missing>"; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, dir + "/ie.htm");

    // A file that cannot be written is not opened (the viewer would show an old one).
    unlink(record.c_str());
    EXPECT_FALSE(sheet_export_to(&ds, "x.map", titles, "html", (dir + "/no/such/ie.htm").c_str(), SHEET_OPEN, nullptr));
    // An event that must not happen cannot be polled for, so a viewer started by mistake gets 100
    // ms to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(read_file(record), "<missing>");
    g_config.clear();
}

TEST_F(export_fixture, created_is_the_export_time_in_utc)
{
    // Undoes the pinned time from SetUp(), so the workbook takes the current one.
    sheet_set_time(0);
    xmlnode_t* wb = sheet_new_workbook();
    // created points into the text of a node, so the workbook is deleted only after the last
    // check.
    const char* created = wb->child_by_name("DocumentProperties")->child_by_name("Created")->text.c_str();
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char year[16];
    // Only the year and its dash are compared, because the clock moves on between building the
    // workbook and reading the time here.
    std::snprintf(year, sizeof year, "%d-", t.tm_year + 1900);
    EXPECT_EQ(std::strncmp(created, year, std::strlen(year)), 0) << created;
    // Twenty characters with a Z at the end fit the form YYYY-MM-DDThh:mm:ssZ, in whole seconds.
    EXPECT_EQ(std::strlen(created), 20u);
    EXPECT_EQ(created[19], 'Z');
    delete wb;
}

// ---- real programs ---------------------------------------------------------

namespace {
// The shell's own lookup ends with status 0 if the program is found. name goes into the command
// unquoted, so it must be a plain program name.
bool have_program(const char* name)
{
    std::string cmd = std::string("command -v ") + name + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Every kind of byte a cell can hold.
void hostile_dataset(dataset_t& ds, strmap_t<string_t>& titles)
{
    add_row(ds, {{"funname", "operator<<(a&b,\"c\")"}, {"codesize", "1234"}, {"address", "00401000"}, {"classname", "ctl\x01\x1f end"}});
    add_row(ds, {{"funname", "\xD6\xD0\xCE\xC4\x81\x40"}, {"codesize", "12.5"}, {"address", "0x10"}, {"classname", "bad\xFF\xB0"}});
    // Two of the four columns get titles and the other two show their raw names. One title
    // contains angle brackets, so headers are tested for escaping as well as cells.
    titles.get("funname") = "\xBA\xAF\xCA\xFD";   // 函数
    titles.get("codesize") = "Code<Size>";
}
}

TEST_F(export_fixture, libreoffice_reads_every_cell)
{
    if (!have_program("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    dataset_t ds;
    strmap_t<string_t> titles;
    hostile_dataset(ds, titles);
    std::string xml = dir + "/book.xml";
    // The sheet name is not part of the CSV, so the markup and the Chinese in the map's name are
    // tested only by LibreOffice being able to load the file.
    ASSERT_TRUE(sheet_export_to(&ds, "a&b <\xD6\xD0>.map", titles, "excel", xml.c_str(), SHEET_NO_OPEN, nullptr));
    // Text cells quoted, numbers bare and unformatted, UTF-8.
    std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' timeout 300 soffice -env:UserInstallation=file://" + dir +
                      "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false' --outdir '" +
                      dir + "' '" + xml + "' > /dev/null 2>&1";
    // HOME and the profile both lie in the test's directory, so the user's own settings are not
    // touched. If the conversion hangs, timeout ends it after 300 seconds with a nonzero status,
    // which fails here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string csv = read_file(dir + "/book.csv");
    // The quotes show the cell types: 1234 is bare and so a number, while "00401000" is text and
    // keeps its zeros. A quote inside a text is doubled, as CSV requires.
    EXPECT_EQ(csv,
              "\"函数\",\"Code<Size>\",\"address\",\"classname\"\n"
              "\"operator<<(a&b,\"\"c\"\")\",1234,\"00401000\",\"ctl?? end\"\n"
              "\"中文丂\",12.5,\"0x10\",\"bad??\"\n");
}

TEST_F(export_fixture, chromium_shows_the_table)
{
    const char* browser = have_program("chromium") ? "chromium" : have_program("chromium-browser") ? "chromium-browser" : nullptr;
    if (!browser)
        GTEST_SKIP() << "Chromium is not installed";
    dataset_t ds;
    strmap_t<string_t> titles;
    hostile_dataset(ds, titles);
    std::string page = dir + "/ie.htm";
    ASSERT_TRUE(sheet_export_to(&ds, "x.map", titles, "html", page.c_str(), SHEET_NO_OPEN, nullptr));
    // Chromium does not start as root with its sandbox on, so the switch is added only then.
    // --dump-dom prints the parsed page, which shows how the browser understood the file and not
    // just its bytes.
    std::string cmd = std::string("HOME='") + dir + "' timeout 120 " + browser +
                      " --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
                      " --disable-sync --disable-dev-shm-usage --user-data-dir='" + dir + "/profile'" + (geteuid() == 0 ? " --no-sandbox" : "") +
                      " --dump-dom 'file://" + page + "' > '" + dir + "/dom.html' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string dom = read_file(dir + "/dom.html");
    // These are cells as the browser writes them back: nowrap has gained an empty value and the
    // closing tags are plain. The backslash in the last string keeps two question marks and a
    // less-than sign from forming a trigraph, which would turn into a brace.
    for (const char* cell : {"<td nowrap=\"\" class=\"s1\">函数</td>", "<td nowrap=\"\" class=\"s1\">Code&lt;Size&gt;</td>",
                             "<td nowrap=\"\">operator&lt;&lt;(a&amp;b,\"c\")</td>",
                             "<td nowrap=\"\" align=\"right\" class=\"s2\">1234</td>", "<td nowrap=\"\">00401000</td>",
                             "<td nowrap=\"\">ctl?? end</td>", "<td nowrap=\"\">中文丂</td>",
                             "<td nowrap=\"\" align=\"right\" class=\"s2\">12.5</td>", "<td nowrap=\"\">bad?\?</td>"})
        EXPECT_NE(dom.find(cell), std::string::npos) << cell << "\n" << dom;
}

TEST_F(export_fixture, streamed_files_hold_the_bytes_of_the_whole_workbook)
{
    // Enough rows for the stream to flush many times, with every cell kind.
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    for (int i = 0; i < 20000; i++) {
        std::string n = std::to_string(i);
        // Every name holds markup and a two-byte character, and the empty address adds an empty
        // cell to each row.
        add_row(ds, {{"classname", ("C" + n + "<&>\xD6\xD0").c_str()}, {"codesize_sum", n.c_str()}, {"address", ""}});
    }
    // The reference is made in memory from a complete tree, while the exports below write the same
    // dataset straight to files.
    xmlnode_t* wb = sheet_build(&ds, "big.map", titles);
    textbuf_t xml, html;
    sheet_xml_text(wb, xml);
    sheet_html_text(wb, html);
    delete wb;
    std::string want_xml = text_of(xml), want_html = text_of(html);
    // Guards the premise of the test: the text must exceed 3 MiB, or the stream might not flush
    // often enough to show a fault at a boundary.
    ASSERT_GT(want_xml.size(), 3u << 20);
    ASSERT_TRUE(sheet_export_to(&ds, "big.map", titles, "excel", (dir + "/b.xml").c_str(), SHEET_NO_OPEN, nullptr));
    ASSERT_TRUE(sheet_export_to(&ds, "big.map", titles, "html", (dir + "/b.htm").c_str(), SHEET_NO_OPEN, nullptr));
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(read_file(dir + "/b.xml") == want_xml);
    EXPECT_TRUE(read_file(dir + "/b.htm") == want_html);
}

// A column table exports the bytes of its records: in the order a list
// shows them (sorted, or a filter's matches only), every cell kind, an
// empty order written as the empty workbook, as an empty dataset is.
TEST_F(export_fixture, a_column_table_in_an_order_exports_the_bytes_of_its_records)
{
    dataset_t rows;
    strmap_t<string_t> titles;
    small_dataset(rows, titles);
    // A fourth row, at index 3. Its size has sixteen digits, one too many for a number cell, so it
    // has to come out as text.
    add_row(rows, {{"classname", "\xD6\xD0\xCE\xC4"}, {"codesize_sum", "1234567890123456"}, {"address", "0"}});
    table_t table;
    for (const char* name : {"classname", "codesize_sum", "address"})
        table.add_column(name);
    table.add_rows(rows.child_count());
    for (int r = 0; r < rows.child_count(); r++)
        for (int c = 0; c < 3; c++) {
            // Attribute c of a row serves as column c of the table. This holds because every row
            // lists the same three columns in the same order as they were added above.
            const string_t& v = rows.child(r)->attrs.value(c);
            table.set_cell(r, c, v.c_str(), v.length());
        }
    // All rows in their places, all of them shuffled, a single one, and none.
    const std::vector<std::vector<int32_t>> orders = {{0, 1, 2, 3}, {3, 1, 0, 2}, {2}, {}};
    for (size_t i = 0; i < orders.size(); i++) {
        array_t<int32_t> order;
        for (int32_t r : orders[i])
            order.push_back(r);
        dataset_t records;
        // Builds ordinary records for just the rows in the order. Their export is the reference
        // that the direct export of the table must equal.
        table_rows(table, &records, &order);
        for (const char* format : {"excel", "html"}) {
            SCOPED_TRACE(std::to_string(i) + " " + format);
            const std::string want = dir + "/records", got = dir + "/table";
            ASSERT_TRUE(sheet_export_to(&records, "t.map", titles, format, want.c_str(), SHEET_NO_OPEN, nullptr));
            ASSERT_TRUE(sheet_export_source_to(sheet_source_t::of(table, &order), "t.map", titles, format, got.c_str(),
                                               SHEET_NO_OPEN, nullptr));
            const std::string bytes = read_file(got);
            EXPECT_TRUE(bytes == read_file(want));
            // The header adds one row, so {2} gives 2. An empty order gives 0, because then the
            // header is not written either.
            EXPECT_EQ(count_of(bytes, format[0] == 'e' ? "<Row>" : "<tr>"),
                      orders[i].empty() ? 0 : orders[i].size() + 1);
        }
    }
    // Without an order, every row in its place.
    const std::string want = dir + "/all-records", got = dir + "/all-table";
    ASSERT_TRUE(sheet_export_to(&rows, "t.map", titles, "excel", want.c_str(), SHEET_NO_OPEN, nullptr));
    ASSERT_TRUE(sheet_export_source_to(sheet_source_t::of(table, nullptr), "t.map", titles, "excel", got.c_str(),
                                       SHEET_NO_OPEN, nullptr));
    EXPECT_TRUE(read_file(got) == read_file(want));
}

TEST_F(export_fixture, a_write_that_fails_keeps_the_previous_file)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    std::string path = dir + "/excel2003.xml";
    ASSERT_TRUE(sheet_export_to(&ds, "good.map", titles, "excel", path.c_str(), SHEET_NO_OPEN, nullptr));
    std::string good = read_file(path);
    // Makes the new export larger than the 64 KB limit below: 5000 rows need only 14 bytes each to
    // pass it, and the markup of a row alone is longer.
    for (int i = 0; i < 5000; i++)
        add_row(ds, {{"classname", "CBig"}, {"codesize_sum", "1"}, {"address", "00401000"}});
    const char* formats[] = {"excel", "html"};
    for (const char* format : formats) {
        // A full disk, as a file size limit in a child process: writes past
        // 64 KB fail there as they would on a small file system.
        int report[2];
        // Created before the fork so that both processes share it. It is how the parent learns the
        // error text, which exists only in the child's memory.
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process when a write crosses the limit. Ignored, it
            // lets the write fail with EFBIG, an error the export can report.
            signal(SIGXFSZ, SIG_IGN);
            // Both the soft and the hard limit are lowered, and an ordinary process cannot raise a
            // hard limit again, so this is done in the child and not in the test itself.
            struct rlimit limit = {64 << 10, 64 << 10};
            setrlimit(RLIMIT_FSIZE, &limit);
            bool ok = sheet_export_to(&ds, "bad.map", titles, format, path.c_str(), SHEET_NO_OPEN, nullptr);
            std::string reason = ok ? "written" : sheet_last_error();
            ssize_t put = write(report[1], reason.data(), reason.size());
            // _exit skips static destructors and exit handlers and does not flush the stdio
            // buffers copied from the parent, so the child cannot repeat test output or clean up
            // on the parent's behalf.
            _exit(put > 0 ? 0 : 1);
        }
        // With its own writing end closed, the parent sees end of file if the child dies without a
        // word; otherwise read() would wait forever.
        close(report[1]);
        char buf[256] = {0};
        ssize_t got = read(report[0], buf, sizeof buf - 1);
        close(report[0]);
        int status = 0;
        // Collects the child, so that it has surely finished with the directory before the files
        // are checked.
        waitpid(child, &status, 0);
        ASSERT_GT(got, 0);
        EXPECT_STREQ(buf, std::strerror(EFBIG)) << format;
        EXPECT_TRUE(read_file(path) == good) << format;
        // No temporary file is left beside it.
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            entries++;
        }
        EXPECT_EQ(entries, 1) << format;
    }
}

// A write stopped on request leaves no temporary file and no target, and a
// target there before stays as it was; one not stopped counts every row.
TEST_F(export_fixture, a_cancelled_write_leaves_no_file_and_the_previous_one_as_it_was)
{
    dataset_t ds;
    strmap_t<string_t> titles;
    small_dataset(ds, titles);
    // One source serves all the cases and several writes in each, so a write must not use it up.
    const sheet_source_t source = sheet_source_t::of(&ds);
    struct cancel_case {
        const char* format;
        bool earlier;   // a previous export is at the target
    } cases[] = {{"excel", false}, {"excel", true}, {"html", false}, {"html", true}};
    for (const cancel_case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.earlier ? " over an earlier file" : ""));
        const std::string path = dir + "/out";
        // The previous case ends with a finished export at this path, so it is removed to let the
        // case start from its own state.
        std::remove(path.c_str());
        if (c.earlier) {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("earlier", f);
            std::fclose(f);
        }
        sheet_progress_t stopped;
        // Set before the call, so the writer stops at its first look at the flag and no row is
        // counted.
        stopped.cancel = true;
        string_t error;
        EXPECT_EQ(sheet_write_source(source, "c.map", titles, c.format, path.c_str(), &stopped, &error),
                  SHEET_CANCELLED);
        EXPECT_EQ(stopped.rows_written.load(), 0);
        std::vector<std::string> left;
        for (auto& e : std::filesystem::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        // The whole listing is compared, so a temporary file would show under whatever name it
        // had.
        EXPECT_EQ(left, c.earlier ? std::vector<std::string>{"out"} : std::vector<std::string>{});
        if (c.earlier) {
            EXPECT_EQ(read_file(path), "earlier");
        }

        // Not stopped: every row counted, the bytes of the export at once.
        sheet_progress_t counted;
        // The same target again, so in two of the cases this write also replaces the earlier file.
        ASSERT_EQ(sheet_write_source(source, "c.map", titles, c.format, path.c_str(), &counted, &error), SHEET_WRITTEN);
        EXPECT_EQ(counted.rows_written.load(), ds.child_count());
        const std::string want = dir + "/want";
        ASSERT_TRUE(sheet_export_to(&ds, "c.map", titles, c.format, want.c_str(), SHEET_NO_OPEN, nullptr));
        EXPECT_TRUE(read_file(path) == read_file(want));
        // The next case lists the directory and expects at most the target in it.
        std::remove(want.c_str());
    }
}
