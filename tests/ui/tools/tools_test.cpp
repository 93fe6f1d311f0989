// The source colouring and the markup view as pure text functions: each
// colour state and its run over line ends, the reader's rules for tags,
// text, attributes and comments, the dump's layout, and hostile input.
#include "ui/tools/highlighter.h"
#include "ui/tools/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Escapes shown as '~' so that a failing case reads as the text it is.
std::string shown(const string_t& s)
{
    // The length is passed along with the pointer so that a NUL inside the text survives; the NUL
    // test compares such a string.
    std::string r(s.c_str(), s.length());
    for (char& c : r)
        if (c == '\v')
            c = '~';
    return r;
}

// Colour results and markup dumps both come out through here, so every expected string below can
// be written with '~' for the escape byte.
std::string take(textbuf_t& out)
{
    string_t s;
    out.take_string(s);
    return shown(s);
}

std::string colour_lines(const std::vector<std::string>& lines, int kind = LANGUAGE_C_CPP)
{
    // One highlighter serves all the lines of a case. An open block comment or string is
    // remembered in it from one highlight_line call to the next, so a fresh object per line would
    // break the multi-line cases.
    highlighter_t h(kind);
    textbuf_t out;
    for (const std::string& l : lines) {
        h.highlight_line(l.data(), (int)l.size(), out);
        out.write("|", 1);
    }
    return take(out);
}

std::string colour_file(const std::string& bytes)
{
    memfile_t f;
    // The bytes go into a block from memfile_t's own allocator, and open_memory gets that block
    // instead of the string's buffer. The name "t.cpp" goes along with it.
    char* block = memfile_t::alloc_block((int)bytes.size());
    memcpy(block, bytes.data(), bytes.size());
    EXPECT_TRUE(f.open_memory("t.cpp", block, (int)bytes.size()));
    highlighter_t h;
    textbuf_t out;
    h.highlight_file(f, out);
    return take(out);
}

// One row of the colouring table: the name printed when the row fails, the input lines fed in
// order, and the joined output.
struct colour_case_t {
    const char* what;
    std::vector<std::string> lines;   // each line's result ends in '|'
    const char* want;
};

TEST(Highlighter, ColoursEachStateAndCarriesItOverLineEnds)
{
    // In the expected texts ~020 starts a keyword or directive, ~044 a comment, ~089 quoted text,
    // and ~000 ends the colour. A state that runs over a line end is closed with ~000 and opened
    // again on the next line: the middle line of a three-line comment gives "~044two~000|".
    const colour_case_t cases[] = {
        {"keyword then line comment", {"int x; // note"}, "~020int~000 x; ~044// note~000|"},
        {"words are exact and case-sensitive", {"If intx int_ #include"}, "If intx int_ ~020#include~000|"},
        {"keyword at the line end is flushed", {"return"}, "~020return~000|"},
        {"inline block comment", {"a /* b */ c", "d"}, "a ~044/* b */~000 c|d|"},
        {"block comment over three lines",
         {"x /* one", "two", "three */ int"},
         "x ~044/* one~000|~044two~000|~044three */~000 ~020int~000|"},
        {"block comment closing at the line start", {"/*", "*/x"}, "~044/*~000|~044*/~000x|"},
        {"'*/' inside a line comment closes nothing", {"// a */ b", "int"}, "~044// a */ b~000|~020int~000|"},
        {"quoted '//' is text, not a comment", {"s = \"a//b\"; int"}, "s = ~089\"a//b\"~000; ~020int~000|"},
        {"escaped quote stays inside", {"\"a\\\"b\" if"}, "~089\"a\\\"b\"~000 ~020if~000|"},
        {"character constant", {"c = '\"'; int"}, "c = ~089'\"'~000; ~020int~000|"},
        {"backslash line end continues a string", {"\"ab\\", "cd\" int"}, "~089\"ab\\~000|~089cd\"~000 ~020int~000|"},
        {"an unterminated string ends with its line", {"\"ab", "int"}, "~089\"ab~000|~020int~000|"},
        {"raw string over lines with a delimiter",
         {"R\"x(a )\" // no", "b)x\" int"},
         "~089R\"x(a )\" // no~000|~089b)x\"~000 ~020int~000|"},
        {"u8R prefix", {"u8R\"(q)\""}, "~089u8R\"(q)\"~000|"},
        {"a word ending in R is no raw prefix", {"fooR\"(x\""}, "fooR~089\"(x\"~000|"},
        {"double-byte character ends a word", {"int\xb0\xa1if"}, "~020int~000\xb0\xa1~020if~000|"},
        {"a trail byte that looks like '/' stays with its lead", {"\xb0/ /x"}, "\xb0/ /x|"},
        {"lead byte at the line end stands alone", {"int \xb0"}, "~020int~000 \xb0|"},
        {"unterminated block comment at the line end", {"/* a \xb0"}, "~044/* a \xb0~000|"},
    };
    // EXPECT keeps going after a failure, so one run reports all broken rows, each by its name.
    for (const colour_case_t& c : cases)
        EXPECT_EQ(colour_lines(c.lines), c.want) << c.what;
}

TEST(Highlighter, OtherLanguageKindsCopyTheTextUncoloured)
{
    EXPECT_EQ(colour_lines({"int x; /* y", "z"}, LANGUAGE_NONE), "int x; /* y|z|");
}

TEST(Highlighter, FileKeepsReadLineRuleForBlankLines)
{
    // CR LF: a blank line comes back empty; lone LF: it is absorbed. The
    // breaks in front of the last line start no line of their own.
    EXPECT_EQ(colour_file("int a;\r\n\r\nint b;\r\n"), "~020int~000 a;\n\n~020int~000 b;\n");
    // The same result as with a final CR LF: the last line gets its line feed in the output
    // whether or not the file ended with one.
    EXPECT_EQ(colour_file("int a;\r\n\r\nint b;"), "~020int~000 a;\n\n~020int~000 b;\n");
    EXPECT_EQ(colour_file("int a;\n\nint b;\n"), "~020int~000 a;\n~020int~000 b;\n");
    // The comment state has to survive between lines read from a file just as it does between
    // direct highlight_line calls.
    EXPECT_EQ(colour_file("/* a\r\nb */"), "~044/* a~000\n~044b */~000\n");
    // An empty file has no line at all, so not even a line feed is written.
    EXPECT_EQ(colour_file(""), "");
}

TEST(Highlighter, KeepsNulBytesAndLongLines)
{
    // The lengths are given by hand because a literal would be cut at its NUL. The input is 5
    // bytes; the result is 14: 4 for ~020, 3 for "int", 4 for ~000, then the NUL, the 'x' and the
    // bar.
    std::string line("int\0x", 5);
    EXPECT_EQ(colour_lines({line}), std::string("~020int~000\0x|", 14));
    // A word of 1,048,576 letters must pass through whole, and the keyword after it must still be
    // recognised.
    std::string word(1 << 20, 'a');
    EXPECT_EQ(colour_lines({word + " int"}), word + " ~020int~000|");
}

// Dumps start at depth 0, so the root stands at the left margin and its children two spaces in.
std::string dump(const xmlnode_t* n)
{
    textbuf_t out;
    markup_dump(out, n, 0);
    return take(out);
}

// Parse, dump and free in one call. The dump is copied into r before markup_free, so the result
// refers to nothing in the tree.
std::string view(const char* text)
{
    xmlnode_t* root = markup_parse(text);
    std::string r = dump(root);
    markup_free(root);
    return r;
}

// One row of the markup table: the name shown on failure, the source text, and the exact dump
// expected for it.
struct markup_case_t {
    const char* what;
    const char* text;
    const char* want;
};

TEST(Markup, ReadsAndWritesBackEachRule)
{
    // The "directory" root appears in every dump, even for empty text. Nested elements go two
    // spaces deeper, an element with nothing but text stays on one line, and attribute values come
    // out in double quotes after ~088, whether or not the source had quotes.
    const markup_case_t cases[] = {
        {"empty text is the bare root", "", "~07C~020<directory~000>~020</directory>~000\n"},
        {"unclosed br is closed by the end tag that takes the last text", "<P>one<BR>two</p>",
         "~07C~020<directory~000>\n"
         "  ~07C~020<p~000>\n"
         "    ~07Cone~020<br~000>\n"
         "two~020</p>~000\n"
         "~020</directory>~000\n"},
        {"text only: one line", "<b> bold </b>",
         "~07C~020<directory~000>\n  ~07C~020<b~000> bold ~020</b>~000\n~020</directory>~000\n"},
        {"stray end tag changes nothing", "<i>x</b></i>",
         "~07C~020<directory~000>\n  ~07C~020<i~000>x</b>~020</i>~000\n~020</directory>~000\n"},
        {"quoted value kept, bare attribute dropped, single quotes stay", "<A href=\"x.htm\" checked t='y'></a>",
         "~07C~020<directory~000>\n  ~07C~020<a~000 href=~088\"x.htm\"~000 t=~088\"'y'\"~000>~020</a>~000\n"
         "~020</directory>~000\n"},
        {"repeated key keeps its place and takes the last value", "<x a=1 b=2 a=3>",
         "~07C~020<directory~000>\n  ~07C~020<x~000 a=~088\"3\"~000 b=~088\"2\"~000>~020</x>~000\n"
         "~020</directory>~000\n"},
        {"comment with '>' inside makes no element; its bytes stay in the next text", "<p><!-- a > b --><br></p>",
         "~07C~020<directory~000>\n  ~07C~020<p~000>\n    ~07C<!-- a > b -->~020<br~000>\n  ~020</p>~000\n"
         "~020</directory>~000\n"},
        {"text before the first tag and declarations are dropped", "x<!DOCTYPE html><br>",
         "~07C~020<directory~000>\n  ~07C~020<br~000>\n~020</directory>~000\n"},
        {"'>' inside quotes does not end the tag", "<a title=\"1>2\">",
         "~07C~020<directory~000>\n  ~07C~020<a~000 title=~088\"1>2\"~000>~020</a>~000\n~020</directory>~000\n"},
        {"a '>' in text before a tag does not swallow it", "<p>a -> b<i>c</i></p>",
         "~07C~020<directory~000>\n"
         "  ~07C~020<p~000>\n"
         "    ~07Ca -> b~020<i~000>c~020</i>~000\n"
         "  ~020</p>~000\n"
         "~020</directory>~000\n"},
        {"text with a line feed closes on its own line", "<pre>a\nb</pre>",
         "~07C~020<directory~000>\n  ~07C~020<pre~000>a\nb  ~020</pre>~000\n~020</directory>~000\n"},
        {"blank-only text and '<>' are dropped", "<p>\r\n  \r\n</p><>",
         "~07C~020<directory~000>\n  ~07C~020<p~000>~020</p>~000\n~020</directory>~000\n"},
        {"end tag closes the nearest open element of its name", "<d><d>x</d>y</d>",
         "~07C~020<directory~000>\n"
         "  ~07C~020<d~000>\n"
         "    ~07C~020<d~000>x~020</d>~000\n"
         "y~020</d>~000\n"
         "~020</directory>~000\n"},
        {"closing an outer element flattens the unclosed ones into it", "<u><a><b></u>",
         "~07C~020<directory~000>\n"
         "  ~07C~020<u~000>\n"
         "    ~07C~020<a~000>~020</a>~000\n"
         "    ~07C~020<b~000>~020</b>~000\n"
         "  ~020</u>~000\n"
         "~020</directory>~000\n"},
        {"unterminated tag is text", "<p>x<b",
         "~07C~020<directory~000>\n  ~07C~020<p~000>~020</p>~000\n~020</directory>~000\n"},
        {"double-byte pair whose trail is '<' is no tag start", "<p>\xb0<</p>",
         "~07C~020<directory~000>\n  ~07C~020<p~000>\xb0<~020</p>~000\n~020</directory>~000\n"},
    };
    for (const markup_case_t& c : cases)
        EXPECT_EQ(view(c.text), c.want) << c.what;
}

TEST(Markup, DeepNestingIsBoundedInStackAndOutput)
{
    // Deep enough that one stack frame per level could exhaust the stack, both while parsing and
    // while dumping or freeing the tree.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; i++)
        text += "<a>";
    xmlnode_t* root = markup_parse(text.c_str());
    // None of the tags is closed, so each must become the only child of the one before. The chain
    // is followed with a loop, which keeps the test's own stack use flat.
    const xmlnode_t* n = root;
    int levels = 0;
    while (n->child_count() == 1) {
        n = n->child(0);
        levels++;
    }
    EXPECT_EQ(levels, depth);
    textbuf_t out;
    // The input is 300,000 bytes, so the limit is 18,000,000. Two more spaces on every level
    // without a cap would need about 10,000,000,000 bytes for the indentation of the start tags
    // alone.
    markup_dump(out, root, 0);
    // Indentation stops growing, so the view stays linear in the input.
    EXPECT_LT(out.size(), (int64_t)text.size() * 60);
    markup_free(root);

    // Many unmatched end tags over a deep stack are ignored one by one.
    std::string closes = text;
    for (int i = 0; i < depth; i++)
        closes += "</b>";
    // This one does match and closes the innermost "a". The outer chain has to remain as it was.
    closes += "</a>";
    root = markup_parse(closes.c_str());
    // ASSERT stops the test here if the root is empty, since the next line reaches into its first
    // child. A stray "</b>" wrongly taken for an outer "a" would flatten the chain and change
    // these counts.
    ASSERT_EQ(root->child_count(), 1);
    EXPECT_EQ(root->child(0)->child_count(), 1);
    markup_free(root);
}
}   // namespace
