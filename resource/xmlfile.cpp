// The XML dialect's parser: one pass over the bytes, fixed scratch buffers,
// nodes built as the tags are met.
#include "resource/xmlfile.h"

#include "common/core/log.h"
#include "common/core/tokenizer.h"

#include <cstring>

// Builds xmlnode_t trees from a document held in memory. Both open functions let memfile_t take
// the bytes and then run parse(), whose loop gathers character data until a "<" and then reads one
// tag into a scratch buffer. A start tag makes a node under the top of open_stack, or in roots at
// depth 0, and an end tag gives the gathered text to current. The trees belong to roots until
// move_roots hands them to a parent or destroy_roots deletes them.
void lower_ascii(char* bytes, int count)
{
    for (int i = 0; i < count; i++) {
        unsigned char c = (unsigned char)bytes[i];
        // The second byte of a double-byte character can equal an ASCII capital, so it is stepped
        // over; adding 32 to it would make another character.
        if (is_lead_byte(c)) {
            i++;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            bytes[i] = (char)(c + 32);
    }
}

xmlfile_t::~xmlfile_t() { destroy_roots(); }

void xmlfile_t::destroy_roots()
{
    for (xmlnode_t* r : roots)
        delete r;
    roots.clear();
}

void xmlfile_t::move_roots(xmlnode_t* parent)
{
    if (!parent)
        return;
    for (xmlnode_t* r : roots)
        parent->append_child(r);
    // The nodes belong to the parent now; left in roots, they would be deleted by the destructor
    // while still in its tree.
    roots.clear();
}

bool xmlfile_t::open_memory(const char* block_name, char* block, int32_t block_size)
{
    if (!block_name || !block)
        return false;
    if (!memfile_t::open_memory(block_name, block, block_size))
        return false;
    return parse();
}

bool xmlfile_t::open_file(const char* path)
{
    if (!path || !*path)
        return false;
    if (!memfile_t::open_file(path))
        return false;
    return parse();
}

namespace {
bool is_blank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }
}

bool xmlfile_t::parse()
{
    const char* s = data;
    const int n = data ? size : 0;
    char text[kTextMax + 1];   // the current text run
    int text_len = 0;
    string_t overflow;         // the part of a run beyond kTextMax
    string_t run_overflow;     // the overflow of the run that the last "<" ended
    char tag[kTagMax + 1];
    tokenizer_t tok;
    depth = 0;
    current = nullptr;

    int i = 0;
    while (i < n) {
        char c = s[i];
        if (c != '<') {
            // Blanks are dropped only in front of a run: "  a b " is kept as "a b ".
            if (text_len == 0 && is_blank(c)) {
                i++;
                continue;
            }
            if (text_len < kTextMax)
                text[text_len++] = c;
            else
                overflow.append(c);
            i++;
            continue;
        }
        // Tested before the run is closed, so a comment does not split text: "ab<!-- x -->cd"
        // gives "abcd".
        if (i + 3 < n && s[i + 1] == '!' && s[i + 2] == '-' && s[i + 3] == '-') {
            // The search starts at the "!", so "<!-->" is a whole comment. An
            // unended one leaves its last two bytes to be read as text.
            int p = i + 1;
            while (p + 2 < n && !(s[p] == '-' && s[p + 1] == '-' && s[p + 2] == '>'))
                p++;
            i = p + 2 < n ? p + 3 : p;
            continue;
        }

        // The run ends here. Its overflow goes with it: a tag that is ignored
        // must not carry one run's tail into the next run.
        text[text_len] = 0;
        int run_len = text_len;
        text_len = 0;
        run_overflow.clear();
        run_overflow.swap(overflow);

        i++;
        bool end_tag = false;
        if (i < n && s[i] == '/') {
            end_tag = true;
            i++;
        }
        int tag_len = 0;
        char quote = 0;
        bool got_end = false;
        while (i < n) {
            char b = s[i];
            // A ">" inside quotes belongs to the value. This test comes before the length test, so
            // a tag text of exactly kTagMax bytes still ends normally.
            if (!quote && b == '>') {
                i++;
                got_end = true;
                break;
            }
            if (tag_len >= kTagMax)
                break;   // the rest of an over-long tag reads as character data
            i++;
            if (b == '\r' || b == '\n')
                continue;
            if (quote) {
                if (b == quote)
                    quote = 0;
            } else if (b == '"' || b == '\'') {
                quote = b;
            }
            tag[tag_len++] = b;
        }
        bool self_closing = false;
        if (got_end && tag_len > 0 && tag[tag_len - 1] == '/') {
            self_closing = true;
            tag_len--;
        }
        tag[tag_len] = 0;
        if (tag_len == 0 || tag[0] == '?' || tag[0] == '!')
            continue;

        if (end_tag) {
            // Only an element without children keeps text. In "<a>x<b>y</b></a>" the "x" is lost,
            // since "<b>" ends its run and becomes current, and b gets "y".
            if (run_len > 0 && text[0] && current && !self_closing && current->children.count() == 0) {
                current->text.assign(text, run_len);
                current->text.append(run_overflow);
                current = nullptr;
            }
            // The end tag's name is not compared, only counted. Below 0 no start tag raises depth
            // again, so the test after the loop fails the parse.
            depth--;
            continue;
        }

        if (depth < 0)
            continue;   // after a surplus end tag nothing more is built
        // A self-closing element takes no slot in open_stack, so it is still accepted at depth 50.
        if (!self_closing && depth >= kOpenMax) {
            log_printf("xmlfile_t::parse() too deep! (%d, %s)\n", depth + 1, name.c_str());
            return false;
        }
        xmlnode_t* node = new xmlnode_t();
        if (depth == 0)
            roots.push_back(node);
        else
            open_stack[depth - 1]->append_child(node);
        if (!self_closing) {
            open_stack[depth++] = node;
            current = node;
        } else {
            current = nullptr;
        }

        tok.init(tag, tag_len, " \t\r\n=");
        if (tok.next_token()) {
            if (lower_names)
                lower_ascii(tok.token, tok.token_len);
            // An element called "directory" keeps the name a new node has; with lower_names set,
            // "Directory" counts too.
            if (tok.token_len != 9 || std::memcmp(tok.token, "directory", 9) != 0)
                node->name.assign(tok.token, tok.token_len);
        }
        string_t key, value;
        while (tok.next_token()) {
            key.assign(tok.token, tok.token_len);
            if (lower_names)
                lower_ascii(key.data(), key.length());
            // The swaps below leave older contents in value, so a key without a quoted value must
            // clear it.
            if (tok.next_quoted())
                value.assign(tok.token, tok.token_len);
            else
                value.clear();
            if (key.equals("id")) {
                node->id.swap(value);
                continue;
            }
            // A repeated key keeps the last value; only a non-empty earlier value is logged.
            int at = node->attrs.find(key);
            if (at >= 0 && !node->attrs.value(at).empty())
                log_printf("xmlfile_t::load_pair() same keypair! '%s' %s\n", key.c_str(), name.c_str());
            node->attrs.get(key).swap(value);
        }
        if (node->attrs.count() > 0) {
            node->attrs._Keys.set_capacity(node->attrs.count());
            node->attrs._Values.set_capacity(node->attrs.count());
        }
    }

    if (depth != 0) {
        log_printf("xmlfile_t::parse() depth != 0! (%d, %s)\n", depth, name.c_str());
        return false;
    }
    return true;
}
