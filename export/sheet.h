// The table export: a dataset becomes an Excel 2003 XML workbook tree, which
// is written as SpreadsheetML ("excel2003.xml") or converted into an HTML
// page in the style of a spreadsheet's own HTML ("ie.htm"); the file is then
// opened with the desktop's program for it. Text stays code page 936 bytes.
#pragma once
#include <atomic>
#include <cstdint>

#include "common/core/string.h"
#include "common/core/strmap.h"
#include "common/core/textbuf.h"
#include "common/core/xmlnode.h"
#include "common/platform/atomicfile.h"
#include "common/script/dataset.h"
#include "common/script/table.h"

// The program that opens each kind of file; unset or empty means xdg-open.
#define SHEET_EXCEL_PROGRAM_KEY "ui.export.excelprogram"
#define SHEET_HTML_PROGRAM_KEY "ui.export.htmlprogram"

// Builds the workbook of the dataset, writes it in the format ("excel" or
// "html") beside the executable (or in the data folder of DESIGN's rule) and
// opens it. Any other format writes nothing. False when nothing was written.
bool sheet_export(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, const char* format);

enum sheet_open_t { SHEET_NO_OPEN, SHEET_OPEN };
// The same with the file path chosen by the caller (null: the export
// location) and opening optional; the path written goes to *written.
bool sheet_export_to(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, const char* format,
                     const char* path, sheet_open_t open, string_t* written);

// The rows an export writes: a dataset's records, or the rows of a column
// table in an order (the rows a list shows, sorted or filtered; null: every
// row in its place). A table's row writes its cells in column order, as its
// records (table_rows) hold them, so both give the same bytes.
struct sheet_source_t {
    const dataset_t* dataset = nullptr;
    const table_t* table = nullptr;
    const array_t<int32_t>* order = nullptr;

    static sheet_source_t of(const dataset_t* dataset);
    static sheet_source_t of(const table_t& table, const array_t<int32_t>* order);
    int rows() const;
    int table_row(int k) const { return order ? (*order)[k] : k; }
};
bool sheet_export_source_to(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                            const char* format, const char* path, sheet_open_t open, string_t* written);

// How far an export written on another thread got, and its stop request:
// the writer counts the rows it has written and looks at `cancel` before
// each row.
struct sheet_progress_t {
    std::atomic<int32_t> rows_written{0};
    std::atomic<bool> cancel{false};
};
enum sheet_result_t { SHEET_WRITTEN, SHEET_FAILED, SHEET_CANCELLED };
// Writes the source (at least one row) in the format ("excel" or "html") to
// target, counting and stopping as `progress` says (when given); a
// failure's reason (an errno text) goes to *error. Failed or cancelled, the
// temporary file goes and the target stays as it was; nothing is opened.
sheet_result_t sheet_write_source(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                                  const char* format, const char* target, sheet_progress_t* progress, string_t* error);

// Why the last export or write failed (an errno text), "" after a success.
// A failed write leaves the file that was there before as it was.
const char* sheet_last_error();

// The workbook of a dataset (header row in style "s1", number cells in "s2").
xmlnode_t* sheet_build(dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles);
// The workbook without the data rows (columns and the header row only), the
// table it holds, and one data row added to a table by sheet_build's rule.
xmlnode_t* sheet_build_frame(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles);
xmlnode_t* sheet_build_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles);
xmlnode_t* sheet_table_of(xmlnode_t* workbook);
void sheet_add_data_row(xmlnode_t* table, const xmlnode_t* row);
// Row k of the source (its place in the order) written as the workbook's
// row (depth 3) or the page's, the bytes node_write_xml gives the tree of
// sheet_add_data_row and its conversion, without building that tree.
enum sheet_row_form_t { SHEET_ROW_XML, SHEET_ROW_HTML };
void sheet_write_source_row(textbuf_t& out, const sheet_source_t& source, int k, sheet_row_form_t form,
                            string_t& scratch);

xmlnode_t* sheet_new_workbook();
xmlnode_t* sheet_add_worksheet(xmlnode_t* workbook, const char* name);
xmlnode_t* sheet_add_table(xmlnode_t* worksheet);
xmlnode_t* sheet_add_row(xmlnode_t* table);
void sheet_add_number(xmlnode_t* row, const char* text, const char* style);
void sheet_add_string(xmlnode_t* row, const char* text, const char* style, int merge_across, const char* note);

// Text a cell or sheet name is stored as: "&", "<", ">" and '"' as entities
// (the markup of both files); every character of 0x80 and above as a
// character reference ("&#20013;"), because spreadsheet programs that ignore
// the gb2312 declaration must still read the text; control bytes other than
// tab, LF and CR, which XML cannot carry at all, and bytes that start no
// character of the code page as "?".
void sheet_escape(const char* text, string_t& out);
// Digits with at most one ".", at least one digit and at most 15 significant
// ones (what a spreadsheet keeps without rounding).
bool sheet_is_number(const char* text);

// An element and its sub-tree, two spaces of indentation per level, CR LF
// line ends, nothing escaped. Open and close write the start tag and the end
// tag of an element with children, as node_write_xml writes them.
void node_write_xml(textbuf_t& out, const xmlnode_t* element, int depth);
void node_write_open(textbuf_t& out, const xmlnode_t* element, int depth);
void node_write_close(textbuf_t& out, const xmlnode_t* element, int depth);

// A streamed export: the file's bytes pass through a small buffer into the
// temporary file, so memory stays near the table's own size.
struct sheet_stream_t {
    textbuf_t buf;
    atomic_file_t file;
    sheet_progress_t* progress = nullptr;   // counted and asked to stop, when set
    void row_done();   // flushes once the buffer holds a megabyte
    void flush();
    // A failed write or a stop request ends the rows.
    bool stopped() const { return file.failed() || (progress && progress->cancel.load(std::memory_order_relaxed)); }
};
// The bytes of a streamed file around its data rows. Building them makes
// and drops nodes, which only the thread that owns the scene may do; the
// rows between them may then be written on any thread.
struct sheet_frame_t {
    string_t head, tail;
    sheet_row_form_t form = SHEET_ROW_XML;
};
// False (nothing made) for a format other than "excel" or "html".
bool sheet_frame_of(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                    const char* format, sheet_frame_t& frame);
void sheet_xml_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                     sheet_frame_t& frame);
void sheet_html_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                      sheet_frame_t& frame);
// The head, every row of the source (until the stream stops) and the tail.
void sheet_stream_framed(const sheet_source_t& source, const sheet_frame_t& frame, sheet_stream_t& out);
// sheet_write_source with a frame made before: it touches no node, so a
// worker thread may run it.
sheet_result_t sheet_write_framed(const sheet_source_t& source, const sheet_frame_t& frame, const char* target,
                                  sheet_progress_t* progress, string_t* error);

// The same bytes as sheet_xml_text and sheet_html_text of sheet_build's
// workbook, written a row at a time (the dataset has at least one row).
void sheet_xml_stream(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, sheet_stream_t& out);
void sheet_html_stream(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles, sheet_stream_t& out);
void sheet_xml_stream(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                      sheet_stream_t& out);
void sheet_html_stream(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                       sheet_stream_t& out);

// The bytes of each file.
void sheet_xml_text(const xmlnode_t* workbook, textbuf_t& out);
void sheet_html_text(const xmlnode_t* workbook, textbuf_t& out);

// Write the file to path (null: the export location), opening it when asked.
bool sheet_write_xml(xmlnode_t* workbook, const char* path = nullptr, sheet_open_t open = SHEET_OPEN, string_t* written = nullptr);
bool sheet_write_html(xmlnode_t* workbook, const char* path = nullptr, sheet_open_t open = SHEET_OPEN, string_t* written = nullptr);

// Tests fix the "Created" time; 0 returns to the clock.
void sheet_set_time(uint32_t seconds_since_1970);
