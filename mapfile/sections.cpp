// The contributions of the object files: the segment table gives each
// section's range and class, the symbol lines each symbol's address and
// object; a sorted walk sizes each symbol to the next one.
#include "mapfile/sections.h"

#include "common/core/filemap.h"
#include "mapfile/mapparser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Turns a linker map into one row per library and object file with its bytes of code, data and
// uninitialised data. The segment table, read first by the map parser, becomes address ranges
// sorted by start; the symbol lines become addresses tagged with the index of their owner. Both
// lists are in address order before a single forward walk measures each symbol and adds its bytes
// to the owner's counter for that kind of section. The first three kind values double as indexes
// into the byte counters, so their order has to match the column names used when the rows are
// written.
enum kind_t { KIND_CODE, KIND_DATA, KIND_BSS, KIND_NONE };

// Half-open: end is the first address past the section, so an address equal to end belongs to a
// later range.
struct range_t {
    uint64_t start, end;
    kind_t kind;
};

struct symbol_t {
    uint64_t address;
    int32_t owner;   // index into the owners
};

// Reads bare hex digits without a prefix: "1a" gives 1, then 1 * 16 + 10 = 26. Sixteen digits fill
// 64 bits exactly, so longer text is refused through ok, as are empty text and a foreign
// character. The value means something only when ok is true.
uint64_t hex_value(std::string_view s, bool& ok)
{
    uint64_t v = 0;
    ok = !s.empty() && s.size() <= 16;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) {
            ok = false;
            return 0;
        }
        v = (v << 4) | (uint64_t)d;
    }
    return v;
}

// The words are views into line, so they last no longer than the text behind it. A run of blanks
// or tabs counts as one separator and gives no empty word.
void words_of(std::string_view line, std::vector<std::string_view>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            i++;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
}

kind_t kind_of(const char* name, const char* cls)
{
    if (std::strcmp(cls, "CODE") == 0)
        return KIND_CODE;
    // Tested before DATA because a .bss section may carry class DATA, and its bytes must then
    // count as uninitialised. The prefix test also accepts longer names that start with .bss.
    if (std::strcmp(cls, "BSS") == 0 || std::strncmp(name, ".bss", 4) == 0)
        return KIND_BSS;
    return std::strcmp(cls, "DATA") == 0 ? KIND_DATA : KIND_NONE;
}

// The ranges of the segment table, sorted by start.
void section_ranges(const xmlnode_t& parts, std::vector<range_t>& ranges)
{
    for (const xmlnode_t* p : parts.children) {
        bool ok = false;
        const char* start = p->attr_or_null("partstart");
        const char* size = p->attr_or_null("partsize");
        uint64_t s = hex_value(start ? start : "", ok);
        if (!ok || !size)
            continue;
        // The size is decimal, unlike the start, which is hexadecimal.
        uint64_t n = std::strtoull(size, nullptr, 10);
        const char* name = p->attr_or_null("partname");
        const char* cls = p->attr_or_null("partsegment");
        kind_t kind = kind_of(name ? name : "", cls ? cls : "");
        // Dropping KIND_NONE here keeps the later index into the three byte counters in bounds.
        if (n > 0 && kind != KIND_NONE)
            ranges.push_back({s, s + n, kind});
    }
    std::sort(ranges.begin(), ranges.end(), [](const range_t& a, const range_t& b) { return a.start < b.start; });
}

// The index in the map is a position in dll, obj and the three bytes vectors alike, so a new owner
// must extend them together.
struct owners_t {
    std::unordered_map<std::string, int32_t> index;   // "lib\tobj"
    std::vector<std::string> dll, obj;
    std::vector<int64_t> bytes[3];

    int32_t of(std::string_view object)
    {
        // Splits at the first colon: "libcmt:crt0.obj" gives library "libcmt" and file "crt0.obj".
        // Without a colon the library is empty and the whole text is the file.
        size_t colon = object.find(':');
        std::string_view lib = colon == std::string_view::npos ? std::string_view() : object.substr(0, colon);
        std::string_view file = colon == std::string_view::npos ? object : object.substr(colon + 1);
        std::string key(lib);
        // Words are split at tabs, so neither part can contain one, and the joined key cannot
        // confuse two different pairs.
        key += '\t';
        key.append(file.data(), file.size());
        auto it = index.find(key);
        if (it != index.end())
            return it->second;
        int32_t n = (int32_t)dll.size();
        index.emplace(std::move(key), n);
        dll.emplace_back(lib);
        obj.emplace_back(file);
        for (auto& b : bytes)
            b.push_back(0);
        return n;
    }
};

// The symbol lines after the "Publics by Value" heading (the static symbols
// follow in the same layout): address and object of each.
void read_symbols(const char* data, int64_t size, owners_t& owners, std::vector<symbol_t>& symbols)
{
    bool publics = false;
    std::vector<std::string_view> words;
    std::string object;
    for (int64_t at = 0; at < size;) {
        const char* nl = (const char*)std::memchr(data + at, '\n', (size_t)(size - at));
        int64_t end = nl ? nl - data : size;
        std::string_view line(data + at, (size_t)(end - at));
        // Steps past the newline; on a last line without one this passes size and ends the loop.
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!publics) {
            // Lines are skipped up to and including the heading, which is recognised by its last
            // eleven characters. The flag then stays set for the rest of the text.
            publics = line.size() >= 11 && line.substr(line.size() - 11) == " Lib:Object";
            continue;
        }
        words_of(line, words);
        // " 0001:00000a30       ?Run@CApp@@QAEXXZ          00401a30 f   app.obj"
        if (words.size() < 4 || words[0].size() != 13 || words[0][4] != ':' || words[0].substr(0, 4) == "0000")
            continue;
        bool ok = false;
        uint64_t address = hex_value(words[2], ok);
        if (!ok)
            continue;
        object.clear();
        // What remains after the markers is joined again with single spaces, so an object name
        // containing blanks stays whole.
        for (size_t w = 3; w < words.size(); w++) {
            if (words[w].size() == 1)
                continue;   // the f and i markers
            if (!object.empty())
                object += ' ';
            object.append(words[w].data(), words[w].size());
        }
        symbols.push_back({address, owners.of(object)});
    }
}

void build_rows(const char* data, int64_t size, const xmlnode_t& parts, xmlnode_t* out)
{
    std::vector<range_t> ranges;
    section_ranges(parts, ranges);
    owners_t owners;
    std::vector<symbol_t> symbols;
    read_symbols(data, size, owners, symbols);
    // Stable, so symbols sharing an address keep their file order. Each of them but the last is
    // followed by a distance of zero, which gives the bytes to the last one listed.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const symbol_t& a, const symbol_t& b) { return a.address < b.address; });
    size_t r = 0;
    for (size_t i = 0; i < symbols.size(); i++) {
        uint64_t a = symbols[i].address;
        // r never moves back: addresses only grow, so a range that ends at or before this one
        // cannot hold a later symbol.
        while (r < ranges.size() && ranges[r].end <= a)
            r++;
        if (r == ranges.size() || a < ranges[r].start)
            continue;   // outside every counted section
        uint64_t next = i + 1 < symbols.size() ? symbols[i + 1].address : ranges[r].end;
        // Cut at the section's end so that a symbol never claims the gap or the section after it.
        // In a section ending at 0x1100, symbols at 0x1000 and 0x1040 get 0x40 = 64 and 0xc0 = 192
        // bytes.
        uint64_t stop = std::min(next, ranges[r].end);
        owners.bytes[ranges[r].kind][(size_t)symbols[i].owner] += (int64_t)(stop - a);
    }
    std::vector<int32_t> order((size_t)owners.dll.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int32_t)i;
    // Sorts indexes rather than the owners, which leaves the parallel vectors in step. Owners with
    // an empty library name come first, and one whose symbols were all skipped still gets a row of
    // zeros.
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        int c = owners.dll[(size_t)x].compare(owners.dll[(size_t)y]);
        return c ? c < 0 : owners.obj[(size_t)x] < owners.obj[(size_t)y];
    });
    for (int32_t o : order) {
        xmlnode_t* row = new xmlnode_t("", out);
        row->attr("dllname") = owners.dll[(size_t)o].c_str();
        row->attr("objname") = owners.obj[(size_t)o].c_str();
        int64_t total = 0;
        const char* const names[] = {"code", "data", "bss"};
        for (int k = 0; k < 3; k++) {
            int64_t v = owners.bytes[k][(size_t)o];
            total += v;
            row->attr(names[k]) = std::to_string(v).c_str();
        }
        row->attr("total") = std::to_string(total).c_str();
    }
}

}   // namespace

bool read_sections_text(const char* text, int64_t len, xmlnode_t* out)
{
    xmlnode_t parts;
    if (!out || !read_segment_table_text(text, len, &parts))
        return false;
    // Null text or a negative length becomes an empty buffer, for which the symbol loop does not
    // run.
    build_rows(text ? text : "", text && len > 0 ? len : 0, parts, out);
    return true;
}

bool read_sections(const char* path, xmlnode_t* out)
{
    xmlnode_t parts;
    if (!out || !read_segment_table(path, &parts))
        return false;
    // The segment reader took only the path, so the file is opened again here for the symbol
    // lines. It has to stay open while build_rows reads from it.
    filemap_t file;
    if (!file.open(path))
        return false;
    build_rows(file.data, file.size, parts, out);
    return true;
}
