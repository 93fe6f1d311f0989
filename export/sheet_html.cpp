// The HTML page: the workbook table converted into a page in the style a
// spreadsheet writes when it saves a sheet as HTML.
#include "export/sheet.h"

#include <cstdlib>
#include <cstring>

namespace {
// Column and row sizes: points to pixels (k1) and to the width unit of the
// office block (k2), truncated toward zero.
const double kPixelsPerPoint = 99.0 / 74.0;
// Both factors go through set_scaled or the same cast: a column of 54 points gives 54 * 99 / 74 =
// 72.24, so 72 pixels, and 54 * 1810 / 37 = 2641.6, so 2641 width units.
const double kWidthUnitsPerPoint = 1810.0 / 37.0;

// One rule of the style sheet. build_head walks the declarations until it meets the null, so a
// rule may hold at most 23 of them; a 24th would leave no room for the terminator. At least one is
// needed as well, since the braces are written together with the first and last declaration.
struct css_rule_t {
    const char* selector;
    const char* declarations[24];   // null-terminated
};

// 宋体 and 常规 in GB2312.
#define SONGTI "\xCB\xCE\xCC\xE5"
// Written as byte escapes so that the output does not depend on the encoding of this source file.
// The macros are string literals, which the compiler joins with the literals beside them, as in
// "font-family:" SONGTI ";".
#define CHANGGUI "\xB3\xA3\xB9\xE6"

// Written to the page in this order, with each string bringing its own semicolon. The td rule is
// the base look of every cell; the class rules that append_style_rule adds afterwards override
// single properties of it, because a class selector outranks an element selector.
const css_rule_t kFixedRules[] = {
    {"table", {"mso-displayed-decimal-separator:\"\\.\";", "mso-displayed-thousand-separator:\"\\,\";", nullptr}},
    {"@page", {"margin:1.0in .75in 1.0in .75in;", "mso-header-margin:.5in;", "mso-footer-margin:.5in;", nullptr}},
    {"tr", {"mso-height-source:auto;", "mso-ruby-visibility:none;", nullptr}},
    {"col", {"mso-width-source:auto;", "mso-ruby-visibility:none;", nullptr}},
    {"br", {"mso-data-placement:same-cell;", nullptr}},
    {".style0",
     {"mso-number-format:General;", "text-align:general;", "vertical-align:bottom;", "white-space:nowrap;",
      "mso-rotate:0;", "mso-background-source:auto;", "mso-pattern:auto;", "color:windowtext;", "font-size:12.0pt;",
      "font-weight:400;", "font-style:normal;", "text-decoration:none;", "font-family:" SONGTI ";",
      "mso-generic-font-family:auto;", "mso-font-charset:134;", "border:none;", "mso-protection:locked visible;",
      "mso-style-name:" CHANGGUI ";", "mso-style-id:0;", nullptr}},
    {"td",
     {"mso-style-parent:style0;", "padding-top:1px;", "padding-right:1px;", "padding-left:1px;", "mso-ignore:padding;",
      "color:windowtext;", "font-size:12.0pt;", "font-weight:400;", "font-style:normal;", "text-decoration:none;",
      "font-family:" SONGTI ";", "mso-generic-font-family:auto;", "mso-font-charset:134;", "mso-number-format:General;",
      "text-align:general;", "vertical-align:bottom;", "border:none;", "mso-background-source:auto;", "mso-pattern:auto;",
      "mso-protection:locked visible;", "white-space:nowrap;", "mso-rotate:0;", nullptr}},
    {"ruby", {"ruby-align:left;", nullptr}},
    {"rt",
     {"color:windowtext;", "font-size:9.0pt;", "font-weight:400;", "font-style:normal;", "text-decoration:none;",
      "font-family:" SONGTI ";", "mso-generic-font-family:auto;", "mso-font-charset:134;", "mso-char-type:none;",
      "display:none;", nullptr}},
};

// The office block: an element per line, one space of indentation per level.
struct office_line_t {
    int level;
    const char* name;
    const char* text;   // null: an element with children (closed by a later {level, name, null} with closing set)
    // build_head writes each line from its kind alone and does not pair openings with closings, so
    // the table itself must keep the nesting right: every 0 needs a later 1 with the same name and
    // level.
    int kind;           // 0 open, 1 close, 2 leaf with text, 3 empty leaf
};

const office_line_t kOfficeBlock[] = {
    {1, "x:ExcelWorkbook", nullptr, 0},
    {2, "x:ExcelWorksheets", nullptr, 0},
    {3, "x:ExcelWorksheet", nullptr, 0},
    {4, "x:Name", "Sheet1", 2},
    {4, "x:WorksheetOptions", nullptr, 0},
    {5, "x:DefaultRowHeight", "285", 2},
    {5, "x:PageBreakZoom", "183", 2},
    {5, "x:Selected", nullptr, 3},
    {5, "x:Panes", nullptr, 0},
    {6, "x:Pane", nullptr, 0},
    {7, "x:Number", "1", 2},
    {7, "x:ActiveRow", "1", 2},
    {6, "x:Pane", nullptr, 1},
    {5, "x:Panes", nullptr, 1},
    {5, "x:ProtectContents", "False", 2},
    {5, "x:ProtectObjects", "False", 2},
    {5, "x:ProtectScenarios", "False", 2},
    {4, "x:WorksheetOptions", nullptr, 1},
    {3, "x:ExcelWorksheet", nullptr, 1},
    {2, "x:ExcelWorksheets", nullptr, 1},
    {2, "x:WindowHeight", "7005", 2},
    {2, "x:WindowWidth", "13275", 2},
    {2, "x:WindowTopX", "120", 2},
    {2, "x:WindowTopY", "60", 2},
    {2, "x:TabRatio", "150", 2},
    {2, "x:ProtectStructure", "False", 2},
    {2, "x:ProtectWindows", "False", 2},
    {1, "x:ExcelWorkbook", nullptr, 1},
};

// A null node reads the same as a node without the attribute.
const char* attr_of(const xmlnode_t* n, const char* key) { return n ? n->attr_or_null(key) : nullptr; }

// A missing attribute matches no value, not even an empty one. The comparison is exact and
// case-sensitive.
bool attr_is(const xmlnode_t* n, const char* key, const char* value)
{
    const char* v = attr_of(n, key);
    return v && std::strcmp(v, value) == 0;
}

// Turns one workbook style into a class rule. The style's ID becomes the class name, and
// convert_table copies each cell's ss:StyleID into its class attribute, which is how a cell finds
// its rule. Only what differs from the td rule is written.
void append_style_rule(string_t& head, const xmlnode_t* style)
{
    head.append(".");
    head.append(attr_of(style, "ss:ID"));
    head.append("\n  {mso-style-parent:style0;\n");
    // Values without a line here write nothing, so the cell keeps text-align:general and
    // vertical-align:bottom from the td rule.
    if (const xmlnode_t* a = style->child_by_name("Alignment")) {
        if (attr_is(a, "ss:Horizontal", "Right"))
            head.append("  text-align:right;\n");
        if (attr_is(a, "ss:Horizontal", "Center"))
            head.append("  text-align:center;\n");
        if (attr_is(a, "ss:Vertical", "Center"))
            head.append("  vertical-align:middle;\n");
        if (attr_is(a, "ss:VerticalText", "1"))
            head.append("  layout-flow:vertical;\n");
    }
    if (const xmlnode_t* borders = style->child_by_name("Borders")) {
        // Only the position of a border is read. Whatever line style or weight the workbook gives
        // it, the page gets a thin solid line on that side.
        static const char* const kSides[][2] = {{"Bottom", "  border-bottom:0.5pt solid windowtext;\n"},
                                                {"Left", "  border-left:0.5pt solid windowtext;\n"},
                                                {"Right", "  border-right:0.5pt solid windowtext;\n"},
                                                {"Top", "  border-top:0.5pt solid windowtext;\n"}};
        for (const xmlnode_t* b : borders->children)
            for (auto& side : kSides)
                if (attr_is(b, "ss:Position", side[0]))
                    head.append(side[1]);
    }
    if (const xmlnode_t* interior = style->child_by_name("Interior")) {
        // The colour is copied unchanged, so the workbook has to hold it in a form CSS also
        // accepts, such as #RRGGBB.
        if (const char* colour = attr_of(interior, "ss:Color")) {
            head.append("  background:");
            head.append(colour);
            head.append(";\n");
        }
    }
    head.append("  }\n");
}

// Builds the content of the head element as one string with its tags already in it. It can be
// stored as node text because node_write_xml escapes nothing.
void build_head(string_t& head, const xmlnode_t* styles)
{
    head.append("<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">\n<style>\n<!--");
    for (const css_rule_t& r : kFixedRules) {
        head.append(r.selector);
        head.append("\n");
        // The opening brace goes before the first declaration and the closing one after the last,
        // found by looking one entry ahead. A rule with a single declaration gets both: "br", then
        // a tab and "{mso-data-placement:same-cell;}".
        for (int i = 0; r.declarations[i]; i++) {
            head.append("\t");
            if (i == 0)
                head.append("{");
            head.append(r.declarations[i]);
            if (!r.declarations[i + 1])
                head.append("}");
            head.append("\n");
        }
    }
    // The Default style gets no class, as the fixed td rule already stands for it. Without a
    // Styles element the page has the fixed rules only.
    if (styles)
        for (const xmlnode_t* s : styles->children)
            if (s->name.equals("Style") && !attr_is(s, "ss:ID", "Default"))
                append_style_rule(head, s);
    head.append("-->\n</style>\n");
    // A conditional comment: Office 2000 and later read the XML inside it, while browsers skip it
    // as an ordinary comment.
    head.append("<!--[if gte mso 9]><xml>\n");
    for (const office_line_t& l : kOfficeBlock) {
        for (int i = 0; i < l.level; i++)
            head.append(" ");
        head.append(l.kind == 1 ? "</" : "<");
        head.append(l.name);
        // An empty leaf is complete with "/>", so the rest of the loop, which would end the tag
        // again, is skipped.
        if (l.kind == 3) {
            head.append("/>\n");
            continue;
        }
        head.append(">");
        if (l.kind == 2) {
            head.append(l.text);
            head.append("</");
            head.append(l.name);
            head.append(">");
        }
        head.append("\n");
    }
    head.append("</xml><![endif]-->\n");
}

// "%d" of the integer part of the attribute's number times factor.
void set_scaled(xmlnode_t* n, const char* key, const char* number, double factor)
{
    // strtod reads the leading number and yields 0 for text that has none; the cast then drops the
    // fraction. A height of 14.25 points becomes 14.25 * 99 / 74 = 19.06, written as "19".
    string_t v;
    v.format("%d", (int)(std::strtod(number, nullptr) * factor));
    n->attr(key).swap(v);
}

// SpreadsheetML counts the additional columns or cells, HTML the total including the first:
// ss:MergeAcross "2" becomes colspan "3".
void set_plus_one(xmlnode_t* n, const char* key, const char* number)
{
    string_t v;
    v.format("%d", std::atoi(number) + 1);
    n->attr(key).swap(v);
}

// Takes the first worksheet whose first child is a Table. A worksheet that starts with something
// else is passed over, and null comes back when none fits.
const xmlnode_t* find_table(const xmlnode_t* workbook)
{
    for (const xmlnode_t* c : workbook->children)
        if (c->name.equals("Worksheet") && c->child_count() > 0 && c->child(0)->name.equals("Table"))
            return c->child(0);
    return nullptr;
}

// Adds a col for each Column and a tr for each Row, in source order, and ignores other elements.
// In a streamed export only the columns and the header row pass through here;
// sheet_write_source_row writes the data rows directly and must give the same bytes, so a change
// to the markup of a row or cell belongs in both places.
void convert_table(const xmlnode_t* source, xmlnode_t* table)
{
    for (const xmlnode_t* e : source->children) {
        if (e->name.equals("Column")) {
            xmlnode_t* col = new xmlnode_t("col", table);
            if (const char* w = attr_of(e, "ss:Width")) {
                set_scaled(col, "width", w, kPixelsPerPoint);
                string_t style;
                // The width appears in three units: pixels in the attribute, width units in
                // mso-width-alt, and the original point text unchanged. For "54" that is width 72
                // and "mso-width-alt:2641;width:54pt".
                style.format("mso-width-source:userset;mso-width-alt:%d;width:%spt",
                             (int)(std::strtod(w, nullptr) * kWidthUnitsPerPoint), w);
                col->attr("style").swap(style);
            }
            if (const char* span = attr_of(e, "ss:Span"))
                set_plus_one(col, "span", span);
        } else if (e->name.equals("Row")) {
            xmlnode_t* tr = new xmlnode_t("tr", table);
            if (const char* h = attr_of(e, "ss:Height")) {
                set_scaled(tr, "height", h, kPixelsPerPoint);
                string_t style("height:");
                style.append(h);
                style.append("pt");
                tr->attr("style").swap(style);
            }
            for (const xmlnode_t* cell : e->children) {
                if (!cell->name.equals("Cell"))
                    continue;
                const xmlnode_t* data = cell->child_by_name("Data");
                // nowrap has no value, so it travels as part of the element name instead of as an
                // attribute.
                xmlnode_t* td = new xmlnode_t("td nowrap", tr);
                if (data && attr_is(data, "ss:Type", "Number"))
                    td->attr("align") = "right";
                if (const char* cls = attr_of(cell, "ss:StyleID"))
                    td->attr("class") = cls;
                if (const char* down = attr_of(cell, "ss:MergeDown"))
                    set_plus_one(td, "rowspan", down);
                if (const char* across = attr_of(cell, "ss:MergeAcross"))
                    set_plus_one(td, "colspan", across);
                // The text was escaped when the cell was stored, so it is copied as it is;
                // escaping it again would show the entities to the reader. A cell without Data
                // still yields its td, which keeps the later cells in their columns.
                if (data)
                    td->text = data->text;
            }
        }
    }
}
}

namespace {
// The page around the table: html > head, body > table.
xmlnode_t* new_page(const xmlnode_t* workbook, xmlnode_t** table_out)
{
    // The caller owns the returned page and deletes it. *table_out points into that tree and goes
    // with it. The head must be added before the body, because sheet_html_frame picks them as
    // children 0 and 1.
    xmlnode_t* page = new xmlnode_t("html");
    page->attr("xmlns:o") = "urn:schemas-microsoft-com:office:office";
    page->attr("xmlns:x") = "urn:schemas-microsoft-com:office:excel";
    page->attr("xmlns") = "http://www.w3.org/TR/REC-html40";
    xmlnode_t* head = new xmlnode_t("head", page);
    build_head(head->text, workbook->child_by_name("Styles"));
    xmlnode_t* body = new xmlnode_t("body", page);
    xmlnode_t* table = new xmlnode_t("table", body);
    table->attr("border") = "0";
    table->attr("cellpadding") = "0";
    table->attr("cellspacing") = "0";
    table->attr("style") = "border-collapse: collapse;";
    *table_out = table;
    return page;
}
}

// Builds the whole page in memory and leaves the workbook untouched. When find_table finds
// nothing, the page is still written, with an empty table.
void sheet_html_text(const xmlnode_t* workbook, textbuf_t& out)
{
    xmlnode_t* table = nullptr;
    xmlnode_t* page = new_page(workbook, &table);
    if (const xmlnode_t* source = find_table(workbook))
        convert_table(source, table);
    node_write_xml(out, page, 0);
    delete page;
}

// Splits the page at the point where the data rows belong: head ends after the header row, tail
// starts with the table's end tag. The frame workbook has no data rows, so both parts stay small
// whatever the size of the source.
void sheet_html_frame(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                      sheet_frame_t& frame)
{
    xmlnode_t* wb = sheet_build_frame(source, sheet_name, titles);
    xmlnode_t* table = nullptr;
    xmlnode_t* page = new_page(wb, &table);
    convert_table(sheet_table_of(wb), table);
    xmlnode_t* body = page->child(1);
    textbuf_t head, tail;
    // The depths (page 0, head and body 1, table 2, columns and rows 3) repeat what node_write_xml
    // reaches by recursion from the page. A different depth would change the indentation, and the
    // streamed file would no longer equal the one from sheet_html_text.
    node_write_open(head, page, 0);
    node_write_xml(head, page->child(0), 1);
    node_write_open(head, body, 1);
    node_write_open(head, table, 2);
    for (const xmlnode_t* c : table->children)
        node_write_xml(head, c, 3);
    // End tags go from the innermost element outwards.
    node_write_close(tail, table, 2);
    node_write_close(tail, body, 1);
    node_write_close(tail, page, 0);
    head.take_string(frame.head);
    tail.take_string(frame.tail);
    // Tells sheet_stream_framed to write the rows in the page's form; the default is the
    // workbook's.
    frame.form = SHEET_ROW_HTML;
    // The frame now holds plain strings and needs neither tree, which is what lets another thread
    // write the rows.
    delete page;
    delete wb;
}

// Makes the frame and writes the rows in one call, so it has to run on the thread that may create
// and drop nodes.
void sheet_html_stream(const sheet_source_t& source, const char* sheet_name, strmap_t<string_t>& titles,
                       sheet_stream_t& out)
{
    sheet_frame_t frame;
    sheet_html_frame(source, sheet_name, titles, frame);
    sheet_stream_framed(source, frame, out);
}

// Wraps the dataset as a source, whose records are then written in their own order.
void sheet_html_stream(const dataset_t* dataset, const char* sheet_name, strmap_t<string_t>& titles,
                       sheet_stream_t& out)
{
    sheet_html_stream(sheet_source_t::of(dataset), sheet_name, titles, out);
}
