// table_filter_t: which rows of a table show for a typed filter text. It
// keeps the rows' shown cells as one folded text and answers each keystroke
// from it; moving the rows in and out of the table is its owner's business.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/pattern.h"
#include "common/core/string.h"

struct table_t;
struct xmlnode_t;

// How a filter text reads: empty (every row), a plain text found anywhere
// in a row's cells, or a regular expression written between slashes.
enum filter_kind_t { FILTER_NONE, FILTER_TEXT, FILTER_PATTERN, FILTER_BAD_PATTERN };

struct table_filter_t {
    // One line per row: its cells as the table shows them, ASCII letters
    // folded to lower case (never a double-byte character's second byte),
    // each cell followed by a tab and the row by a line feed.
    array_t<char> text;
    array_t<int64_t> starts;   // row i's line is text[starts[i] .. starts[i + 1])
    array_t<uint8_t> shown;    // the last answer: 1 for a row that matches
    string_t last;             // the folded text of the last answer, when it was plain
    filter_kind_t last_kind = FILTER_NONE;
    int matched = 0;        // rows of the last answer
    const char* why = "";   // for a bad pattern: what is wrong with it
    int why_at = 0;         // and where, counted in the bytes between the slashes

    // Reads the cells of `count` rows under the column keys, each formatted
    // with its column's format letter as the table draws it.
    void build(xmlnode_t* const* rows, int count, const array_t<string_t>& keys, const array_t<int32_t>& letters);
    // The same from a column table's rows in `order`: line i is row order[i].
    void build(const table_t& table, const array_t<int32_t>& order, const array_t<string_t>& keys,
               const array_t<int32_t>& letters);
    bool empty() const { return starts.count() == 0; }
    int rows() const { return starts.count() > 0 ? starts.count() - 1 : 0; }

    // Marks in `shown` the rows that match the typed text and returns how
    // the text was read; a bad pattern leaves every row shown.
    filter_kind_t apply(const char* typed);

private:
    void start(int count);
    template <typename cell_at_t>
    void make_lines(int count, int cols, const array_t<int32_t>& letters, int threads, const cell_at_t& cell_at);
    void find_text(const string_t& needle, bool narrow);
    void find_pattern(const pattern_t& pattern);
};

// Lower-cases the ASCII letters that stand alone, leaving double-byte characters whole.
void filter_fold(const char* in, int len, char* out);
