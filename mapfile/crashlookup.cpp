// The crash-address lookup over a function table.
#include "mapfile/crashlookup.h"

#include "common/core/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns typed text or a stack line into an address, and an address into the function row that
// starts at or nearest below it. Parsing yields a value that is either absolute or an offset;
// crash_lookup() converts it to the map's own addresses and searches an index of row starts
// ordered once. Only starts are compared, so an address far past the last function still finds
// that function. The messages are static arrays, so answers can hand out plain pointers to them.
const char kNotFoundEnglish[] = "Not find crash address!";
const char kNotFoundChinese[] = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB1\xC0\xC0\xA3\xB5\xD8\xD6\xB7!";
// Message boxes break lines only where the text does.
const char kBadInputEnglish[] = "Not a crash address!\r\nUse 1-16 hex digits\r\n(0x, ` allowed)\r\nor module+0xOFFSET.";
// The hex escapes are cut where a digit follows, which would otherwise join them.
const char kBadInputChinese[] =
    "\xB2\xBB\xCA\xC7\xB1\xC0\xC0\xA3\xB5\xD8\xD6\xB7!\r\n"
    "\xC7\xEB\xCA\xE4\xC8\xEB"
    "1\xB5\xBD"
    "16\xCE\xBB\r\n"
    "\xCA\xAE\xC1\xF9\xBD\xF8\xD6\xC6\xCA\xFD\xD7\xD6\r\n"
    "(\xBF\xC9\xB4\xF8"
    "0x\xBB\xF2`),\r\n"
    "\xBB\xF2 \xC4\xA3\xBF\xE9+0x\xC6\xAB\xD2\xC6";
const char kBadRow[] = "error";
const char kOtherModuleEnglish[] = "Not find crash address!\r\nThe address is in\r\nanother module than\r\nthis map's.";
const char kOtherModuleChinese[] =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB1\xC0\xC0\xA3\xB5\xD8\xD6\xB7!\r\n"
    "\xB8\xC3\xB5\xD8\xD6\xB7\xD4\xDA\xC1\xED\xD2\xBB\xB8\xF6\xC4\xA3\xBF\xE9\xD6\xD0";

// A module name reduced to what identifies it: no folder, no file-type
// ending, lower case, "." and "-" as "_".
string_t module_key(const char* name)
{
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    string_t key;
    for (const char* p = base; *p; p++) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        key.append(c);
    }
    static const char* const kEndings[] = {".dll", ".exe", ".sys", ".ocx", ".drv", ".cpl", ".scr", ".efi", ".pyd"};
    for (const char* e : kEndings) {
        int n = (int)std::strlen(e);
        // The strict ">" keeps a name that is nothing but an ending, such as ".dll", from becoming
        // empty. At most one ending is removed.
        if (key.length() > n && std::strcmp(key.c_str() + key.length() - n, e) == 0) {
            key.erase(key.length() - n, key.length());
            break;
        }
    }
    string_t out;
    for (int i = 0; i < key.length(); i++)
        out.append(key[i] == '.' || key[i] == '-' ? '_' : key[i]);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Narrows the view by moving the caller's pointer and length; the text itself is not changed.
void trim(const char*& s, int& len)
{
    while (len > 0 && is_blank(*s)) {
        s++;
        len--;
    }
    while (len > 0 && is_blank(s[len - 1]))
        len--;
}

bool has_hex_prefix(const char* s, int len) { return len >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// 1 to 16 hex digits, optionally after 0x, with at most one backtick that has
// digits on both sides. digits receives the count.
bool read_hex(const char* s, int len, bool allow_backtick, uint64_t& value, int& digits)
{
    if (has_hex_prefix(s, len)) {
        s += 2;
        len -= 2;
    }
    value = 0;
    digits = 0;
    bool backtick = false;
    for (int i = 0; i < len; i++) {
        char c = s[i];
        if (c == '`') {
            // The position is counted after any 0x, so "0x`1" is refused just like "`1".
            if (!allow_backtick || backtick || i == 0 || i == len - 1)
                return false;
            backtick = true;
            continue;
        }
        // Leading zeros count as digits. A seventeenth digit is refused, so the shift below never
        // pushes a significant bit out of the 64.
        if (!is_hex(c) || ++digits > 16)
            return false;
        value = (value << 4) | (uint64_t)hex_digit_value(c);
    }
    return digits > 0;
}

void append_hex(string_t& out, uint64_t v, int min_digits)
{
    // Sixteen digits and the terminator fit as long as min_digits stays at 16 or below.
    char buf[20];
    std::snprintf(buf, sizeof buf, "%0*llX", min_digits, static_cast<unsigned long long>(v));
    out.append(buf);
}

// Stricter than read_hex(): exactly 8 or 16 digits, with no prefix, blank or backtick. On failure
// value may hold the digits read so far, so callers overwrite it.
bool parse_cell(const char* cell, int len, uint64_t& value)
{
    if (len != 8 && len != 16)
        return false;
    value = 0;
    for (int k = 0; k < len; k++) {
        if (!is_hex(cell[k]))
            return false;
        value = (value << 4) | (uint64_t)hex_digit_value(cell[k]);
    }
    return true;
}

bool all_hex(const char* s, int len)
{
    for (int i = 0; i < len; i++)
        if (!is_hex(s[i]))
            return false;
    return len > 0;
}

struct token_t {
    const char* p;
    int len;
};

// Brackets, quotes and list punctuation around a word of a stack line, and a
// register name before "=" (eip=0x1001a2b3), are not part of the address.
token_t clean_token(token_t t)
{
    const char* strip = "()[]{}<>,;:\"'";
    while (t.len > 0 && std::strchr(strip, t.p[0]))
        t = token_t{t.p + 1, t.len - 1};
    while (t.len > 0 && std::strchr(strip, t.p[t.len - 1]))
        t.len--;
    // Searches from the right, so the text after the last "=" is kept: "(eip=0x1001a2b3)," is
    // first stripped to "eip=0x1001a2b3", then cut to "0x1001a2b3". A token such as "eip=" ends up
    // empty, which the caller has to skip.
    for (int i = t.len - 1; i >= 0; i--) {
        if (t.p[i] == '=') {
            t = token_t{t.p + i + 1, t.len - i - 1};
            break;
        }
    }
    return t;
}

}   // namespace

// A negative len means the text ends at its terminator. out is reset first, but a false return can
// still leave its text field filled, so only a true result makes out usable.
bool parse_crash_address(const char* text, int len, crash_address_t& out)
{
    out = crash_address_t();
    if (!text)
        return false;
    if (len < 0)
        len = (int)std::strlen(text);
    trim(text, len);
    if (len == 0)
        return false;
    out.text.assign(text, len);
    const char* plus = (const char*)std::memchr(text, '+', (size_t)len);
    uint64_t value = 0;
    int digits = 0;
    if (!plus) {
        if (!read_hex(text, len, true, value, digits))
            return false;
        out.value = value;
        // Padding goes by the digits typed, not by the value: "401A2F" becomes 00401A2F, while the
        // nine digits of "140001000" become 0000000140001000.
        append_hex(out.normalised, value, digits <= 8 ? 8 : 16);
        return true;
    }
    const char* module = text;
    int module_len = (int)(plus - text);
    const char* off = plus + 1;
    int off_len = len - module_len - 1;
    // Blanks around the "+" are dropped on both sides, so "app.exe + 1c" is normalised to
    // "app.exe+0x1C". The module may be empty, which leaves a plain "+0x1C".
    trim(module, module_len);
    trim(off, off_len);
    // A module name is one word; "ntdll!RtlUserThreadStart+0x21" counts from a
    // symbol, not from the image base.
    for (int i = 0; i < module_len; i++)
        if (is_blank(module[i]) || module[i] == '!' || module[i] == '`')
            return false;
    if (!read_hex(off, off_len, false, value, digits))
        return false;
    out.value = value;
    out.offset = true;
    out.module.assign(module, module_len);
    out.normalised.assign(module, module_len);
    out.normalised.append("+0x");
    append_hex(out.normalised, value, 1);
    return true;
}

bool find_address_in_line(const char* line, int len, crash_address_t& out)
{
    if (!line)
        return false;
    if (len < 0)
        len = (int)std::strlen(line);
    // Tried before splitting, so a line holding just "401000" is accepted although that is too
    // short for a bare word among others.
    if (parse_crash_address(line, len, out))
        return true;
    // The tokens point into line and own no text.
    array_t<token_t> tokens;
    for (int i = 0; i < len;) {
        while (i < len && is_blank(line[i]))
            i++;
        int start = i;
        while (i < len && !is_blank(line[i]))
            i++;
        if (i > start)
            tokens.push_back(token_t{line + start, i - start});
    }
    for (int i = 0; i < tokens.count(); i++) {
        token_t t = clean_token(tokens[i]);
        if (t.len == 0)
            continue;
        bool lone_plus = t.len == 1 && t.p[0] == '+';
        // "hl.dll + 0x1a2b3", as minidump stack walkers print frames. A number
        // before the "+" is a line number ("Line 12 + 0x1c bytes").
        if (!lone_plus && i + 2 < tokens.count() && tokens[i + 1].len == 1 && tokens[i + 1].p[0] == '+' && !all_hex(t.p, t.len)) {
            // Joined again without blanks so that the one parser judges it. In "0012 hl.dll +
            // 0x1a2b3" the word "0012" is passed over as too short, then "hl.dll+0x1a2b3" yields
            // the offset 0x1A2B3.
            token_t off = clean_token(tokens[i + 2]);
            string_t joined;
            joined.assign(t.p, t.len);
            joined.append("+");
            joined.append(off.p, off.len);
            if (parse_crash_address(joined.c_str(), joined.length(), out))
                return true;
        }
        if (lone_plus || (i > 0 && tokens[i - 1].len == 1 && tokens[i - 1].p[0] == '+'))
            continue;   // an offset after a symbol or a line, not an address
        if (!parse_crash_address(t.p, t.len, out))
            continue;
        bool marked = has_hex_prefix(t.p, t.len) || std::memchr(t.p, '`', (size_t)t.len) || std::memchr(t.p, '+', (size_t)t.len);
        // An unmarked token that parsed is made of hex digits alone, so its length is its digit
        // count: "0012" is passed over, "1001a2b3" is taken.
        if (marked || t.len >= 8)
            return true;
    }
    // Candidates parsed and then passed over have filled out, so it is emptied again.
    out = crash_address_t();
    return false;
}

bool same_module(const char* typed, const char* image)
{
    return module_key(typed ? typed : "").equals(module_key(image ? image : "").c_str());
}

crash_index_t::crash_index_t(const xmlnode_t* table)
{
    int n = table ? table->child_count() : 0;
    starts.resize(n);
    for (int i = 0; i < n; i++) {
        int at = table->child(i)->attr_find("address");
        const string_t* cell = at >= 0 ? &table->child(i)->attrs.value(at) : nullptr;
        if (!cell || !parse_cell(cell->c_str(), cell->length(), starts[i])) {
            bad_rows.push_back(i);
            // A bad row keeps its slot with start 0, so that starts stays indexed by row. Rows are
            // visited in ascending order, which leaves bad_rows sorted for the binary search in
            // shows_bad_row().
            starts[i] = 0;
        }
    }
    sort_rows();
}

crash_index_t::crash_index_t(const table_t& table)
{
    const int n = table.rows;
    const int col = table.column("address");
    starts.resize(n);
    for (int i = 0; i < n; i++) {
        // Without an address column every row is bad, and a lookup over them answers
        // CRASH_BAD_ROW.
        if (col < 0) {
            bad_rows.push_back(i);
            starts[i] = 0;
            continue;
        }
        const byteview_t cell = table.cell(i, col);
        if (!parse_cell(cell.p, cell.len, starts[i])) {
            bad_rows.push_back(i);
            starts[i] = 0;
        }
    }
    sort_rows();
}

// Both constructors end here. The searches rely on order being ascending by start, so starts must
// not change afterwards without sorting again.
void crash_index_t::sort_rows()
{
    bad_row = bad_rows.count() > 0;
    order.resize(starts.count());
    for (int i = 0; i < order.count(); i++)
        order[i] = i;
    // A parsed map lists its functions by address: no sort is needed then.
    if (!std::is_sorted(starts.begin(), starts.end()))
        std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) { return starts[a] < starts[b]; });
}

int crash_index_t::row_at_or_below(uint64_t address) const
{
    const int32_t* end = std::upper_bound(order.begin(), order.end(), address,
                                          [this](uint64_t a, int32_t row) { return a < starts[row]; });
    // upper_bound gives the first row that starts above the address, and the one before it is the
    // answer. With starts 0x1000, 0x1000 and 0x1200, address 0x1100 gives row 1, the later of the
    // equal pair. Below the first start there is no row.
    return end == order.begin() ? -1 : end[-1];
}

int crash_index_t::shown_at_or_below(uint64_t address, const array_t<int32_t>& shown) const
{
    // Each row's place in the list, or -1 for a row it does not show.
    array_t<int32_t> place;
    place.resize(starts.count());
    for (int i = 0; i < place.count(); i++)
        place[i] = -1;
    // Entries outside the table are ignored; for a row listed twice the later place wins.
    for (int k = 0; k < shown.count(); k++)
        if (shown[k] >= 0 && shown[k] < place.count())
            place[shown[k]] = k;
    const int32_t* end = std::upper_bound(order.begin(), order.end(), address,
                                          [this](uint64_t a, int32_t row) { return a < starts[row]; });
    int best = -1;
    uint64_t start = 0;
    // Walks down from the address past hidden rows to the first shown start, then through the rows
    // sharing that start. With starts 0x1000, 0x1200, 0x1200, 0x1400 and shown {2, 0, 1}, address
    // 0x1300 meets row 2 at place 0, then row 1 at place 2, and stops at row 0, returning 2.
    for (const int32_t* p = end; p != order.begin();) {
        const int32_t row = *--p;
        if (best >= 0 && starts[row] != start)
            break;
        if (place[row] < 0)
            continue;
        if (best < 0)
            start = starts[row];
        if (place[row] > best)
            best = place[row];
    }
    return best;
}

bool crash_index_t::shows_bad_row(const array_t<int32_t>& shown) const
{
    if (!bad_row)
        return false;
    for (int k = 0; k < shown.count(); k++)
        if (std::binary_search(bad_rows.begin(), bad_rows.end(), shown[k]))
            return true;
    return false;
}

crash_answer_t crash_lookup(const crash_index_t& index, const crash_address_t& address, const crash_options_t& options,
                            const array_t<int32_t>* shown)
{
    crash_answer_t answer;
    answer.normalised = address.normalised;
    // Checked before any search, because bad rows sit in the index with a false start of 0. With a
    // list, only the bad rows it shows count; the search skips the hidden ones.
    if (shown ? index.shows_bad_row(*shown) : index.bad_row) {
        answer.status = CRASH_BAD_ROW;
        answer.english = answer.chinese = kBadRow;
        return answer;
    }
    // Set before the range checks, so each early return below already carries a complete answer.
    answer.status = CRASH_NOT_FOUND;
    answer.english = kNotFoundEnglish;
    answer.chinese = kNotFoundChinese;
    // An offset typed without a module, or a map without an image name, is taken to belong to this
    // map.
    if (address.offset && address.module.length() && options.module && *options.module &&
        !same_module(address.module.c_str(), options.module)) {
        answer.status = CRASH_OTHER_MODULE;
        answer.english = kOtherModuleEnglish;
        answer.chinese = kOtherModuleChinese;
        return answer;
    }
    uint64_t target = address.value;
    if (address.offset) {
        target = options.load_address + address.value;
        // An unsigned sum that wrapped is smaller than either of its terms.
        if (target < address.value)
            return answer;   // past the top of the address space
    } else if (options.rebase) {
        if (address.value < options.actual_base)
            return answer;   // below the module as it was loaded
        // With actual_base 0x10000000 and load_address 0x400000, a typed 0x10001A2F becomes
        // 0x401A2F. Offsets skip this step, since they do not depend on where the module was
        // loaded.
        target = address.value - options.actual_base + options.load_address;
    }
    answer.address = target;
    if (!options.wide && (target >> 32))
        return answer;
    // One byte below 0 would wrap to the highest address and match the last function.
    if (options.return_address && target == 0)
        return answer;
    const uint64_t at = options.return_address ? target - 1 : target;
    const int row = shown ? index.shown_at_or_below(at, *shown) : index.row_at_or_below(at);
    if (row < 0)
        return answer;
    answer.status = CRASH_FOUND;
    answer.row = row;
    // Measured from target, not from the lowered address. If functions start at 0x1000 and 0x1040,
    // the return address 0x1040 is looked up as 0x103F and reported as the first function plus
    // 0x40. With a list, row is a place in it and must go through shown to reach the table's row.
    answer.offset = target - index.starts[shown ? (*shown)[row] : row];
    answer.english = answer.chinese = "";
    return answer;
}

namespace {
crash_answer_t bad_input_answer()
{
    crash_answer_t answer;
    answer.status = CRASH_BAD_INPUT;
    answer.english = kBadInputEnglish;
    answer.chinese = kBadInputChinese;
    return answer;
}

void location_text(const char* cls, const char* fun, uint64_t offset, string_t& out)
{
    out.clear();
    if (cls && *cls) {
        out.append(cls);
        out.append("::");
    }
    out.append(fun ? fun : "");
    if (offset) {
        out.append("+0x");
        append_hex(out, offset, 1);
    }
}
}   // namespace

// Builds and sorts an index for this one call; for repeated lookups the overload that takes an
// index saves that work. The answer holds row numbers and message pointers, nothing that refers to
// the temporary index.
crash_answer_t crash_lookup_text(const xmlnode_t* table, const char* typed, const crash_options_t& options)
{
    crash_address_t address;
    if (!parse_crash_address(typed, -1, address))
        return bad_input_answer();
    return crash_lookup(crash_index_t(table), address, options);
}

crash_answer_t crash_lookup_text(const crash_index_t& index, const char* typed, const crash_options_t& options,
                                 const array_t<int32_t>* shown)
{
    crash_address_t address;
    if (!parse_crash_address(typed, -1, address))
        return bad_input_answer();
    return crash_lookup(index, address, options, shown);
}

void crash_location_text(const xmlnode_t* row, uint64_t offset, string_t& out)
{
    out.clear();
    if (!row)
        return;
    location_text(row->attr_or_null("classname"), row->attr_or_null("funname"), offset, out);
}

// Expects a row of the table. An answer found through a shown list holds a place in that list,
// which has to be mapped back first. A row of -1 leaves out empty, and a missing column only drops
// its part of the text.
void crash_location_text(const table_t& table, int row, uint64_t offset, string_t& out)
{
    out.clear();
    if (row < 0 || row >= table.rows)
        return;
    const int cls = table.column("classname"), fun = table.column("funname");
    location_text(cls >= 0 ? table.text(row, cls) : nullptr, fun >= 0 ? table.text(row, fun) : nullptr, offset, out);
}
