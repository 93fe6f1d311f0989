// The markup reader walks the text once, keeping a stack of open elements
// and, per tag name, where that name sits on the stack; the dump walks the
// tree with an explicit stack, so neither recurses with the nesting depth.
#include "ui/tools/markup.h"

#include <cstring>

#include "common/core/array.h"
#include "common/core/strmap.h"

const char* const kMarkupDoctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n";

namespace {
// Past this depth lines are not indented further: each line would otherwise
// carry twice its depth in blanks and a deeply nested file would grow
// quadratically when shown.
const int kIndentMax = 32;

void lower_ascii(string_t& s)
{
    char* p = s.data();
    for (int i = 0; i < s.length(); i++) {
        unsigned char b = (unsigned char)p[i];
        if (is_lead_byte(b)) {
            i++;
            continue;
        }
        if (b >= 'A' && b <= 'Z')
            p[i] = (char)(b - 'A' + 'a');
    }
}

bool only_blanks(const string_t& s)
{
    for (int i = 0; i < s.length(); i++)
        if (s[i] != ' ' && s[i] != '\r' && s[i] != '\n')
            return false;
    return true;
}

// The text between two tags as the record keeps it.
void set_between(string_t& dst, const char* text, int start, int end)
{
    dst.assign(text + start, end - start);
    dst.trim("\r\n");
    if (only_blanks(dst))
        dst.clear();
}

void read_attribute(xmlnode_t* el, string_t piece)
{
    string_t quoted;
    bool has_quoted = false;
    int q1 = piece.find_char('"');
    int q2 = q1 >= 0 ? piece.find_char('"', q1 + 1) : -1;
    if (q2 >= 0) {
        quoted = piece.substr(q1 + 1, q2);
        piece.erase(q1, q2 + 1);
        has_quoted = true;
    }
    int eq = piece.find_char('=');
    if (eq < 0 || piece.length() <= 1)
        return;
    string_t key = piece.substr(0, eq);
    if (key.empty())
        return;
    string_t value = has_quoted ? quoted : piece.substr(eq + 1, piece.length());
    key.trim(" \r\n");
    value.trim(" \r\n");
    el->attrs.get(key) = value;
}

// tag holds the bytes after '<' up to and including '>'; null when the tag
// makes no element (comments, declarations).
xmlnode_t* read_tag(const char* tag, int len)
{
    if (tag[0] == '!')
        return nullptr;
    int blank = -1;
    for (int i = 0; i < len; i += is_lead_byte((unsigned char)tag[i]) ? 2 : 1) {
        if (tag[i] == ' ') {
            blank = i;
            break;
        }
    }
    xmlnode_t* el = new xmlnode_t();
    if (blank < 0) {
        el->name.assign(tag, len - 1);
        lower_ascii(el->name);
        return el;
    }
    el->name.assign(tag, blank);
    lower_ascii(el->name);
    bool in_quote = false;
    int piece = blank + 1;
    for (int i = blank + 1; i < len; i++) {
        char b = tag[i];
        if (is_lead_byte((unsigned char)b)) {
            i++;
            continue;
        }
        if (b == '"')
            in_quote = !in_quote;
        else if (!in_quote && (b == ' ' || b == '>')) {
            if (i > piece)
                read_attribute(el, string_t(tag + piece, i - piece));
            piece = i + 1;
        }
    }
    return el;
}

struct reader_t {
    const char* text;
    array_t<xmlnode_t*> open;   // the stack; open[0] is the root
    array_t<int32_t> below;     // per stack slot: the next slot down of the same name, or -1
    strmap_t<int32_t> top;      // tag name -> its topmost stack slot, or -1
    int text_start = -1;        // where the text after the last tag begins

    void push(xmlnode_t* el)
    {
        open.back()->append_child(el);
        int at = top.find(el->name.c_str(), el->name.length());
        below.push_back(at >= 0 ? top.value(at) : -1);
        top.get(el->name) = open.count();
        open.push_back(el);
    }
    void pop()
    {
        top.get(open.back()->name) = below.back();
        below.pop_back();
        open.pop_back();
    }

    // An end tag closes the topmost open element of its name; the elements
    // still open above it give their children to it, in order.
    void end_tag(int lt, int gt)
    {
        string_t name(text + lt + 2, gt - lt - 2);
        lower_ascii(name);
        int at = top.find(name.c_str(), name.length());
        if (at < 0 || top.value(at) < 1)
            return;
        int k = top.value(at);
        xmlnode_t* found = open[k];
        if (text_start >= 0 && lt > text_start)
            set_between(found->text, text, text_start, lt);
        text_start = gt + 1;
        int moved = found->children.count();
        for (int j = k + 1; j < open.count(); j++)
            moved += open[j]->children.count();
        if (found->children.capacity() < moved)
            found->children.set_capacity(moved);
        for (int j = k + 1; j < open.count(); j++) {
            for (xmlnode_t* c : open[j]->children)
                found->children.push_back(c);
            open[j]->children.clear();
        }
        while (open.count() > k)
            pop();
    }

    void start_tag(int lt, int gt)
    {
        xmlnode_t* el = read_tag(text + lt + 1, gt - lt);
        if (!el)
            return;
        if (text_start >= 0 && lt > text_start)
            set_between(el->id, text, text_start, lt);
        push(el);
        text_start = gt + 1;
    }
};
}   // namespace

xmlnode_t* markup_parse(const char* text) { return markup_parse(text ? text : "", text ? (int)std::strlen(text) : 0); }

xmlnode_t* markup_parse(const char* text, int len)
{
    reader_t r;
    r.text = text;
    xmlnode_t* root = new xmlnode_t();
    r.open.push_back(root);
    r.below.push_back(-1);
    bool in_quote = false;
    int lt = -1;
    int gt = -1;
    for (int i = 0; i < len; i++) {
        char b = text[i];
        if (is_lead_byte((unsigned char)b)) {
            i++;
            continue;
        }
        if (b == '"') {
            in_quote = !in_quote;
            continue;
        }
        if (in_quote)
            continue;
        if (b == '<' && lt < 0)
            lt = i;
        // A '>' with no tag open is text ("a -> b"): taking it as a tag end
        // would swallow the next real tag.
        else if (b == '>' && lt >= 0 && gt < 0)
            gt = i;
        if (lt < 0 || gt < 0)
            continue;
        // A comment ends only at "-->", whatever '>' its body holds.
        if (gt - lt >= 4 && std::memcmp(text + lt + 1, "!--", 3) == 0 &&
            !(text[gt - 1] == '-' && text[gt - 2] == '-')) {
            gt = -1;
            continue;
        }
        if (gt - lt > 1) {
            if (text[lt + 1] == '/')
                r.end_tag(lt, gt);
            else
                r.start_tag(lt, gt);
        }
        lt = gt = -1;
    }
    return root;
}

void markup_free(xmlnode_t* root)
{
    if (!root)
        return;
    // Parents go first with their children detached, so no destructor
    // recurses; the children wait on the list.
    array_t<xmlnode_t*> pending;
    pending.push_back(root);
    while (!pending.empty()) {
        xmlnode_t* n = pending.back();
        pending.pop_back();
        for (xmlnode_t* c : n->children)
            pending.push_back(c);
        n->children.clear();
        delete n;
    }
}

namespace {
const char* const kBlanks = "                                                                ";

void write_str(textbuf_t& out, const string_t& s) { out.write(s.c_str(), s.length()); }
void write_lit(textbuf_t& out, const char* s) { out.write(s, (int)std::strlen(s)); }
void write_indent(textbuf_t& out, int depth) { out.write(kBlanks, 2 * (depth < kIndentMax ? depth : kIndentMax)); }
const char* shown_name(const xmlnode_t* n) { return n->name.empty() ? "directory" : n->name.c_str(); }

void dump_open(textbuf_t& out, const xmlnode_t* n, int depth)
{
    write_indent(out, depth);
    write_lit(out, "\v07C");
    write_str(out, n->id);
    write_lit(out, "\v020<");
    write_lit(out, shown_name(n));
    write_lit(out, "\v000");
    for (int i = 0; i < n->attrs.count(); i++) {
        write_lit(out, " ");
        write_str(out, n->attrs.key(i));
        write_lit(out, "=\v088\"");
        write_str(out, n->attrs.value(i));
        write_lit(out, "\"\v000");
    }
    write_lit(out, ">");
    if (!n->text.empty())
        n->children.empty() ? write_str(out, n->text) : write_lit(out, "\n");
    else if (!n->children.empty())
        write_lit(out, "\n");
}

void dump_close(textbuf_t& out, const xmlnode_t* n, int depth)
{
    bool kids = !n->children.empty();
    bool has_text = !n->text.empty();
    if (kids && has_text)
        write_str(out, n->text);
    if ((kids && !has_text) || n->text.find_char('\n') >= 0)
        write_indent(out, depth);
    if (!(n->name == "meta" || n->name == "img" || n->name == "br" || n->name == "input")) {
        write_lit(out, "\v020</");
        write_lit(out, shown_name(n));
        write_lit(out, ">\v000");
    }
    write_lit(out, "\n");
}

struct dump_frame_t {
    const xmlnode_t* node;
    int32_t depth;
    int32_t next;   // the next child to write
};
}   // namespace

void markup_dump(textbuf_t& out, const xmlnode_t* record, int depth)
{
    if (!record)
        return;
    array_t<dump_frame_t> stack;
    dump_open(out, record, depth);
    stack.push_back({record, depth, 0});
    while (!stack.empty()) {
        dump_frame_t& f = stack.back();
        if (f.next < f.node->children.count()) {
            const xmlnode_t* c = f.node->children[f.next++];
            int d = f.depth + 1;
            dump_open(out, c, d);
            stack.push_back({c, d, 0});   // f may move: not used after this
            continue;
        }
        dump_close(out, f.node, f.depth);
        stack.pop_back();
    }
}
