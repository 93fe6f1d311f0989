// The "system.ime" reader: any bytes are refused whole or read; what is read
// writes back to a block that reads the same, and typing its keys stays
// within the candidate page.
#include "input/softime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Appends one table in the layout load_tables reads: the count as four bytes, lowest first (300
// gives 2C 01 00 00), then each key and value with its terminating zero, which the + 1 copies.
void put_table(std::string& out, const strmap_t<string_t>& t)
{
    uint32_t n = (uint32_t)t.count();
    for (int i = 0; i < 4; i++)
        out.push_back((char)(n >> (8 * i)));
    for (int i = 0; i < t.count(); i++) {
        out.append(t.key(i).c_str(), (size_t)t.key(i).length() + 1);
        out.append(t.value(i).c_str(), (size_t)t.value(i).length() + 1);
    }
}

// Compares entry by entry at the same index, so a change of order counts as a difference too.
bool same(const strmap_t<string_t>& a, const strmap_t<string_t>& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); i++)
        if (!a.key(i).equals(b.key(i)) || !a.value(i).equals(b.value(i)))
            return false;
    return true;
}

// One data byte picks a key by its remainder; entries are one byte wide, so sizeof is their
// number, 39, and byte 40 gives KEY_B.
const uint8_t kKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K,
                         KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V,
                         KEY_W, KEY_X, KEY_Y, KEY_Z, KEY_1, KEY_2, KEY_9, KEY_SPACE, KEY_PAGEDOWN,
                         KEY_PAGEUP, KEY_BACKSPACE, KEY_DELETE, KEY_LEFT, KEY_RIGHT, KEY_ENTER,
                         KEY_ESCAPE, KEY_F1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cap also keeps the casts of size to int32_t in range.
    if (size > (1u << 20))
        return 0;
    softime_t ime;
    if (!ime.load_tables((const char*)data, (int32_t)size)) {
        if (ime.pinyin_table.count() || ime.shape_table.count() || ime.phrase_table.count())
            std::abort();   // a refused block must leave no tables
        return 0;
    }
    std::string again;
    // The block holds the tables back to back without tags, so this order must match the reader's.
    put_table(again, ime.shape_table);
    put_table(again, ime.pinyin_table);
    put_table(again, ime.phrase_table);
    softime_t back;
    if (!back.load_tables(again.data(), (int32_t)again.size()) || !same(back.shape_table, ime.shape_table) ||
        !same(back.pinyin_table, ime.pinyin_table) || !same(back.phrase_table, ime.phrase_table))
        std::abort();

    // Drive the method with keys taken from the data itself.
    inputstate_t in;
    in.pressed[KEY_F1] = 1;
    ime.step(in);
    // The low bit of the first byte selects the mode; the same byte is still used as the first key
    // below.
    if (size > 0 && (data[0] & 1))
        ime.set_mode(SOFTIME_SHAPE_PINYIN, in);
    for (size_t i = 0; i < size && i < 256; i++) {
        in.end_frame();
        in.clear_typed();
        in.pressed[kKeys[data[i] % sizeof kKeys]] = 1;
        ime.step(in);
        // The cursor may stand just past the last code character, and the composition must leave
        // room for its terminating zero.
        if (ime.candidates.count() > softime_t::kPageSize || ime.cursor < 0 || ime.cursor > ime.code.length() ||
            std::strlen(in.composition_text) >= (size_t)inputstate_t::kTextMax)
            std::abort();
    }
    return 0;
}
