// The editor's operations as text in, text out: which view a name gets,
// loading each view, saving without escapes (and a failed save keeping the
// old file), tabs to blanks, counting.
#include "ui/tools/texteditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
std::string temp_dir()
{
    char tmpl[] = "/tmp/celdra-texteditor-XXXXXX";
    const char* d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    return d ? d : "/tmp";
}

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string shown(const string_t& s)
{
    std::string r(s.c_str(), s.length());
    for (char& c : r)
        if (c == '\v')
            c = '~';
    return r;
}

TEST(TextEditor, ViewFollowsTheLoweredNameEnding)
{
    const struct {
        const char* name;
        texteditor_view_t want;
    } cases[] = {
        {"Main.CPP", TEXTEDITOR_SOURCE}, {"a.c", TEXTEDITOR_SOURCE},      {"a.H", TEXTEDITOR_SOURCE},
        {"a.cc", TEXTEDITOR_SOURCE},     {"a.hpp", TEXTEDITOR_SOURCE},    {"page.HTML", TEXTEDITOR_MARKUP},
        {"p.htm", TEXTEDITOR_MARKUP},    {"notes.txt", TEXTEDITOR_PLAIN}, {"a.cpp.txt", TEXTEDITOR_PLAIN},
        {"", TEXTEDITOR_PLAIN},          {"\xb0\x43", TEXTEDITOR_PLAIN},   // a trail byte 'C' is not lowered
    };
    for (const auto& c : cases)
        EXPECT_EQ(texteditor_view_of(c.name), c.want) << c.name;
}

TEST(TextEditor, LoadsEachViewAndReportsAMissingFile)
{
    std::string dir = temp_dir();
    write_file(dir + "/Main.CPP", "int x;\r\n");
    write_file(dir + "/page.HTML", "<p>hi</p>");
    write_file(dir + "/notes.txt", std::string("a\tb\r\nint\0tail", 13));
    const struct {
        const char* file;
        const char* want;
    } cases[] = {
        {"/Main.CPP", "~020int~000 x;\n"},
        {"/page.HTML",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n~07C~020<directory~000>\n"
         "  ~07C~020<p~000>hi~020</p>~000\n~020</directory>~000\n"},
        {"/notes.txt", "a\tb\r\nint"},
    };
    for (const auto& c : cases) {
        string_t text, error;
        std::string path = dir + c.file;
        ASSERT_TRUE(texteditor_load(path.c_str(), c.file, text, error)) << c.file;
        EXPECT_EQ(shown(text), c.want) << c.file;
    }
    string_t text("kept"), error;
    std::string missing = dir + "/none.cpp";
    EXPECT_FALSE(texteditor_load(missing.c_str(), "none.cpp", text, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text, "kept");
}

TEST(TextEditor, PlainTextDropsEscapesAndWritesCrLf)
{
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"\v020int\v000 x;\n", "int x;\r\n"},
        {"a\r\nb\n", "a\r\nb\r\n"},   // a CR already there is not doubled
        {"\xb0\v", "\xb0\v"},         // the trail byte is no escape
        {"x\v02", "x\v02"},           // an escape cut short is text
        {"\xb0", "\xb0"},             // a lone lead byte at the end
        {"", ""},
    };
    for (const auto& c : cases) {
        textbuf_t out;
        texteditor_plain(c.text, out);
        string_t s;
        out.take_string(s);
        EXPECT_EQ(std::string(s.c_str(), s.length()), c.want) << c.text;
    }
}

TEST(TextEditor, SaveReplacesTheFileOrLeavesItWhole)
{
    std::string dir = temp_dir();
    std::string path = dir + "/out.cpp";
    write_file(path, "old");
    string_t error;
    ASSERT_TRUE(texteditor_save("\v020int\v000 a;\nb", path.c_str(), error)) << error.c_str();
    EXPECT_EQ(read_file(path), "int a;\r\nb");

    // A reopened, coloured file saves back to the same bytes.
    string_t text;
    ASSERT_TRUE(texteditor_load(path.c_str(), "out.cpp", text, error));
    ASSERT_TRUE(texteditor_save(text.c_str(), path.c_str(), error));
    EXPECT_EQ(read_file(path), "int a;\r\nb\r\n");

    std::string bad = dir + "/no/such/folder/x.txt";
    EXPECT_FALSE(texteditor_save("x", bad.c_str(), error));
    EXPECT_FALSE(error.empty());
    chmod(dir.c_str(), 0500);
    if (access((dir + "/probe").c_str(), F_OK) != 0 && geteuid() != 0) {
        EXPECT_FALSE(texteditor_save("new", path.c_str(), error));
        EXPECT_EQ(read_file(path), "int a;\r\nb\r\n");
    }
    chmod(dir.c_str(), 0700);
}

TEST(TextEditor, RemovesTabsToStopsOfTwo)
{
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"a\tb", "a b\n"},
        {"ab\tc", "ab  c\n"},
        {"\tx", "  x\n"},
        {"\xb0\xa1\tx", "\xb0\xa1  x\n"},   // a double-byte character fills a stop
        {"abc\t\ty", "abc   y\n"},
        {"one\n\ntwo", "one\ntwo\n"},             // lone LF: the empty line is absorbed
        {"one\r\n\r\ntwo\r\n", "one\n\ntwo\n"},   // CR LF: it stays, and no line is added at the end
        {"", ""},
    };
    for (const auto& c : cases) {
        string_t out;
        texteditor_remove_tabs(c.text, out);
        EXPECT_EQ(std::string(out.c_str(), out.length()), c.want) << c.text;
    }
}

TEST(TextEditor, CountsEqualSigns)
{
    EXPECT_EQ(texteditor_count("a=b==c"), 3);
    EXPECT_EQ(texteditor_count("abc"), 0);
    EXPECT_EQ(texteditor_count(""), 0);
}
}   // namespace
