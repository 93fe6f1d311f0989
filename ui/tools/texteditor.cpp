// The editor's file and text operations, kept apart from the window so
// that they are tested as text in and text out.
#include "ui/tools/texteditor.h"

#include <cstring>
#include <initializer_list>

#include "common/core/memfile.h"
#include "common/platform/atomicfile.h"
#include "ui/tools/highlighter.h"
#include "ui/tools/markup.h"
#include "ui/tools/textlines.h"

// Endings are compared with their dot, so "Main.CPP" is source but "abc" is plain; a null name
// counts as empty and is plain too.
texteditor_view_t texteditor_view_of(const char* name)
{
    string_t lower(name ? name : "");
    char* p = lower.data();
    for (int i = 0; i < lower.length(); i++) {
        unsigned char b = (unsigned char)p[i];
        if (is_lead_byte(b))
            i++;
        else if (b >= 'A' && b <= 'Z')
            p[i] = (char)(b - 'A' + 'a');
    }
    for (const char* end : {".cpp", ".c", ".h", ".cc", ".hpp"})
        if (lower.ends_with(end))
            return TEXTEDITOR_SOURCE;
    if (lower.ends_with(".htm") || lower.ends_with(".html"))
        return TEXTEDITOR_MARKUP;
    return TEXTEDITOR_PLAIN;
}

bool texteditor_load(const char* os_path, const char* name, string_t& text, string_t& error)
{
    memfile_t file;
    if (!file.open_file(os_path)) {
        error = file.last_error();
        return false;
    }
    switch (texteditor_view_of(name)) {
    case TEXTEDITOR_SOURCE: {
        textbuf_t out;
        highlighter_t h(LANGUAGE_C_CPP);
        h.highlight_file(file, out);
        out.take_string(text);
        break;
    }
    case TEXTEDITOR_MARKUP: {
        textbuf_t out;
        xmlnode_t* root = markup_parse(file.data, file.size);
        out.write_text(kMarkupDoctype);
        markup_dump(out, root, 0);
        markup_free(root);
        out.take_string(text);
        break;
    }
    case TEXTEDITOR_PLAIN:
        text.assign(file.data);   // up to the first NUL: the box holds NUL-terminated text
        break;
    }
    return true;
}

// Kept bytes gather into a run that is written when an escape or a bare line feed interrupts it.
// "\v07Cint\n" becomes "int\r\n": four bytes dropped, three kept, the line feed widened.
void texteditor_plain(const char* text, textbuf_t& out)
{
    const char* p = text ? text : "";
    const char* run = p;   // bytes not yet written
    while (*p) {
        unsigned char b = (unsigned char)*p;
        if (is_lead_byte(b) && p[1]) {
            p += 2;
        } else if (b == '\v' && p[1] && p[2] && p[3]) {
            // An escape is \v and three more bytes; testing all three keeps the jump of four
            // inside the string, and a shorter tail stays as text.
            out.write(run, (int)(p - run));
            p += 4;
            run = p;
        } else if (b == '\n' && !(p > text && p[-1] == '\r')) {
            // A CR already in front of the line feed (a file shown as it
            // was) is not doubled.
            out.write(run, (int)(p - run));
            out.write("\r\n", 2);
            p++;
            run = p;
        } else {
            p++;
        }
    }
    out.write(run, (int)(p - run));
}

bool texteditor_save(const char* text, const char* os_path, string_t& error)
{
    textbuf_t plain;
    texteditor_plain(text, plain);
    string_t bytes;
    plain.take_string(bytes);
    atomic_file_t f;
    // The chain stops at the first failing step, so commit runs only after a complete write.
    if (!f.open(os_path) || !f.write(bytes.c_str(), bytes.length()) || !f.commit()) {
        error = f.error();
        return false;
    }
    return true;
}

// A double-byte character takes two columns. With width 4, "ab\tc" leaves c at 2 when the tab
// comes, so two blanks are written. width must be above zero, or the closing loop would never end.
void expand_tabs(const char* line, int len, int width, textbuf_t& out)
{
    static const char kBlanks[] = "                ";
    int c = width;   // columns to the next tab stop
    for (int i = 0; i < len; i++) {
        unsigned char b = (unsigned char)line[i];
        if (is_lead_byte(b) && i + 1 < len) {
            out.write(line + i, 2);
            i++;
            c -= 2;
        } else if (b == '\t') {
            for (int n = c; n > 0; n -= 16)
                out.write(kBlanks, n < 16 ? n : 16);
            c = width;
        } else {
            out.write(line + i, 1);
            c--;
        }
        // A double-byte character can straddle a stop: at width 2 with c at 1 it brings c to -1,
        // and adding 2 gives the one column left to the stop after.
        while (c <= 0)
            c += width;
    }
}

void texteditor_remove_tabs(const char* text, string_t& out)
{
    const char* t = text ? text : "";
    int64_t size = (int64_t)std::strlen(t), pos = 0, len = 0;
    const char* line = nullptr;
    textbuf_t buf;
    while (next_text_line(t, size, pos, line, len)) {
        expand_tabs(line, (int)len, 2, buf);
        // The last line gets a line feed too, even if the text had none.
        buf.write("\n", 1);
    }
    buf.take_string(out);
}

int texteditor_count(const char* text)
{
    int n = 0;
    // '=' (0x3D) lies below the range of second bytes in code page 936, so a plain byte search
    // cannot hit half a character; "a == b" counts 2.
    for (const char* p = text ? text : ""; (p = std::strchr(p, '=')) != nullptr; p++)
        n++;
    return n;
}
