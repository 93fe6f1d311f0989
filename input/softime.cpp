// The built-in input method: table reader, lookup with paging, choosing and
// associations, and the per-frame key step. Drawing is the input box's job;
// this file only fills composition, candidate and typed text of the input state.
//
//   tables .......... load_tables
//   lookup .......... refresh, lookup, keep, show
//   commit .......... choose, commit_code, clear
//   keys ............ set_mode, step, softime_frame_step
#include "input/softime.h"

#include "common/core/cp936.h"
#include "common/core/log.h"
#include "common/core/memfile.h"

#include <cstring>

namespace {

// Bounds-checked reader of the table block: every read fails once the end is
// reached, so a damaged count or a missing terminator cannot run past it.
struct ime_reader_t {
    const char* p;
    const char* end;

    bool u32(uint32_t& v)
    {
        if (end - p < 4)
            return false;
        const unsigned char* b = (const unsigned char*)p;
        v = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
        p += 4;
        return true;
    }
    // A NUL-terminated text wholly inside the block.
    bool text(const char*& s, int& len)
    {
        const void* nul = std::memchr(p, 0, (size_t)(end - p));
        if (!nul)
            return false;
        s = p;
        len = (int)((const char*)nul - p);
        p += len + 1;
        return true;
    }
};

// One table: its count, then that many key/value pairs. With a map, the
// pairs are stored; without, the block is only checked.
bool read_table(ime_reader_t& r, strmap_t<string_t>* out)
{
    uint32_t count;
    if (!r.u32(count))
        return false;
    // Every pair takes at least its two terminators.
    if (count > (uint64_t)(r.end - r.p) / 2)
        return false;
    if (out)
        out->rehash((int)count);
    for (uint32_t i = 0; i < count; i++) {
        const char *key, *value;
        int key_len, value_len;
        if (!r.text(key, key_len) || !r.text(value, value_len))
            return false;
        if (out)
            out->get(key, key_len).assign(value, value_len);
    }
    return true;
}

// Start of the character before pos (code page 936, double-byte aware).
int char_before(const string_t& s, int pos)
{
    int i = 0, last = 0;
    while (i < pos) {
        last = i;
        int n = cp936_char_length((const unsigned char*)s.c_str() + i);
        i += n > 0 ? n : 1;
    }
    return last;
}

int char_after(const string_t& s, int pos)
{
    int n = cp936_char_length((const unsigned char*)s.c_str() + pos);
    pos += n > 0 ? n : 1;
    return pos < s.length() ? pos : s.length();
}

// Length of at most max bytes of text that ends on a character boundary.
int clip_to_chars(const char* text, int len, int max)
{
    if (len <= max)
        return len;
    int i = 0;
    while (i < len) {
        int n = cp936_char_length((const unsigned char*)text + i);
        n = n > 0 ? n : 1;
        if (i + n > max)
            break;
        i += n;
    }
    return i;
}

bool take(inputstate_t& in, uint8_t key)
{
    if (!in.pressed[key])
        return false;
    in.pressed[key] = 0;
    return true;
}

const uint8_t kLetterKeys[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                 KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                 KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

// The names shown for the modes, code page 936: "", "[拼音]", "[五笔+拼音]".
const char* const kModeNames[3] = {"", "[\xC6\xB4\xD2\xF4]", "[\xCE\xE5\xB1\xCA+\xC6\xB4\xD2\xF4]"};

// Colour escapes around completions and associations (rich text, 0x0B + 3 bytes).
const char kCompletionColour[] = "\v03B";
const char kAssociationColour[] = "\v060";
const char kPlainColour[] = "\v000";

}  // namespace

bool softime_t::load_tables(const char* data, int32_t size)
{
    if (!data || size < 0)
        return false;
    ime_reader_t check{data, data + size};
    if (!read_table(check, nullptr) || !read_table(check, nullptr) || !read_table(check, nullptr) ||
        check.p != check.end)
        return false;
    shape_table.clear();
    pinyin_table.clear();
    phrase_table.clear();
    ime_reader_t r{data, data + size};
    read_table(r, &shape_table);
    read_table(r, &pinyin_table);
    read_table(r, &phrase_table);
    return true;
}

void softime_t::keep(char marker, const char* word, int len, int& number)
{
    if (len > 0 && number >= first_candidate && number < first_candidate + kPageSize) {
        string_t c;
        c.append(marker);
        c.append(word, len);
        candidates.push_back(c);
    }
    if (len > 0)
        number++;
}

// Exact words, then completions until the page is full; with neither, the
// longest proper prefix only advances the numbering.
void softime_t::lookup(const strmap_t<string_t>& table, int& number)
{
    auto words = [&](const string_t& value, char marker) {
        const char* s = value.c_str();
        const char* end = s + value.length();
        while (s < end) {
            const char* lf = (const char*)std::memchr(s, '\n', (size_t)(end - s));
            const char* stop = lf ? lf : end;
            keep(marker, s, (int)(stop - s), number);
            s = stop + 1;
        }
    };
    int exact = table.find(code);
    if (exact >= 0)
        words(table.value(exact), kCandidateExact);
    for (int i = 0; i < table.count() && candidates.count() < kPageSize; i++) {
        const string_t& key = table.key(i);
        if (key.length() > code.length() && key.starts_with(code.c_str()))
            words(table.value(i), kCandidateCompletion);
    }
    if (candidates.count() == 0) {
        int prefix = -1;
        for (int i = 0; i < table.count(); i++) {
            const string_t& key = table.key(i);
            if (key.length() < code.length() && code.starts_with(key.c_str()))
                prefix = i;
        }
        if (prefix >= 0) {
            const string_t& v = table.value(prefix);
            int n = 0;
            for (int i = 0; i < v.length(); i++)
                n += v[i] != '\n' && (i == 0 || v[i - 1] == '\n');
            number += n;
        }
    }
}

void softime_t::show(inputstate_t& in) const
{
    int len = clip_to_chars(code.c_str(), code.length(), kWordMax);
    std::memcpy(in.composition_text, code.c_str(), (size_t)len);
    in.composition_text[len] = 0;
    std::memset(in.composition_marks, 0, sizeof in.composition_marks);
    std::memset(in.composition_marks, '0', (size_t)len);
    in.composition_cursor = code.empty() ? -1 : (cursor < len ? cursor : len);
    in.candidate_text.clear();
    for (int i = 0; i < candidates.count(); i++) {
        const string_t& c = candidates[i];
        if (i > 0)
            in.candidate_text.append(' ');
        const char* word = c.c_str() + 1;
        if (c[0] == kCandidateCompletion)
            in.candidate_text.append_format("%d %s%s%s", i + 1, kCompletionColour, word, kPlainColour);
        else if (c[0] == kCandidateAssociation)
            in.candidate_text.append_format("%d %s%s%s", i + 1, kAssociationColour, word, kPlainColour);
        else
            in.candidate_text.append_format("%d %s", i + 1, word);
    }
}

void softime_t::refresh(inputstate_t& in)
{
    candidates.clear();
    int number = 0;
    if (!code.empty()) {
        if (mode == SOFTIME_SHAPE_PINYIN)
            lookup(shape_table, number);
        lookup(pinyin_table, number);
    }
    show(in);
}

void softime_t::clear(inputstate_t& in)
{
    code.clear();
    candidates.clear();
    cursor = 0;
    first_candidate = 0;
    in.composition_cursor = -1;
    in.composition_text[0] = 0;
    std::memset(in.composition_marks, 0, sizeof in.composition_marks);
    in.candidate_text.clear();
}

// The chosen word becomes typed text; the phrases that continue it are offered
// next, each as the part after the word, so choosing one completes the phrase
// instead of repeating the word.
void softime_t::choose(int n, inputstate_t& in)
{
    in.clear_typed();
    if (n < 1 || n > candidates.count())
        return;
    const string_t& c = candidates[n - 1];
    string_t word(c.c_str() + 1, clip_to_chars(c.c_str() + 1, c.length() - 1, kWordMax));
    in.type_text(word.c_str(), word.length());
    clear(in);
    for (int i = 0; i < phrase_table.count() && candidates.count() < kPageSize; i++) {
        const string_t& key = phrase_table.key(i);
        if (key.length() > word.length() && key.starts_with(word.c_str())) {
            string_t a;
            a.append(kCandidateAssociation);
            a.append(key.c_str() + word.length(), key.length() - word.length());
            candidates.push_back(a);
        }
    }
    show(in);
}

void softime_t::commit_code(inputstate_t& in)
{
    int len = clip_to_chars(code.c_str(), code.length(), kWordMax);
    string_t after(in.typed_text);
    in.clear_typed();
    in.type_text(code.c_str(), len);
    in.type_text(after.c_str(), after.length());
    clear(in);
}

void softime_t::set_mode(int32_t new_mode, inputstate_t& in)
{
    mode = new_mode >= SOFTIME_OFF && new_mode <= SOFTIME_SHAPE_PINYIN ? new_mode : SOFTIME_OFF;
    in.ime_name = kModeNames[mode];
    load_warned = false;
    clear(in);
}

void softime_t::step(inputstate_t& in)
{
    if (in.pressed[KEY_F1])
        set_mode((mode + 1) % 3, in);
    if (mode == SOFTIME_OFF)
        return;
    // Shortcuts (Ctrl+C, Alt+F4) and shifted symbols are not composition.
    bool modified = in.modifier_down(KEY_CTRL) || in.modifier_down(KEY_ALT);
    bool shifted = in.modifier_down(KEY_SHIFT);

    // Letters of one frame go in the order they were typed when the typed
    // text is just those letters; the pressed array alone has no order.
    char order[27];
    int count = 0;
    bool in_order = in.typed_text[0] != 0;
    for (const char* t = in.typed_text; *t && in_order; t++) {
        char c = *t >= 'A' && *t <= 'Z' ? (char)(*t - 'A' + 'a') : *t;
        in_order = c >= 'a' && c <= 'z' && in.pressed[kLetterKeys[c - 'a']] && count < 26;
        if (in_order)
            order[count++] = c;
    }
    if (!in_order) {
        count = 0;
        for (int i = 0; i < 26; i++)
            if (in.pressed[kLetterKeys[i]])
                order[count++] = (char)('a' + i);
    }
    bool letters = false;
    for (int i = 0; i < count && !modified && code.length() < kWordMax; i++) {
        string_t tail(code.c_str() + cursor);
        code.truncate(cursor);
        code.append(order[i]);
        code.append(tail);
        cursor++;
        letters = true;
    }
    if (letters) {
        in.clear_typed();
        first_candidate = 0;
        refresh(in);
    }

    // Digits and Space choose only while candidates are shown; otherwise they
    // are ordinary typing.
    if (!candidates.empty() && !modified && !shifted) {
        int chosen = in.pressed[KEY_SPACE] ? 1 : 0;
        for (int d = 1; d <= 9; d++)
            if (in.pressed[KEY_1 + d - 1])
                chosen = d;
        if (chosen) {
            choose(chosen, in);
            return;
        }
    }

    if (code.empty()) {
        // Associations on offer go away with Esc or with other typing.
        if (!candidates.empty() && (in.pressed[KEY_ESCAPE] || in.typed_text[0]))
            clear(in);
        return;
    }
    if (take(in, KEY_ENTER)) {
        in.clear_typed();
        commit_code(in);
        return;
    }
    bool edited = false;
    if (take(in, KEY_BACKSPACE) && cursor > 0) {
        int start = char_before(code, cursor);
        code.erase(start, cursor);
        cursor = start;
        edited = true;
    }
    if (take(in, KEY_DELETE) && cursor < code.length()) {
        code.erase(cursor, char_after(code, cursor));
        edited = true;
    }
    if (edited) {
        first_candidate = 0;
        refresh(in);
        if (code.empty()) {
            clear(in);
            return;
        }
    }
    bool page_up = take(in, KEY_PAGEUP) | take(in, KEY_MINUS) | take(in, KEY_COMMA);
    bool page_down = take(in, KEY_PAGEDOWN) | take(in, KEY_EQUALS) | take(in, KEY_PERIOD);
    if (page_up || page_down) {
        in.clear_typed();
        int first = first_candidate;
        if (page_up)
            first = first - kPageStep < 0 ? 0 : first - kPageStep;
        if (page_down && candidates.count() > kPageStep)
            first += kPageStep;
        if (first != first_candidate) {
            first_candidate = first;
            refresh(in);
        }
    }
    if (take(in, KEY_ESCAPE)) {
        clear(in);
        return;
    }
    if (take(in, KEY_LEFT)) {
        cursor = cursor == 0 ? code.length() : char_before(code, cursor);
        show(in);
    }
    if (take(in, KEY_RIGHT)) {
        cursor = cursor >= code.length() ? 0 : char_after(code, cursor);
        show(in);
    }
    if (in.typed_text[0])
        commit_code(in);
}

void softime_frame_step(softime_t& ime, inputstate_t& in, const resource_loader_t& resources)
{
    if (ime.needs_tables()) {
        memfile_t file;
        bool loaded =
            resources("system.ime", file) && ime.load_tables(file.data, file.size) && ime.pinyin_table.count() > 0;
        if (!loaded && !ime.load_warned) {
            // Once per switch-on: the load is retried every frame, the log would fill.
            ime.load_warned = true;
            log_printf("warning: failed to load 'system.ime'.\n");
        }
    }
    ime.step(in);
}
