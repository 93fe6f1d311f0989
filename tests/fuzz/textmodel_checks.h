// The text model's invariants, shared by the fuzz targets that edit it:
// every line parses into whole characters and escapes (no marker stays),
// and the caret and a non-empty selection stand on boundaries inside it.
#pragma once

#include "gfx/richtext.h"
#include "ui/controls/textmodel.h"

namespace {

bool on_boundary(const string_t& text, int column)
{
    const char* t = text.c_str();
    int i = 0;
    while (i < column && t[i])
        i += is_escape(t, i) ? 4 : ((unsigned char)t[i] >= 0x80 && t[i + 1]) ? 2 : 1;
    return i == column;
}

void check_line(const string_t& text)
{
    const char* t = text.c_str();
    int i = 0;
    while (t[i]) {
        if (is_escape(t, i)) {
            char kind = t[i + 1];
            if (kind == 'a' || kind == 'b' || kind == 'c')
                __builtin_trap();   // markers never stay in the text
            i += 4;
            continue;
        }
        if (t[i] == TEXT_ESCAPE)
            __builtin_trap();   // half an escape
        if ((unsigned char)t[i] >= 0x80 && !t[i + 1])
            __builtin_trap();   // half a character
        i += (unsigned char)t[i] >= 0x80 ? 2 : 1;
    }
    if (i != text.length())
        __builtin_trap();
}

void check_pos(const textmodel_t& box, const textpos_t& p)
{
    if (p.line < 0 || p.line >= box.lines.count())
        __builtin_trap();
    const string_t& t = box.lines[p.line]->text;
    if (p.column < 0 || p.column > t.length() || !on_boundary(t, p.column))
        __builtin_trap();
}

void check(const textmodel_t& box)
{
    if (box.lines.empty())
        __builtin_trap();
    for (const textline_t* l : box.lines)
        check_line(l->text);
    check_pos(box, box.caret);
    if (!box.selection_empty()) {
        check_pos(box, box.anchor);
        check_pos(box, box.end);
    }
}

}   // namespace
