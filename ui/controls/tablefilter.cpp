// The filter's matching: plain texts are searched in the one folded text of
// every row, narrowing to the rows already shown while the text only grows;
// patterns are tried on the rows that hold their literal, or on every row.
#include "ui/controls/tablefilter.h"

#include "common/core/workers.h"
#include "common/core/xmlnode.h"
#include "common/script/table.h"
#include "ui/controls/treelist.h"

#include <cstring>
#include <vector>

namespace {

// Whether offset `at` of a line starts a character: a tab never ends a
// double-byte character, so the walk starts at the cell's first byte.
bool starts_character(const char* line, int64_t at)
{
    int64_t i = at;
    while (i > 0 && line[i - 1] != '\t')
        i--;
    // The line goes on past `at` (at least its line feed), so a lead byte's partner is always there.
    while (i < at)
        i += char_width(line, (int)i, (int)at + 1);
    return i == at;
}

// The first place of `needle` in line[0 .. len) that starts a character, or -1.
int64_t find_in_line(const char* line, int64_t len, const string_t& needle)
{
    const int64_t n = needle.length();
    int64_t from = 0;
    while (from + n <= len) {
        const void* hit = memmem(line + from, (size_t)(len - from), needle.c_str(), (size_t)n);
        if (!hit)
            return -1;
        const int64_t at = (const char*)hit - line;
        if (starts_character(line, at))
            return at;
        from = at + 1;
    }
    return -1;
}

// Threads for a whole-table search: below this many bytes a thread costs more than it saves.
const int64_t kBytesPerThread = 8 << 20;
// Rows read to judge whether a pattern's literal skips enough of them to pay for its search.
const int kSampleRows = 256;
// Eight threads brought a million rows (86 MB) to about 20 ms a keystroke; more shared the machine for little.
const int kMostThreads = 8;

}   // namespace

void filter_fold(const char* in, int len, char* out)
{
    for (int i = 0; i < len;) {
        const unsigned char c = (unsigned char)in[i];
        if (is_lead_byte(c) && i + 1 < len && !is_break_byte((unsigned char)in[i + 1])) {
            out[i] = in[i];
            out[i + 1] = in[i + 1];
            i += 2;
            continue;
        }
        out[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : (char)c;
        i++;
    }
}

void table_filter_t::start(int count)
{
    text.resize(0);
    starts.resize(0);
    last.clear();
    last_kind = FILTER_NONE;
    matched = count;
    starts.push_back(0);
    shown.resize(count);
    for (int r = 0; r < count; r++)
        shown[r] = 1;
}

namespace {

// A cell as the list shows it: plain cells as they are, numbers in their
// shown form (kept in `formatted`).
const char* shown_cell(const char* raw, char letter, string_t& formatted)
{
    if (letter == 's')
        return raw;
    formatted = table_format_cell(raw, letter);
    return formatted.c_str();
}

// Rows a thread takes at a time while the lines are made.
const int kLineBlock = 16384;

}   // namespace

// The lines are measured first and then written in place, so that the text
// is allocated once at its size: grown as it was filled, its last doubling
// held the old and the new copy at once, twice the text and more.
template <typename cell_at_t>
void table_filter_t::make_lines(int count, int cols, const array_t<int32_t>& letters, int threads,
                                const cell_at_t& cell_at)
{
    start(count);
    starts.resize(count + 1);
    auto letter_of = [&](int k) { return k < letters.count() ? (char)letters[k] : 's'; };
    const int blocks = (count + kLineBlock - 1) / kLineBlock;
    run_tasks(blocks, threads, [&](int b) {
        string_t formatted;
        const int end = std::min(count, (b + 1) * kLineBlock);
        for (int r = b * kLineBlock; r < end; r++) {
            int64_t len = 1;   // the line feed
            for (int k = 0; k < cols; k++)
                len += (int64_t)std::strlen(shown_cell(cell_at(r, k), letter_of(k), formatted)) + 1;
            starts[r + 1] = len;
        }
    });
    starts[0] = 0;
    for (int r = 0; r < count; r++)
        starts[r + 1] += starts[r];
    text.set_capacity((int)starts[count]);
    text.resize((int)starts[count]);
    run_tasks(blocks, threads, [&](int b) {
        string_t formatted;
        const int end = std::min(count, (b + 1) * kLineBlock);
        for (int r = b * kLineBlock; r < end; r++) {
            char* out = text.begin() + starts[r];
            for (int k = 0; k < cols; k++) {
                const char* cell = shown_cell(cell_at(r, k), letter_of(k), formatted);
                const int len = (int)std::strlen(cell);
                filter_fold(cell, len, out);
                // A cell's own tabs and line feeds would split it: they show as blanks anyway.
                for (int i = 0; i < len; i++)
                    if (out[i] == '\t' || out[i] == '\n')
                        out[i] = ' ';
                out[len] = '\t';
                out += len + 1;
            }
            *out = '\n';
        }
    });
}

void table_filter_t::build(xmlnode_t* const* rows, int count, const array_t<string_t>& keys,
                           const array_t<int32_t>& letters)
{
    // A record's cells are looked up through its index, which a lookup may
    // make: one thread.
    make_lines(count, keys.count(), letters, 1, [&](int r, int k) {
        const int at = rows[r]->attr_find(keys[k].c_str());
        return at >= 0 ? rows[r]->attrs.value(at).c_str() : "";
    });
}

void table_filter_t::build(const table_t& table, const array_t<int32_t>& order, const array_t<string_t>& keys,
                           const array_t<int32_t>& letters)
{
    array_t<int> columns;
    for (const string_t& key : keys)
        columns.push_back(table.column(key.c_str()));
    const int threads = std::min(worker_default_count(), kMostThreads);
    make_lines(order.count(), keys.count(), letters, threads, [&](int i, int k) {
        const int r = order[i];
        return columns[k] >= 0 && r >= 0 && r < table.rows ? table.text(r, columns[k]) : "";
    });
}

// Runs range(from, to) over parts of the rows on a few threads; each marks
// its rows in `shown` and returns how many it showed.
template <typename range_t>
int mark_rows(const table_filter_t& filter, const range_t& range)
{
    const int n = filter.rows();
    int threads = (int)(filter.starts[n] / kBytesPerThread) + 1;
    threads = std::min(std::min(threads, worker_default_count()), kMostThreads);
    std::vector<int> found((size_t)threads, 0);
    run_tasks(threads, threads, [&](int t) {
        found[(size_t)t] = range((int)((int64_t)n * t / threads), (int)((int64_t)n * (t + 1) / threads));
    });
    int matched = 0;
    for (int f : found)
        matched += f;
    return matched;
}

void table_filter_t::find_text(const string_t& needle, bool narrow)
{
    const char* all = text.begin();
    matched = mark_rows(*this, [&](int from, int to) {
        int hits = 0;
        for (int r = from; r < to; r++) {
            // Narrowing: a row hidden now stays hidden.
            if (narrow && !shown[r])
                continue;
            const int64_t s = starts[r];
            shown[r] = find_in_line(all + s, starts[r + 1] - s, needle) >= 0 ? 1 : 0;
            hits += shown[r];
        }
        return hits;
    });
}

void table_filter_t::find_pattern(const pattern_t& pattern)
{
    const char* all = text.begin();
    const std::string& literal = pattern.literal();
    matched = mark_rows(*this, [&](int from, int to) {
        pattern_search_t search(pattern);
        // The line feed and the last cell's tab stay out: "$" ends the last
        // cell, as the user sees the row, and tabs only part cells.
        auto row_length = [&](int r) {
            int64_t len = starts[r + 1] - starts[r] - 1;
            if (len > 0 && all[starts[r] + len - 1] == '\t')
                len--;
            return len;
        };
        auto row_matches = [&](int r) { return search.find(all + starts[r], row_length(r)); };
        int hits = 0;
        // A literal that most rows hold skips nothing and costs its search:
        // a sample of the rows says which way is cheaper.
        int sampled = 0, holding = 0;
        for (int r = from; !literal.empty() && r < to && sampled < kSampleRows; r++, sampled++)
            holding += memmem(all + starts[r], (size_t)row_length(r), literal.data(), literal.size()) != nullptr;
        if (literal.empty() || holding * 2 > sampled) {
            // Every byte is read: two rows at a time keep two loads in flight.
            int r = from;
            for (; r + 1 < to; r += 2) {
                bool a, b;
                search.find_pair(all + starts[r], row_length(r), all + starts[r + 1], row_length(r + 1), &a, &b);
                shown[r] = a ? 1 : 0;
                shown[r + 1] = b ? 1 : 0;
                hits += a + b;
            }
            if (r < to) {
                shown[r] = row_matches(r) ? 1 : 0;
                hits += shown[r];
            }
            return hits;
        }
        // Only the rows that hold the literal of every match are tried.
        for (int r = from; r < to; r++)
            shown[r] = 0;
        const int64_t end = starts[to];
        int64_t at = starts[from];
        int r = from;
        while (at < end) {
            const void* hit = memmem(all + at, (size_t)(end - at), literal.data(), literal.size());
            if (!hit)
                break;
            const int64_t off = (const char*)hit - all;
            // Hits only move on, so the walk to the hit's row is shorter than a binary search's misses.
            while (starts[r + 1] <= off)
                r++;
            if (row_matches(r)) {
                shown[r] = 1;
                hits++;
            }
            at = starts[r + 1];
        }
        return hits;
    });
}

filter_kind_t table_filter_t::apply(const char* typed)
{
    const int n = rows();
    const int len = typed ? (int)std::strlen(typed) : 0;
    if (len == 0) {
        for (int r = 0; r < n; r++)
            shown[r] = 1;
        matched = n;
        last.clear();
        return last_kind = FILTER_NONE;
    }
    if (len >= 2 && typed[0] == '/' && typed[len - 1] == '/') {
        last.clear();
        pattern_t pattern;
        // The rows' text is folded, so the pattern ignores case by folding too.
        if (!pattern.compile(typed + 1, len - 2, PATTERN_FOLD)) {
            why = pattern.why;
            why_at = pattern.why_at;
            for (int r = 0; r < n; r++)
                shown[r] = 1;
            matched = n;
            return last_kind = FILTER_BAD_PATTERN;
        }
        find_pattern(pattern);
        return last_kind = FILTER_PATTERN;
    }
    string_t needle;
    needle.assign(typed, len);
    filter_fold(typed, len, needle.data());
    // Tabs and line feeds part the cells and rows of the folded text; typed ones mean blanks, as in the cells.
    for (int i = 0; i < len; i++)
        if (needle[i] == '\t' || needle[i] == '\n')
            needle.data()[i] = ' ';
    // A text that only grew can match only rows that the shorter one matched.
    const bool narrow = last_kind == FILTER_TEXT && needle.find(last.c_str()) >= 0;
    find_text(needle, narrow);
    last = needle;
    return last_kind = FILTER_TEXT;
}
