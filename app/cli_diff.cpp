// "--diff OLD.map NEW.map": what changed between two builds, function by
// function or per group of a view, with a total; "--fail-if-grown" turns a
// growth past a budget into exit status 3 for a build job.
#include "app/cli.h"

#include "common/core/convert.h"
#include "mapfile/mapdiff.h"
#include "mapfile/mapparser.h"
#include "mapfile/sections.h"
#include "mapfile/views.h"

#include <cstdio>
#include <cstring>

namespace {

// Parses both maps into column tables, builds the chosen view of each, matches old rows with new
// ones and writes the differences with a totals object. The measure tables below name a source
// column, then the old, new and delta columns made from it; the column strings fix the output
// order and must use the same names. run_diff drives it all: the budget text is parsed before any
// map is loaded and judged only after the report is flushed. The budget always weighs the codesize
// of the function tables, whichever view is shown.
const diff_measure_t kSize[] = {{"codesize", "oldsize", "newsize", "delta"}};
const diff_measure_t kGroupMeasures[] = {{"codesize_sum", "oldsize", "newsize", "delta"},
                                         {"_count", "oldcount", "newcount", "countdelta"}};
const diff_measure_t kSegmentMeasures[] = {{"partsize", "oldsize", "newsize", "delta"},
                                           {"partcount", "oldcount", "newcount", "countdelta"}};
const diff_measure_t kSectionMeasures[] = {{"total", "oldtotal", "newtotal", "totaldelta"},
                                           {"code", "oldcode", "newcode", "codedelta"},
                                           {"data", "olddata", "newdata", "datadelta"},
                                           {"bss", "oldbss", "newbss", "bssdelta"}};
// Sections are matched on both columns together, so the same objname under two dllnames stays two
// rows.
const char* const kSectionKeys[] = {"dllname", "objname"};
const char kSectionColumns[] =
    "dllname,objname,oldtotal,newtotal,totaldelta,oldcode,newcode,codedelta,olddata,newdata,"
    "datadelta,oldbss,newbss,bssdelta,status";
const char kFunctionColumns[] = "dllname,funname,classname,objname,oldsize,newsize,delta,status";
// Rows handed to the stream per block; it bounds how many row records exist at once.
const int kStreamRows = 65536;

// A growth budget: bytes, or a percentage of the old total (num / den of it).
struct budget_t {
    bool percent = false;
    int64_t bytes = 0;
    // Kept as a fraction so that the comparison stays in integers; den is at least 1.
    int64_t num = 0, den = 1;
};

// "N" bytes, or "N%" / "N.F%" of the old total.
bool parse_budget(const char* text, budget_t& b)
{
    size_t len = text ? std::strlen(text) : 0;
    // Eighteen characters, the percent sign included, keep both parts of the fraction within 64
    // bits: a point and sixteen decimals take den to 10^18, the largest it gets.
    if (len == 0 || len > 18)
        return false;
    if (text[len - 1] != '%')
        return cli_parse_bytes(text, b.bytes);
    b.percent = true;
    b.num = 0;
    // The 100 stands for the percent sign, and each decimal multiplies it by ten: "3%" ends as 3 /
    // 100 and "2.5%" as 25 / 1000.
    b.den = 100;
    bool point = false, digits = false;
    for (size_t i = 0; i + 1 < len; i++) {
        char c = text[i];
        // A second point falls through to the rejection below, as does a sign or a blank.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            b.num = b.num * 10 + (c - '0');
            if (point)
                b.den *= 10;
            digits = true;
        } else {
            return false;
        }
    }
    // One digit on either side of the point is enough: ".5%" and "5.%" pass, "%" and ".%" do not.
    return digits;
}

// Whether growing from old_total by grown bytes passes the budget.
bool over_budget(const budget_t& b, int64_t old_total, int64_t grown)
{
    // Shrinking or staying equal never fails, even with a budget of 0.
    if (grown <= 0)
        return false;
    if (!b.percent)
        return grown > b.bytes;
    // Cross-multiplied to avoid rounding. With "2.5%" and an old total of 1000, growth of 25 gives
    // 25000 against 25000 and passes, 26 gives 26000 and is over. An old total of 0 puts any
    // growth over. The 128-bit products matter because den can be 10^18, where growth of 10 bytes
    // would already overflow 64 bits.
    return (__int128)grown * b.den > (__int128)b.num * old_total;
}

// Goes to stderr, so the report on stdout stays parseable. The share is left out when the old
// total is 0, which would otherwise be divided by. A percentage is echoed as the user typed it,
// while a byte budget is printed with grouped digits.
void budget_line(const budget_t& b, const char* text, int64_t old_total, int64_t grown)
{
    string_t by, limit;
    group_digits(grown, by);
    char share[32] = "";
    if (old_total > 0)
        std::snprintf(share, sizeof share, " (%.2f%%)", 100.0 * (double)grown / (double)old_total);
    if (b.percent)
        std::fprintf(stderr, "celdramap: the code grew by %s bytes%s, more than the budget of %s\n", by.c_str(), share,
                     text);
    else
        std::fprintf(stderr, "celdramap: the code grew by %s bytes%s, more than the budget of %s bytes\n", by.c_str(),
                     share, (group_digits(b.bytes, limit), limit.c_str()));
}

void set_number(xmlnode_t& row, const char* column, int64_t v)
{
    // The longest 64-bit value takes 20 characters with its sign, plus the terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", (long long)v);
    row.attr(column) = buf;
}

// The totals object of a comparison: the first measure's sums, then the
// number of rows of each status (kept rows or not).
void totals_row(const diff_totals_t& t, const diff_measure_t& m, xmlnode_t& row)
{
    // Index 0 is the first measure given to the comparison, so the caller must pass that same
    // measure as m.
    set_number(row, m.old_column, t.old_value[0]);
    set_number(row, m.new_column, t.new_value[0]);
    set_number(row, m.delta_column, t.new_value[0] - t.old_value[0]);
    // The names follow the order of the status counters in t.rows; reordering one without the
    // other mislabels the counts.
    static const char* const kCounts[] = {"added_count", "removed_count", "grown_count", "shrunk_count", "same_count"};
    for (int s = 0; s < 5; s++)
        set_number(row, kCounts[s], t.rows[s]);
}

int run_diff(const cli_args_t& args)
{
    // The old map arrives as the switch's value and the new one as the file, so side 0 is old and
    // side 1 new throughout.
    if (!args.value || !args.file)
        return cli_usage_error("--diff needs two MAP files, the old build's and the new one's", nullptr);
    budget_t budget;
    if (args.fail_if_grown && !parse_budget(args.fail_if_grown, budget))
        return cli_usage_error("--fail-if-grown takes bytes (N) or a share of the old code (N%), not",
                               args.fail_if_grown);
    // Without --view the pointer stays null, which the branches below treat like the function
    // table.
    const map_view_t* view = args.view ? cli_view_of(args.view) : nullptr;
    if (args.view && !view)
        return cli_usage_error("unknown view", args.view);
    const char* paths[2] = {args.value, args.file};
    // Column tables: records of two million functions cost several times their text.
    table_t functions[2];
    dataset_t views[2];
    for (int side = 0; side < 2; side++) {
        // The functions are parsed even for a section or segment view, since the segment counts
        // and the budget check need them.
        if (!parse_map(paths[side], &functions[side]))
            return cli_fail_open(paths[side], map_open_error());
        if (view && view->source == VIEW_SECTIONS) {
            if (!read_sections(paths[side], &views[side]))
                return cli_fail_open(paths[side], map_open_error());
        } else if (view && view->source == VIEW_SEGMENTS) {
            if (!read_segment_table(paths[side], &views[side]))
                return cli_fail_open(paths[side], map_open_error());
            // Supplies the partcount column that kSegmentMeasures compares.
            count_segment_functions(&views[side], functions[side], "partcount");
        } else if (view && view->source == VIEW_GROUPED) {
            query_error_t error;
            if (!map_view_group_table(*view, functions[side], nullptr, &views[side], &error))
                return cli_fail_query(error);
        }
    }
    diff_rows_t keep = args.all ? DIFF_ALL_ROWS : DIFF_CHANGED_ROWS;
    dataset_t out;
    diff_totals_t totals;
    xmlnode_t total_row;
    string_t columns;
    // Text output can't be streamed: its column widths depend on every row, so it takes the next
    // branch and holds all of them.
    if ((!view || view->source == VIEW_FUNCTIONS) && args.format != FORMAT_TEXT) {
        // Two unrelated builds give a row per function of both: written a
        // block at a time, the rows never all exist at once.
        table_stream_t stream(stdout, args.format, kFunctionColumns, true);
        diff_functions_blocks(&functions[0], &functions[1], keep, &totals, kStreamRows,
                              [&](xmlnode_t& block) { stream.rows(&block); });
        // The totals are complete only once the last block has been delivered, so they are built
        // here and passed to finish.
        totals_row(totals, kSize[0], total_row);
        stream.finish(&total_row);
    } else if (!view || view->source == VIEW_FUNCTIONS) {
        diff_functions(&functions[0], &functions[1], keep, &out, &totals);
        columns = kFunctionColumns;
        totals_row(totals, kSize[0], total_row);
    } else if (view->source == VIEW_SECTIONS) {
        diff_groups(&views[0], &views[1], kSectionKeys, 2, kSectionMeasures, 4, keep, &out, &totals);
        columns = kSectionColumns;
        totals_row(totals, kSectionMeasures[0], total_row);
    } else {
        // The group's key is the view's first column (partname for the segments).
        const char* key = view->source == VIEW_SEGMENTS ? "partname" : view->mode;
        // Both tables hold two measures, which the literal 2 in the call below relies on.
        const diff_measure_t* measures = view->source == VIEW_SEGMENTS ? kSegmentMeasures : kGroupMeasures;
        diff_groups(&views[0], &views[1], &key, 1, measures, 2, keep, &out, &totals);
        columns.format("%s,oldsize,newsize,delta,oldcount,newcount,countdelta,status", key);
        totals_row(totals, measures[0], total_row);
    }
    // Columns are still empty when the rows were streamed, and this keeps a second table from
    // being written.
    if (!columns.empty())
        write_table(stdout, args.format, &out, columns.c_str(), &total_row);
    // A failed write returns 1 before the budget is looked at, so status 3 means the report went
    // out.
    if (std::fflush(stdout) != 0)
        return 1;
    if (!args.fail_if_grown)
        return 0;
    // Summed from the function tables rather than from the view's totals, so the verdict is the
    // same for any --view.
    int64_t old_total = table_total(functions[0], "codesize");
    int64_t grown = table_total(functions[1], "codesize") - old_total;
    if (!over_budget(budget, old_total, grown))
        return 0;
    budget_line(budget, args.fail_if_grown, old_total, grown);
    return kExitOverBudget;
}

// Constructing this static object registers the switch.
cli_command_t g_diff(
    "--diff", CLI_TAKES_VALUE, run_diff,
    "--diff OLD.map NEW.map           what grew or shrank between two builds (--view MODE: per group)");

}   // namespace
