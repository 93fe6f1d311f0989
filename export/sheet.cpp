// The workbook tree, the element writer and the SpreadsheetML file.
#include "export/sheet.h"

#include "common/core/convert.h"
#include "common/core/log.h"
#include "common/platform/atomicfile.h"
#include "common/platform/codepage.h"
#include "common/platform/launch.h"
#include "common/platform/paths.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {
// Turns table rows or dataset nodes into a SpreadsheetML workbook or an HTML page, by two routes.
// The tree route builds every element as an xmlnode_t, prints the tree into a textbuf_t and writes
// that to a file; exports with no rows take it. The streaming route builds a tree for the styles,
// columns and header alone, turns it into head and tail text, and writes the rows between them one
// at a time. Both must give the same text for the same row, so a change to a cell's rule or
// indentation belongs in both. Text is escaped when it enters the tree or the row writer, as the
// element writer prints what it is given.
const char kHtmlNamespace[] = "http://www.w3.org/TR/REC-html40";
uint32_t g_fixed_time = 0;
// Shared by the exports that report through sheet_last_error. They empty it before they start, so
// it is also empty after a success or an unknown format.
const char* g_export_error = "";   // strerror text of the last failed write

// The buffer's bytes go to the file; the buffer is emptied.
void write_chunks(atomic_file_t& file, textbuf_t& buf)
{
    // Every chunk but the last is full, so three chunks give two writes of kChunk bytes and one of
    // buf.used. A write's outcome is not looked at here; the caller learns of it from the file's
    // commit.
    for (int i = 0; i < buf.chunks.count(); i++) {
        int n = i + 1 < buf.chunks.count() ? textbuf_t::kChunk : buf.used;
        if (n > 0)
            file.write(buf.chunks[i], n);
    }
    buf.clear();
}

// Stores text as given, without escaping: callers pass literals or text that is already fit for
// XML. With a null text the element stays empty and is written as "<Name/>".
xmlnode_t* add(xmlnode_t* parent, const char* name, const char* text = nullptr)
{
    xmlnode_t* n = new xmlnode_t(name, parent);
    if (text)
        n->text = text;
    return n;
}

void set(xmlnode_t* n, const char* key, const char* value) { n->attr(key) = value; }

void write_line_end(textbuf_t& out) { out.write("\r\n", 2); }

void indent(textbuf_t& out, int depth)
{
    for (int i = 0; i < depth; i++)
        out.write("  ", 2);
}
}

// Fixes the creation time written into new workbooks, so that the same input can give the same
// bytes twice. Zero goes back to the clock, which means that 1970-01-01 00:00:00 itself cannot be
// fixed.
void sheet_set_time(uint32_t seconds_since_1970) { g_fixed_time = seconds_since_1970; }

// Makes code page 936 text fit for element content and double-quoted attributes. Characters
// outside ASCII become decimal references, so the result is ASCII whatever encoding the file
// declares. A null text gives an empty result. The text must not lie inside out, which is emptied
// before the text is read.
void sheet_escape(const char* text, string_t& out)
{
    out.clear();
    const unsigned char* p = (const unsigned char*)(text ? text : "");
    // Most names need nothing: they are copied whole, up to the first byte that does.
    const unsigned char* plain = p;
    // The terminating NUL is below 0x20, so it ends this scan too. For "A<B" the scan copies "A"
    // and leaves "<B" to the loop below.
    while (*plain >= 0x20 && *plain < 0x80 && *plain != '&' && *plain != '<' && *plain != '>' && *plain != '"')
        plain++;
    out.append((const char*)p, (int)(plain - p));
    p = plain;
    while (*p) {
        unsigned char c = *p;
        switch (c) {
        case '&': out.append("&amp;"); p++; continue;
        case '<': out.append("&lt;"); p++; continue;
        case '>': out.append("&gt;"); p++; continue;
        case '"': out.append("&quot;"); p++; continue;
        default: break;
        }
        if (c < 0x80) {
            // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage
            // return; one of the others would make the whole file unreadable, so it becomes '?'.
            out.append(c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : (char)c);
            p++;
            continue;
        }
        int len = cp936_char_length(p);
        // A length of 0 means that no valid character starts here, and a code of 0 that it has no
        // Unicode value. Either way one '?' replaces a single byte and reading resumes at the next
        // one, so a stray lead byte does not take the character after it along.
        uint32_t code = len ? cp936_code_point(p, len) : 0;
        if (!code) {
            out.append('?');
            p++;
            continue;
        }
        char ref[16];
        std::snprintf(ref, sizeof ref, "&#%u;", (unsigned)code);
        out.append(ref);
        p += len;
    }
}

// Accepts digits with at most one dot, so signs, blanks, exponents and hexadecimal letters make it
// text, as do null, "" and ".". Leading zeros are not significant, even after the dot: "007"
// counts 1 and "0.050" counts 2. Trailing zeros do count, so "1000000000000000" has 16 and stays
// text.
bool sheet_is_number(const char* text)
{
    int digits = 0, dots = 0, significant = 0;
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p >= '0' && *p <= '9') {
            digits++;
            if (significant || *p != '0')
                significant++;
        } else if (*p == '.') {
            dots++;
        } else {
            return false;
        }
    }
    // A spreadsheet keeps 15 significant digits: a longer number (the code
    // size across a 64-bit gap) would come back rounded, so it stays text.
    return digits > 0 && dots <= 1 && significant <= 15;
}

// Gives a workbook with its properties and styles but no worksheet yet; the caller owns the tree
// and deletes it. The cell writers refer to the styles by ID, "s1" for header cells and "s2" for
// numbers, so an ID changed here must change there as well.
xmlnode_t* sheet_new_workbook()
{
    xmlnode_t* wb = new xmlnode_t("Workbook");
    set(wb, "xmlns", "urn:schemas-microsoft-com:office:spreadsheet");
    set(wb, "xmlns:o", "urn:schemas-microsoft-com:office:office");
    set(wb, "xmlns:x", "urn:schemas-microsoft-com:office:excel");
    set(wb, "xmlns:ss", "urn:schemas-microsoft-com:office:spreadsheet");
    set(wb, "xmlns:html", kHtmlNamespace);

    xmlnode_t* props = add(wb, "DocumentProperties");
    set(props, "xmlns", "urn:schemas-microsoft-com:office:office");
    add(props, "Author", "XmlCeldra");
    add(props, "LastAuthor", "XmlCeldra");
    uint32_t now = g_fixed_time ? g_fixed_time : (uint32_t)std::time(nullptr);
    calendar_t t = time_to_calendar(now);
    string_t created;
    created.format("%d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
    add(props, "Created", created.c_str());
    add(props, "Company", "XmlCeldra");
    add(props, "Version", "10.2625");

    xmlnode_t* office = add(wb, "OfficeDocumentSettings");
    set(office, "xmlns", "urn:schemas-microsoft-com:office:office");
    add(office, "DownloadComponents");
    add(office, "LocationOfComponents");

    xmlnode_t* excel = add(wb, "ExcelWorkbook");
    set(excel, "xmlns", "urn:schemas-microsoft-com:office:excel");
    add(excel, "WindowHeight", "9150");
    add(excel, "WindowWidth", "14940");
    add(excel, "WindowTopX", "360");
    add(excel, "WindowTopY", "255");
    add(excel, "ProtectStructure", "False");
    add(excel, "ProtectWindows", "False");

    xmlnode_t* styles = add(wb, "Styles");
    xmlnode_t* def = add(styles, "Style");
    set(def, "ss:ID", "Default");
    set(def, "ss:Name", "Normal");
    set(add(def, "Alignment"), "ss:Vertical", "Bottom");
    add(def, "Borders");
    set(add(def, "Font"), "x:CharSet", "134");
    add(def, "Interior");
    add(def, "NumberFormat");
    add(def, "Protection");

    xmlnode_t* s1 = add(styles, "Style");
    set(s1, "ss:ID", "s1");
    xmlnode_t* align = add(s1, "Alignment");
    set(align, "ss:Horizontal", "Center");
    set(align, "ss:Vertical", "Bottom");
    set(align, "ss:VerticalText", "0");
    set(add(s1, "Font"), "ss:Bold", "1");
    xmlnode_t* borders = add(s1, "Borders");
    // One Border element per side: SpreadsheetML has no single setting for all four.
    for (const char* pos : {"Top", "Bottom", "Left", "Right"}) {
        xmlnode_t* b = add(borders, "Border");
        set(b, "ss:Position", pos);
        set(b, "ss:LineStyle", "Continuous");
        set(b, "ss:Weight", "0.5");
    }
    xmlnode_t* interior = add(s1, "Interior");
    set(interior, "ss:Color", "#DCDCDC");
    set(interior, "ss:Pattern", "Solid");

    // "#,##0" groups thousands and shows no decimals: 1234567 appears as 1,234,567. Only the
    // display changes; the cell keeps the digits it was given.
    xmlnode_t* s2 = add(styles, "Style");
    set(s2, "ss:ID", "s2");
    set(add(s2, "NumberFormat"), "ss:Format", "#,##0");
    return wb;
}

// Appends the sheet as the workbook's last child, which is where sheet_table_of and
// sheet_xml_frame look for it. Add nothing to the workbook after it.
xmlnode_t* sheet_add_worksheet(xmlnode_t* workbook, const char* name)
{
    xmlnode_t* ws = add(workbook, "Worksheet");
    // A map file named "a&b.map" must not break the workbook.
    string_t escaped;
    sheet_escape(name, escaped);
    // Attribute values are printed unescaped, so the name has to be stored in its escaped form.
    ws->attr("ss:Name").swap(escaped);
    return ws;
}

xmlnode_t* sheet_add_table(xmlnode_t* worksheet) { return add(worksheet, "Table"); }

xmlnode_t* sheet_add_row(xmlnode_t* table) { return add(table, "Row"); }

// The text goes in unescaped and is declared a Number, so pass only what sheet_is_number accepts.
// A null style leaves the cell with the default one.
void sheet_add_number(xmlnode_t* row, const char* text, const char* style)
{
    xmlnode_t* cell = add(row, "Cell");
    if (style)
        set(cell, "ss:StyleID", style);
    xmlnode_t* d = add(cell, "Data", text ? text : "");
    set(d, "ss:Type", "Number");
}

// The text is escaped here, so pass it raw; escaping it beforehand would show "&amp;" to the
// reader. The note is different: it is placed inside the Font element as it stands and must
// already be valid markup.
void sheet_add_string(xmlnode_t* row, const char* text, const char* style, int merge_across, const char* note)
{
    xmlnode_t* cell = add(row, "Cell");
    if (style)
        set(cell, "ss:StyleID", style);
    // MergeAcross counts the extra columns, not the total: 2 makes a cell three columns wide. Zero
    // writes no attribute.
    if (merge_across) {
        string_t n;
        n.format("%d", merge_across);
        cell->attr("ss:MergeAcross").swap(n);
    }
    xmlnode_t* d = add(cell, "Data");
    set(d, "ss:Type", "String");
    sheet_escape(text, d->text);
    if (note) {
        xmlnode_t* c = add(cell, "Comment");
        set(c, "ss:Author", "XmlCeldra");
        xmlnode_t* sd = add(c, "ss:Data");
        set(sd, "xmlns", kHtmlNamespace);
        // 宋体 in GB2312
        sd->text = "<Font html:Face=\"\xCB\xCE\xCC\xE5\" x:CharSet=\"134\" html:Size=\"9\" html:Color=\"#000000\">";
        sd->text.append(note);
        sd->text.append("</Font>");
    }
}

// Keeps only the pointer: the dataset must outlive the source and every export made from it. Null
// is allowed and counts as no rows.
sheet_source_t sheet_source_t::of(const dataset_t* dataset)
{
    sheet_source_t s;
    s.dataset = dataset;
    return s;
}

// The table and the order are referred to, not copied, so both must stay alive and unchanged while
// rows are written. A null order means the table's own row order.
sheet_source_t sheet_source_t::of(const table_t& table, const array_t<int32_t>* order)
{
    sheet_source_t s;
    s.table = &table;
    s.order = order;
    return s;
}

// With an order its length counts, not the table's, so an order of 10 entries over a 1000-row
// table exports 10 rows. A source with neither table nor dataset has none.
int sheet_source_t::rows() const
{
    if (table)
        return order ? order->count() : table->rows;
    return dataset ? dataset->child_count() : 0;
}

namespace {
// The Column elements must come before the first Row inside a Table, hence two passes over the
// keys.
void add_header(xmlnode_t* table, strmap_t<string_t>& titles, const string_t* const* keys, int count)
{
    for (int c = 0; c < count; c++) {
        xmlnode_t* col = add(table, "Column");
        set(col, "ss:AutoFitWidth", "0");
        set(col, "ss:Width", "150.00");
    }
    xmlnode_t* header = sheet_add_row(table);
    for (int c = 0; c < count; c++) {
        const string_t& key = *keys[c];
        // A key without a title is shown under its own name rather than left out, which keeps the
        // header as wide as the data.
        int t = titles.find(key);
        sheet_add_string(header, t >= 0 ? titles.value(t).c_str() : key.c_str(), "s1", 0, nullptr);
    }
}

// One cell by the rule of the export: empty text, a number (never in the
// address column, whose leading zeros matter), or text.
void add_data_cell(xmlnode_t* row, const char* text, const string_t& key)
{
    if (!*text)
        sheet_add_string(row, "", nullptr, 0, nullptr);
    else if (sheet_is_number(text) && !key.equals("address"))
        sheet_add_number(row, text, "s2");
    else
        sheet_add_string(row, text, nullptr, 0, nullptr);
}
}   // namespace

// Builds everything except the data rows. A source without rows gets an empty Table, with neither
// columns nor header. The result is the caller's to delete.
xmlnode_t* sheet_build_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles)
{
    xmlnode_t* wb = sheet_new_workbook();
    xmlnode_t* table = sheet_add_table(sheet_add_worksheet(wb, sheet_name));
    if (source.rows() == 0)
        return wb;
    // Pointers to the names inside the source, so the source must not change until the header is
    // built.
    array_t<const string_t*> keys;
    if (source.table) {
        for (int c = 0; c < source.table->column_count(); c++)
            keys.push_back(&source.table->names[c]);
    } else {
        // The first row alone decides a dataset's columns. Rows are later written by position and
        // not matched by key, so each needs the same attributes in the same order, or its values
        // land under the wrong titles.
        const xmlnode_t* first = source.dataset->child(0);
        for (int c = 0; c < first->attrs.count(); c++)
            keys.push_back(&first->attrs.key(c));
    }
    add_header(table, titles, keys.begin(), keys.count());
    return wb;
}

xmlnode_t* sheet_build_frame(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles)
{
    return sheet_build_frame(sheet_source_t::of(dataset), sheet_name, titles);
}

// Finds the Table by position: first child of the workbook's last child. Call it only once the
// worksheet and its table have been added; before that, the last child of a new workbook is its
// Styles element. A null workbook gives null.
xmlnode_t* sheet_table_of(xmlnode_t* workbook)
{
    xmlnode_t* ws = workbook && workbook->child_count() ? workbook->child(workbook->child_count() - 1) : nullptr;
    return ws && ws->child_count() ? ws->child(0) : nullptr;
}

// Tree counterpart of sheet_write_source_row for a dataset row.
void sheet_add_data_row(xmlnode_t* table, const xmlnode_t* r)
{
    xmlnode_t* row = sheet_add_row(table);
    for (int c = 0; c < r->attrs.count(); c++)
        add_data_cell(row, r->attrs.value(c).c_str(), r->attrs.key(c));
}

namespace {
// One data cell as node_write_xml writes the Cell and Data elements that
// add_data_cell makes (depth 4 and 5), or the "td nowrap" element the page
// makes of them (depth 4). The text is escaped as a string cell's is.
void write_data_cell(textbuf_t& out, const char* text, const string_t& key, sheet_row_form_t form, string_t& escaped)
{
    // The test must match add_data_cell's. Under a key such as "size", "1024" is a Number in style
    // s2, while "00401000" under "address" stays a String and keeps its zeros.
    const bool number = *text && sheet_is_number(text) && !key.equals("address");
    // Digits and a dot contain nothing to escape, so a number is copied directly.
    if (number)
        escaped.assign(text);
    else
        sheet_escape(text, escaped);
    if (form == SHEET_ROW_XML) {
        out.write_text(number ? "        <Cell ss:StyleID=\"s2\">\r\n" : "        <Cell>\r\n");
        out.write_text(number ? "          <Data ss:Type=\"Number\"" : "          <Data ss:Type=\"String\"");
        // Empty text closes the tag at once, as node_write_xml does for an element with neither
        // text nor children. The byte counts passed to write include the line end and must follow
        // any change to the literals.
        if (escaped.empty()) {
            out.write("/>\r\n", 4);
        } else {
            out.write(">", 1);
            out.write(escaped.c_str(), escaped.length());
            out.write("</Data>\r\n", 9);
        }
        out.write_text("        </Cell>\r\n");
        return;
    }
    out.write_text(number ? "        <td nowrap align=\"right\" class=\"s2\"" : "        <td nowrap");
    if (escaped.empty()) {
        out.write("/>\r\n", 4);
        return;
    }
    out.write(">", 1);
    out.write(escaped.c_str(), escaped.length());
    out.write("</td nowrap>\r\n", 14);
}
}   // namespace

// Writes row k of the source, where k counts in export order and must be from 0 to rows()-1. The
// scratch string is overwritten by each cell, so one string can serve a whole export but not two
// threads at once.
void sheet_write_source_row(textbuf_t& out, const sheet_source_t& source, int k, sheet_row_form_t form,
                            string_t& scratch)
{
    out.write_text(form == SHEET_ROW_XML ? "      <Row>\r\n" : "      <tr>\r\n");
    if (source.table) {
        const table_t& t = *source.table;
        // Translates the position in the export into the table's own row number; using k directly
        // would ignore the order.
        const int r = source.table_row(k);
        for (int c = 0; c < t.column_count(); c++)
            write_data_cell(out, t.text(r, c), t.names[c], form, scratch);
    } else {
        const xmlnode_t* row = source.dataset->child(k);
        for (int c = 0; c < row->attrs.count(); c++)
            write_data_cell(out, row->attrs.value(c).c_str(), row->attrs.key(c), form, scratch);
    }
    out.write_text(form == SHEET_ROW_XML ? "      </Row>\r\n" : "      </tr>\r\n");
}

// Holds the complete workbook in memory, rows included. A null dataset gives the workbook with an
// empty table.
xmlnode_t* sheet_build(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles)
{
    xmlnode_t* wb = sheet_build_frame(dataset, sheet_name, titles);
    xmlnode_t* table = sheet_table_of(wb);
    if (dataset && table)
        for (const xmlnode_t* r : dataset->children)
            sheet_add_data_row(table, r);
    return wb;
}

namespace {
// A node without a name is written as "directory". The opening and closing tags both ask here, so
// they cannot differ.
const char* element_name(const xmlnode_t* e) { return e->name.empty() ? "directory" : e->name.c_str(); }

// The indented start of an element's tag with its id and attributes, not yet closed.
void write_tag_start(textbuf_t& out, const xmlnode_t* e, int depth)
{
    indent(out, depth);
    out.write("<", 1);
    out.write_text(element_name(e));
    if (!e->id.empty()) {
        out.write_text(" id=\"");
        out.write(e->id.c_str(), e->id.length());
        out.write("\"", 1);
    }
    for (int i = 0; i < e->attrs.count(); i++) {
        out.write(" ", 1);
        out.write(e->attrs.key(i).c_str(), e->attrs.key(i).length());
        out.write("=\"", 2);
        out.write(e->attrs.value(i).c_str(), e->attrs.value(i).length());
        out.write("\"", 1);
    }
}
}   // namespace

// Writes the start tag alone on its line, for elements whose children are written separately. Pair
// it with node_write_close for the same node and depth.
void node_write_open(textbuf_t& out, const xmlnode_t* e, int depth)
{
    write_tag_start(out, e, depth);
    out.write(">", 1);
    write_line_end(out);
}

void node_write_close(textbuf_t& out, const xmlnode_t* e, int depth)
{
    indent(out, depth);
    out.write("</", 2);
    out.write_text(element_name(e));
    out.write(">", 1);
    write_line_end(out);
}

// Prints an element and everything below it, two blanks deeper per level. An element with text
// keeps both tags on the text's line, as in "<Data ss:Type="Number">42</Data>", because added line
// breaks or blanks would become part of the cell's value.
void node_write_xml(textbuf_t& out, const xmlnode_t* e, int depth)
{
    write_tag_start(out, e, depth);
    bool has_text = !e->text.empty();
    if (e->child_count() == 0 && !has_text) {
        out.write("/>", 2);
        write_line_end(out);
        return;
    }
    out.write(">", 1);
    if (has_text)
        out.write(e->text.c_str(), e->text.length());
    else
        write_line_end(out);
    for (const xmlnode_t* c : e->children)
        node_write_xml(out, c, depth + 1);
    if (!has_text)
        indent(out, depth);
    out.write("</", 2);
    out.write_text(element_name(e));
    out.write(">", 1);
    write_line_end(out);
}

void sheet_xml_text(const xmlnode_t* workbook, textbuf_t& out)
{
    out.write_text("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n");
    out.write_text("<?mso-application progid=\"Excel.Sheet\"?>\r\n");
    node_write_xml(out, workbook, 0);
}

namespace {
// Writes the buffer to path (or the export location of file_name) and opens
// it with the program of setting_key. A file that cannot be written is not
// opened: a viewer would show the previous export instead.
bool write_and_open(textbuf_t& buf, const char* path, const char* file_name, const char* setting_key, sheet_open_t open,
                    string_t* written)
{
    // Cleared first, so that a success does not leave the previous failure's text behind.
    g_export_error = "";
    string_t target = path && *path ? string_t(path) : export_file_path(file_name);
    // Set before anything is written, so the caller learns the location after a failure too.
    if (written)
        *written = target;
    atomic_file_t file;
    // A failed open only skips the writing. The commit below decides the outcome in either case
    // and leads to the error text.
    if (file.open(target.c_str()))
        write_chunks(file, buf);
    if (!file.commit()) {
        g_export_error = file.error();
        log_printf("sheet_export >> cannot write '%s': %s\r\n", target.c_str(), g_export_error);
        return false;
    }
    log_printf("sheet_export >> wrote '%s'\r\n", target.c_str());
    if (open == SHEET_OPEN)
        open_with_setting(target.c_str(), setting_key);
    return true;
}
}

bool sheet_write_xml(xmlnode_t* workbook, const char* path, sheet_open_t open, string_t* written)
{
    textbuf_t buf;
    sheet_xml_text(workbook, buf);
    return write_and_open(buf, path, "excel2003.xml", SHEET_EXCEL_PROGRAM_KEY, open, written);
}

bool sheet_write_html(xmlnode_t* workbook, const char* path, sheet_open_t open, string_t* written)
{
    textbuf_t buf;
    sheet_html_text(workbook, buf);
    return write_and_open(buf, path, "ie.htm", SHEET_HTML_PROGRAM_KEY, open, written);
}

// Call it after each complete row: it counts the row for a watching thread and empties the buffer
// once it holds 1,048,576 bytes or more. The counter only shows progress and guards no other data,
// so relaxed ordering is enough.
void sheet_stream_t::row_done()
{
    if (progress)
        progress->rows_written.fetch_add(1, std::memory_order_relaxed);
    // Measured on a million-row table: flushing each megabyte keeps the
    // buffer's share of the peak below 2 MB and costs no speed.
    if (buf.size() >= (1 << 20))
        flush();
}

void sheet_stream_t::flush() { write_chunks(file, buf); }

// Prints the frame tree as sheet_xml_text would, but cut in two where the data rows belong. The
// frame keeps text only, so the tree is deleted here and the frame can be used after it.
void sheet_xml_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                     sheet_frame_t& frame)
{
    xmlnode_t* wb = sheet_build_frame(source, sheet_name, titles);
    xmlnode_t* table = sheet_table_of(wb);
    xmlnode_t* ws = wb->child(wb->child_count() - 1);
    textbuf_t head, tail;
    head.write_text("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n");
    head.write_text("<?mso-application progid=\"Excel.Sheet\"?>\r\n");
    node_write_open(head, wb, 0);
    // The last child is the worksheet, which has to stay open for the rows, so the loop stops one
    // short of it.
    for (int i = 0; i + 1 < wb->child_count(); i++)
        node_write_xml(head, wb->child(i), 1);
    node_write_open(head, ws, 1);
    node_write_open(head, table, 2);
    // At this point the table holds its columns and the header row. They go at depth 3, the six
    // blanks that sheet_write_source_row puts before each data row.
    for (const xmlnode_t* c : table->children)
        node_write_xml(head, c, 3);
    // Closed from the inside out, in the reverse of the order in which the head opened them.
    node_write_close(tail, table, 2);
    node_write_close(tail, ws, 1);
    node_write_close(tail, wb, 0);
    head.take_string(frame.head);
    tail.take_string(frame.tail);
    frame.form = SHEET_ROW_XML;
    delete wb;
}

// The format must be exactly "excel" or "html". Null or another word returns false and leaves the
// frame as it was.
bool sheet_frame_of(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                    const char* format, sheet_frame_t& frame)
{
    if (format && std::strcmp(format, "excel") == 0)
        sheet_xml_frame(source, sheet_name, titles, frame);
    else if (format && std::strcmp(format, "html") == 0)
        sheet_html_frame(source, sheet_name, titles, frame);
    else
        return false;
    return true;
}

// Writes head, rows and tail to the stream's file, which must be open, but does not commit it. The
// frame must have been made from the same source, or header and rows will not agree.
void sheet_stream_framed(const sheet_source_t& source, const sheet_frame_t& frame, sheet_stream_t& out)
{
    out.buf.write(frame.head.c_str(), frame.head.length());
    // One row at a time: the workbook tree of a whole table is many times its size.
    string_t scratch;
    const int rows = source.rows();
    // The stop test comes before every row, so a request takes effect within one row.
    for (int i = 0; i < rows && !out.stopped(); i++) {
        sheet_write_source_row(out.buf, source, i, frame.form, scratch);
        out.row_done();
    }
    if (out.progress && out.progress->cancel.load(std::memory_order_relaxed))
        return;   // the file goes: its last megabyte need not be written first
    // The tail is usually shorter than the megabyte at which row_done flushes, so the last rows
    // and the tail need this final flush to reach the file.
    out.buf.write(frame.tail.c_str(), frame.tail.length());
    out.flush();
}

void sheet_xml_stream(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                      sheet_stream_t& out)
{
    sheet_frame_t frame;
    sheet_xml_frame(source, sheet_name, titles, frame);
    sheet_stream_framed(source, frame, out);
}

void sheet_xml_stream(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, sheet_stream_t& out)
{
    sheet_xml_stream(sheet_source_t::of(dataset), sheet_name, titles, out);
}

// The text stays valid until the next export, which may empty or replace it.
const char* sheet_last_error() { return g_export_error; }

// Writes one file from a prepared frame and reports through its result and *error, leaving
// g_export_error alone. The error is set only for SHEET_FAILED; progress and error may both be
// null.
sheet_result_t sheet_write_framed(const sheet_source_t& source, const sheet_frame_t& frame, const char* target,
                                  sheet_progress_t* progress, string_t* error)
{
    sheet_stream_t out;
    out.progress = progress;
    if (out.file.open(target))
        sheet_stream_framed(source, frame, out);
    // A stop request wins over a write that failed meanwhile: the user
    // asked for no file, and no file is what stays.
    if (progress && progress->cancel.load()) {
        out.file.abandon();
        return SHEET_CANCELLED;
    }
    if (!out.file.commit()) {
        if (error)
            *error = out.file.error();
        return SHEET_FAILED;
    }
    return SHEET_WRITTEN;
}

// Makes the frame and writes the file in one call. An unknown format fails before the target is
// touched, with an empty error text to tell it from a failed write.
sheet_result_t sheet_write_source(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                                  const char* format, const char* target, sheet_progress_t* progress, string_t* error)
{
    sheet_frame_t frame;
    if (!sheet_frame_of(source, sheet_name, titles, format, frame)) {
        if (error)
            *error = "";
        return SHEET_FAILED;
    }
    return sheet_write_framed(source, frame, target, progress, error);
}

// Runs without a progress object, so it cannot be cancelled, and any result but SHEET_WRITTEN is a
// failure. An unknown format returns false before *written is set.
bool sheet_export_source_to(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                            const char* format, const char* path, sheet_open_t open, string_t* written)
{
    g_export_error = "";
    bool excel = format && std::strcmp(format, "excel") == 0;
    bool html = format && std::strcmp(format, "html") == 0;
    if (!excel && !html)
        return false;
    if (source.rows() == 0) {
        // Nothing to stream: the small tree route writes the empty workbook.
        xmlnode_t* wb = sheet_build(nullptr, sheet_name, titles);
        bool ok = excel ? sheet_write_xml(wb, path, open, written) : sheet_write_html(wb, path, open, written);
        delete wb;
        return ok;
    }
    string_t target = path && *path ? string_t(path) : export_file_path(excel ? "excel2003.xml" : "ie.htm");
    if (written)
        *written = target;
    // Static because sheet_last_error hands out a pointer to its text after this function has
    // returned. Exports through here therefore must not run on two threads at once.
    static string_t reason;   // g_export_error points into it until the next export
    if (sheet_write_source(source, sheet_name, titles, format, target.c_str(), nullptr, &reason) != SHEET_WRITTEN) {
        g_export_error = reason.c_str();
        log_printf("sheet_export >> cannot write '%s': %s\r\n", target.c_str(), g_export_error);
        return false;
    }
    log_printf("sheet_export >> wrote '%s'\r\n", target.c_str());
    // Reached only after a successful commit, so the viewer is never started on a file that was
    // not written.
    if (open == SHEET_OPEN)
        open_with_setting(target.c_str(), excel ? SHEET_EXCEL_PROGRAM_KEY : SHEET_HTML_PROGRAM_KEY);
    return true;
}

bool sheet_export_to(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, const char* format,
                     const char* path, sheet_open_t open, string_t* written)
{
    return sheet_export_source_to(sheet_source_t::of(dataset), sheet_name, titles, format, path, open, written);
}

// The plain form: default location, opened afterwards. The caller learns of a failure from the
// result and its reason from sheet_last_error.
bool sheet_export(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, const char* format)
{
    return sheet_export_to(dataset, sheet_name, titles, format, nullptr, SHEET_OPEN, nullptr);
}
