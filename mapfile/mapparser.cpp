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
//
// Threads: the file is cut into pieces at line ends and the pieces are
// scanned side by side; a short pass in file order then applies what the
// serial reading would have known at each line (the load address, the code
// segments seen so far); the entries are sorted, and the rows are built and
// their names undecorated side by side again. Every step keeps the serial
// result, whatever the thread count.
//
// Section index: helpers; scan (per piece); merge (file order); sort; rows;
// the driver; the segment table.
#include "mapfile/mapparser.h"

#include "common/core/array.h"
#include "common/core/check.h"
#include "common/core/convert.h"
#include "common/core/filemap.h"
#include "common/core/format.h"
#include "common/core/match.h"
#include "common/core/memfile.h"
#include "common/core/sort.h"
#include "common/core/strkey.h"
#include "common/core/tokenizer.h"
#include "common/core/workers.h"
#include "common/script/table.h"
#include "common/undname/undname.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string.h>   // memmem
#include <utility>
#include <vector>

namespace {

const char* const kLoadAddressPattern = " Preferred load address is [%]";
const char* const kSegmentPattern = " 0[%]:[%] [%]H .[%] CODE";
const char* const kSegmentFormat = "[%]\n[%]\n[%]\n[%]\n[%]";
const char* const kPublicPattern = " 0[%]:[%]       [%] [%]";
const char* const kPublicFormat = "[%]\n[%]\n[%]\n[%]";

thread_local const char* g_open_error = "";
std::atomic<int> g_default_threads{0};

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
// strings cost more to allocate and free than to parse. Blocks start small
// and double, so that the many small pieces of a small map stay cheap.
struct entry_arena_t {
    static const int kFirstBlock = 16 << 10;
    static const int kLargestBlock = 4 << 20;
    array_t<char*> blocks;
    int block_size = 0;   // bytes of the last block
    int used = 0;         // bytes used in the last block

    entry_arena_t() = default;
    entry_arena_t(const entry_arena_t&) = delete;
    entry_arena_t& operator=(const entry_arena_t&) = delete;
    ~entry_arena_t() { release(); }
    char* take(int n)
    {
        if (n > kLargestBlock / 4) {
            // A huge entry gets a block of its own, kept before the current one.
            char* own = (char*)mem_alloc_pages((size_t)n);
            blocks.push_back(own);
            if (blocks.count() > 1) {
                char* t = blocks[blocks.count() - 2];
                blocks[blocks.count() - 2] = own;
                blocks[blocks.count() - 1] = t;
            } else {
                block_size = used = 0;
            }
            return own;
        }
        if (used + n > block_size) {
            int next = block_size ? block_size * 2 : kFirstBlock;
            while (next < n)
                next *= 2;
            block_size = next < kLargestBlock ? next : kLargestBlock;
            blocks.push_back((char*)mem_alloc_pages((size_t)block_size));
            used = 0;
        }
        char* p = blocks.back() + used;
        used += n;
        return p;
    }
    void release()
    {
        for (char* b : blocks)
            mem_free_pages(b);
        blocks.clear();
        block_size = used = 0;
    }
};

// ---- scan: one piece of the file, lines classified without parse state ----

// A public line as far as it can be read without the lines before it.
struct public_rec_t {
    uint64_t base;     // segment * 0x1000 + offset; the load address is added later
    uint64_t column;   // the Rva+Base value, when has_column
    char* text;        // decorated name, TAB, object text (in the piece's arena)
    int32_t len;
    int32_t seg;
    bool has_column;
};

// A line that changes the parse state: its effect is applied in file order.
enum scan_event_kind_t : uint8_t { EVENT_LOAD_ADDRESS, EVENT_CODE_SEGMENT };
struct scan_event_t {
    int32_t before;   // public lines of the piece that come before it
    scan_event_kind_t kind;
    uint64_t value;   // the load address, or the segment number
};

struct piece_t {
    int64_t begin = 0, end = 0;   // bytes of the file, starting at a line start
    array_t<public_rec_t> publics;
    array_t<scan_event_t> events;
    entry_arena_t arena;
    string_t matched;
    array_t<view_t> fields;
    array_t<view_t> tokens;
};

// The piece ends: the byte after a line break whose previous byte is no
// break. The serial line reader ends a line at such a break wherever it
// started, so a reader started there sees the same lines from then on (a
// CR LF pair or a run of empty lines is never cut).
void cut_pieces(const char* data, int64_t size, int64_t piece_bytes, array_t<piece_t*>& pieces)
{
    int64_t at = 0;
    while (at < size) {
        int64_t end = size;
        if (size - at > piece_bytes) {
            end = size;
            for (int64_t i = at + piece_bytes; i < size; i++) {
                char c = data[i];
                if ((c == '\r' || c == '\n') && data[i - 1] != '\r' && data[i - 1] != '\n') {
                    end = i + 1;
                    break;
                }
            }
        }
        piece_t* p = new piece_t;
        p->begin = at;
        p->end = end;
        pieces.push_back(p);
        at = end;
    }
}

void scan_public_line(piece_t& pc)
{
    split_views(pc.matched.c_str(), pc.matched.length(), '\n', pc.fields);
    if (pc.fields.count() < 3)
        return;
    public_rec_t rec;
    rec.seg = (int32_t)segment_number(pc.fields[0]);
    char offset_text[9] = {0};
    std::memcpy(offset_text, pc.fields[1].p, (size_t)(pc.fields[1].len < 8 ? pc.fields[1].len : 8));
    uint32_t offset = hex8_parse(offset_text);
    rec.base = (uint64_t)(uint32_t)rec.seg * 4096u + offset;
    rec.column = 0;
    rec.has_column = false;
    const view_t name = pc.fields[2];
    if (pc.fields.count() > 3) {
        split_views(pc.fields[3].p, pc.fields[3].len, ' ', pc.tokens);
        if (pc.tokens.count() > 0 && parse_hex_column(pc.tokens[0].p, pc.tokens[0].len, rec.column))
            rec.has_column = true;
    } else {
        pc.tokens.resize(0);
    }
    int obj_len = 0;
    for (int i = 1; i < pc.tokens.count(); i++)
        obj_len += pc.tokens[i].len + 1;
    char* entry = pc.arena.take(name.len + 1 + obj_len + 1);
    char* w = entry;
    std::memcpy(w, name.p, (size_t)name.len);
    w += name.len;
    *w++ = '\t';
    bool first = true;
    for (int i = 1; i < pc.tokens.count(); i++) {
        if (pc.tokens[i].len == 1)
            continue;   // the f and i markers
        if (!first)
            *w++ = ' ';
        std::memcpy(w, pc.tokens[i].p, (size_t)pc.tokens[i].len);
        w += pc.tokens[i].len;
        first = false;
    }
    *w = 0;
    rec.text = entry;
    rec.len = (int32_t)(w - entry);
    pc.publics.push_back(rec);
}

// The tests of one line, in the serial order. A line that matches the load
// address pattern starts with " P" and can match none of the others, so it
// is recorded here and the merge decides whether it counts.
void scan_line(piece_t& pc, const char* line, int len)
{
    static const int linker_len = (int)std::strlen("<linker-defined>");
    if (match_extract_into(line, len, kLoadAddressPattern, "[%]", pc.matched)) {
        uint64_t base = 0;
        if (!(pc.matched.length() && parse_hex_column(pc.matched.c_str(), pc.matched.length(), base)))
            base = hex8_parse(pc.matched.c_str());
        pc.events.push_back(scan_event_t{pc.publics.count(), EVENT_LOAD_ADDRESS, base});
        return;
    }
    if (len >= linker_len && std::memcmp(line + len - linker_len, "<linker-defined>", (size_t)linker_len) == 0)
        return;
    if (match_extract_into(line, len, kSegmentPattern, kSegmentFormat, pc.matched) && pc.matched.length()) {
        split_views(pc.matched.c_str(), pc.matched.length(), '\n', pc.fields);
        if (pc.fields.count() > 0)
            pc.events.push_back(
                scan_event_t{pc.publics.count(), EVENT_CODE_SEGMENT, (uint64_t)segment_number(pc.fields[0])});
        return;
    }
    if (match_extract_into(line, len, kPublicPattern, kPublicFormat, pc.matched) && pc.matched.length())
        scan_public_line(pc);
}

const int kProgressLines = 4096;   // lines between two progress reports of a piece

// file, when given, maps data: the piece's pages are given back behind the
// reader, as every text the rows need has been copied out of them.
void scan_piece(const char* data, piece_t& pc, map_progress_t* progress, const filemap_t* file)
{
    int64_t pos = pc.begin, reported = pc.begin, released = pc.begin;
    int32_t reported_publics = 0;
    const char* line;
    int64_t len;
    int lines = 0;
    while (next_line_view(data, pc.end, pos, line, len)) {
        // No linker writes a line of 2 GB; such a line matches nothing.
        if (len > 0 && len < INT32_MAX)
            scan_line(pc, line, (int)len);
        if (++lines < kProgressLines)
            continue;
        lines = 0;
        if (file) {
            file->release(released, pos - released);
            released = pos;
        }
        if (progress) {
            if (progress->cancel.load(std::memory_order_relaxed))
                return;
            progress->bytes_read.fetch_add(pos - reported, std::memory_order_relaxed);
            progress->symbols.fetch_add(pc.publics.count() - reported_publics, std::memory_order_relaxed);
            reported = pos;
            reported_publics = pc.publics.count();
        }
    }
    if (file)
        file->release(released, pos - released);
    if (progress) {
        progress->bytes_read.fetch_add(pos - reported, std::memory_order_relaxed);
        progress->symbols.fetch_add(pc.publics.count() - reported_publics, std::memory_order_relaxed);
    }
}

// ---- merge: the parse state in file order ----

// An accepted symbol: its address and its entry text.
struct entry_t {
    uint64_t address;
    uint64_t prefix;   // the first eight bytes of the text, most significant first
    char* text;
    int32_t len;
    int32_t piece;   // the piece whose arena holds the text
};

struct merge_state_t {
    uint64_t load_address = 0;
    bool wide = false;   // some address does not fit 32 bits
    array_t<int32_t> code_segments;
    array_t<entry_t> entries;
    // Per piece, the entries whose rows are still to be built: a piece's
    // texts are given back when its count reaches zero, so that the texts
    // of a large map and all of its rows are never held at once.
    array_t<piece_t*>* pieces = nullptr;
    std::unique_ptr<std::atomic<int32_t>[]> unbuilt;
};

void apply_event(merge_state_t& ms, const scan_event_t& ev)
{
    if (ev.kind == EVENT_LOAD_ADDRESS) {
        if (ms.load_address == 0)
            ms.load_address = ev.value;
    } else if (ms.code_segments.find((int32_t)ev.value) < 0) {
        ms.code_segments.push_back((int32_t)ev.value);
    }
}

void merge_pieces(array_t<piece_t*>& pieces, merge_state_t& ms)
{
    int total = 0;
    for (piece_t* pc : pieces)
        total += pc->publics.count();
    ms.entries.set_capacity(total);
    ms.pieces = &pieces;
    ms.unbuilt.reset(new std::atomic<int32_t>[(size_t)pieces.count() + 1]);
    for (int p = 0; p < pieces.count(); p++) {
        piece_t* pc = pieces[p];
        const int before = ms.entries.count();
        int e = 0;
        for (int k = 0; k < pc->publics.count(); k++) {
            while (e < pc->events.count() && pc->events[e].before <= k)
                apply_event(ms, pc->events[e++]);
            const public_rec_t& rec = pc->publics[k];
            if (ms.code_segments.find(rec.seg) < 0)
                continue;
            uint64_t address = rec.base + ms.load_address;
            if (rec.has_column) {
                address = rec.column;
                if (address >> 32)
                    ms.wide = true;
            }
            ms.entries.push_back(entry_t{address, 0, rec.text, rec.len, p});
        }
        while (e < pc->events.count())
            apply_event(ms, pc->events[e++]);
        pc->publics.clear();
        ms.unbuilt[p].store(ms.entries.count() - before);
    }
    if (ms.load_address >> 32)
        ms.wide = true;
}

// ---- sort: by address, then by the bytes of the entry text ----

bool entry_before(const entry_t& a, const entry_t& b)
{
    if (a.address != b.address)
        return a.address < b.address;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    return compare_views(byteview_t{a.text, a.len}, byteview_t{b.text, b.len}) < 0;
}

void sort_entries(merge_state_t& ms, int threads)
{
    int n = ms.entries.count();
    entry_t* e = ms.entries.begin();
    for (int i = 0; i < n; i++) {
        // A 32-bit image: derived addresses wrap at 32 bits, as the loader's would.
        if (!ms.wide)
            e[i].address &= 0xffffffffu;
        uint64_t p = 0;
        for (int k = 0; k < 8; k++)
            p = (p << 8) | (k < e[i].len ? (unsigned char)e[i].text[k] : 0u);
        e[i].prefix = p;
    }
    // Maps list their publics by value, so the runs are long; sorted parts
    // are then merged pairwise.
    const int kMinPart = 1 << 16;
    int parts = threads;
    while (parts > 1 && n / parts < kMinPart)
        parts--;
    std::vector<int> bounds;
    for (int i = 0; i <= parts; i++)
        bounds.push_back((int)((int64_t)n * i / parts));
    run_tasks(parts, threads, [&](int t) { std::sort(e + bounds[t], e + bounds[t + 1], entry_before); });
    for (int width = 1; width < parts; width *= 2) {
        int pairs = (parts + 2 * width - 1) / (2 * width);
        run_tasks(pairs, threads, [&](int k) {
            int lo = k * 2 * width, mid = lo + width, hi = lo + 2 * width;
            if (mid >= parts)
                return;
            if (hi > parts)
                hi = parts;
            std::inplace_merge(e + bounds[lo], e + bounds[mid], e + bounds[hi], entry_before);
        });
    }
}

// ---- rows: undecorate and fill, side by side ----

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

// The six cells of a function row as views: into the entry, the
// undecorated name, or the texts of cells_t itself.
enum row_column_t { COL_DLL, COL_FUN, COL_CLASS, COL_OBJ, COL_SIZE, COL_ADDR, COL_COUNT };
const char* const kRowColumns[COL_COUNT] = {"dllname", "funname", "classname", "objname", "codesize", "address"};

struct cells_t {
    view_t v[COL_COUNT];
    string_t size, addr, obj;   // texts made for a row (obj when it is trimmed)
};

void row_cells(const merge_state_t& ms, int i, bool can_undecorate, char* undecorated, int undecorated_size,
               cells_t& out)
{
    int n = ms.entries.count();
    const entry_t& entry = ms.entries[i];
    // The entry is split in place: the name ends at the TAB, which becomes
    // its terminator; the object text follows it.
    char* name = entry.text;
    int name_len = entry.len;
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
        undecorate_symbol(name, undecorated, undecorated_size);
        shown = undecorated;
    }

    int colon = -1;
    for (int k = 0; k < obj_len; k += char_width(obj, k, obj_len)) {
        if (obj[k] == ':') {
            colon = k;
            break;
        }
    }
    out.v[COL_DLL] = view_t{obj, 0};
    out.v[COL_OBJ] = view_t{obj, obj_len};
    if (colon >= 0) {
        out.v[COL_DLL] = view_t{obj, colon};
        out.obj.assign(obj + colon + 1, obj_len - colon - 1);
        out.obj.trim(" ");
        out.v[COL_OBJ] = view_t{out.obj.c_str(), out.obj.length()};
    }
    split_function_name(shown, out.v[COL_CLASS], out.v[COL_FUN]);
    int j = i + 1 < n ? i + 1 : i;
    uint64_t here = entry.address, next = ms.entries[j].address;
    if (ms.wide) {
        assign_decimal64(out.size, next - here);
        assign_hex_upper(out.addr, here, 16);
    } else {
        assign_decimal(out.size, (int32_t)(uint32_t)(next - here));
        assign_hex_upper(out.addr, here, 8);
    }
    out.v[COL_SIZE] = view_t{out.size.c_str(), out.size.length()};
    out.v[COL_ADDR] = view_t{out.addr.c_str(), out.addr.length()};
}

xmlnode_t* build_row(const cells_t& cells, keyentry_t* const* keys)
{
    xmlnode_t* row = new xmlnode_t("", nullptr);
    row->attrs.rehash(COL_COUNT);
    for (int c = 0; c < COL_COUNT; c++)
        row->attrs.append_acquired(keys[c]).assign(cells.v[c].p, cells.v[c].len);
    return row;
}

const int kRowBlock = 4096;   // rows a worker builds before it looks for the next block

// Where the function rows go: records under a node, or a column table.
struct row_sink_t {
    xmlnode_t* parent = nullptr;
    table_t* table = nullptr;
};

// The sorted entries' indexes grouped by the piece that holds their texts,
// pieces in file order, each piece's in sorted order. Rows built in this
// order free the pieces' texts one after the other while the table grows:
// a map whose lines are not in address order (several code segments
// interleaved) would otherwise keep nearly all of them until the last row.
void rows_by_piece(const merge_state_t& ms, array_t<int32_t>& seq)
{
    const int n = ms.entries.count();
    const int pieces = ms.pieces->count();
    std::vector<int32_t> at((size_t)pieces + 1, 0);
    for (int i = 0; i < n; i++)
        at[(size_t)ms.entries[i].piece + 1]++;
    for (int p = 0; p < pieces; p++)
        at[(size_t)p + 1] += at[(size_t)p];
    seq.resize(n);
    for (int i = 0; i < n; i++)
        seq[at[(size_t)ms.entries[i].piece]++] = i;
}

// Runs fill(from, end, row_at, cells) over blocks of the rows side by side:
// row_at(k) is the row of the k-th one in build order, cells(k) its cells;
// false when the load was cancelled meanwhile.
template <typename F>
bool each_row_block(merge_state_t& ms, int threads, map_progress_t* progress, bool can_undecorate, F&& fill)
{
    int n = ms.entries.count();
    array_t<int32_t> seq;
    rows_by_piece(ms, seq);
    std::atomic<bool> stopped{false};
    int blocks = (n + kRowBlock - 1) / kRowBlock;
    run_tasks(blocks, threads, [&](int b) {
        if (progress && progress->cancel.load(std::memory_order_relaxed)) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        char undecorated[4096];
        cells_t cells;
        int first = b * kRowBlock, end = (b + 1) * kRowBlock < n ? (b + 1) * kRowBlock : n;
        auto row_at = [&](int k) { return (int)seq[k]; };
        fill(first, end, row_at, [&](int k) -> const cells_t& {
            row_cells(ms, seq[k], can_undecorate, undecorated, (int)sizeof undecorated, cells);
            return cells;
        });
        for (int k = first; k < end; k++) {
            const int p = ms.entries[seq[k]].piece;
            if (ms.unbuilt[p].fetch_sub(1, std::memory_order_acq_rel) == 1)
                (*ms.pieces)[p]->arena.release();
        }
        if (progress)
            progress->rows_built.fetch_add(end - first, std::memory_order_relaxed);
    });
    return !stopped.load();
}

bool build_records(merge_state_t& ms, xmlnode_t* parent, int threads, map_progress_t* progress, bool can_undecorate)
{
    static const strkey_t k_dll(kRowColumns[0]), k_fun(kRowColumns[1]), k_class(kRowColumns[2]), k_obj(kRowColumns[3]),
        k_size(kRowColumns[4]), k_addr(kRowColumns[5]);
    keyentry_t* const keys[COL_COUNT] = {k_dll.entry, k_fun.entry,  k_class.entry,
                                         k_obj.entry, k_size.entry, k_addr.entry};
    int n = ms.entries.count();
    // The key pool is not thread-safe: the workers' rows take their key
    // references here, all at once.
    for (keyentry_t* k : keys)
        strkey_acquire_many(k, n);
    int first = parent->children.count();
    parent->children.resize(first + n);
    xmlnode_t** slots = parent->children.begin() + first;
    bool done =
        each_row_block(ms, threads, progress, can_undecorate, [&](int from, int end, auto&& row_at, auto&& cells_of) {
            for (int k = from; k < end; k++)
                slots[row_at(k)] = build_row(cells_of(k), keys);
        });
    if (done)
        return true;
    int unbuilt = 0;
    for (int i = 0; i < n; i++) {
        if (slots[i])
            delete slots[i];
        else
            unbuilt++;
    }
    for (keyentry_t* k : keys)
        for (int i = 0; i < unbuilt; i++)
            strkey_release(k);
    parent->children.resize(first);
    return false;
}

bool build_table(merge_state_t& ms, table_t* table, int threads, map_progress_t* progress, bool can_undecorate)
{
    int col[COL_COUNT];
    for (int c = 0; c < COL_COUNT; c++)
        col[c] = table->add_column(kRowColumns[c]);
    int first = table->add_rows(ms.entries.count());
    bool done =
        each_row_block(ms, threads, progress, can_undecorate, [&](int from, int end, auto&& row_at, auto&& cells_of) {
            table_writer_t w(*table);
            for (int k = from; k < end; k++) {
                const cells_t& cells = cells_of(k);
                const int row = first + row_at(k);
                for (int c = 0; c < COL_COUNT; c++) {
                    // Library, class, object and size texts repeat from row
                    // to row; names and addresses hardly ever do.
                    if (c == COL_FUN || c == COL_ADDR)
                        w.set(row, col[c], cells.v[c].p, cells.v[c].len);
                    else
                        w.set_shared(row, col[c], cells.v[c].p, cells.v[c].len);
                }
            }
            w.finish();
        });
    if (!done)
        table->drop_rows_from(first);
    return done;
}

// False when the load was cancelled; nothing is then added.
bool build_rows(merge_state_t& ms, const row_sink_t& sink, int threads, map_progress_t* progress, map_check_t check)
{
    bool can_undecorate = undecorator_available();
    if (!can_undecorate && check == MAP_CHECK_RAISE)
        check_failed("library_load(\"imagehlp.dll\")", __FILE__, __LINE__, false);
    if (progress)
        progress->rows_total.store(ms.entries.count());
    if (sink.table)
        return build_table(ms, sink.table, threads, progress, can_undecorate);
    return build_records(ms, sink.parent, threads, progress, can_undecorate);
}

// ---- the driver ----

// The image name that the linker writes alone on the map's first line
// (" hl"); empty when the first line is anything else.
void read_module_name(const char* data, int64_t size, string_t& out)
{
    out.clear();
    int64_t i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        i++;
    int64_t start = i;
    while (i < size && data[i] != '\r' && data[i] != '\n')
        i++;
    int64_t end = i;
    while (end > start && (data[end - 1] == ' ' || data[end - 1] == '\t'))
        end--;
    if (end == start || end - start > 260)
        return;
    for (int64_t k = start; k < end; k++)
        if ((unsigned char)data[k] <= ' ')
            return;
    out.assign(data + start, (int)(end - start));
}

// file, when given, maps data: its pages go back as soon as the scan has
// copied what the rows need, before the rows take their memory.
bool parse_bytes(const char* data, int64_t size, const row_sink_t& sink, map_info_t* info,
                 const map_parse_options_t* options, filemap_t* file)
{
    map_parse_options_t defaults;
    const map_parse_options_t& opt = options ? *options : defaults;
    map_progress_t* progress = opt.progress;
    int threads = worker_count(opt.threads > 0 ? opt.threads : map_default_threads());
    // Pieces of a few megabytes keep every thread busy to the end; a small
    // map is one piece and never starts a thread.
    int64_t piece_bytes = opt.chunk_bytes > 0 ? opt.chunk_bytes : size / ((int64_t)threads * 4) + 1;
    if (opt.chunk_bytes <= 0 && piece_bytes < (1 << 20))
        piece_bytes = 1 << 20;
    if (progress)
        progress->bytes_total.store(size);

    // Every read of the file's bytes is guarded: a mapped file that another
    // program cuts short meanwhile fails the load instead of the program.
    array_t<piece_t*> pieces;
    string_t module;
    std::atomic<bool> cut_short{false};
    struct whole_t {
        const char* data;
        int64_t size, piece_bytes;
        array_t<piece_t*>* pieces;
        string_t* module;
    } whole{data, size, piece_bytes, &pieces, info ? &module : nullptr};
    if (!filemap_guard(
            [](void* a) {
                whole_t* w = (whole_t*)a;
                cut_pieces(w->data, w->size, w->piece_bytes, *w->pieces);
                if (w->module)
                    read_module_name(w->data, w->size, *w->module);   // before the file's pages go
            },
            &whole))
        cut_short = true;
    run_tasks(cut_short ? 0 : pieces.count(), threads, [&](int i) {
        struct scan_t {
            const char* data;
            piece_t* piece;
            map_progress_t* progress;
            const filemap_t* file;
        } job{data, pieces[i], progress, file};
        if (!filemap_guard(
                [](void* a) {
                    scan_t* j = (scan_t*)a;
                    scan_piece(j->data, *j->piece, j->progress, j->file);
                },
                &job))
            cut_short = true;
    });
    if (file)
        file->close();
    if (cut_short) {
        for (piece_t* pc : pieces)
            delete pc;
        g_open_error = "the file changed while it was read";
        return false;
    }
    bool cancelled = progress && progress->cancel.load();
    merge_state_t ms;
    if (!cancelled) {
        merge_pieces(pieces, ms);
        sort_entries(ms, threads);
        cancelled = !build_rows(ms, sink, threads, progress, opt.undecorator_check);
    }
    for (piece_t* pc : pieces)
        delete pc;
    if (cancelled) {
        g_open_error = "cancelled";
        return false;
    }
    if (info) {
        info->load_address = ms.load_address;
        info->wide = ms.wide;
        info->module = module;
    }
    return true;
}

// ---- the segment table ----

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

bool read_segments_bytes(const char* data, int64_t size, xmlnode_t* parent)
{
    static const strkey_t k_size("partsize"), k_name("partname"), k_seg("partsegment"), k_start("partstart");
    string_t line;
    array_t<string_t> tokens;
    bool inside = false, publics = false, wide = false;
    uint64_t load_address = 0;
    std::vector<part_t> parts;
    std::vector<std::pair<uint32_t, uint64_t>> known;   // segment -> its address, from the first symbol in it
    int64_t pos = 0, len = 0;
    const char* view;
    while (next_line_view(data, size, pos, view, len)) {
        if (len == 0 || len >= INT32_MAX)
            continue;
        line.assign(view, (int)len);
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

bool open_map(const char* path, filemap_t& file)
{
    if (!file.open(path)) {
        g_open_error = file.error();
        return false;
    }
    g_open_error = "";
    return true;
}

}   // namespace

void map_set_default_threads(int threads) { g_default_threads.store(threads < 0 ? 0 : threads); }
int map_default_threads() { return g_default_threads.load(); }

const char* map_open_error() { return g_open_error; }

namespace {
bool parse_map_into(const char* path, const row_sink_t& sink, map_info_t* info, const map_parse_options_t* options)
{
    filemap_t file;
    if (!open_map(path, file))
        return false;
    return parse_bytes(file.data, file.size, sink, info, options, &file);
}

bool parse_text_into(const char* text, int64_t len, const row_sink_t& sink, map_info_t* info,
                     const map_parse_options_t* options)
{
    g_open_error = "";
    return parse_bytes(text ? text : "", text && len > 0 ? len : 0, sink, info, options, nullptr);
}
}   // namespace

bool parse_map(const char* path, xmlnode_t* parent, map_info_t* info, const map_parse_options_t* options)
{
    row_sink_t sink;
    sink.parent = parent;
    return parent && parse_map_into(path, sink, info, options);
}

bool parse_map(const char* path, table_t* table, map_info_t* info, const map_parse_options_t* options)
{
    row_sink_t sink;
    sink.table = table;
    return table && parse_map_into(path, sink, info, options);
}

bool parse_map_text(const char* text, int64_t len, xmlnode_t* parent, map_info_t* info,
                    const map_parse_options_t* options)
{
    row_sink_t sink;
    sink.parent = parent;
    return parent && parse_text_into(text, len, sink, info, options);
}

bool parse_map_text(const char* text, int64_t len, table_t* table, map_info_t* info, const map_parse_options_t* options)
{
    row_sink_t sink;
    sink.table = table;
    return table && parse_text_into(text, len, sink, info, options);
}

bool read_segment_table(const char* path, xmlnode_t* parent)
{
    filemap_t file;
    if (!parent || !open_map(path, file))
        return false;
    // The rows go to a table of their own first, so that a file cut short
    // while it is read adds nothing.
    struct read_t {
        const filemap_t* file = nullptr;
        xmlnode_t rows;
    } job;
    job.file = &file;
    if (!filemap_guard(
            [](void* a) {
                read_t* j = (read_t*)a;
                read_segments_bytes(j->file->data, j->file->size, &j->rows);
            },
            &job)) {
        job.rows.destroy_children();
        g_open_error = "the file changed while it was read";
        return false;
    }
    parent->move_children(&job.rows);
    return true;
}

bool read_segment_table_text(const char* text, int64_t len, xmlnode_t* parent)
{
    if (!parent)
        return false;
    return read_segments_bytes(text ? text : "", text && len > 0 ? len : 0, parent);
}
