// The table writers of the command line's --format.
#include "app/cli_format.h"

#include "app/cli_output.h"
#include "common/platform/codepage.h"
#include "common/script/table.h"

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

void put(FILE* out, const string_t& s) { std::fwrite(s.c_str(), 1, (size_t)s.length(), out); }

void write_csv(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names)
{
    string_t line;
    auto add = [&](const char* text, bool first) {
        if (!first)
            line.append(',');
        csv_field(text, (int)std::strlen(text), line);
    };
    for (size_t c = 0; c < names.size(); c++)
        add(names[c].c_str(), c == 0);
    line.append("\r\n");
    put(out, line);
    const int n = rows.count();
    for (int r = 0; r < n; r++) {
        line.clear();
        for (size_t c = 0; c < names.size(); c++)
            add(rows.cell(r, c, names), c == 0);
        line.append("\r\n");
        put(out, line);
    }
}

// One JSON object of the named cells; cell(c) gives the text of name c.
template <class cell_at>
void json_object(const std::vector<std::string>& names, string_t& out, cell_at cell)
{
    out.append('{');
    for (size_t c = 0; c < names.size(); c++) {
        if (c)
            out.append(", ");
        json_string(names[c].c_str(), (int)names[c].size(), out);
        out.append(": ");
        const char* v = cell(c);
        if (column_is_number(names[c].c_str()) && is_json_number(v))
            out.append(v);
        else if (column_is_number(names[c].c_str()) && !*v)
            out.append("null");
        else
            json_string(v, (int)std::strlen(v), out);
    }
    out.append('}');
}

void json_object(const xmlnode_t* row, const std::vector<std::string>& names, string_t& out)
{
    json_object(names, out, [&](size_t c) { return cell_of(row, names[c]); });
}

void write_json(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names, const xmlnode_t* totals)
{
    string_t text;
    put(out, string_t(totals ? "{\"rows\": [" : "["));
    const int n = rows.count();
    for (int r = 0; r < n; r++) {
        text.clear();
        text.append(r ? ",\n  " : "\n  ");
        json_object(names, text, [&](size_t c) { return rows.cell(r, c, names); });
        put(out, text);
    }
    text.clear();
    text.append(n ? "\n]" : "]");
    if (totals) {
        std::vector<std::string> total_names;
        for (int c = 0; c < totals->attrs.count(); c++)
            total_names.push_back(totals->attrs.key(c).c_str());
        text.append(",\n\"totals\": ");
        json_object(totals, total_names, text);
        text.append('}');
    }
    text.append('\n');
    put(out, text);
}

// "1234567" -> "1,234,567"; a delta column gets its sign, "+12".
void text_number(const char* v, bool signed_delta, string_t& out)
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
    bool zero = std::strcmp(v, "0") == 0;
    if (negative && !zero)
        out.append('-');
    else if (signed_delta && !zero)
        out.append('+');
    int len = (int)std::strlen(v);
    for (int i = 0; i < len; i++) {
        if (i > 0 && (len - i) % 3 == 0)
            out.append(',');
        out.append(v[i]);
    }
}

// A cell as a person reads it: UTF-8, numbers grouped.
void text_cell(const std::string& column, const char* v, string_t& out)
{
    if (column_is_number(column.c_str())) {
        text_number(v, ends_with(column.c_str(), "delta"), out);
        return;
    }
    // ASCII is the same text in both: most names of a map skip the converter.
    const char* p = v;
    while (*p && (unsigned char)*p < 0x80)
        p++;
    if (!*p) {
        out.assign(v, (int)(p - v));
        return;
    }
    if (!cp936_to_utf8(v, out))
        out = v;
}

// Columns on screen: a double-byte character is two columns wide, as its
// code-page bytes are two; a UTF-8 text is measured by its characters.
int text_width(const string_t& utf8)
{
    int w = 0;
    for (int i = 0; i < utf8.length(); i++) {
        unsigned char c = (unsigned char)utf8[i];
        if ((c & 0xC0) == 0x80)
            continue;
        w += c >= 0xE0 ? 2 : 1;
    }
    return w;
}

// One aligned line: numbers to the right, text to the left, no blanks at its end.
void text_line(const std::vector<string_t>& cells, const std::vector<std::string>& names, const std::vector<int>& width,
               string_t& text)
{
    text.clear();
    const size_t ncol = names.size();
    for (size_t c = 0; c < ncol; c++) {
        int pad = width[c] - text_width(cells[c]);
        bool right = column_is_number(names[c].c_str());
        if (c)
            text.append("  ");
        if (right)
            for (int i = 0; i < pad; i++)
                text.append(' ');
        text.append(cells[c]);
        if (!right && c + 1 < ncol)
            for (int i = 0; i < pad; i++)
                text.append(' ');
    }
    while (text.length() > 0 && text[text.length() - 1] == ' ')
        text.truncate(text.length() - 1);
    text.append('\n');
}

// The columns are as wide as their widest cell over every row: one pass
// measures, a second writes, so no row is held as text meanwhile.
void write_text(FILE* out, const row_reader_t& rows, const std::vector<std::string>& names, const xmlnode_t* totals)
{
    const size_t ncol = names.size();
    std::vector<int> width(ncol, 0);
    std::vector<string_t> cells(ncol);
    auto measure = [&] {
        for (size_t c = 0; c < ncol; c++)
            width[c] = std::max(width[c], text_width(cells[c]));
    };
    auto format_row = [&](int r) {
        for (size_t c = 0; c < ncol; c++)
            text_cell(names[c], rows.cell(r, c, names), cells[c]);
    };
    std::vector<string_t> header;
    for (const std::string& n : names)
        header.push_back(string_t(n.c_str()));
    cells = header;
    measure();
    const int n = rows.count();
    std::vector<int64_t> sums(ncol, 0);
    for (int r = 0; r < n; r++) {
        format_row(r);
        measure();
        for (size_t c = 0; c < ncol; c++) {
            const char* v = rows.cell(r, c, names);
            if (!totals && column_is_additive(names[c].c_str()) && is_integer_text(v))
                sums[c] += std::strtoll(v, nullptr, 10);
        }
    }
    // The totals line: the given totals, or the sums; its label goes in the
    // first column that is no number.
    std::vector<string_t> total_line(ncol);
    bool labelled = false;
    for (size_t c = 0; c < ncol; c++) {
        string_t& t = total_line[c];
        if (column_is_number(names[c].c_str())) {
            const char* given = totals ? totals->attr_or_null(names[c].c_str()) : nullptr;
            if (given) {
                text_cell(names[c], given, t);
            } else if (!totals && column_is_additive(names[c].c_str())) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%lld", (long long)sums[c]);
                text_cell(names[c], buf, t);
            }
        } else if (!labelled) {
            t = "total";
            labelled = true;
        }
    }
    cells = total_line;
    measure();
    string_t text;
    text_line(header, names, width, text);
    put(out, text);
    for (int r = 0; r < n; r++) {
        format_row(r);
        text_line(cells, names, width, text);
        put(out, text);
    }
    // The totals line follows a rule as wide as the table.
    string_t rule;
    int total_width = 0;
    for (size_t c = 0; c < ncol; c++)
        total_width += width[c] + (c ? 2 : 0);
    for (int i = 0; i < total_width; i++)
        rule.append('-');
    rule.append('\n');
    put(out, rule);
    text_line(total_line, names, width, text);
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
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (int i = 0; i < len;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out.append('\\');
                out.append((char)c);
            } else if (c < 0x20 || c == 0x7F) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 15]);
            } else {
                out.append((char)c);
            }
            i++;
            continue;
        }
        // One character of the code page: a lead byte and its trail byte.
        char piece[3] = {(char)c, i + 1 < len ? text[i + 1] : (char)0, 0};
        string_t utf8;
        if (piece[1] && cp936_to_utf8(piece, utf8) && utf8.length() > 0) {
            out.append(utf8);
            i += 2;
        } else {
            out.append("\xEF\xBF\xBD");
            i++;
        }
    }
    out.append('"');
}

void csv_field(const char* text, int len, string_t& out)
{
    bool quote = false;
    for (int i = 0; i < len && !quote; i++) {
        unsigned char c = (unsigned char)text[i];
        quote = c == ',' || c == '"' || c < 0x20 || c == 0x7F;
    }
    if (!quote) {
        out.append(text, len);
        return;
    }
    out.append('"');
    for (int i = 0; i < len; i++) {
        if (text[i] == '"')
            out.append('"');
        out.append(text[i]);
    }
    out.append('"');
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
    string_t line;
};

table_stream_t::table_stream_t(FILE* out, cli_format_t format, const char* columns, bool with_totals)
    : state(new state_t)
{
    state->out = out;
    state->format = format;
    state->with_totals = with_totals;
    column_names(nullptr, columns, state->names);
    string_t& line = state->line;
    if (format == FORMAT_TSV) {
        print_header(out, columns ? columns : "");
    } else if (format == FORMAT_CSV) {
        for (size_t c = 0; c < state->names.size(); c++) {
            if (c)
                line.append(',');
            csv_field(state->names[c].c_str(), (int)state->names[c].size(), line);
        }
        line.append("\r\n");
        put(out, line);
    } else if (format == FORMAT_JSON) {
        put(out, string_t(with_totals ? "{\"rows\": [" : "["));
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
    out_block_t out(st.out);
    string_t& line = st.line;
    for (const xmlnode_t* row : block->children) {
        line.clear();
        if (st.format == FORMAT_TSV) {
            for (size_t c = 0; c < names.size(); c++) {
                if (c)
                    line.append('\t');
                const strmap_t<string_t>& cells = row->attrs;
                int at = (int)c < cells.count() && names[c] == cells.key((int)c).c_str()
                             ? (int)c
                             : cells.find(names[c].c_str(), (int)names[c].size());
                if (at >= 0)
                    line.append(cells.value(at).c_str(), cells.value(at).length());
            }
            line.append('\n');
        } else if (st.format == FORMAT_CSV) {
            for (size_t c = 0; c < names.size(); c++) {
                if (c)
                    line.append(',');
                const char* v = cell_of(row, names[c]);
                csv_field(v, (int)std::strlen(v), line);
            }
            line.append("\r\n");
        } else if (st.format == FORMAT_JSON) {
            line.append(st.written ? ",\n  " : "\n  ");
            json_object(row, names, line);
        }
        out.put(line.c_str(), line.length());
        st.written++;
    }
}

void table_stream_t::finish(const xmlnode_t* totals)
{
    state_t& st = *state;
    if (st.finished)
        return;
    st.finished = true;
    if (st.format != FORMAT_JSON)
        return;
    string_t text(st.written ? "\n]" : "]");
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
        text.append('}');
    }
    text.append('\n');
    put(st.out, text);
}
