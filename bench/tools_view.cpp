// Opening a 2 MB C++ source coloured and a 1 MB HTML file as its element
// tree, as the text editor does, from memory (the file read is not timed).
// Targets: each view <= 0.5 s.
#include "common/core/memfile.h"
#include "common/core/textbuf.h"
#include "ui/tools/highlighter.h"
#include "ui/tools/markup.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The size is checked before each append, so the result ends on a whole unit and passes the
// requested size by less than one unit. The unit holds the cases that need state or care: a block
// comment over two lines, a quote inside a character literal, and // inside a string.
std::string make_source(size_t bytes)
{
    const char* unit =
        "#include <vector>\r\n/* a block comment\r\n   over two lines */\r\nstatic int count_items(const char* s, int "
        "n)\r\n"
        "{\r\n\tint total = 0; // running sum\r\n\tfor (int i = 0; i < n; i++)\r\n\t\tif (s[i] == '\"') total += 2;\r\n"
        "\treturn printf(\"%d // not a comment\\n\", total);\r\n}\r\n";
    std::string s;
    while (s.size() < bytes)
        s += unit;
    return s;
}

// The unit mixes unclosed td cells, br and img without end tags, an attribute without a value and
// a > inside a comment, so the parser's irregular paths are exercised. The closing tags come on
// top of the requested size.
std::string make_html(size_t bytes)
{
    const char* unit =
        "<div class=\"row\"><p>Some <b>bold</b> text<br>and a <a href=\"x.htm\" checked>link</a></p>\r\n"
        "<!-- a comment > with a bracket --><img src=\"i.png\"><table><tr><td>1<td>2</tr></table></div>\r\n";
    std::string s = "<html><body>";
    while (s.size() < bytes)
        s += unit;
    return s + "</body></html>";
}
}   // namespace

int main()
{
    std::string src = make_source(2 << 20);
    memfile_t f;
    char* block = memfile_t::alloc_block((int32_t)src.size());
    std::memcpy(block, src.data(), src.size());
    f.open_memory("bench.cpp", block, (int32_t)src.size());
    // The clock also covers constructing the output buffer and the highlighter and taking the
    // finished string, while generating and copying the source stay outside it.
    auto t = std::chrono::steady_clock::now();
    textbuf_t out;
    highlighter_t h;
    h.highlight_file(f, out);
    string_t text;
    out.take_string(text);
    double colour_s = seconds_since(t);
    std::printf("colour 2 MB C++ source: %.3f s (target 0.5 s), %d bytes shown\n", colour_s, text.length());

    std::string html = make_html(1 << 20);
    t = std::chrono::steady_clock::now();
    xmlnode_t* root = markup_parse(html.c_str(), (int)html.size());
    textbuf_t view;
    view.write_text(kMarkupDoctype);
    markup_dump(view, root, 0);
    // The dump walks the nodes, so the tree can go only after it; freeing it here counts its
    // teardown in the measured time.
    markup_free(root);
    string_t tree;
    view.take_string(tree);
    double tree_s = seconds_since(t);
    std::printf("element tree of 1 MB HTML: %.3f s (target 0.5 s), %d bytes shown\n", tree_s, tree.length());
    return 0;
}
