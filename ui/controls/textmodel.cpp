// The input box's text model: inserting with soft wrapping, the rewrap
// through marker escapes, caret placement and movement, selection and
// deletion. Every column stays on a character or escape boundary.
#include "ui/controls/textmodel.h"

#include "gfx/richtext.h"
#include "input/inputstate.h"

namespace {

// Length of the character at i: two bytes for a lead byte with a byte after it.
int char_length(const char* text, int i)
{
    // A lead byte that ends the text counts as one byte, so stepping by this length never jumps
    // over the terminator.
    return (unsigned char)text[i] >= 0x80 && text[i + 1] ? 2 : 1;
}

// Length of the unit at i: a whole escape, or one character.
int unit_length(const char* text, int i) { return is_escape(text, i) ? 4 : char_length(text, i); }

// The last unit boundary at or before column.
int snap_column(const string_t& text, int column)
{
    if (column >= text.length())
        return text.length();
    // The walk starts at the beginning because a byte alone does not tell whether it is a
    // character's second byte or part of an escape. In an escape followed by "x", column 2 snaps
    // to 0 and column 4 stays. A negative column gives 0.
    int i = 0;
    while (i < column) {
        int n = i + unit_length(text.c_str(), i);
        if (n > column)
            break;
        i = n;
    }
    return i;
}

bool is_marker(const char* text, int i)
{
    char kind = text[i + 1];
    return kind == 'a' || kind == 'b' || kind == 'c';
}

// Half an escape, or a lead byte without its second byte, at the very end of
// a text: dropped on insertion, since either would pair up with what follows it later.
bool is_torn(const char* text, int i)
{
    return (text[i] == TEXT_ESCAPE && !is_escape(text, i)) || ((unsigned char)text[i] >= 0x80 && !text[i + 1]);
}

bool before(const textpos_t& a, const textpos_t& b)
{
    // Equal positions count as before, so for an empty selection the anchor is the first end.
    return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

}  // namespace

textmodel_t::~textmodel_t() { clear_lines(); }

void textmodel_t::clear_lines()
{
    for (textline_t* l : lines)
        delete l;
    lines.clear();
}

// The model owns the line from here on and clear_lines deletes it. The push only makes room; the
// loop then shifts the later lines down by one. at may be the line count, which appends.
void textmodel_t::insert_line(int at, textline_t* line)
{
    lines.push_back(line);
    for (int i = lines.count() - 1; i > at; i--)
        lines[i] = lines[i - 1];
    lines[at] = line;
}

int32_t textmodel_t::line_height() const { return (font ? font->fontsize : 0) + 2; }

int32_t textmodel_t::line_width(int line) const
{
    if (line < 0 || line >= lines.count() || !font)
        return 0;
    return measure_text(*font, lines[line]->text.c_str());
}

int32_t textmodel_t::height_above(int line) const
{
    int32_t y = 0;
    for (int i = 0; i < line && i < lines.count(); i++)
        y += lines[i]->height;
    return y;
}

// An empty selection stays at the caret, so that no edit leaves a stale
// anchor behind for a later drag or Shift to start from.
void textmodel_t::settle_selection()
{
    // Deletions, insertions and the rewrap end here or set all three positions themselves. A
    // selection that is not empty is left alone.
    if (selection_empty())
        anchor = end = caret;
}

void textmodel_t::reveal()
{
    if (listener && caret.line >= 0 && caret.line < lines.count())
        listener->reveal_caret(caret.pixel_x, caret.pixel_y, lines[caret.line]->height);
}

void textmodel_t::set_text(const char* text)
{
    string_t copy(text ? text : "");   // the text may come from the lines themselves
    clear_lines();
    caret = textpos_t();
    insert(copy.c_str(), 0, 0);
    caret = textpos_t();
    anchor = end = caret;
}

void textmodel_t::insert(const char* text, int column, int line) { insert_text(text, column, line, MARKERS_DROP); }

// Puts the text at a position and lays out the rest of the paragraph again behind it. The caret is
// only advanced from where it stands, so it must already be at the insert point, unless a caret
// marker in the text places it. A line beyond the end is created, and a column inside a character
// moves back to its start.
void textmodel_t::insert_text(const char* text, int column, int line, marker_use_t markers)
{
    if (line < 0)
        line = 0;
    while (lines.count() <= line) {
        textline_t* fresh = new textline_t;
        fresh->height = line_height();
        lines.push_back(fresh);
    }
    textline_t* current = lines[line];
    int split = snap_column(current->text, column < 0 ? 0 : column);
    string_t tail(current->text.c_str() + split);
    current->text.truncate(split);
    // Pull in the rest of the paragraph so that it flows again behind the text.
    while (current->soft_wrap && line + 1 < lines.count()) {
        // A soft wrap means the paragraph goes on in the next line. The loop takes in lines until
        // one ends hard, and the current line takes over that ending.
        textline_t* next = lines[line + 1];
        tail.append(next->text);
        current->soft_wrap = next->soft_wrap;
        delete next;
        lines.remove_at(line + 1);
    }

    const bool wrapping = warps();
    const bool combo = (flags & TEXT_COMBO) != 0;
    const int32_t room = width - right_margin - left_margin;
    int current_line = line;
    int32_t current_top = height_above(line);
    int32_t w = font ? measure_text(*font, current->text.c_str()) : 0;
    bool caret_marked = false;
    textpos_t marked_caret;

    // A new line after the current one; it inherits how the paragraph ended.
    int32_t left_height = 0;
    // The paragraph's ending moves along to the newest line, while the line left behind gets
    // wrap_flag: 0 for a typed line feed, 1 for a wrap. The running width starts again at 0.
    auto break_line = [&](uint8_t wrap_flag) {
        textline_t* fresh = new textline_t;
        fresh->height = line_height();
        fresh->soft_wrap = current->soft_wrap;
        current->soft_wrap = wrap_flag;
        current_top += current->height;
        left_height = current->height;
        insert_line(current_line + 1, fresh);
        current = fresh;
        current_line++;
        w = 0;
    };

    string_t own(text ? text : "");   // the text may point into the line being rebuilt
    const char* sources[2] = {own.c_str(), tail.c_str()};
    // The new text goes first, then the old tail, through the same wrapping. Only the first moves
    // the caret, so it stops between the two.
    for (int s = 0; s < 2; s++) {
        const char* src = sources[s];
        const bool inserting = s == 0;
        int i = 0;
        while (src[i]) {
            char b = src[i];
            if (b == '\r') {
                i++;
                continue;
            }
            if (b == '\n') {
                i++;
                // A combo box keeps one line, so line feeds are dropped and the texts around them
                // join.
                if (combo)
                    continue;
                break_line(0);
                if (inserting) {
                    caret.column = 0;
                    caret.pixel_x = 0;
                    caret.pixel_y += left_height;
                    caret.line++;
                }
                continue;
            }
            if (is_torn(src, i)) {
                i++;
                continue;
            }
            // Escapes are held back until the character behind them is measured, so that a style
            // code wraps to the new line together with its character.
            int after = i;
            while (is_escape(src, after))
                after += 4;
            char reached = src[after];
            const bool no_char = !reached || reached == '\r' || reached == '\n' || is_torn(src, after);
            int32_t cw = 0;
            if (font && !no_char)
                cw = char_width(*font, src, after);
            // A line stays narrower than the room: at 92 of 100 pixels, a character of 8 already
            // wraps. The test runs once per character, so one wider than the whole room is still
            // placed and the loop moves on.
            if (wrapping && w + cw >= room) {
                break_line(1);
                if (inserting) {
                    caret.column = 0;
                    caret.pixel_x = 0;
                    caret.line++;
                    caret.pixel_y += current->height;
                }
            }
            for (; i < after; i += 4) {
                // Markers never enter a line's text. Ordinary insertion throws them away, which
                // leaves those written by rewrap as the only ones that can place a position.
                if (is_marker(src, i)) {
                    if (markers == MARKERS_DROP)
                        continue;
                    textpos_t p;
                    // Positions sit one pixel left of their boundary, so column 0 is at -1. The
                    // wrap was decided above, so a marker lands on the line that its following
                    // character went to.
                    p.pixel_x = w - 1;
                    p.pixel_y = current_top;
                    p.column = current->text.length();
                    p.line = current_line;
                    if (src[i + 1] == 'a')
                        anchor = p;
                    else if (src[i + 1] == 'b')
                        end = p;
                    else {
                        marked_caret = p;
                        caret_marked = true;
                    }
                    continue;
                }
                current->text.append(src + i, 4);
                if (inserting)
                    caret.column += 4;
            }
            w += cw;
            if (no_char)
                continue;
            int length = char_length(src, i);
            current->text.append(src + i, length);
            i += length;
            if (inserting) {
                caret.column += length;
                caret.pixel_x += cw;
            }
        }
    }
    if (caret_marked)
        caret = marked_caret;
    settle_selection();
    reveal();
}

// Writes the lines out as one text, with the caret and selection ends as markers, and inserts it
// again at the current width. The markers are needed because lines and columns change with the
// wrapping. Does nothing when the box does not wrap.
void textmodel_t::rewrap()
{
    if (!warps())
        return;
    // Three markers of 4 bytes make 12, plus one; each line then adds its text and one byte for a
    // line feed.
    int total = 13;
    for (const textline_t* l : lines)
        total += l->text.length() + 1;
    string_t serial;
    serial.reserve(total);
    const bool selected = !selection_empty();
    for (int i = 0; i < lines.count(); i++) {
        const string_t& t = lines[i]->text;
        // The loop runs one past the last byte so that a position at the line's end gets its
        // marker too. Lines "ab" (soft) and "cd" with the caret before "d" become "ab", "c", the
        // caret marker and "d", with no line feed.
        for (int j = 0; j <= t.length(); j++) {
            if (selected && anchor.column == j && anchor.line == i)
                serial.append("\va00");
            if (selected && end.column == j && end.line == i)
                serial.append("\vb00");
            if (caret.column == j && caret.line == i)
                serial.append("\vc00");
            if (j < t.length())
                serial.append(t[j]);
        }
        if (i + 1 < lines.count() && !lines[i]->soft_wrap)
            serial.append('\n');
    }
    clear_lines();
    caret = textpos_t();
    insert_text(serial.c_str(), 0, 0, MARKERS_PLACE);
}

// Drops the escapes and writes a line feed only at hard ends, so the result does not depend on the
// box's width. selection_text treats line ends alike but keeps the escapes.
string_t textmodel_t::get_plain_text() const
{
    string_t out;
    for (int i = 0; i < lines.count(); i++) {
        const char* t = lines[i]->text.c_str();
        for (int j = 0; t[j];) {
            int n = unit_length(t, j);
            if (!is_escape(t, j))
                out.append(t + j, n);
            j += n;
        }
        if (i + 1 < lines.count() && !lines[i]->soft_wrap)
            out.append('\n');
    }
    return out;
}

string_t textmodel_t::selection_text() const
{
    string_t out;
    if (selection_empty() || lines.empty())
        return out;
    textpos_t first = before(anchor, end) ? anchor : end;
    textpos_t last = before(anchor, end) ? end : anchor;
    if (first.line < 0 || last.line >= lines.count())
        return out;
    for (int i = first.line; i <= last.line; i++) {
        const string_t& t = lines[i]->text;
        int from = i == first.line ? snap_column(t, first.column) : 0;
        int to = i == last.line ? snap_column(t, last.column) : t.length();
        if (to > from)
            out.append(t.c_str() + from, to - from);
        if (i < last.line && !lines[i]->soft_wrap)
            out.append('\n');
    }
    return out;
}

// Expects ordered ends that lie inside the text. The outer lines are trimmed and those between
// emptied before they are all joined into the line at first.line.
void textmodel_t::remove_selected(const textpos_t& first, const textpos_t& last)
{
    string_t& head = lines[first.line]->text;
    if (first.line == last.line) {
        head.erase(snap_column(head, first.column), snap_column(head, last.column));
        return;
    }
    head.truncate(snap_column(head, first.column));
    for (int i = first.line + 1; i < last.line; i++)
        lines[i]->text.clear();
    string_t& rest = lines[last.line]->text;
    rest.erase(0, snap_column(rest, last.column));
    for (int i = last.line - 1; i >= first.line; i--)
        join(i);
}

// Tells the listener before anything else, even when nothing is selected; backspace and
// delete_forward rely on that for their own edits. Returns true when text was removed, and a
// selection reaching outside the lines is emptied instead.
bool textmodel_t::delete_selection()
{
    if (listener)
        listener->text_changing();
    if (selection_empty())
        return false;
    textpos_t first = before(anchor, end) ? anchor : end;
    textpos_t last = before(anchor, end) ? end : anchor;
    if (first.line < 0 || last.line >= lines.count()) {
        end = anchor;
        return false;
    }
    remove_selected(first, last);
    first.column = snap_column(lines[first.line]->text, first.column);
    caret = first;
    anchor = first;
    end = first;
    return true;
}

// Merges a line with the one below and returns whether a soft wrap lay between them. The lower
// line survives because its soft_wrap tells how the merged line ends. False also means there was
// no line below.
bool textmodel_t::join(int line)
{
    if (line < 0 || line + 1 >= lines.count())
        return false;
    textline_t* upper = lines[line];
    textline_t* lower = lines[line + 1];
    string_t merged(upper->text.c_str(), lower->text.c_str());
    lower->text.swap(merged);
    if (upper->height > lower->height)
        lower->height = upper->height;
    bool was_soft = upper->soft_wrap != 0;
    delete upper;
    lines.remove_at(line);
    return was_soft;
}

void textmodel_t::remove_char(int line, int column)
{
    if (line < 0 || line >= lines.count() || column < 0)
        return;
    string_t& t = lines[line]->text;
    // The escapes standing before a character go with it; otherwise they would pile up in front of
    // the next one.
    while (column + 4 <= t.length() && is_escape(t.c_str(), column))
        t.erase(column, column + 4);
    if (column < t.length())
        t.erase(column, column + char_length(t.c_str(), column));
}

// Sets line, column and both pixel values from a point inside the text. The keys use it as well,
// feeding back the caret's own pixel position to find the column on another line.
void textmodel_t::caret_from_point(int32_t px, int32_t py)
{
    int32_t top = 0;
    const int n = lines.count();
    for (int i = 0; i < n; top += lines[i]->height, i++) {
        // The first line also takes points above the text and the last one points below it, so any
        // point finds a line as long as there is one.
        if (!((i == 0 || top <= py) && (i == n - 1 || py < top + lines[i]->height)))
            continue;
        caret.line = i;
        caret.pixel_y = top;
        const char* t = lines[i]->text.c_str();
        const int len = lines[i]->text.length();
        if (len == 0 || px < 0) {
            caret.column = 0;
            caret.pixel_x = -1;
            reveal();
            return;
        }
        int32_t x = 0;
        for (int j = 0; j < len;) {
            int start = j;
            while (is_escape(t, j))
                j += 4;
            if (j >= len)
                break;
            int after = j + char_length(t, j);
            int32_t cw = font ? char_width(*font, t, j) : 0;
            int32_t half = cw / 2;
            // The left half of a character puts the caret before it and its escapes, the right
            // half behind it. For one 8 wide at 16, points 16 to 19 give pixel_x 15 and points 20
            // to 24 give 23. Feeding 23 back gives 23 again, so a caret does not creep.
            if (x <= px && px < x + half) {
                caret.column = start;
                caret.pixel_x = x - 1;
                reveal();
                return;
            }
            if (x + half <= px && px < x + cw + 1) {
                caret.column = after;
                caret.pixel_x = x + cw - 1;
                reveal();
                return;
            }
            x += cw;
            j = after;
        }
        // Past the last character; the fallback on the last line keeps the
        // column inside the line the caret now stands on.
        if (px >= x || i == n - 1) {
            caret.column = len;
            caret.pixel_x = x - 1;
            reveal();
            return;
        }
    }
}

// Keeps a caret that a caller left outside the text on its nearest boundary.
void textmodel_t::clamp_caret()
{
    // Needs at least one line; callers leave early when there is none. Only line and column are
    // corrected, not the pixel values.
    if (caret.line >= lines.count())
        caret.line = lines.count() - 1;
    if (caret.line < 0)
        caret.line = 0;
    if (caret.column < 0)
        caret.column = 0;
    caret.column = snap_column(lines[caret.line]->text, caret.column);
}

// Returns whether Up or Down found a line to go to. Left and Right build on that: at a line's edge
// they call Up then End, or Down then Home, and stay put at the ends of the text.
bool textmodel_t::move_caret(int key, move_select_t select)
{
    if (lines.empty())
        return false;
    clamp_caret();
    // The anchor must be taken before the caret moves. In the nested calls the selection is no
    // longer empty after the first step, so the anchor stays at the true start.
    if (select == MOVE_EXTEND && selection_empty())
        anchor = caret;
    bool moved = false;
    const string_t& t = lines[caret.line]->text;
    switch (key) {
    case KEY_HOME:
        caret.column = 0;
        caret.pixel_x = -1;
        if (!warps())
            caret_from_point(-1, caret.pixel_y);
        break;
    case KEY_END:
        caret.column = t.length();
        caret.pixel_x = line_width(caret.line) - 1;
        if (!warps())
            caret_from_point(caret.pixel_x, caret.pixel_y);
        break;
    case KEY_LEFT:
        if (caret.column <= 0) {
            if (move_caret(KEY_UP, select))
                move_caret(KEY_END, select);
        } else {
            int p = char_start_before(t.c_str(), caret.column);
            caret.pixel_x -= font ? char_width(*font, t.c_str(), p) : 0;
            caret.column = p;
            if (!warps())
                caret_from_point(caret.pixel_x, caret.pixel_y);
        }
        break;
    case KEY_RIGHT:
        if (caret.column >= t.length()) {
            if (move_caret(KEY_DOWN, select))
                move_caret(KEY_HOME, select);
        } else {
            caret.pixel_x += font ? char_width(*font, t.c_str(), caret.column) : 0;
            caret.column = next_char(t.c_str(), caret.column);
            if (!warps())
                caret_from_point(caret.pixel_x, caret.pixel_y);
        }
        break;
    case KEY_UP:
        if (caret.line > 0) {
            // Going up subtracts the height of the line above, going down adds that of the current
            // line; both give the top of the target line. pixel_x is kept, so the caret lands near
            // the same place across.
            caret.pixel_y -= lines[caret.line - 1]->height;
            caret_from_point(caret.pixel_x, caret.pixel_y);
            moved = true;
        }
        break;
    case KEY_DOWN:
        if (caret.line + 1 < lines.count()) {
            caret.pixel_y += lines[caret.line]->height;
            caret_from_point(caret.pixel_x, caret.pixel_y);
            moved = true;
        }
        break;
    default:
        break;
    }
    // A plain move empties the selection by putting the end on the anchor, not on the caret. The
    // next extending move sees it empty and anchors at the caret.
    if (select == MOVE_EXTEND)
        end = caret;
    else
        end = anchor;
    reveal();
    return moved;
}

// Removes the selection if there is one, else the character before the caret. At column 0 it joins
// with the line above: a hard line end is itself what is deleted, but after a soft wrap the loop
// goes round once more.
void textmodel_t::backspace()
{
    if (delete_selection() || lines.empty())
        return;
    clamp_caret();
    for (;;) {
        const string_t& t = lines[caret.line]->text;
        int p = char_start_before(t.c_str(), caret.column);
        if (p != caret.column) {
            caret.pixel_x -= font ? char_width(*font, t.c_str(), p) : 0;
            caret.column = p;
            remove_char(caret.line, p);
            settle_selection();
            return;
        }
        if (caret.line == 0)
            return;
        textline_t* above = lines[caret.line - 1];
        // The caret moves to the end of the upper line before the join, while that line still has
        // its own width and height. From -1 at column 0, pixel_x becomes that width less one.
        caret.pixel_x += line_width(caret.line - 1);
        caret.column = above->text.length();
        caret.pixel_y -= above->height;
        caret.line--;
        if (!join(caret.line)) {
            settle_selection();
            return;
        }
        // The wrap point was no character: the one before it goes instead.
        delete_selection();
    }
}

// The caret never moves here. At a line's end the next line is pulled up: a hard end stops there,
// and after a soft wrap the loop removes the character that now follows. On the last line join
// returns false and ends it.
void textmodel_t::delete_forward()
{
    if (delete_selection() || lines.empty())
        return;
    clamp_caret();
    for (;;) {
        if (caret.column < lines[caret.line]->text.length()) {
            remove_char(caret.line, caret.column);
            settle_selection();
            return;
        }
        if (!join(caret.line)) {
            settle_selection();
            return;
        }
        // The selection is empty here, so this call removes nothing and only tells the listener
        // that another edit follows.
        delete_selection();
    }
}

// Sets the pixel values along with line and column, since later key moves start from them. The
// caret goes to the end of the text, but the view is not asked to follow it.
void textmodel_t::select_all()
{
    if (lines.empty())
        return;
    anchor.pixel_x = -1;
    anchor.pixel_y = 0;
    anchor.column = 0;
    anchor.line = 0;
    int last = lines.count() - 1;
    caret.column = lines[last]->text.length();
    caret.pixel_x = line_width(last) - 1;
    caret.pixel_y = height_above(last);
    caret.line = last;
    end = caret;
}
