// Formatter, capture matcher, tokenizers, memory file, text buffer, sorting,
// conversions and the log switch.
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/format.h"
#include "common/core/log.h"
#include "common/core/match.h"
#include "common/core/memfile.h"
#include "common/core/sort.h"
#include "common/core/textbuf.h"
#include "common/core/tokenizer.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Formats into a 256-byte stack buffer and returns a copy, so expected texts must stay within 255
// bytes. The arguments travel through "...", where nothing converts them to what the format asks
// for, so the caller has to pass the right types, such as a double for %f.
std::string fmt(const char* f, ...)
{
    char buf[256];
    va_list a;
    va_start(a, f);
    format_text_v(buf, sizeof buf, f, a);
    va_end(a);
    return buf;
}
}   // namespace

TEST(Format, Conversions)
{
    EXPECT_EQ(fmt("%02d", 7), "07");
    EXPECT_EQ(fmt("%5d", 42), "00042");   // the padding is always "0"
    EXPECT_EQ(fmt("%12d", 5), "000000000005");
    EXPECT_EQ(fmt("%ld|%d", 3, -12), "3|-12");
    // %m groups digits in threes from the right and puts a comma in once there is a fourth digit:
    // 999 stays as it is and 1000 becomes 1,000. The sign is not counted as a digit, so -1234
    // gives -1,234 and not -,1,234.
    EXPECT_EQ(fmt("%m", 1000), "1,000");
    EXPECT_EQ(fmt("%m", 999), "999");
    EXPECT_EQ(fmt("%m", 1234567), "1,234,567");
    EXPECT_EQ(fmt("%m", 0), "0");
    EXPECT_EQ(fmt("%m", -1234), "-1,234");
    // %P and %p both print a 32-bit value in hexadecimal; they differ in letter case. The %p
    // sample also shows the padding to eight digits: 255 is ff, which becomes 000000ff.
    EXPECT_EQ(fmt("%P", 0xDEADBEEFu), "DEADBEEF");
    EXPECT_EQ(fmt("%p", 255u), "000000ff");
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("%s|%s", "a", ""), "a|");
    EXPECT_EQ(fmt(""), "");
}

TEST(Format, Floats)
{
    // The field v is a double, so the integers 2 and 3 in the rows are converted before they reach
    // the variadic call. Plain %f drops trailing zeros (3.0 gives 3), a precision keeps them (2
    // gives 2.000), and %.0f cuts the fraction instead of rounding it, so 2.9 gives 2.
    struct {
        const char* f;
        double v;
        const char* out;
    } cases[] = {
        {"%f", 0.1, "0.1"},      {"%0.3f", 2, "2.000"},  {"%.0f", 2.9, "2"},
        {"%f", 3.0, "3"},        {"%f", 2.5, "2.5"},     {"%f", 1234.5678, "1234.5678"},
        {"%f", -0.25, "-0.25"},  {"%0.2f", 3, "3.00"},   {"%0.14f", 0.5, "0.50000000000000"},
        {"%f", 1e12, "1000000000000"},
    };
    for (auto& c : cases)
        EXPECT_EQ(fmt(c.f, c.v), c.out) << c.f << " " << c.v;
}

TEST(Format, Truncation)
{
    // Eight bytes hold seven characters and the terminating NUL, so the eleven letters end at "g".
    char buf[8];
    format_text(buf, sizeof buf, "abcdefghijk");
    EXPECT_STREQ(buf, "abcdefg");
    char small[30];
    // 11 bytes of text leave 19 bytes: the number is dropped, the text goes on.
    format_text(small, sizeof small, "0123456789-%d-tail", 12345);
    EXPECT_STREQ(small, "0123456789--tail");
    // Text from %s is cut to fit, unlike the number above, which is left out whole. Thirty bytes
    // leave room for 29 characters and the NUL.
    format_text(small, sizeof small, "%s", "a text that is far longer than thirty bytes");
    EXPECT_EQ(std::strlen(small), 29u);
}

TEST(Match, Examples)
{
    // The format is filled from the [%] captures in order. [*] and [d] must match but hand nothing
    // to the format, so "[*]([%])" has a single output. A failed match gives an empty text
    // whatever the format holds, as in the DATA row, whose pattern ends in CODE. A slot beyond the
    // last capture stays empty: the .text row has four captures for five slots and so ends in a
    // bare newline.
    struct {
        const char* text;
        const char* pattern;
        const char* format;
        const char* out;
    } cases[] = {
        {"All Files(*.*)", "[*]([%])", "[%]", "*.*"},
        {" 0001:00000a30       _main                      00401a30 f   main.obj",
         " 0[%]:[%]       [%] [%]", "[%]\n[%]\n[%]\n[%]",
         "001\n00000a30\n_main\n                     00401a30 f   main.obj"},
        {" 0001:00000000 00045fa5H .text                   CODE", " 0[%]:[%] [%]H .[%] CODE",
         "[%]\n[%]\n[%]\n[%]\n[%]", "001\n00000000\n00045fa5\ntext                  \n"},
        {" 0002:00000000 00001234H .data                   DATA", " 0[%]:[%] [%]H .[%] CODE",
         "[%]\n[%]\n[%]\n[%]\n[%]", ""},
        {" Preferred load address is 00400000", " Preferred load address is [%]", "[%]", "00400000"},
        {"Preferred load address is 00400000", " Preferred load address is [%]", "[%]", ""},
        {"ab", "[%]x", "[%]", ""},
        {"a:", "[%]:[%]", "<[%]|[%]>", "<a|>"},
        {"", "[%]", "[%]", ""},
        {"v12x", "v[d]x", "ok", "ok"},
        {"v1a2x", "v[d]x", "ok", ""},
        {"key=value", "key=", "[[%]]", "[value]"},   // the implicit capture after plain text
        {"[%x", "[%", "<[%]>", "<x>"},                  // an incomplete bracket is plain text
    };
    for (auto& c : cases) {
        string_t out = match_extract(string_t(c.text), c.pattern, c.format);
        EXPECT_STREQ(out.c_str(), c.out) << "pattern '" << c.pattern << "' on '" << c.text << "'";
    }
}

TEST(Tokenizer, TokensQuotesAndComments)
{
    // One tokenizer serves the whole test; each init starts it over with a new text and a new
    // delimiter set.
    tokenizer_t t;
    t.init("  sysmenu.hide ;ui.show  x", " ;");
    // Runs of delimiters count as one, at the front and in the middle: the space and semicolon
    // before ui.show do not yield an empty token. After the last token the answer is nullptr, not
    // an empty text.
    EXPECT_STREQ(t.next_token(), "sysmenu.hide");
    EXPECT_STREQ(t.next_token(), "ui.show");
    EXPECT_STREQ(t.next_token(), "x");
    EXPECT_EQ(t.next_token(), nullptr);

    t.init("celdramap.load \"/tmp/a b.map\" rest", " ");
    EXPECT_STREQ(t.next_token(), "celdramap.load");
    // next_quoted reads up to the closing quote, so the space inside the path does not split it.
    // The next call to next_token carries on behind that quote.
    EXPECT_STREQ(t.next_quoted(), "/tmp/a b.map");
    EXPECT_STREQ(t.next_token(), "rest");

    // The flag drops a line whose first character is "#". A "#" further along is an ordinary
    // token, as the second line shows. The last line, "#x", is dropped too, which is why nullptr
    // follows "comment".
    t.init("# comment line\nreal # not a comment\n#x", " \n", TOKENIZER_HASH_COMMENTS);
    EXPECT_STREQ(t.next_token(), "real");
    EXPECT_STREQ(t.next_token(), "#");
    EXPECT_STREQ(t.next_token(), "not");
    EXPECT_STREQ(t.next_token(), "a");
    EXPECT_STREQ(t.next_token(), "comment");
    EXPECT_EQ(t.next_token(), nullptr);
    // The delimiter set asked about here is that of the latest init, a space and a newline.
    EXPECT_FALSE(t.is_delimiter('x'));
    EXPECT_TRUE(t.is_delimiter('\n'));

    // A token that is too long is handed out in pieces, with no byte lost: 9000 = 4001 + 4001 +
    // 998. A caller can therefore get several tokens from text that has no delimiter in it.
    std::string big(9000, 'z');
    t.init(big.c_str(), ",");
    EXPECT_EQ(std::strlen(t.next_token()), 4001u);
    EXPECT_EQ(std::strlen(t.next_token()), 4001u);
    EXPECT_EQ(std::strlen(t.next_token()), 998u);
    EXPECT_EQ(t.next_token(), nullptr);
}

TEST(Split, DropsEmptyTokensAndReusesSlots)
{
    // The same array takes all three results, so its count has to shrink from 2 to 1 to 0. A split
    // that merely appended or left old entries counted would fail here.
    array_t<string_t> out;
    split(string_t(",a,,b,"), ",", out);
    ASSERT_EQ(out.count(), 2);
    EXPECT_STREQ(out[0].c_str(), "a");
    EXPECT_STREQ(out[1].c_str(), "b");
    split(string_t("x"), ",", out);
    ASSERT_EQ(out.count(), 1);
    EXPECT_STREQ(out[0].c_str(), "x");
    split(string_t(",,,"), ",", out);
    EXPECT_EQ(out.count(), 0);
}

TEST(MemFile, ReadLine)
{
    // These rows fix the line ends byte for byte. A second line-end byte is not always swallowed:
    // "x\r\n" yields "x" and then "\n", while "a\n\nb\n" loses its blank line. A last line without
    // an end is still returned, and empty input yields no line at all.
    struct {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\nb", {"a", "", "\nb"}},
        {"a\n\nb\n", {"a", "b"}},
        {"", {}},
        {"only", {"only"}},
        {"x\r\n", {"x", "\n"}},
        {"\xB0\r\r\nz", {"\xB0", "\r\nz"}},
        {"a\xB0\n\r\n", {"a\xB0", "\r\n"}},   // line ends are raw bytes, even after a lead byte
    };
    for (auto& c : cases) {
        int n = (int)std::strlen(c.bytes);
        // The block handed to open_memory comes from alloc_block, and the test does not free it
        // itself.
        char* block = memfile_t::alloc_block(n);
        std::memcpy(block, c.bytes, n);
        memfile_t f;
        ASSERT_TRUE(f.open_memory("mem", block, n));
        std::vector<std::string> got;
        string_t line;
        while (f.read_line(line))
            got.push_back(line.c_str());
        // PrintToString escapes control bytes, so a failure message shows which line ends the
        // input had.
        EXPECT_EQ(got, c.lines) << "input " << ::testing::PrintToString(std::string(c.bytes));
        // The view reader finds the same lines without copying them.
        f.pos = 0;
        std::vector<std::string> views;
        const char* p;
        int len;
        // A view is a pointer and a length into the file's data, so the text is built from both;
        // nothing here relies on a NUL after the line.
        while (f.read_line_view(p, len))
            views.push_back(std::string(p, len));
        EXPECT_EQ(views, c.lines);
    }
}

TEST(MemFile, OpenFileAndU32)
{
    memfile_t f;
    EXPECT_FALSE(f.open_file(""));
    EXPECT_FALSE(f.open_file("/nonexistent/file.map"));
    // A refused open leaves a reason in last_error. The same object is used for the later opens,
    // so a failure must not spoil it for the next file.
    EXPECT_STRNE(f.last_error(), "");
    EXPECT_FALSE(f.open_file("/"));   // a folder is not a file
    // A FIFO without a writer would block in open(); it is refused at once.
    std::string fifo = "/tmp/celdra_memfile_fifo_" + std::to_string(getpid());
    // The process id in the name keeps test runs that go on at the same time from meeting on one
    // FIFO.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(f.open_file(fifo.c_str()));
    EXPECT_STREQ(f.last_error(), "not a regular file");
    unlink(fifo.c_str());
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/celdra_memfile_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Stored lowest byte first, the first four bytes read as 0x12345678. The fifth is left alone,
    // so the second read finds one real byte and three zeros, which makes 0x000000ff.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xff};
    ASSERT_EQ(write(fd, bytes, sizeof bytes), (ssize_t)sizeof bytes);
    close(fd);
    ASSERT_TRUE(f.open_file(path));
    EXPECT_EQ(f.size, 5);
    // Two zero bytes follow the five bytes of content. They are not part of size.
    EXPECT_EQ(f.data[5], 0);
    EXPECT_EQ(f.data[6], 0);
    EXPECT_EQ(f.read_u32(), 0x12345678u);
    EXPECT_EQ(f.read_u32(), 0xffu);   // past the end reads zero bytes
    unlink(path);
}

TEST(TextBuf, ChunksAndSave)
{
    textbuf_t b;
    std::string expect;
    // The rows add up to 43,890 bytes: 60 for the one-digit numbers, then 630, 7,200 and 36,000.
    // That is more than one chunk holds, so the text must survive being put together across chunk
    // borders.
    for (int i = 0; i < 5000; i++) {
        b.printf("row %d;", i);
        expect += "row " + std::to_string(i) + ";";
    }
    EXPECT_GT(b.chunks.count(), 1);
    EXPECT_EQ(b.size(), (int64_t)expect.size());
    string_t all;
    // take_string also empties the buffer. The file saved below therefore holds just "abc" and
    // none of the rows.
    b.take_string(all);
    EXPECT_EQ(std::string(all.c_str()), expect);
    EXPECT_EQ(b.size(), 0);
    b.write_text("abc");
    char path[] = "/tmp/celdra_textbuf_XXXXXX";
    // mkstemp is used for a free name here. The empty file it creates stays, so save has to write
    // over an existing file.
    close(mkstemp(path));
    ASSERT_TRUE(b.save(path));
    memfile_t f;
    ASSERT_TRUE(f.open_file(path));
    EXPECT_EQ(std::string(f.data, f.size), "abc");
    unlink(path);
    EXPECT_FALSE(b.save("/nonexistent/dir/x"));
}

TEST(RankSorter, RanksAndHits)
{
    // ranks lists indexes, not values: the smallest value, 1, sits at index 1, then 2 at index 2
    // and 3 at index 0, which gives 1, 2, 0.
    uint32_t v[] = {3, 1, 2};
    rank_sorter_t s;
    s.sort(v, 3, RANK_UNSIGNED);
    EXPECT_EQ(s.ranks[0], 1u);
    EXPECT_EQ(s.ranks[1], 2u);
    EXPECT_EQ(s.ranks[2], 0u);
    EXPECT_EQ(s.hits, 0u);
    // Sorting the same unchanged values again raises hits from 0 to 1, while calls counts both
    // sorts.
    s.sort(v, 3, RANK_UNSIGNED);
    EXPECT_EQ(s.hits, 1u);
    EXPECT_EQ(s.calls, 2u);
    // The cast below keeps the bits, and the rank mode decides how they are read. As unsigned
    // numbers -1 and -7 would come out last. 300000 needs a third byte, so the sort cannot stop at
    // the low two.
    int32_t sv[] = {5, -1, 0, -7, 300000};
    rank_sorter_t t;
    t.sort((const uint32_t*)sv, 5, RANK_SIGNED);
    int32_t order[5];
    for (int i = 0; i < 5; i++)
        order[i] = sv[t.ranks[i]];
    EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{-7, -1, 0, 5, 300000}));
    // Stable: a second key keeps the order of the first among equals.
    uint32_t minor[] = {2, 1, 2, 1};
    uint32_t major[] = {0, 0, 0, 0x100};
    rank_sorter_t m;
    // The less important key goes first. Sorting by minor gives 1, 3, 0, 2; sorting that by major
    // moves index 3 to the end and leaves 1, 0, 2 in place. The 0x100 differs from 0 in its second
    // byte alone.
    m.sort(minor, 4, RANK_UNSIGNED).sort(major, 4, RANK_UNSIGNED);
    EXPECT_EQ(std::vector<uint32_t>(m.ranks, m.ranks + 4), (std::vector<uint32_t>{1, 0, 2, 3}));
}

TEST(SortStrings, ByteOrderWithParallelArray)
{
    const char* in[] = {"b", "abc", "ab", "B", "100", "20", "\xB0\xA1", "aaaaaaaaaaaaB", "aaaaaaaaaaaaA", "ab"};
    array_t<string_t> s;
    array_t<int32_t> idx;
    for (int i = 0; i < 10; i++) {
        s.push_back(string_t(in[i]));
        idx.push_back(i);
    }
    // The index array is moved along with the texts, so afterwards idx[i] tells where text i stood
    // in the input. Bytes compare as unsigned values, which puts 0xB0 after "b", and "100" comes
    // before "20" because digits are compared as text.
    sort_strings(s, &idx);
    const char* want[] = {"100", "20", "B", "aaaaaaaaaaaaA", "aaaaaaaaaaaaB", "ab", "ab", "abc", "b", "\xB0\xA1"};
    for (int i = 0; i < 10; i++) {
        EXPECT_STREQ(s[i].c_str(), want[i]) << i;
        // The two "ab" entries are interchangeable in this check, so it says nothing about their
        // order among themselves.
        EXPECT_STREQ(in[idx[i]], want[i]) << i;
    }
}

// The text ranking against a plain stable sort by bytes, both ways, on
// enough rows to sort side by side: long shared prefixes, big runs of equal
// texts, NUL and high bytes (a text before the same text with NULs after),
// and texts that each part from the next one byte further on.
TEST(RankViews, MatchesAStableSortOfTheBytesEitherWay)
{
    // The fixed seed makes a failure repeatable. All families draw from this one generator in
    // turn, so adding or moving a family changes the texts of those after it.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    const char* const words[] = {"push_back", "pop", "push", "Create", "create", "x", ""};
    struct family_t {
        const char* name;
        std::function<std::string(int)> text;
    } const families[] = {
        {"shared prefixes",
         [&](int) {
             std::string t = pick(2) ? "`anonymous namespace'::" : "std::";
             t += pick(3) ? "vector<CPoolRegistryEntry>::" : "map<int>::";
             t += words[pick(7)];
             if (pick(2))
                 t += std::to_string(pick(50));
             return t;
         }},
        {"big runs of equal texts",
         [&](int) {
             const char* const few[] = {"public: void __thiscall CStore::Flush(void)", "a", "", "kernel32.dll",
                                        "public: void __thiscall CStore::Flush(void)x"};
             return std::string(few[pick(5)]);
         }},
        {"NUL and high bytes",
         [&](int) {
             // The NUL counts as a byte like the others here. Lengths run from 0 to 19 and are
             // carried by the string, never found by looking for a terminator.
             const char alphabet[] = {'\0', '\1', 'a', '\xFF'};
             std::string t;
             for (int n = pick(20); n > 0; n--)
                 t += alphabet[pick(4)];
             return t;
         }},
        {"one byte further each", [&](int i) { return std::string((size_t)(1 + i % 97), pick(50) ? 'a' : 'b'); }},
    };
    const int n = 70000;
    for (const family_t& f : families) {
        std::vector<std::string> texts;
        for (int i = 0; i < n; i++)
            texts.push_back(f.text(i));
        // The views point into the strings of texts, so they are made after that vector is
        // complete. Growing it later could move the strings and leave the views dangling.
        std::vector<byteview_t> views;
        for (const std::string& t : texts)
            views.push_back(byteview_t{t.data(), (int32_t)t.size()});
        for (rank_direction_t direction : {RANK_ASCENDING, RANK_DESCENDING}) {
            std::vector<int32_t> want((size_t)n);
            for (int i = 0; i < n; i++)
                want[(size_t)i] = i;
            // Descending order turns the comparison round instead of reversing the finished list.
            // Equal texts thus keep their row order both ways: rows 4 and 9 with the same text
            // stay 4, 9.
            std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
                const int c = compare_views(views[(size_t)a], views[(size_t)b]);
                return direction == RANK_ASCENDING ? c < 0 : c > 0;
            });
            // The thread count may change how the work is done but not the result, so each setting
            // is held against the same expected order.
            for (int threads : {1, 2, 0}) {
                array_t<int32_t> got;
                rank_views(views.data(), n, got, direction, threads);
                ASSERT_EQ(got.count(), n) << f.name;
                // Stopping at the first wrong place gives one message per ranking instead of up to
                // 70,000.
                int first_wrong = -1;
                for (int i = 0; i < n && first_wrong < 0; i++)
                    if (got[i] != want[(size_t)i])
                        first_wrong = i;
                EXPECT_EQ(first_wrong, -1)
                    << f.name << ", " << (direction == RANK_ASCENDING ? "ascending" : "descending") << ", threads "
                    << threads;
            }
        }
    }
}

TEST(Convert, HexAndPaths)
{
    // At most eight characters are read, in either letter case, so the 9 in the next line is
    // ignored. Digits fill the number from the top, which is why a lone "1" stands for 0x10000000.
    EXPECT_EQ(hex8_parse("0040100A"), 0x40100Au);
    EXPECT_EQ(hex8_parse("0040100a9"), 0x40100Au);
    EXPECT_EQ(hex8_parse("1"), 0x10000000u);   // missing characters count as 0
    EXPECT_EQ(hex8_parse(""), 0u);
    EXPECT_EQ(hex8_parse(nullptr), 0u);
    EXPECT_STREQ(to_hex8(0xABCu).c_str(), "00000abc");
    EXPECT_STREQ(file_name_of("c:\\dir\\x.map"), "x.map");
    EXPECT_STREQ(file_name_of("/home/u/a.map"), "a.map");
    EXPECT_STREQ(file_name_of("plain"), "plain");
    EXPECT_STREQ(file_name_of("\xB0\\x"), "\xB0\\x");   // 0x5C as a trail byte is no separator
    EXPECT_EQ(hex_digit_value('0'), 0);
    EXPECT_EQ(hex_digit_value('f'), 15);
    // A character that is no hexadecimal digit gives 0, the same answer as '0', so callers cannot
    // tell the two apart by the result.
    EXPECT_EQ(hex_digit_value('g'), 0);
}

// Thousands grouped for 64-bit totals, to the most negative value.
TEST(Convert, GroupDigits)
{
    // The last row is the hard one: INT64_MIN has no positive counterpart in 64 bits, so its
    // digits cannot be had by simply negating the value.
    struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {-1234, "-1,234"},
                 {123456789, "123,456,789"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases) {
        // The text starts out filled to show that group_digits replaces it and does not append.
        string_t out("stale");
        group_digits(c.value, out);
        EXPECT_STREQ(out.c_str(), c.text);
    }
}

TEST(Convert, Calendar)
{
    // 2000 is a leap year because 400 divides it; 1900 is not, because 100 does and 400 does not.
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_TRUE(is_leap_year(2024));
    calendar_t c = time_to_calendar(0);
    EXPECT_EQ(c.year, 1970);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 1);
    // 3723 seconds are 3600 + 120 + 3, hence 01:02:03. The date is a leap day in a century year,
    // so it depends on the 400-year rule.
    c = time_to_calendar(951782400u + 3723);   // 2000-02-29 01:02:03
    EXPECT_EQ(c.year, 2000);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 1);
    EXPECT_EQ(c.minute, 2);
    EXPECT_EQ(c.second, 3);
}

TEST(Log, SwitchAndLength)
{
    char prog[] = "/opt/my-console-build/celdramap";
    char* argv1[] = {prog};
    // Switched off first, so a set flag afterwards can only come from console_open.
    log_enable(false);
    console_open(1, argv1);
    EXPECT_TRUE(g_log_enabled);   // "-console" inside the program path counts
    log_enable(false);
    char plain[] = "celdramap";
    char* argv2[] = {plain};
    console_open(1, argv2);
    EXPECT_FALSE(g_log_enabled);

    log_capture_t capture;
    std::string big(6000, 'q');
    log_printf("%s", big.c_str());
    // One log call passes on at most 4999 bytes of its text; the other 1001 are dropped.
    EXPECT_EQ(capture.take(), big.substr(0, 4999));
    log_enable(false);
    log_printf("hidden %d\r\n", 1);
    // The take above emptied the capture, so whatever turned up now would have to come from the
    // call made with the log off.
    EXPECT_EQ(capture.take(), "");
}

// A box written to stderr instead of shown goes through the front end's
// conversion and reaches the terminal as UTF-8; the log keeps the program's
// own bytes.
TEST(Log, BoxesOnTheTerminalGoThroughTheConverter)
{
    // A stand-in for the code page conversion: "\xD6\xD0" is 中.
    terminal_set_converter([](const char* text, string_t& utf8) {
        std::string s = text;
        // The search starts from the front again after each replacement. It ends because the three
        // new bytes do not contain the pair being searched for.
        for (size_t at; (at = s.find("\xD6\xD0")) != std::string::npos;)
            s.replace(at, 2, "\xE4\xB8\xAD");
        utf8 = s.c_str();
        return true;
    });
    // With the log on, one message box leaves two traces in the captured stderr: the log line and
    // the terminal line.
    log_enable(true);
    testing::internal::CaptureStderr();
    set_message_box_handler(nullptr);
    setenv("CELDRAMAP_HEADLESS", "1", 1);
    message_box("\xD6\xD0", "cap", 0);
    std::string err = testing::internal::GetCapturedStderr();
    log_enable(false);
    // The converter is process-wide, so it is taken out before the checks and later tests do not
    // run through it.
    terminal_set_converter(nullptr);
    EXPECT_NE(err.find("messagebox >> cap: \xD6\xD0\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[cap] \xE4\xB8\xAD\n"), std::string::npos) << err;
}
