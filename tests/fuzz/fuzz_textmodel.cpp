// Random edit sequences on the input box's text model. After every step the
// lines must parse into whole characters and escapes, and the caret and a
// non-empty selection must stand on boundaries inside the text; a rewrap
// must keep the plain text and the caret's place in it.
#include <cstdlib>
#include <cstring>

#include "common/core/xmlnode.h"
#include "gfx/bitmap.h"
#include "gfx/font_gdi.h"
#include "gfx/richtext.h"
#include "input/inputstate.h"
#include "ui/controls/textmodel.h"

#include "tests/fuzz/textmodel_checks.h"

namespace {

// Offset of a position in the plain text.
int plain_offset(const textmodel_t& box, const textpos_t& p)
{
    int n = 0;
    for (int i = 0; i <= p.line; i++) {
        const char* t = box.lines[i]->text.c_str();
        int stop = i == p.line ? p.column : box.lines[i]->text.length();
        for (int j = 0; j < stop;) {
            // The test for a following byte keeps a lone high byte at the end of a line from
            // stepping over the terminator.
            int u = is_escape(t, j) ? 4 : ((unsigned char)t[j] >= 0x80 && t[j + 1]) ? 2 : 1;
            if (!is_escape(t, j))
                n += u;
            j += u;
        }
        if (i < p.line && !box.lines[i]->soft_wrap)
            n++;
    }
    return n;
}

// What a text adds to the plain text when inserted, written out from the
// insertion rules: no carriage returns, no escapes, no torn pieces.
string_t plain_piece(const char* t, bool combo)
{
    string_t out;
    for (int i = 0; t[i];) {
        unsigned char b = (unsigned char)t[i];
        // A combo box drops line feeds as well: "a\r\nb" adds "ab" there and "a\nb" elsewhere.
        if (b == '\r' || (b == '\n' && combo)) {
            i++;
        } else if (b == '\n') {
            out.append('\n');
            i++;
        } else if (is_escape(t, i)) {
            i += 4;
        } else if (b == TEXT_ESCAPE || (b >= 0x80 && !t[i + 1])) {
            // Reached only after the whole-escape test has failed, so this drops just the stray
            // escape byte or the high byte with nothing after it, and reading goes on at the next
            // one.
            i++;
        } else {
            int n = b >= 0x80 ? 2 : 1;
            // The second byte of a pair is taken whatever it is, even a line feed.
            out.append(t + i, n);
            i += n;
        }
    }
    return out;
}

// Built on the first call and kept for later inputs, so the font and its draw list live as long as
// the process.
font_gdi_t* shared_font()
{
    static drawlist_t* list = nullptr;
    static font_gdi_t* font = nullptr;
    if (!font) {
        list = new drawlist_t;
        bitmap_t skin(8, 8, 32);
        list->register_image_page(skin);
        xmlnode_t n("font");
        n.attr("fontsize") = "12";
        n.attr("fontcolor") = "ffffff";
        font = font_create(n, *list, resource_loader_t());
    }
    return font;
}

const int kKeys[] = {KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    textmodel_t box;
    box.font = shared_font();
    // Even widths from 0 to 126: a first byte of 70 gives 12.
    box.width = (data[0] % 64) * 2;
    box.flags = (data[1] & 1 ? (uint32_t)TEXT_WARPTEXT : 0u) | (data[1] & 2 ? (uint32_t)TEXT_COMBO : 0u);
    box.set_text("");
    check(box);
    size_t at = 2;
    // Yields 0 once the input runs out, so a step cut short still gets its operands.
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        uint8_t op = next();
        // The remainder picks the step, and the high bits of the same byte serve as its options.
        // For example, 132 (0x84) is step 2: 8 % 6 picks KEY_LEFT and the top bit extends the
        // selection.
        switch (op % 10) {
        case 0:
        case 1: {   // typed or pasted text, any bytes
            int n = next() % 24;
            char text[32];
            int k = 0;
            while (k < n && at < size)
                text[k++] = (char)next();
            text[k] = 0;
            // The selection goes first, so that the text and offset saved next describe the box
            // just as insert finds it.
            box.delete_selection();
            string_t before = box.get_plain_text();
            int at_offset = plain_offset(box, box.caret);
            string_t piece = plain_piece(text, (box.flags & TEXT_COMBO) != 0);
            box.insert(text, box.caret.column, box.caret.line);
            string_t expect = before.substr(0, at_offset);
            expect.append(piece);
            expect.append(before.c_str() + at_offset);
            if (!box.get_plain_text().equals(expect))
                __builtin_trap();
            // The caret must end up behind the new piece: "x\ry" put at offset 2 of "abcd" gives
            // "abxycd" with the caret at 4.
            if (plain_offset(box, box.caret) != at_offset + piece.length())
                __builtin_trap();
            break;
        }
        case 2:
            box.move_caret(kKeys[(op >> 4) % 6], op & 0x80 ? MOVE_EXTEND : MOVE_CARET);
            break;
        case 3:
        case 4: {   // one character, one line break or the selection goes
            bool had_selection = !box.selection_empty();
            int length = box.get_plain_text().length();
            if (op % 10 == 3)
                box.backspace();
            else
                box.delete_forward();
            int removed = length - box.get_plain_text().length();
            // Without a selection, one step may take at most a two-byte character; removing
            // nothing, as at either end of the text, also passes.
            if (removed < 0 || (!had_selection && removed > 2))
                __builtin_trap();
            box.rewrap();
            break;
        }
        case 5:
            box.select_all();
            break;
        case 6: {
            // Signed, from -256 to 254, so points also land left of and above the origin.
            int32_t px = (int8_t)next() * 2;
            int32_t py = (int8_t)next() * 2;
            box.caret_from_point(px, py);
            if (op & 0x80)
                box.end = box.caret;
            else
                box.anchor = box.end = box.caret;
            break;
        }
        case 7:
            box.delete_selection();
            break;
        case 8: {   // the box changes size
            string_t before = box.get_plain_text();
            int caret_at = plain_offset(box, box.caret);
            box.width = (next() % 64) * 2;
            box.rewrap();
            // Checked before the comparison, because plain_offset indexes the lines by the caret.
            check(box);
            if (box.warps()) {
                if (!box.get_plain_text().equals(before))
                    __builtin_trap();
                if (plain_offset(box, box.caret) != caret_at)
                    __builtin_trap();
            }
            break;
        }
        default: {
            if (op & 0x80) {   // the text is replaced from outside
                int n = next() % 24;
                char text[32];
                int k = 0;
                while (k < n && at < size)
                    text[k++] = (char)next();
                text[k] = 0;
                box.set_text(text);
                if (!box.selection_empty() || box.caret.column != 0 || box.caret.line != 0)
                    __builtin_trap();
                break;
            }
            string_t copied = box.selection_text();
            // One-way rule: copied text needs a selection, but a selection that yields no text is
            // accepted.
            if (copied.length() > 0 && box.selection_empty())
                __builtin_trap();
            break;
        }
        }
        check(box);
    }
    return 0;
}
