// The XML dialect: the forgiving rules, the messages, and the limits.
#include "resource/xmlfile.h"

#include "common/core/log.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Parses text with name lowering on; the log output of the parse goes to *log.
bool parse(xmlfile_t& doc, const std::string& text, std::string* log = nullptr)
{
    // The block goes to open_memory() and is not freed here. Only the text's own bytes are copied,
    // with no terminator written, so the length has to be passed along.
    char* block = memfile_t::alloc_block((int32_t)text.size());
    std::memcpy(block, text.data(), text.size());
    // Must be set before open_memory(), because the parse runs inside that call.
    doc.lower_names = 1;
    // Has to exist before the parse to catch its messages. The take() below replaces *log, so a
    // string reused for a second parse holds only that parse's output.
    log_capture_t capture;
    bool ok = doc.open_memory("test.xml", block, (int32_t)text.size());
    if (log)
        *log = capture.take();
    return ok;
}

// Restarts one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
int count_of(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        n++;
    return n;
}
}

TEST(xmlfile, duplicate_attribute_keeps_the_later_value_and_logs_once)
{
    xmlfile_t doc;
    std::string log;
    ASSERT_TRUE(parse(doc, "<e x=\"1\" x=\"2\"/>", &log));
    ASSERT_EQ(doc.roots.count(), 1);
    EXPECT_STREQ(doc.roots[0]->attr("x").c_str(), "2");
    EXPECT_EQ(count_of(log, "xmlfile_t::load_pair() same keypair! 'x' test.xml\n"), 1) << log;

    // An empty earlier value is replaced silently; the message appears only when a non-empty value
    // is overwritten.
    xmlfile_t doc2;
    ASSERT_TRUE(parse(doc2, "<e x=\"\" x=\"2\"/>", &log));
    EXPECT_STREQ(doc2.roots[0]->attr("x").c_str(), "2");
    EXPECT_EQ(log.find("same keypair"), std::string::npos);
}

TEST(xmlfile, names_are_lowered_ids_keep_their_case)
{
    xmlfile_t doc;
    ASSERT_TRUE(parse(doc, "<A id=\"Main\" Kind=\"B\"><directory id=\"Process\"/></A>"));
    xmlnode_t* a = doc.roots[0];
    EXPECT_STREQ(a->name.c_str(), "a");
    EXPECT_STREQ(a->id.c_str(), "Main");
    // The id goes to its own field and is not found among the attributes.
    EXPECT_EQ(a->attr_find("id"), -1);
    EXPECT_STREQ(a->attr_or_null("kind"), "B");
    ASSERT_EQ(a->child_count(), 1);
    // A "directory" element ends up with an empty name, so it can only be told apart by its id.
    EXPECT_STREQ(a->child(0)->name.c_str(), "");
    EXPECT_STREQ(a->child(0)->id.c_str(), "Process");
    EXPECT_EQ(a->flags, 0u);
}

TEST(xmlfile, lowering_leaves_double_byte_characters_alone)
{
    // 0xC4 0x41 is one character whose trail byte is "A".
    xmlfile_t doc;
    // Lowering byte by byte would turn the trail byte 0x41 into 0x61 and so change the character.
    // The letters X and Y after the escapes are not hex digits; a letter from A to F there would
    // be read as part of the escape.
    ASSERT_TRUE(parse(doc, "<T\xC4\x41X K\xC4\x41Y=\"V\xC4\x41\"/>"));
    EXPECT_STREQ(doc.roots[0]->name.c_str(), "t\xC4\x41x");
    EXPECT_STREQ(doc.roots[0]->attr_or_null("k\xC4\x41y"), "V\xC4\x41");
}

TEST(xmlfile, text_rules)
{
    // Leading blanks are dropped and trailing ones kept, and entities stay undecoded. A child
    // element leaves its parent without text, before or after it. A comment joins the text on both
    // sides, even with a ">" inside, while a "<?...?>" tag discards what came before it.
    struct {
        const char* doc;
        const char* text;    // text of the first root
        int children;
    } cases[] = {
        {"<a>  hello world  </a>", "hello world  ", 0},
        {"<a>\r\n\t x</a>", "x", 0},
        {"<a>x<b/>y</a>", "", 1},
        {"<a>x<b>t</b>y</a>", "", 1},
        {"<a>&lt;b</a>", "&lt;b", 0},
        {"<a>hel<!-- a > b -->lo</a>", "hello", 0},
        {"<a>x<?pi?>y</a>", "y", 0},
    };
    for (auto& c : cases) {
        xmlfile_t doc;
        ASSERT_TRUE(parse(doc, c.doc)) << c.doc;
        ASSERT_EQ(doc.roots.count(), 1) << c.doc;
        EXPECT_STREQ(doc.roots[0]->text.c_str(), c.text) << c.doc;
        EXPECT_EQ(doc.roots[0]->child_count(), c.children) << c.doc;
    }
}

TEST(xmlfile, long_text_is_kept_whole)
{
    std::string body(10000, 'q');
    // The distinct letters at both ends and inside the run make a cut or shifted copy compare
    // unequal.
    body[0] = 'a';
    body[4000] = 'b';
    body[9999] = 'z';
    xmlfile_t doc;
    ASSERT_TRUE(parse(doc, "<a>" + body + "</a>"));
    EXPECT_EQ(std::string(doc.roots[0]->text.c_str()), body);

    // The tail of a long run must not leak into the next run after an ignored tag.
    xmlfile_t doc2;
    ASSERT_TRUE(parse(doc2, "<a>" + body + "<?x?>tail</a>"));
    EXPECT_STREQ(doc2.roots[0]->text.c_str(), "tail");
}

TEST(xmlfile, quotes_and_comments)
{
    xmlfile_t doc;
    // "<!-->" must count as a complete comment: if it waited for a later "-->", both elements
    // would be swallowed and no root would be left.
    ASSERT_TRUE(parse(doc, "<!-- <x> --><!--><a p='say \"hi\"' q=\"it's\" r=\"a>b\"/><b/>"));
    ASSERT_EQ(doc.roots.count(), 2);
    EXPECT_STREQ(doc.roots[0]->attr_or_null("p"), "say \"hi\"");
    EXPECT_STREQ(doc.roots[0]->attr_or_null("q"), "it's");
    EXPECT_STREQ(doc.roots[0]->attr_or_null("r"), "a>b");
    EXPECT_STREQ(doc.roots[1]->name.c_str(), "b");
}

TEST(xmlfile, unbalanced_tags)
{
    xmlfile_t doc;
    std::string log;
    // Two start tags and one end tag leave a depth of 2 - 1 = 1. The parse fails, yet the nodes
    // already built stay in the tree.
    EXPECT_FALSE(parse(doc, "<a><b></a>", &log));
    EXPECT_NE(log.find("xmlfile_t::parse() depth != 0! (1, test.xml)\n"), std::string::npos) << log;
    ASSERT_EQ(doc.roots.count(), 1);
    ASSERT_EQ(doc.roots[0]->child_count(), 1);
    EXPECT_STREQ(doc.roots[0]->child(0)->name.c_str(), "b");

    // After a surplus end tag no further element is built.
    xmlfile_t doc2;
    // "<a/>" leaves the depth at 0, "</x>" takes it to -1, and "<b/>" is then ignored, so the
    // final depth is still -1.
    EXPECT_FALSE(parse(doc2, "<a/></x><b/>", &log));
    EXPECT_EQ(doc2.roots.count(), 1);
    EXPECT_NE(log.find("depth != 0! (-1,"), std::string::npos);
}

TEST(xmlfile, nesting_beyond_the_open_stack_stops_the_parse)
{
    // Fifty open elements are the limit. The self-closing leaf sits at level 51 and still passes,
    // since it does not stay open.
    std::string deep;
    for (int i = 0; i < 50; i++)
        deep += "<n>";
    deep += "<leaf/>";
    for (int i = 0; i < 50; i++)
        deep += "</n>";
    xmlfile_t ok;
    ASSERT_TRUE(parse(ok, deep));

    // One more wrapper makes 51 start tags, and the last of them is refused.
    std::string deeper = "<n>" + deep + "</n>";
    xmlfile_t doc;
    std::string log;
    EXPECT_FALSE(parse(doc, deeper, &log));
    EXPECT_NE(log.find("xmlfile_t::parse() too deep! (51, test.xml)"), std::string::npos) << log;
    ASSERT_EQ(doc.roots.count(), 1);   // what was built stays
    xmlnode_t* n = doc.roots[0];
    // The root counts as level 1. Following the first child is enough because this chain never
    // branches, and the refused 51st element must not show up in it.
    int levels = 1;
    while (n->child_count()) {
        n = n->child(0);
        levels++;
    }
    EXPECT_EQ(levels, 50);
}

TEST(xmlfile, over_long_tags_are_cut_without_harm)
{
    std::string value(6000, 'v');
    xmlfile_t doc;
    // The result is deliberately left unchecked: the test only asks that the first element
    // survives with a shortened value.
    parse(doc, "<a x=\"" + value + "\"/><b/>");
    ASSERT_GE(doc.roots.count(), 1);
    const char* x = doc.roots[0]->attr_or_null("x");
    ASSERT_NE(x, nullptr);
    EXPECT_LE(std::strlen(x), 4001u);
    // Whatever length remains must be all "v", so no stray bytes got in at the cut.
    EXPECT_EQ(std::string(x), std::string(std::strlen(x), 'v'));

    // An attribute value just inside the tag buffer survives whole.
    std::string fits(3980, 'w');
    xmlfile_t doc2;
    ASSERT_TRUE(parse(doc2, "<a x=\"" + fits + "\"/>"));
    EXPECT_EQ(std::string(doc2.roots[0]->attr_or_null("x")), fits);
}

TEST(xmlfile, odd_attribute_forms)
{
    xmlfile_t doc;
    ASSERT_TRUE(parse(doc, "<a flag k = \"v\" e=\"\"/>"));
    xmlnode_t* a = doc.roots[0];
    // A key without "=" takes the next byte as its quote.
    EXPECT_TRUE(a->attr_find("flag") >= 0);
    xmlfile_t doc2;
    // The key is ended by the "/" and still gets stored, with an empty value rather than being
    // absent.
    ASSERT_TRUE(parse(doc2, "<a k/>"));
    EXPECT_STREQ(doc2.roots[0]->attr_or_null("k"), "");
}

TEST(xmlfile, unended_comment_and_open_from_file)
{
    xmlfile_t doc;
    // The open comment swallows the rest of the input, but the depth is already back at 0, so the
    // parse succeeds.
    EXPECT_TRUE(parse(doc, "<a/><!-- never ends"));
    EXPECT_EQ(doc.roots.count(), 1);

    xmlfile_t missing;
    // An empty path, a file that does not exist and a null block of size 0 each report failure
    // through the return value.
    EXPECT_FALSE(missing.open_file(""));
    EXPECT_FALSE(missing.open_file(CELDRA_FIXTURES "/resource/no-such-file.xml"));
    EXPECT_FALSE(missing.open_memory(nullptr, nullptr, 0));

    xmlfile_t file;
    file.lower_names = 1;
    ASSERT_TRUE(file.open_file(CELDRA_FIXTURES "/resource/sample.xml"));
    // The document's name is the path exactly as it was passed in.
    EXPECT_STREQ(file.name.c_str(), CELDRA_FIXTURES "/resource/sample.xml");
    ASSERT_EQ(file.roots.count(), 1);
    xmlnode_t* root = file.roots[0];
    EXPECT_STREQ(root->attr_or_null("xmlfilename"), "common.xml");
    ASSERT_NE(root->child_by_id("Process"), nullptr);
    xmlnode_t* cmd = root->child_by_name("command");
    ASSERT_NE(cmd, nullptr);
    EXPECT_STREQ(cmd->text.c_str(), "ruradoraze.showmap");
}
