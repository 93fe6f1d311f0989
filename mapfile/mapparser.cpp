// MAP parser. The format is known only through four capture patterns and a
// few fixed texts; every other line of the file is ignored.
//
// Addresses: the linker prints each public symbol's address in its
// Rva+Base column. Deriving it as segment * 0x1000 + offset + load address
// only holds when the code segment is the first section at RVA 0x1000, which
// debug builds (.textbss first) and many others break, so the column is used
// when it is a hexadecimal number, and the derived value otherwise.
//
// Width: a map is 64-bit when its preferred load address or any Rva+Base
// value does not fit 32 bits; its addresses are then written with sixteen
// digits and its code sizes are 64-bit differences. Every other map keeps
// eight digits and 32-bit arithmetic, also when its linker writes sixteen
// digits for a 32-bit image (lld-link), so that saved views and exports of
// 32-bit programs read exactly as before.
#include "mapfile/mapparser.h"

#include "common/core/array.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/format.h"
#include "common/core/match.h"
#include "common/core/memfile.h"
#include "common/core/sort.h"
#include "common/core/strkey.h"
#include "common/core/tokenizer.h"
#include "common/undname/undname.h"

#include <cstring>
#include <string.h>   // memmem
#include <utility>
#include <vector>

namespace {

const char* const kLoadAddressPattern = " Preferred load address is [%]";
const char* const kSegmentPattern = " 0[%]:[%] [%]H .[%] CODE";
const char* const kSegmentFormat = "[%]\n[%]\n[%]\n[%]\n[%]";
const char* const kPublicPattern = " 0[%]:[%]       [%] [%]";
const char* const kPublicFormat = "[%]\n[%]\n[%]\n[%]";

const char* g_open_error = "";

// The value of a text made only of hexadecimal digits (8 to 16 of them, as
// the linker writes addresses); false otherwise.
bool parse_hex_column(const char* s, int len, uint64_t& value)
{
    if (len < 8 || len > 16)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < len; i++) {
        char c = s[i];
        bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
        v = (v << 4) | (uint64_t)hex_digit_value(c);
    }
    value = v;
    return true;
}

const int kKeyDigits = 16;   // every entry starts with its address in this many lowercase digits

struct view_t {
    const char* p;
    int len;
};

// The non-empty runs between delimiter bytes, as split() makes them, but as
// views instead of copies.
void split_views(const char* s, int len, char delim, array_t<view_t>& out)
{
    out.resize(0);
    int i = 0;
    while (i < len) {
        while (i < len && s[i] == delim)
            i++;
        if (i >= len)
            break;
        int start = i;
        int span = len - i < 4001 ? len - i : 4001;   // split cuts tokens after 4001 bytes
        const char* d = (const char*)std::memchr(s + i, delim, (size_t)span);
        i = d ? (int)(d - s) : i + span;
        out.push_back(view_t{s + start, i - start});
    }
}

// "001" -> 1, "010" -> 16: the pattern's " 0" took the first digit.
uint32_t segment_number(const view_t& digits)
{
    char padded[16] = "00000";
    int n = digits.len < 8 ? digits.len : 8;
    std::memcpy(padded + 5, digits.p, (size_t)n);
    padded[5 + n] = 0;
    return hex8_parse(padded);
}

// Entry texts live back to back in large blocks: a million small heap
// strings cost more to allocate and free than to parse.
struct entry_arena_t {
    static const int kBlock = 4 << 20;
    array_t<char*> blocks;
    int used = kBlock;   // bytes used in the last block

    entry_arena_t() = default;
    entry_arena_t(const entry_arena_t&) = delete;
    entry_arena_t& operator=(const entry_arena_t&) = delete;
    ~entry_arena_t() { release(); }
    char* take(int n)
    {
        if (n > kBlock / 4) {
            // A huge entry gets a block of its own, kept before the current one.
            char* own = (char*)mem_alloc((size_t)n, ALLOC_ARRAY);
            blocks.push_back(own);
            if (blocks.count() > 1) {
                char* t = blocks[blocks.count() - 2];
                blocks[blocks.count() - 2] = own;
                blocks[blocks.count() - 1] = t;
            } else {
                used = kBlock;
            }
            return own;
        }
        if (used + n > kBlock) {
            blocks.push_back((char*)mem_alloc(kBlock, ALLOC_ARRAY));
            used = 0;
        }
        char* p = blocks.back() + used;
        used += n;
        return p;
    }
    void release()
    {
        for (char* b : blocks)
            mem_free(b, ALLOC_ARRAY);
        blocks.clear();
        used = kBlock;
    }
};

struct parse_state_t {
    uint64_t load_address = 0;
    bool wide = false;   // some address does not fit 32 bits
    array_t<int32_t> code_segments;
    entry_arena_t arena;
    array_t<byteview_t> entries;   // "%p" address, decorated name, TAB, object text, NUL
    string_t matched;
    array_t<view_t> fields;
    array_t<view_t> tokens;
};

void read_public_line(parse_state_t& st)
{
    split_views(st.matched.c_str(), st.matched.length(), '\n', st.fields);
    if (st.fields.count() < 3)
        return;
    int32_t seg = (int32_t)segment_number(st.fields[0]);
    if (st.code_segments.find(seg) < 0)
        return;
    char offset_text[9] = {0};
    std::memcpy(offset_text, st.fields[1].p, (size_t)(st.fields[1].len < 8 ? st.fields[1].len : 8));
    uint32_t offset = hex8_parse(offset_text);
    uint64_t address = (uint64_t)(uint32_t)seg * 4096u + offset + st.load_address;
    const view_t name = st.fields[2];
    if (st.fields.count() > 3) {
        split_views(st.fields[3].p, st.fields[3].len, ' ', st.tokens);
        uint64_t column = 0;
        if (st.tokens.count() > 0 && parse_hex_column(st.tokens[0].p, st.tokens[0].len, column)) {
            address = column;
            if (column >> 32)
                st.wide = true;
        }
    } else {
        st.tokens.resize(0);
    }
    int obj_len = 0;
    for (int i = 1; i < st.tokens.count(); i++)
        obj_len += st.tokens[i].len + 1;
    char* entry = st.arena.take(kKeyDigits + name.len + 1 + obj_len + 1);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < kKeyDigits; i++)
        entry[i] = digits[(address >> (4 * (kKeyDigits - 1 - i))) & 15];
    char* w = entry + kKeyDigits;
    std::memcpy(w, name.p, (size_t)name.len);
    w += name.len;
    *w++ = '\t';
    bool first = true;
    for (int i = 1; i < st.tokens.count(); i++) {
        if (st.tokens[i].len == 1)
            continue;   // the f and i markers
        if (!first)
            *w++ = ' ';
        std::memcpy(w, st.tokens[i].p, (size_t)st.tokens[i].len);
        w += st.tokens[i].len;
        first = false;
    }
    *w = 0;
    st.entries.push_back(byteview_t{entry, (int32_t)(w - entry)});
}

// Name rule: the class is the text before the first "::". A C name loses its
// stack-size suffix at the first "@" after its first byte, so both
// "_WinMain@16" and the fastcall "@FastFunc@8" keep their names.
void split_function_name(const char* undecorated, view_t& classname, view_t& funname)
{
    int len = (int)std::strlen(undecorated);
    const char* colons = len >= 2 ? (const char*)memmem(undecorated, (size_t)len, "::", 2) : nullptr;
    if (colons) {
        classname = view_t{undecorated, (int)(colons - undecorated)};
        funname = view_t{colons + 2, len - (int)(colons - undecorated) - 2};
        return;
    }
    classname = view_t{undecorated, 0};
    funname = view_t{undecorated, len};
    // find_char's rule: double-byte aware, from the second byte on.
    for (int i = 1; i < len; i += char_width(undecorated, i, len)) {
        if (undecorated[i] == '@') {
            funname.len = i;
            break;
        }
    }
}

// "%d" and "%P" of the formatter, written straight into a cell.
void assign_decimal(string_t& cell, int32_t v)
{
    char buf[16];
    char* p = buf + sizeof buf;
    uint32_t mag = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    do {
        *--p = (char)('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (v < 0)
        *--p = '-';
    cell.assign(p, (int)(buf + sizeof buf - p));
}

void assign_decimal64(string_t& cell, uint64_t v)
{
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    cell.assign(p, (int)(buf + sizeof buf - p));
}

void assign_hex_upper(string_t& cell, uint64_t v, int digit_count)
{
    static const char digits[] = "0123456789ABCDEF";
    char buf[16];
    for (int i = 0; i < digit_count; i++)
        buf[i] = digits[(v >> (4 * (digit_count - 1 - i))) & 15];
    cell.assign(buf, digit_count);
}

uint64_t key_address(const char* entry)
{
    uint64_t v = 0;
    for (int i = 0; i < kKeyDigits; i++)
        v = (v << 4) | (uint64_t)hex_digit_value(entry[i]);
    return v;
}

void build_rows(parse_state_t& st, xmlnode_t* parent)
{
    static const strkey_t k_dll("dllname"), k_fun("funname"), k_class("classname"), k_obj("objname"),
        k_size("codesize"), k_addr("address");
    int n = st.entries.count();
    if (st.load_address >> 32)
        st.wide = true;
    if (!st.wide) {
        // A 32-bit image: derived addresses wrap at 32 bits, as the loader's would.
        for (int i = 0; i < n; i++)
            std::memset(const_cast<char*>(st.entries[i].p), '0', kKeyDigits - 8);
    }
    array_t<int32_t> order;
    rank_views(st.entries.begin(), n, order);
    array_t<uint64_t> addresses;
    addresses.resize(n);
    for (int i = 0; i < n; i++)
        addresses[i] = key_address(st.entries[order[i]].p);
    if (parent->children.capacity() < parent->children.count() + n)
        parent->children.set_capacity(parent->children.count() + n);

    char undecorated[4096];
    view_t classname, funname;
    bool can_undecorate = undecorator_available();
    if (!can_undecorate)
        check_failed("library_load(\"imagehlp.dll\")", __FILE__, __LINE__, false);
    for (int i = 0; i < n; i++) {
        // The entry is split in place: the name ends at the TAB, which
        // becomes its terminator; the object text follows it.
        const byteview_t& entry = st.entries[order[i]];
        char* name = const_cast<char*>(entry.p) + kKeyDigits;
        int name_len = entry.len - kKeyDigits;
        const char* obj = "";
        int obj_len = 0;
        int tab = -1;
        for (int k = 0; k < name_len; k += char_width(name, k, name_len)) {
            if (name[k] == '\t') {
                tab = k;
                break;
            }
        }
        if (tab >= 0) {
            name[tab] = 0;
            obj = name + tab + 1;
            obj_len = name_len - tab - 1;
        }

        undecorated[0] = 0;
        const char* shown = name;
        if (can_undecorate) {
            undecorate_symbol(name, undecorated, sizeof undecorated);
            shown = undecorated;
        }

        xmlnode_t* row = new xmlnode_t("", parent);
        row->attrs.rehash(6);
        string_t& dll = row->attr(k_dll);
        int colon = -1;
        for (int k = 0; k < obj_len; k += char_width(obj, k, obj_len)) {
            if (obj[k] == ':') {
                colon = k;
                break;
            }
        }
        const char* obj_start = obj;
        int obj_count = obj_len;
        if (colon >= 0) {
            dll.assign(obj, colon);
            obj_start = obj + colon + 1;
            obj_count = obj_len - colon - 1;
        }
        split_function_name(shown, classname, funname);
        row->attr(k_fun).assign(funname.p, funname.len);
        row->attr(k_class).assign(classname.p, classname.len);
        string_t& objname = row->attr(k_obj);
        objname.assign(obj_start, obj_count);
        if (colon >= 0)
            objname.trim(" ");
        int j = i + 1 < n ? i + 1 : i;
        if (st.wide) {
            assign_decimal64(row->attr(k_size), addresses[j] - addresses[i]);
            assign_hex_upper(row->attr(k_addr), addresses[i], 16);
        } else {
            assign_decimal(row->attr(k_size), (int32_t)(uint32_t)(addresses[j] - addresses[i]));
            assign_hex_upper(row->attr(k_addr), addresses[i], 8);
        }
    }
    st.entries.clear();
    st.arena.release();
}

bool parse_memfile(memfile_t& file, xmlnode_t* parent, map_info_t* info)
{
    parse_state_t st;
    const char* line;
    int len;
    const int linker_len = (int)std::strlen("<linker-defined>");
    while (file.read_line_view(line, len)) {
        if (st.load_address == 0 && match_extract_into(line, len, kLoadAddressPattern, "[%]", st.matched)) {
            uint64_t base = 0;
            if (st.matched.length() && parse_hex_column(st.matched.c_str(), st.matched.length(), base))
                st.load_address = base;
            else
                st.load_address = hex8_parse(st.matched.c_str());
            continue;
        }
        if (len >= linker_len && std::memcmp(line + len - linker_len, "<linker-defined>", (size_t)linker_len) == 0)
            continue;
        if (match_extract_into(line, len, kSegmentPattern, kSegmentFormat, st.matched) && st.matched.length()) {
            split_views(st.matched.c_str(), st.matched.length(), '\n', st.fields);
            if (st.fields.count() > 0) {
                int32_t seg = (int32_t)segment_number(st.fields[0]);
                if (st.code_segments.find(seg) < 0)
                    st.code_segments.push_back(seg);
            }
            continue;
        }
        if (match_extract_into(line, len, kPublicPattern, kPublicFormat, st.matched) && st.matched.length())
            read_public_line(st);
    }
    file.close();   // the rows need none of the file text
    build_rows(st, parent);
    if (info) {
        info->load_address = st.load_address;
        info->wide = st.wide;
    }
    return true;
}

bool open_map(const char* path, memfile_t& file)
{
    if (!file.open_file(path)) {
        g_open_error = file.last_error();
        return false;
    }
    g_open_error = "";
    return true;
}

bool open_text(const char* text, int len, memfile_t& file)
{
    if (len < 0)
        len = 0;
    char* block = memfile_t::alloc_block(len);
    if (len)
        std::memcpy(block, text, (size_t)len);
    return file.open_memory("<memory>", block, len);
}

// The value of n hex digits (other bytes count as 0).
uint32_t hex_field(const char* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 4) | (uint32_t)hex_digit_value(p[i]);
    return v;
}

// One line of the segment table.
struct part_t {
    uint32_t segment;
    uint32_t offset;
    uint32_t length;
    string_t name, cls;
};

// The address of each section: a public or static symbol of the section
// gives it (its Rva+Base less its offset); a section without one follows
// the one before it at the next 4 KB boundary, as the linker lays sections
// out, and the first one starts 4 KB above the load address.
void section_bases(const std::vector<part_t>& parts, const std::vector<std::pair<uint32_t, uint64_t>>& known,
                   uint64_t load_address, std::vector<uint64_t>& bases)
{
    bases.assign(parts.size(), 0);
    uint64_t base = load_address + 0x1000;
    uint64_t extent = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0 && parts[i].segment != parts[i - 1].segment) {
            base += (extent + 0xfff) & ~(uint64_t)0xfff;
            extent = 0;
        }
        if (i == 0 || parts[i].segment != parts[i - 1].segment) {
            for (const auto& k : known)
                if (k.first == parts[i].segment) {
                    base = k.second;
                    break;
                }
        }
        // Offsets past 2 GB are wrapped negative ones (.debug sections of old
        // linkers): they say nothing about where the next section starts.
        if (parts[i].offset < 0x80000000u) {
            uint64_t end = (uint64_t)parts[i].offset + parts[i].length;
            if (end > extent)
                extent = end;
        }
        bases[i] = base;
    }
}

bool read_segments_memfile(memfile_t& file, xmlnode_t* parent)
{
    static const strkey_t k_size("partsize"), k_name("partname"), k_seg("partsegment"), k_start("partstart");
    string_t line;
    array_t<string_t> tokens;
    bool inside = false, publics = false, wide = false;
    uint64_t load_address = 0;
    std::vector<part_t> parts;
    std::vector<std::pair<uint32_t, uint64_t>> known;   // segment -> its address, from the first symbol in it
    while (file.read_line(line)) {
        if (line.empty())
            continue;
        if (!publics && line.ends_with(" Lib:Object")) {
            publics = true;
            continue;
        }
        if (publics) {
            // " 0001:00000a30       ?Run@CApp@@QAEXXZ          00401a30 f   app.obj"
            split(line, " ", tokens);
            if (tokens.count() < 3 || tokens[0].length() != 13 || tokens[0][4] != ':')
                continue;
            uint64_t column = 0;
            if (!parse_hex_column(tokens[2].c_str(), tokens[2].length(), column))
                continue;
            if (column >> 32)
                wide = true;
            uint32_t segment = hex_field(tokens[0].c_str(), 4);
            uint32_t offset = hex_field(tokens[0].c_str() + 5, 8);
            bool seen = false;
            for (const auto& k : known)
                seen = seen || k.first == segment;
            if (!seen && segment != 0)
                known.push_back({segment, column - offset});
            continue;
        }
        if (!inside) {
            if (load_address == 0 && line.starts_with(" Preferred load address is ")) {
                split(line, " ", tokens);
                uint64_t base = 0;
                if (tokens.count() == 5 && parse_hex_column(tokens[4].c_str(), tokens[4].length(), base))
                    load_address = base;
            } else if (line.starts_with(" Start ") && line.ends_with(" Class")) {
                inside = true;
            }
            continue;
        }
        split(line, " ", tokens);
        // The length column is eight hex digits and an H.
        if (tokens.count() != 4 || tokens[1].length() != 9 || tokens[1][8] != 'H')
            continue;
        tokens[1].erase(8, 9);
        part_t part;
        part.segment = 0;
        part.offset = 0;
        if (tokens[0].length() == 13 && tokens[0][4] == ':') {
            part.segment = hex_field(tokens[0].c_str(), 4);
            part.offset = hex_field(tokens[0].c_str() + 5, 8);
        }
        part.length = tokens[1].hex_value();
        part.name = tokens[2];
        part.cls = tokens[3];
        parts.push_back(part);
    }
    if (load_address >> 32)
        wide = true;
    std::vector<uint64_t> bases;
    section_bases(parts, known, load_address, bases);
    for (size_t i = 0; i < parts.size(); i++) {
        xmlnode_t* row = new xmlnode_t("", parent);
        row->attrs.rehash(4);
        assign_decimal(row->attr(k_size), (int32_t)parts[i].length);
        row->attr(k_name).assign(parts[i].name);
        row->attr(k_seg).assign(parts[i].cls);
        uint64_t start = bases[i] + parts[i].offset;
        assign_hex_upper(row->attr(k_start), wide ? start : (uint32_t)start, wide ? 16 : 8);
    }
    return true;
}

}   // namespace

const char* map_open_error() { return g_open_error; }

bool parse_map(const char* path, xmlnode_t* parent, map_info_t* info)
{
    memfile_t file;
    if (!parent || !open_map(path, file))
        return false;
    return parse_memfile(file, parent, info);
}

bool parse_map_text(const char* text, int len, xmlnode_t* parent, map_info_t* info)
{
    memfile_t file;
    if (!parent || !open_text(text, len, file))
        return false;
    return parse_memfile(file, parent, info);
}

bool read_segment_table(const char* path, xmlnode_t* parent)
{
    memfile_t file;
    if (!parent || !open_map(path, file))
        return false;
    return read_segments_memfile(file, parent);
}

bool read_segment_table_text(const char* text, int len, xmlnode_t* parent)
{
    memfile_t file;
    if (!parent || !open_text(text, len, file))
        return false;
    return read_segments_memfile(file, parent);
}
