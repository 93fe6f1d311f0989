// The table writers of the command line's --format.
#include "app/cli_format.h"

#include "app/cli_output.h"
#include "common/core/workers.h"
#include "common/platform/codepage.h"
#include "common/script/table.h"
#include "mapfile/mapparser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ends_with(const char* s, const char* tail)
{
    size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && std::memcmp(s + n - t, tail, t) == 0;
}

// Averages, extremes and spreads are numbers, but a sum of them means nothing.
bool column_is_additive(const char* column)
{
    static const char* const kNotAdditive[] = {"_avg", "_min", "_max", "_stdev", "_stvar"};
    for (const char* t : kNotAdditive)
        if (ends_with(column, t))
            return false;
    return column_is_number(column);
}

bool is_integer_text(const char* s)
{
    if (*s == '-' || *s == '+')
        s++;
    if (!*s)
        return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(const char* s)
{
    if (*s == '-')
        s++;
    if (*s == '0')
        s++;
    else if (*s >= '1' && *s <= '9')
        while (*s >= '0' && *s <= '9')
            s++;
    else
        return false;
    if (*s == '.') {
        s++;
        if (*s < '0' || *s > '9')
            return false;
        while (*s >= '0' && *s <= '9')
            s++;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-')
            s++;
        if (*s < '0' || *s > '9')
            return false;
        while (*s >= '0' && *s <= '9')
            s++;
    }
    return *s == 0;
}

// The column names of a table: its first row's cells, or the comma list.
void column_names(const xmlnode_t* table, const char* columns, std::vector<std::string>& out)
{
    out.clear();
    if (table && table->child_count() > 0) {
        const xmlnode_t* first = table->child(0);
        for (int c = 0; c < first->attrs.count(); c++)
            out.push_back(first->attrs.key(c).c_str());
        return;
    }
    const char* p = columns ? columns : "";
    while (*p) {
        const char* comma = std::strchr(p, ',');
        size_t n = comma ? (size_t)(comma - p) : std::strlen(p);
        out.emplace_back(p, n);
        p += n;
        if (*p == ',')
            p++;
    }
}

// The same for a column table: its columns, or the comma list without rows.
void column_names(const table_t& table, const char* columns, std::vector<std::string>& out)
{
    if (table.rows == 0) {
        column_names(nullptr, columns, out);
        return;
    }
    out.clear();
    for (int c = 0; c < table.column_count(); c++)
        out.emplace_back(table.names[c].c_str(), (size_t)table.names[c].length());
}

const char* cell_of(const xmlnode_t* row, const std::string& column)
{
    const char* v = row->attr_or_null(column.c_str());
    return v ? v : "";
}

// The rows a writer reads, records or a column table's, each cell found by
// the writer's column names (a name a row lacks reads as empty).
struct row_reader_t {
    const xmlnode_t* records = nullptr;
    const table_t* table = nullptr;
    std::vector<int> cols;   // per name: the table's column, or -1

    row_reader_t(const xmlnode_t* r) : records(r) {}
    row_reader_t(const table_t& t, const std::vector<std::string>& names) : table(&t)
    {
        for (const std::string& n : names)
            cols.push_back(t.column(n.c_str()));
    }
    int count() const
    {
        if (table)
            return table->rows;
        return records ? records->child_count() : 0;
    }
    const char* cell(int r, size_t c, const std::vector<std::string>& names) const
    {
        if (table)
            return cols[c] >= 0 ? table->text(r, cols[c]) : "";
        return cell_of(records->child(r), names[c]);
    }
};

void put(FILE* out, const std::string& s) { std::fwrite(s.data(), 1, s.size(), out); }

// What a writer does with a column's cells, decided once per column rather
// than once per cell: a million rows make the name tests cost more than the
// writing.
struct column_kind_t {
    bool number;
    bool additive;
    bool delta;
};

std::vector<column_kind_t> kinds_of(const std::vector<std::string>& names)
{
    std::vector<column_kind_t> kinds;
    for (const std::string& n : names)
        kinds.push_back({column_is_number(n.c_str()), column_is_additive(n.c_str()), ends_with(n.c_str(), "delta")});
    return kinds;
}

// Rows are formatted a block at a time on every thread the map loads with,
// and written in their order; a wave of blocks is written before the next
// is formatted, so the text of a large table is never held whole.
const int kBlockRows = 2048;

int writer_threads() { return worker_count(map_default_threads()); }

// format(from, to, text) appends the text of rows from..to-1.
template <class format_rows>
void write_blocks(FILE* out, int rows, format_rows format)
{
    const int blocks = (rows + kBlockRows - 1) / kBlockRows;
    if (blocks <= 0)
        return;
    const int threads = writer_threads();
    const int wave = std::min(blocks, threads > 1 ? threads * 2 : 1);
    std::vector<std::string> text((size_t)wave);
    for (int first = 0; first < blocks; first += wave) {
        const int n = std::min(wave, blocks - first);
        run_tasks(n, threads, [&](int i) {
            const int b = first + i;
            text[(size_t)i].clear();
            format(b * kBlockRows, std::min(rows, (b + 1) * kBlockRows), text[(size_t)i]);
        });
        for (int i = 0; i < n; i++)
            put(out, text[(size_t)i]);
    }
}

// The same split for work that writes nothing: task(block, from, to).
template <class task_t>
int for_blocks(int rows, task_t task)
{
    const int blocks = (rows + kBlockRows - 1) / kBlockRows;
    run_tasks(blocks, writer_threads(), [&](int b) { task(b, b * kBlockRows, std::min(rows, (b + 1) * kBlockRows)); });
    return blocks;
}

// Whether a byte goes into JSON as it is.
inline bool json_plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// The UTF-8 of every lead and trail byte pair of the code page, made once:
// converting each character through iconv costs more than the rest of the
// writing. A pair that is no character is marked so.
struct cp936_pairs_t {
    struct pair_t {
        signed char len;   // -1: no character
        char utf8[8];
    };
    pair_t pairs[128][256];

    cp936_pairs_t()
    {
        string_t utf8;
        for (int lead = 0x80; lead <= 0xFF; lead++)
            for (int trail = 0; trail <= 0xFF; trail++) {
                pair_t& p = pairs[lead - 0x80][trail];
                p.len = -1;
                const char piece[3] = {(char)lead, (char)trail, 0};
                if (trail && cp936_to_utf8(piece, utf8) && utf8.length() > 0 && utf8.length() <= (int)sizeof p.utf8) {
                    p.len = (signed char)utf8.length();
                    std::memcpy(p.utf8, utf8.c_str(), (size_t)utf8.length());
                }
            }
    }
};

const cp936_pairs_t& cp936_pairs()
{
    static const cp936_pairs_t* pairs = new cp936_pairs_t;   // lives to the end, as the converters do
    return *pairs;
}

void json_string_into(const char* text, int len, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (int i = 0; i < len;) {
        int run = i;
        while (run < len && json_plain((unsigned char)text[run]))
            run++;
        if (run > i) {
            out.append(text + i, (size_t)(run - i));
            i = run;
            continue;
        }
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out.push_back('\\');
                out.push_back((char)c);
            } else {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(esc, sizeof esc);
            }
            i++;
            continue;
        }
        // One character of the code page: a lead byte and its trail byte.
        const unsigned char trail = i + 1 < len ? (unsigned char)text[i + 1] : 0;
        const cp936_pairs_t::pair_t& p = cp936_pairs().pairs[c - 0x80][trail];
        if (p.len > 0) {
            out.append(p.utf8, (size_t)p.len);
            i += 2;
        } else {
            out.append("\xEF\xBF\xBD");
            i++;
        }
    }
    out.push_back('"');
}

void csv_field_into(const char* text, int len, std::string& out)
{
    bool quote = false;
    for (int i = 0; i < len && !quote; i++) {
        unsigned char c = (unsigned char)text[i];
        quote = c == ',' || c == '"' || c < 0x20 || c == 0x7F;
    }
    if (!quote) {
        out.append(text, (size_t)len);
        return;
    }
    out.push_back('"');
    for (int i = 0; i < len; i++) {
        if (text[i] == '"')
            out.push_back('"');
        out.push_back(text[i]);
    }
    out.push_back('"');
}

void write_csv(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names)
{
    std::string line;
    for (size_t c = 0; c < names.size(); c++) {
        if (c)
            line.push_back(',');
        csv_field_into(names[c].c_str(), (int)names[c].size(), line);
    }
    line.append("\r\n");
    put(out, line);
    write_blocks(out, rows.count(), [&](int from, int to, std::string& text) {
        for (int r = from; r < to; r++) {
            for (size_t c = 0; c < names.size(); c++) {
                if (c)
                    text.push_back(',');
                const char* v = rows.cell(r, c, names);
                csv_field_into(v, (int)std::strlen(v), text);
            }
            text.append("\r\n");
        }
    });
}

// JSON objects of rows with the same names: each name's quoted key, with
// the separator before it, is made once.
struct json_rows_t {
    std::vector<std::string> keys;
    std::vector<bool> number;

    explicit json_rows_t(const std::vector<std::string>& names)
    {
        for (size_t c = 0; c < names.size(); c++) {
            std::string key(c ? ", " : "");
            json_string_into(names[c].c_str(), (int)names[c].size(), key);
            key.append(": ");
            keys.push_back(key);
            number.push_back(column_is_number(names[c].c_str()));
        }
    }
    // One object; cell(c) gives the text of name c.
    template <class cell_at>
    void object(std::string& out, cell_at cell) const
    {
        out.push_back('{');
        for (size_t c = 0; c < keys.size(); c++) {
            out.append(keys[c]);
            const char* v = cell(c);
            if (number[c] && is_json_number(v))
                out.append(v);
            else if (number[c] && !*v)
                out.append("null");
            else
                json_string_into(v, (int)std::strlen(v), out);
        }
        out.push_back('}');
    }
};

void json_object(const xmlnode_t* row, const std::vector<std::string>& names, std::string& out)
{
    json_rows_t(names).object(out, [&](size_t c) { return cell_of(row, names[c]); });
}

void write_json(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names, const xmlnode_t* totals)
{
    put(out, std::string(totals ? "{\"rows\": [" : "["));
    const int n = rows.count();
    const json_rows_t json(names);
    write_blocks(out, n, [&](int from, int to, std::string& text) {
        for (int r = from; r < to; r++) {
            text.append(r ? ",\n  " : "\n  ");
            json.object(text, [&](size_t c) { return rows.cell(r, c, names); });
        }
    });
    std::string text(n ? "\n]" : "]");
    if (totals) {
        std::vector<std::string> total_names;
        for (int c = 0; c < totals->attrs.count(); c++)
            total_names.push_back(totals->attrs.key(c).c_str());
        text.append(",\n\"totals\": ");
        json_object(totals, total_names, text);
        text.push_back('}');
    }
    text.push_back('\n');
    put(out, text);
}

// "1234567" -> "1,234,567"; a delta column gets its sign, "+12". Text that
// is no whole number stays as it is.
void text_number(const char* v, bool signed_delta, std::string& out)
{
    out.clear();
    if (!is_integer_text(v)) {
        out = v;
        return;
    }
    bool negative = *v == '-';
    if (*v == '-' || *v == '+')
        v++;
    while (v[0] == '0' && v[1])
        v++;
    bool zero = v[0] == '0' && !v[1];
    if (negative && !zero)
        out.push_back('-');
    else if (signed_delta && !zero)
        out.push_back('+');
    int len = (int)std::strlen(v);
    for (int i = 0; i < len; i++) {
        if (i > 0 && (len - i) % 3 == 0)
            out.push_back(',');
        out.push_back(v[i]);
    }
}

// A cell as a person reads it: UTF-8, numbers grouped. The text is the
// cell's own bytes when they need no change, else the scratch's.
struct text_cell_t {
    const char* p;
    int len;
};

struct text_scratch_t {
    std::string number;
    string_t utf8;
};

text_cell_t text_cell(const column_kind_t& kind, const char* v, text_scratch_t& scratch)
{
    if (kind.number) {
        text_number(v, kind.delta, scratch.number);
        return {scratch.number.data(), (int)scratch.number.size()};
    }
    // ASCII is the same text in both: most names of a map skip the converter.
    const char* p = v;
    while (*p && (unsigned char)*p < 0x80)
        p++;
    if (!*p)
        return {v, (int)(p - v)};
    if (!cp936_to_utf8(v, scratch.utf8))
        return {v, (int)std::strlen(v)};
    return {scratch.utf8.c_str(), scratch.utf8.length()};
}

// Columns on screen: a double-byte character is two columns wide, as its
// code-page bytes are two; a UTF-8 text is measured by its characters.
int text_width(const char* utf8, int len)
{
    int w = 0;
    for (int i = 0; i < len; i++) {
        unsigned char c = (unsigned char)utf8[i];
        if ((c & 0xC0) == 0x80)
            continue;
        w += c >= 0xE0 ? 2 : 1;
    }
    return w;
}

// One aligned line: numbers to the right, text to the left, no blanks at its end.
void text_line(const text_cell_t* cells, const std::vector<column_kind_t>& kinds, const std::vector<int>& width,
               std::string& text)
{
    const size_t start = text.size();
    const size_t ncol = kinds.size();
    for (size_t c = 0; c < ncol; c++) {
        int pad = width[c] - text_width(cells[c].p, cells[c].len);
        bool right = kinds[c].number;
        if (c)
            text.append("  ");
        if (right && pad > 0)
            text.append((size_t)pad, ' ');
        text.append(cells[c].p, (size_t)cells[c].len);
        if (!right && c + 1 < ncol && pad > 0)
            text.append((size_t)pad, ' ');
    }
    size_t end = text.size();
    while (end > start && text[end - 1] == ' ')
        end--;
    text.resize(end);
    text.push_back('\n');
}

// The columns are as wide as their widest cell over every row: one pass
// measures, a second writes, so no row is held as text meanwhile. Both run
// a block of rows per thread.
void write_text(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names, const xmlnode_t* totals)
{
    const size_t ncol = names.size();
    const std::vector<column_kind_t> kinds = kinds_of(names);
    std::vector<int> width(ncol, 0);
    std::vector<text_cell_t> header(ncol);
    for (size_t c = 0; c < ncol; c++) {
        header[c] = {names[c].c_str(), (int)names[c].size()};
        width[c] = text_width(header[c].p, header[c].len);
    }
    const int n = rows.count();
    // Per block: its widths and sums. The sums wrap as 64-bit integers do,
    // so adding them block by block gives what one pass over the rows gives.
    const int blocks = (n + kBlockRows - 1) / kBlockRows;
    std::vector<int> block_width((size_t)blocks * ncol, 0);
    std::vector<uint64_t> block_sums((size_t)blocks * ncol, 0);
    for_blocks(n, [&](int b, int from, int to) {
        int* w = &block_width[(size_t)b * ncol];
        uint64_t* sum = &block_sums[(size_t)b * ncol];
        text_scratch_t scratch;
        for (int r = from; r < to; r++)
            for (size_t c = 0; c < ncol; c++) {
                const char* v = rows.cell(r, c, names);
                const text_cell_t t = text_cell(kinds[c], v, scratch);
                w[c] = std::max(w[c], text_width(t.p, t.len));
                if (!totals && kinds[c].additive && is_integer_text(v))
                    sum[c] += (uint64_t)std::strtoll(v, nullptr, 10);
            }
    });
    std::vector<uint64_t> sums(ncol, 0);
    for (int b = 0; b < blocks; b++)
        for (size_t c = 0; c < ncol; c++) {
            width[c] = std::max(width[c], block_width[(size_t)b * ncol + c]);
            sums[c] += block_sums[(size_t)b * ncol + c];
        }
    // The totals line: the given totals, or the sums; its label goes in the
    // first column that is no number.
    std::vector<std::string> total_text(ncol);
    std::vector<text_cell_t> total_line(ncol, text_cell_t{"", 0});
    bool labelled = false;
    for (size_t c = 0; c < ncol; c++) {
        std::string& t = total_text[c];
        if (kinds[c].number) {
            const char* given = totals ? totals->attr_or_null(names[c].c_str()) : nullptr;
            char buf[32];
            if (!given && !totals && kinds[c].additive) {
                std::snprintf(buf, sizeof buf, "%lld", (long long)sums[c]);
                given = buf;
            }
            if (given)
                text_number(given, kinds[c].delta, t);
        } else if (!labelled) {
            t = "total";
            labelled = true;
        }
        total_line[c] = {t.data(), (int)t.size()};
        width[c] = std::max(width[c], text_width(t.data(), (int)t.size()));
    }
    std::string text;
    text_line(header.data(), kinds, width, text);
    put(out, text);
    write_blocks(out, n, [&](int from, int to, std::string& block) {
        std::vector<text_cell_t> cells(ncol);
        std::vector<text_scratch_t> cell_scratch(ncol);
        for (int r = from; r < to; r++) {
            for (size_t c = 0; c < ncol; c++)
                cells[c] = text_cell(kinds[c], rows.cell(r, c, names), cell_scratch[c]);
            text_line(cells.data(), kinds, width, block);
        }
    });
    // The totals line follows a rule as wide as the table.
    int total_width = 0;
    for (size_t c = 0; c < ncol; c++)
        total_width += width[c] + (c ? 2 : 0);
    text.assign((size_t)std::max(total_width, 0), '-');
    text.push_back('\n');
    text_line(total_line.data(), kinds, width, text);
    put(out, text);
}

}   // namespace

void print_header(FILE* out, const char* const* names, int count)
{
    for (int i = 0; i < count; i++) {
        if (i)
            std::fputc('\t', out);
        std::fputs(names[i], out);
    }
    std::fputc('\n', out);
}

void print_header(FILE* out, const char* columns)
{
    for (const char* p = columns; *p; p++)
        std::fputc(*p == ',' ? '\t' : *p, out);
    std::fputc('\n', out);
}

namespace {
// Rows go out in blocks: a million rows of single stdio calls cost more
// than loading the map.
struct out_block_t {
    FILE* out;
    int used = 0;
    char bytes[1 << 16];

    explicit out_block_t(FILE* f) : out(f) {}
    ~out_block_t() { flush(); }
    void put(const char* p, int n)
    {
        if (used + n > (int)sizeof bytes)
            flush();
        if (n > (int)sizeof bytes) {
            std::fwrite(p, 1, (size_t)n, out);
            return;
        }
        std::memcpy(bytes + used, p, (size_t)n);
        used += n;
    }
    void put(char c)
    {
        if (used == (int)sizeof bytes)
            flush();
        bytes[used++] = c;
    }
    void flush()
    {
        if (used)
            std::fwrite(bytes, 1, (size_t)used, out);
        used = 0;
    }
};
}   // namespace

void print_dataset(FILE* out, const xmlnode_t* dataset)
{
    if (!dataset || dataset->child_count() == 0)
        return;
    const xmlnode_t* first = dataset->child(0);
    int columns = first->attrs.count();
    out_block_t block(out);
    for (int c = 0; c < columns; c++) {
        if (c)
            block.put('\t');
        const string_t& k = first->attrs.key(c);
        block.put(k.c_str(), k.length());
    }
    block.put('\n');
    for (int r = 0; r < dataset->child_count(); r++) {
        const xmlnode_t* row = dataset->child(r);
        for (int c = 0; c < columns; c++) {
            if (c)
                block.put('\t');
            // Rows built by the program share the first row's key order; the
            // lookup only matters for a row that differs.
            const strmap_t<string_t>& cells = row->attrs;
            int at = c < cells.count() && cells.key(c) == first->attrs.key(c) ? c : cells.find(first->attrs.key(c));
            if (at >= 0)
                block.put(cells.value(at).c_str(), cells.value(at).length());
        }
        block.put('\n');
    }
}

void print_column_table(FILE* out, const table_t& table)
{
    const int columns = table.column_count();
    out_block_t block(out);
    for (int c = 0; c < columns; c++) {
        if (c)
            block.put('\t');
        block.put(table.names[c].c_str(), table.names[c].length());
    }
    block.put('\n');
    for (int r = 0; r < table.rows; r++) {
        for (int c = 0; c < columns; c++) {
            if (c)
                block.put('\t');
            const byteview_t cell = table.cell(r, c);
            block.put(cell.p, cell.len);
        }
        block.put('\n');
    }
}

bool cli_format_of(const char* name, cli_format_t& format)
{
    static const struct {
        const char* name;
        cli_format_t format;
    } kFormats[] = {{"tsv", FORMAT_TSV}, {"csv", FORMAT_CSV}, {"json", FORMAT_JSON}, {"text", FORMAT_TEXT}};
    for (const auto& f : kFormats)
        if (name && std::strcmp(name, f.name) == 0) {
            format = f.format;
            return true;
        }
    return false;
}

bool column_is_number(const char* column)
{
    static const char* const kTails[] = {"size", "count", "delta", "_sum", "_avg", "_min", "_max", "_stdev", "_stvar"};
    static const char* const kNames[] = {"code", "data", "bss", "total"};
    if (!column)
        return false;
    for (const char* t : kTails)
        if (ends_with(column, t))
            return true;
    const char* base = column;
    if (std::strncmp(base, "old", 3) == 0 || std::strncmp(base, "new", 3) == 0)
        base += 3;
    for (const char* n : kNames)
        if (std::strcmp(base, n) == 0)
            return true;
    return false;
}

void json_string(const char* text, int len, string_t& out)
{
    std::string s;
    json_string_into(text, len, s);
    out.append(s.data(), (int)s.size());
}

void csv_field(const char* text, int len, string_t& out)
{
    std::string s;
    csv_field_into(text, len, s);
    out.append(s.data(), (int)s.size());
}

void write_table(FILE* out, cli_format_t format, const xmlnode_t* table, const char* columns, const xmlnode_t* totals)
{
    std::vector<std::string> names;
    column_names(table, columns, names);
    switch (format) {
    case FORMAT_TSV:
        if (table && table->child_count() > 0)
            print_dataset(out, table);
        else
            print_header(out, columns ? columns : "");
        break;
    case FORMAT_CSV: write_csv(out, row_reader_t(table), names); break;
    case FORMAT_JSON: write_json(out, row_reader_t(table), names, totals); break;
    case FORMAT_TEXT: write_text(out, row_reader_t(table), names, totals); break;
    }
}

void write_column_table(FILE* out, cli_format_t format, const table_t& table, const char* columns)
{
    std::vector<std::string> names;
    column_names(table, columns, names);
    switch (format) {
    case FORMAT_TSV:
        if (table.rows > 0)
            print_column_table(out, table);
        else
            print_header(out, columns ? columns : "");
        break;
    case FORMAT_CSV: write_csv(out, row_reader_t(table, names), names); break;
    case FORMAT_JSON: write_json(out, row_reader_t(table, names), names, nullptr); break;
    case FORMAT_TEXT: write_text(out, row_reader_t(table, names), names, nullptr); break;
    }
}

struct table_stream_t::state_t {
    FILE* out;
    cli_format_t format;
    bool with_totals;
    bool finished = false;
    int written = 0;
    std::vector<std::string> names;
    json_rows_t* json = nullptr;   // the keys of the json rows, made once
    std::string line;

    ~state_t() { delete json; }
};

table_stream_t::table_stream_t(FILE* out, cli_format_t format, const char* columns, bool with_totals)
    : state(new state_t)
{
    state->out = out;
    state->format = format;
    state->with_totals = with_totals;
    column_names(nullptr, columns, state->names);
    std::string& line = state->line;
    if (format == FORMAT_TSV) {
        print_header(out, columns ? columns : "");
    } else if (format == FORMAT_CSV) {
        for (size_t c = 0; c < state->names.size(); c++) {
            if (c)
                line.push_back(',');
            csv_field_into(state->names[c].c_str(), (int)state->names[c].size(), line);
        }
        line.append("\r\n");
        put(out, line);
    } else if (format == FORMAT_JSON) {
        state->json = new json_rows_t(state->names);
        put(out, std::string(with_totals ? "{\"rows\": [" : "["));
    }
}

table_stream_t::~table_stream_t()
{
    if (!state->finished)
        finish(nullptr);
    delete state;
}

void table_stream_t::rows(const xmlnode_t* block)
{
    state_t& st = *state;
    if (!block || st.finished)
        return;
    const std::vector<std::string>& names = st.names;
    std::string& text = st.line;
    text.clear();
    for (const xmlnode_t* row : block->children) {
        if (st.format == FORMAT_TSV) {
            for (size_t c = 0; c < names.size(); c++) {
                if (c)
                    text.push_back('\t');
                const strmap_t<string_t>& cells = row->attrs;
                int at = (int)c < cells.count() && names[c] == cells.key((int)c).c_str()
                             ? (int)c
                             : cells.find(names[c].c_str(), (int)names[c].size());
                if (at >= 0)
                    text.append(cells.value(at).c_str(), (size_t)cells.value(at).length());
            }
            text.push_back('\n');
        } else if (st.format == FORMAT_CSV) {
            for (size_t c = 0; c < names.size(); c++) {
                if (c)
                    text.push_back(',');
                const char* v = cell_of(row, names[c]);
                csv_field_into(v, (int)std::strlen(v), text);
            }
            text.append("\r\n");
        } else if (st.format == FORMAT_JSON) {
            text.append(st.written ? ",\n  " : "\n  ");
            st.json->object(text, [&](size_t c) { return cell_of(row, names[c]); });
        }
        st.written++;
        // A block of many rows goes out in pieces of a size stdio writes at once.
        if (text.size() >= (1u << 16)) {
            put(st.out, text);
            text.clear();
        }
    }
    put(st.out, text);
    text.clear();
}

void table_stream_t::finish(const xmlnode_t* totals)
{
    state_t& st = *state;
    if (st.finished)
        return;
    st.finished = true;
    if (st.format != FORMAT_JSON)
        return;
    std::string text(st.written ? "\n]" : "]");
    if (st.with_totals) {
        std::vector<std::string> total_names;
        if (totals)
            for (int c = 0; c < totals->attrs.count(); c++)
                total_names.push_back(totals->attrs.key(c).c_str());
        text.append(",\n\"totals\": ");
        if (totals)
            json_object(totals, total_names, text);
        else
            text.append("{}");
        text.push_back('}');
    }
    text.push_back('\n');
    put(st.out, text);
}
