// Reading a pattern into a tree, the tree into automaton nodes, and the
// search that turns sets of nodes into states as the text asks for them.
//
//   1. character classes      2. the reader      3. the literal every match holds
//   4. the automaton nodes    5. the search
#include "common/core/pattern.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

bool is_break(unsigned c) { return c == '\t' || c == '\r' || c == '\n' || c == 0; }
bool is_lead(unsigned c) { return c >= 0x80; }
bool is_word(unsigned c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The largest repeat count, the deepest nesting, and the most nodes: what
// std::regex refused on this machine for counts, and what keeps a typed
// pattern from taking the memory of a million rows.
const int kMostRepeat = 1000;
const int kMostDepth = 200;
const int kMostNodes = 50000;

// ---------------------------------------------------------------------------
// 1. Character classes

struct bits_t {
    uint64_t w[4] = {0, 0, 0, 0};
    void add(unsigned c) { w[c >> 6] |= 1ull << (c & 63); }
    bool has(unsigned c) const { return (w[c >> 6] >> (c & 63)) & 1; }
    bool empty() const { return !(w[0] | w[1] | w[2] | w[3]); }
    bool operator==(const bits_t& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};

// The bytes that may follow a lead byte in one character.
bits_t trail_bytes()
{
    bits_t b;
    for (unsigned c = 0; c < 256; c++)
        if (!is_break(c))
            b.add(c);
    return b;
}

// A set of characters: single-byte ones (a byte of 0x80 or above standing
// for a lead byte that stands alone) and double-byte ones by lead byte.
struct cclass_t {
    bits_t single;
    bits_t pair[128];   // pair[lead - 0x80]: the trail bytes

    void add_range(unsigned lo, unsigned hi)   // codes: a byte, or lead * 256 + trail
    {
        for (unsigned c = lo; c <= hi && c < 256; c++)
            single.add(c);
        if (hi < 256)
            return;
        for (unsigned lead = std::max(lo >> 8, 0x80u); lead <= (hi >> 8) && lead < 256; lead++)
            for (unsigned t = 0; t < 256; t++) {
                const unsigned code = lead * 256 + t;
                if (!is_break(t) && code >= lo && code <= hi)
                    pair[lead - 0x80].add(t);
            }
    }
    void add(const cclass_t& o)
    {
        for (int i = 0; i < 4; i++)
            single.w[i] |= o.single.w[i];
        for (int l = 0; l < 128; l++)
            for (int i = 0; i < 4; i++)
                pair[l].w[i] |= o.pair[l].w[i];
    }
    void negate()
    {
        const bits_t trails = trail_bytes();
        for (int i = 0; i < 4; i++)
            single.w[i] = ~single.w[i];
        for (int l = 0; l < 128; l++)
            for (int i = 0; i < 4; i++)
                pair[l].w[i] = trails.w[i] & ~pair[l].w[i];
    }
    // Letters standing alone take their other case; trail bytes never do.
    void fold()
    {
        for (unsigned c = 'A'; c <= 'Z'; c++)
            if (single.has(c) || single.has(c + 32)) {
                single.add(c);
                single.add(c + 32);
            }
    }
};

// The named sets of the escapes and of [:name:], as byte tests.
bool in_named(char name, unsigned c)
{
    switch (name) {
    case 'd': return c >= '0' && c <= '9';
    case 'w': return is_word(c);
    case 's': return c == ' ' || (c >= '\t' && c <= '\r');
    default: return false;
    }
}

struct posix_name_t {
    const char* name;
    bool (*test)(unsigned c);
};

const posix_name_t kPosixNames[] = {
    {"alnum", [](unsigned c) { return is_word(c) && c != '_'; }},
    {"alpha", [](unsigned c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }},
    {"blank", [](unsigned c) { return c == ' ' || c == '\t'; }},
    {"cntrl", [](unsigned c) { return c < 32 || c == 127; }},
    {"digit", [](unsigned c) { return c >= '0' && c <= '9'; }},
    {"graph", [](unsigned c) { return c > 32 && c < 127; }},
    {"lower", [](unsigned c) { return c >= 'a' && c <= 'z'; }},
    {"print", [](unsigned c) { return c >= 32 && c < 127; }},
    {"punct", [](unsigned c) { return c > 32 && c < 127 && (!is_word(c) || c == '_'); }},
    {"space", [](unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }},
    {"upper", [](unsigned c) { return c >= 'A' && c <= 'Z'; }},
    {"xdigit", [](unsigned c) { return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'f'); }},
    {"word", [](unsigned c) { return is_word(c); }},
};

// ---------------------------------------------------------------------------
// 2. The reader: pattern text -> tree

enum tree_kind_t { T_EMPTY, T_CHAR, T_CLASS, T_CAT, T_ALT, T_REPEAT, T_TEST };

struct tree_t {
    explicit tree_t(tree_kind_t k) : kind(k) {}
    tree_kind_t kind;
    unsigned code = 0;                                // T_CHAR: a byte, or lead * 256 + trail
    int cls = -1;                                     // T_CLASS: index in classes
    int min = 0, max = 0;                             // T_REPEAT; max -1 has no bound
    pattern_t::test_t test = pattern_t::TEST_START;   // T_TEST
    std::vector<int> kids;
};

struct reader_t {
    reader_t(const unsigned char* text, int size, pattern_case_t m) : p(text), len(size), mode(m) {}
    const unsigned char* p;
    int len;
    int at = 0;
    pattern_case_t mode;
    std::vector<tree_t> trees;
    std::vector<cclass_t> classes;
    const char* why = nullptr;
    int why_at = 0;

    int fail(const char* reason)
    {
        if (!why) {
            why = reason;
            why_at = at;
        }
        return -1;
    }
    bool more() const { return at < len; }
    unsigned peek(int ahead = 0) const { return at + ahead < len ? p[at + ahead] : 0; }
    int add(tree_t t)
    {
        trees.push_back(std::move(t));
        return (int)trees.size() - 1;
    }
    int add_class(const cclass_t& c)
    {
        classes.push_back(c);
        if (mode == PATTERN_FOLD)
            classes.back().fold();
        tree_t t{T_CLASS};
        t.cls = (int)classes.size() - 1;
        return add(std::move(t));
    }

    int alternatives(int depth);
    int sequence(int depth);
    int repeated(int depth);
    int atom(int depth);
    int group(int depth);
    int bracket();
    int hex(int digits);
    // One character of a literal or a class member: its code, -1 after a
    // failure, -2 when an escape names a class (into `named`), -3 for a
    // place test (into `test`).
    int character(bool in_class, pattern_t::test_t* test);
    int escape(bool in_class, pattern_t::test_t* test);
    cclass_t named;   // the class of the last escape that named one
};

int reader_t::hex(int digits)
{
    int v = 0;
    for (int i = 0; i < digits; i++) {
        const unsigned c = peek();
        int d;
        if (c >= '0' && c <= '9')
            d = (int)(c - '0');
        else if ((c | 32) >= 'a' && (c | 32) <= 'f')
            d = (int)((c | 32) - 'a' + 10);
        else
            return fail("a hexadecimal digit is missing");
        v = v * 16 + d;
        at++;
    }
    return v;
}

// After the backslash; answers as character() does.
int reader_t::escape(bool in_class, pattern_t::test_t* test)
{
    if (!more())
        return fail("the pattern ends in a backslash");
    const unsigned c = p[at++];
    switch (c) {
    case 'd':
    case 'w':
    case 's':
    case 'D':
    case 'W':
    case 'S': {
        named = cclass_t();
        for (unsigned b = 0; b < 128; b++)
            if (in_named((char)(c | 32), b))
                named.single.add(b);
        if (c < 'a')
            named.negate();
        return -2;
    }
    case 'b':
        if (in_class)
            return '\b';
        *test = pattern_t::TEST_BORDER;
        return -3;
    case 'B':
        if (in_class)
            return fail("\\B inside a class");
        *test = pattern_t::TEST_NOT_BORDER;
        return -3;
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case '0':
        if (peek() >= '0' && peek() <= '9')
            return fail("a back reference");
        return 0;
    case 'c': {
        const unsigned l = peek() | 32;
        if (l < 'a' || l > 'z')
            return fail("\\c needs a letter");
        at++;
        return (int)(l - 'a' + 1);
    }
    case 'x': return hex(2);
    case 'u': {
        const int v = hex(4);
        if (v >= 0x80)
            return fail("\\u names a character outside ASCII");
        return v;
    }
    default:
        if (is_lead(c) && more() && !is_break(p[at]))
            return (int)(c * 256 + p[at++]);
        if ((c >= '0' && c <= '9') || (c | 32) - 'a' < 26u)
            return fail(c >= '1' && c <= '9' ? "a back reference" : "an unknown escape");
        return (int)c;
    }
}

// One character with its trail byte when it has one. A raw lead byte takes
// the raw byte after it unless that is a break byte, as in the text (a
// trail byte may well be a "\\"); an escaped one takes the next byte, or
// the next \xHH, likewise.
int reader_t::character(bool in_class, pattern_t::test_t* test)
{
    if (p[at] != '\\') {
        const unsigned c = p[at++];
        if (is_lead(c) && more() && !is_break(p[at]))
            return (int)(c * 256 + p[at++]);
        return (int)c;
    }
    at++;
    const int v = escape(in_class, test);
    if (v < 0x80 || v > 0xFF || !more())
        return v;
    if (p[at] == '\\' && peek(1) == 'x') {
        const int back = at;
        at += 2;
        const int t = hex(2);
        if (t < 0)
            return -1;
        if (!is_break((unsigned)t))
            return v * 256 + t;
        at = back;
        return v;
    }
    if (p[at] == '\\' || is_break(p[at]))
        return v;
    return v * 256 + p[at++];
}

int reader_t::alternatives(int depth)
{
    if (depth > kMostDepth)
        return fail("groups nested too deep");
    tree_t alt{T_ALT};
    for (;;) {
        const int s = sequence(depth);
        if (s < 0)
            return -1;
        alt.kids.push_back(s);
        if (peek() != '|' || !more())
            break;
        at++;
    }
    return alt.kids.size() == 1 ? alt.kids[0] : add(std::move(alt));
}

int reader_t::sequence(int depth)
{
    tree_t cat{T_CAT};
    while (more() && p[at] != '|' && p[at] != ')') {
        const int r = repeated(depth);
        if (r < 0)
            return -1;
        cat.kids.push_back(r);
    }
    if (cat.kids.empty())
        return add(tree_t{T_EMPTY});
    return cat.kids.size() == 1 ? cat.kids[0] : add(std::move(cat));
}

int reader_t::repeated(int depth)
{
    const int a = atom(depth);
    if (a < 0 || !more())
        return a;
    int min, max;
    const unsigned c = p[at];
    if (c == '*' || c == '+' || c == '?') {
        at++;
        min = c == '+' ? 1 : 0;
        max = c == '?' ? 1 : -1;
    } else if (c == '{') {
        at++;
        auto number = [&]() {
            if (!(peek() >= '0' && peek() <= '9'))
                return -1;
            int v = 0;
            while (peek() >= '0' && peek() <= '9') {
                v = std::min(v * 10 + (int)(p[at] - '0'), kMostRepeat + 1);
                at++;
            }
            return v;
        };
        min = number();
        if (min < 0)
            return fail("a \"{\" that is no repeat");
        max = min;
        if (peek() == ',') {
            at++;
            max = peek() == '}' ? -1 : number();
            if (max == -1 && peek() != '}')
                return fail("a \"{\" that is no repeat");
        }
        if (peek() != '}' || !more())
            return fail("a \"{\" that is no repeat");
        at++;
        if (min > kMostRepeat || max > kMostRepeat)
            return fail("a repeat count above 1000");
        if (max >= 0 && max < min)
            return fail("a repeat whose counts are out of order");
    } else {
        return a;
    }
    if (trees[(size_t)a].kind == T_TEST)
        return fail("a repeat of a place test");
    if (peek() == '?' && more())
        at++;
    if (more() && (p[at] == '*' || p[at] == '+' || p[at] == '?' || p[at] == '{'))
        return fail("a repeat of a repeat");
    tree_t r{T_REPEAT};
    r.min = min;
    r.max = max;
    r.kids.push_back(a);
    return add(std::move(r));
}

int reader_t::group(int depth)
{
    at++;   // the "("
    if (peek() == '?' && more()) {
        if (peek(1) != ':' || at + 1 >= len)
            return fail("look-around and named groups are not supported");
        at += 2;
    }
    const int inner = alternatives(depth + 1);
    if (inner < 0)
        return -1;
    if (!more() || p[at] != ')')
        return fail("a group is not closed");
    at++;
    return inner;
}

int reader_t::bracket()
{
    at++;   // the "["
    bool negated = false;
    if (more() && p[at] == '^') {
        negated = true;
        at++;
    }
    cclass_t set;
    for (;;) {
        if (!more())
            return fail("a class is not closed");
        if (p[at] == ']') {
            at++;
            break;
        }
        if (p[at] == '[' && at + 1 < len && (p[at + 1] == '=' || p[at + 1] == '.'))
            return fail("collating names are not supported");
        if (p[at] == '[' && at + 1 < len && p[at + 1] == ':') {
            const unsigned char* end = (const unsigned char*)memmem(p + at + 2, (size_t)(len - at - 2), ":]", 2);
            const int n = end ? (int)(end - (p + at + 2)) : -1;
            const posix_name_t* hit = nullptr;
            for (const posix_name_t& name : kPosixNames)
                if (n >= 0 && (int)std::strlen(name.name) == n && std::memcmp(name.name, p + at + 2, (size_t)n) == 0)
                    hit = &name;
            if (!hit)
                return fail("an unknown class name");
            for (unsigned b = 0; b < 128; b++)
                if (hit->test(b))
                    set.single.add(b);
            at += n + 4;
            continue;
        }
        pattern_t::test_t test;
        const int lo = character(true, &test);
        if (lo == -1)
            return -1;
        const bool range = more() && p[at] == '-' && at + 1 < len && p[at + 1] != ']';
        if (lo == -2) {
            if (range)
                return fail("a range from a class");
            set.add(named);
            continue;
        }
        if (!range) {
            set.add_range((unsigned)lo, (unsigned)lo);
            continue;
        }
        at++;   // the "-"
        const int hi = character(true, &test);
        if (hi == -1)
            return -1;
        if (hi == -2)
            return fail("a range to a class");
        if (hi < lo)
            return fail("a range whose ends are out of order");
        set.add_range((unsigned)lo, (unsigned)hi);
    }
    // Case folds before the negation, so that [^a] also refuses "A".
    if (mode == PATTERN_FOLD)
        set.fold();
    if (negated)
        set.negate();
    return add_class(set);
}

int reader_t::atom(int depth)
{
    const unsigned c = p[at];
    switch (c) {
    case '(': return group(depth);
    case ')': return fail("a \")\" without its \"(\"");
    case '[': return bracket();
    case '*':
    case '+':
    case '?':
    case '{': return fail("a repeat of nothing");
    case '.': {
        at++;
        cclass_t line_breaks;
        line_breaks.single.add('\n');
        line_breaks.single.add('\r');
        line_breaks.negate();
        return add_class(line_breaks);
    }
    case '^':
    case '$': {
        at++;
        tree_t t{T_TEST};
        t.test = c == '^' ? pattern_t::TEST_START : pattern_t::TEST_END;
        return add(std::move(t));
    }
    default: break;
    }
    pattern_t::test_t test = pattern_t::TEST_START;
    const int code = character(false, &test);
    if (code == -1)
        return -1;
    if (code == -2)
        return add_class(named);
    if (code == -3) {
        tree_t t{T_TEST};
        t.test = test;
        return add(std::move(t));
    }
    tree_t t{T_CHAR};
    t.code = (unsigned)code;
    return add(std::move(t));
}

// ---------------------------------------------------------------------------
// 3. The literal every match holds: the longest run of single characters
// found in every match, so that a search can skip the rows without it.

struct literal_t {
    bool whole = true;   // the tree matches exactly `exact`
    std::string exact;
    std::string best;   // found in every match
};

const std::string& longer(const std::string& a, const std::string& b) { return b.size() > a.size() ? b : a; }

literal_t literal_of(const reader_t& r, int t)
{
    const tree_t& tree = r.trees[(size_t)t];
    literal_t out;
    switch (tree.kind) {
    case T_EMPTY:
    case T_TEST: return out;
    case T_CHAR: {
        unsigned c = tree.code;
        if (c >= 256) {
            out.exact.push_back((char)(c >> 8));
            out.exact.push_back((char)(c & 0xFF));
        } else {
            if (r.mode == PATTERN_FOLD && c >= 'A' && c <= 'Z')
                c += 32;
            out.exact.push_back((char)c);
        }
        out.best = out.exact;
        return out;
    }
    case T_CAT: {
        std::string run;
        for (int kid : tree.kids) {
            const literal_t k = literal_of(r, kid);
            if (k.whole) {
                run += k.exact;
                continue;
            }
            out.whole = false;
            out.best = longer(longer(out.best, run), k.best);
            run.clear();
        }
        out.best = longer(out.best, run);
        if (out.whole)
            out.exact = run;
        return out;
    }
    case T_REPEAT: {
        const literal_t k = literal_of(r, tree.kids[0]);
        if (tree.min == 1 && tree.max == 1)
            return k;
        out.whole = false;
        if (tree.min >= 1)
            out.best = k.best;
        return out;
    }
    case T_CLASS:
    case T_ALT: out.whole = false; return out;
    }
    return out;
}

// ---------------------------------------------------------------------------
// 4. The automaton nodes, built from the end of the pattern backwards: each
// piece is given the node that follows it and returns the node it starts at.

struct builder_t {
    const reader_t& r;
    pattern_t& out;
    bool full = false;
    int work = 0;   // build calls: repeats of empty pieces make calls without nodes

    int32_t node(pattern_t::kind_t kind, int32_t next, int32_t next2 = -1, int32_t set = -1,
                 pattern_t::test_t test = pattern_t::TEST_START)
    {
        if ((int)out.nodes.size() >= kMostNodes) {
            full = true;
            return 0;
        }
        out.nodes.push_back(pattern_t::node_t{kind, test, set, next, next2});
        return (int32_t)out.nodes.size() - 1;
    }
    int32_t set_of(const bits_t& b)
    {
        for (size_t i = 0; i < out.sets.size(); i++)
            if (std::memcmp(out.sets[i].data(), b.w, sizeof b.w) == 0)
                return (int32_t)i;
        out.sets.push_back({b.w[0], b.w[1], b.w[2], b.w[3]});
        return (int32_t)out.sets.size() - 1;
    }
    int32_t bytes(const bits_t& b, int32_t next) { return node(pattern_t::NODE_BYTES, next, -1, set_of(b)); }
    // Either of two starts; -1 stands for a piece that never matches.
    int32_t either(int32_t a, int32_t b)
    {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        return node(pattern_t::NODE_FORK, a, b);
    }
    int32_t cclass(const cclass_t& c, int32_t next);
    int32_t build(int t, int32_t next);
};

int32_t builder_t::cclass(const cclass_t& c, int32_t next)
{
    int32_t start = -1;
    bits_t ascii, lone;
    for (unsigned b = 0; b < 256; b++)
        if (c.single.has(b))
            (b < 0x80 ? ascii : lone).add(b);
    if (!ascii.empty())
        start = either(start, bytes(ascii, next));
    if (!lone.empty())
        start = either(start, bytes(lone, node(pattern_t::NODE_TEST, next, -1, -1, pattern_t::TEST_NEXT_BREAK)));
    // Lead bytes with the same trail bytes share one pair of nodes.
    bool done[128] = {};
    for (int l = 0; l < 128; l++) {
        if (done[l] || c.pair[l].empty())
            continue;
        bits_t leads;
        for (int m = l; m < 128; m++)
            if (!done[m] && c.pair[m] == c.pair[l]) {
                leads.add((unsigned)(m + 0x80));
                done[m] = true;
            }
        start = either(start, bytes(leads, bytes(c.pair[l], next)));
    }
    if (start < 0)   // the empty class: a step no byte takes
        start = bytes(bits_t(), next);
    return start;
}

int32_t builder_t::build(int t, int32_t next)
{
    if (++work > 4 * kMostNodes)
        full = true;
    if (full)
        return 0;
    const tree_t& tree = r.trees[(size_t)t];
    switch (tree.kind) {
    case T_EMPTY: return next;
    case T_TEST: return node(pattern_t::NODE_TEST, next, -1, -1, tree.test);
    case T_CLASS: return cclass(r.classes[(size_t)tree.cls], next);
    case T_CHAR: {
        cclass_t c;
        c.add_range(tree.code, tree.code);
        if (r.mode == PATTERN_FOLD)
            c.fold();
        return cclass(c, next);
    }
    case T_CAT:
        for (size_t i = tree.kids.size(); i-- > 0;)
            next = build(tree.kids[i], next);
        return next;
    case T_ALT: {
        int32_t start = -1;
        for (size_t i = tree.kids.size(); i-- > 0;)
            start = either(build(tree.kids[i], next), start);
        return start;
    }
    case T_REPEAT: {
        const int kid = tree.kids[0];
        int32_t cur = next;
        if (tree.max < 0) {
            const int32_t loop = node(pattern_t::NODE_FORK, -1, next);
            if (full)
                return 0;
            const int32_t body = build(kid, loop);
            if (full)
                return 0;
            out.nodes[(size_t)loop].out = body;
            cur = loop;
        } else {
            for (int i = tree.min; i < tree.max && !full; i++)
                cur = either(build(kid, cur), next);
        }
        for (int i = 0; i < tree.min && !full; i++)
            cur = build(kid, cur);
        return cur;
    }
    }
    return next;
}

// Whether every match must start where the text starts.
bool anchored(const reader_t& r, int t)
{
    const tree_t& tree = r.trees[(size_t)t];
    if (tree.kind == T_TEST)
        return tree.test == pattern_t::TEST_START;
    if (tree.kind == T_CAT)
        return anchored(r, tree.kids[0]);
    if (tree.kind == T_ALT) {
        for (int kid : tree.kids)
            if (!anchored(r, kid))
                return false;
        return true;
    }
    return false;
}

}   // namespace

bool pattern_t::compile(const char* text, int len, pattern_case_t mode)
{
    nodes.clear();
    sets.clear();
    literal_bytes.clear();
    start = -1;
    class_count = 1;
    byte_class.fill(0);
    tests_start = tests_border = false;
    why = "";
    why_at = 0;
    reader_t r((const unsigned char*)text, len < 0 ? 0 : len, mode);
    const int tree = r.alternatives(0);
    if (tree >= 0 && r.more())
        r.fail("a \")\" without its \"(\"");
    if (r.why) {
        why = r.why;
        why_at = r.why_at;
        return false;
    }
    builder_t b{r, *this};
    const int32_t match = b.node(NODE_MATCH, -1);
    int32_t first = b.build(tree, match);
    // Unless anchored, a match may start after any number of whole characters.
    if (!anchored(r, tree)) {
        const int32_t loop = b.node(NODE_FORK, first, -1);
        bits_t ascii, leads;
        for (unsigned c = 0; c < 256; c++)
            (c < 0x80 ? ascii : leads).add(c);
        const int32_t after_lead =
            b.either(b.bytes(trail_bytes(), loop), b.node(NODE_TEST, loop, -1, -1, TEST_NEXT_BREAK));
        const int32_t skip = b.either(b.bytes(ascii, loop), b.bytes(leads, after_lead));
        if (!b.full)
            nodes[(size_t)loop].out2 = skip;
        first = loop;
    }
    if (b.full) {
        nodes.clear();
        sets.clear();
        why = "the pattern is too large";
        why_at = len;
        return false;
    }
    literal_bytes = literal_of(r, tree).best;
    for (const node_t& n : nodes)
        if (n.kind == NODE_TEST) {
            tests_start |= n.test == TEST_START;
            tests_border |= n.test == TEST_BORDER || n.test == TEST_NOT_BORDER;
        }
    std::map<std::string, int> signatures;
    for (unsigned c = 0; c < 256; c++) {
        std::string sig{(char)is_break(c), (char)is_lead(c), (char)is_word(c)};
        for (const std::array<uint64_t, 4>& set : sets)
            sig.push_back((char)((set[c >> 6] >> (c & 63)) & 1));
        const auto hit = signatures.emplace(sig, (int)signatures.size()).first;
        byte_class[c] = (uint8_t)hit->second;
    }
    class_count = (int)signatures.size();
    start = first;
    return true;
}

// ---------------------------------------------------------------------------
// 5. The search. A state is the set of nodes waiting for the next byte and
// what is known of the byte before; the tests between characters are
// answered when the next byte is known, so a state's step may depend on it.

// Cached states beyond which the cache starts again (a state costs 4 bytes a class).
const int kMostStates = 4096;

pattern_search_t::pattern_search_t(const pattern_t& p)
    : pattern(&p),
      width((size_t)p.class_count),
      kept_flags((uint8_t)((p.tests_start ? AT_START : 0) | (p.tests_border ? AFTER_WORD | AFTER_LEAD : 0)))
{
    seen.assign(p.nodes.size(), 0);
    reset();
}

void pattern_search_t::reset()
{
    resets++;
    next.clear();
    matches_at_end.clear();
    flags.clear();
    first.assign(1, 0);
    members.clear();
    index.clear();
    if (pattern->start < 0)
        return;
    const int32_t s = pattern->start;
    start_state = intern(&s, 1, AT_START);
}

int32_t pattern_search_t::intern(const int32_t* nodes, int count, uint8_t state_flags)
{
    state_flags &= kept_flags;
    std::string key(1, (char)state_flags);
    key.append((const char*)nodes, (size_t)count * sizeof(int32_t));
    auto hit = index.find(key);
    if (hit != index.end())
        return hit->second;
    const int32_t s = (int32_t)flags.size();
    index.emplace(std::move(key), s);
    flags.push_back(state_flags);
    matches_at_end.push_back(-1);
    members.insert(members.end(), nodes, nodes + count);
    first.push_back((uint32_t)members.size());
    next.resize(next.size() + width, kUnknown);
    return s;
}

// Follows forks and tests from the state's nodes with the next byte known
// (-1: the text ends); collects the byte nodes reached in `reached`.
bool pattern_search_t::close(int32_t s, int next_byte)
{
    const uint8_t f = flags[(size_t)s];
    const bool next_is_trail = (f & AFTER_LEAD) && next_byte >= 0 && !is_break((unsigned)next_byte);
    const bool next_word = next_byte >= 0 && !next_is_trail && is_word((unsigned)next_byte);
    const bool after_word = (f & AFTER_WORD) != 0;
    walk++;
    if (walk == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        walk = 1;
    }
    reached.clear();
    stack.assign(members.begin() + first[(size_t)s], members.begin() + first[(size_t)s + 1]);
    bool matched = false;
    while (!stack.empty()) {
        const int32_t n = stack.back();
        stack.pop_back();
        if (n < 0 || seen[(size_t)n] == walk)
            continue;
        seen[(size_t)n] = walk;
        const pattern_t::node_t& node = pattern->nodes[(size_t)n];
        switch (node.kind) {
        case pattern_t::NODE_MATCH: matched = true; break;
        case pattern_t::NODE_BYTES: reached.push_back(n); break;
        case pattern_t::NODE_FORK:
            stack.push_back(node.out2);
            stack.push_back(node.out);
            break;
        case pattern_t::NODE_TEST: {
            bool holds = false;
            switch (node.test) {
            case pattern_t::TEST_START: holds = (f & AT_START) != 0; break;
            case pattern_t::TEST_END: holds = next_byte < 0; break;
            case pattern_t::TEST_BORDER: holds = after_word != next_word; break;
            case pattern_t::TEST_NOT_BORDER: holds = after_word == next_word; break;
            case pattern_t::TEST_NEXT_BREAK: holds = next_byte < 0 || is_break((unsigned)next_byte); break;
            }
            if (holds)
                stack.push_back(node.out);
            break;
        }
        }
    }
    return matched;
}

int32_t pattern_search_t::step(int32_t s, unsigned char c)
{
    const uint8_t f = flags[(size_t)s];
    int32_t& slot = next[(size_t)s * width + pattern->byte_class[c]];
    if (close(s, c))
        return slot = kMatched;
    stepped.clear();
    for (int32_t n : reached) {
        const pattern_t::node_t& node = pattern->nodes[(size_t)n];
        const std::array<uint64_t, 4>& set = pattern->sets[(size_t)node.set];
        if ((set[c >> 6] >> (c & 63)) & 1)
            stepped.push_back(node.out);
    }
    std::sort(stepped.begin(), stepped.end());
    stepped.erase(std::unique(stepped.begin(), stepped.end()), stepped.end());
    if (stepped.empty())
        return slot = kDead;
    const bool was_trail = (f & AFTER_LEAD) && !is_break(c);
    uint8_t g = 0;
    if (!was_trail && is_lead(c))
        g |= AFTER_LEAD;
    if (!was_trail && is_word(c))
        g |= AFTER_WORD;
    if ((int)flags.size() >= kMostStates) {
        // The old states go; this step's nodes are kept aside while they do.
        held = stepped;
        reset();
        return intern(held.data(), (int)held.size(), g) * (int32_t)width;
    }
    const int32_t t = intern(stepped.data(), (int)stepped.size(), g);
    // intern() grew the table: the slot is found again.
    return next[(size_t)s * width + pattern->byte_class[c]] = t * (int32_t)width;
}

bool pattern_search_t::end_matches(int32_t s)
{
    int8_t& known = matches_at_end[(size_t)s];
    if (known < 0)
        known = close(s, -1) ? 1 : 0;
    return known == 1;
}

bool pattern_search_t::find(const char* text, int64_t len)
{
    if (pattern->start < 0)
        return false;
    return run(start_state * (int32_t)width, (const unsigned char*)text, 0, len);
}

// One text from the state whose table row starts at `row`, at byte i.
bool pattern_search_t::run(int32_t row, const unsigned char* p, int64_t i, int64_t len)
{
    const uint8_t* byte_class = pattern->byte_class.data();
    // The loop's one load per byte that depends on the one before.
    const int32_t* table = next.data();
    for (; i < len; i++) {
        int32_t t = table[row + byte_class[p[i]]];
        if (t < 0) {
            if (t == kUnknown) {
                t = step(row / (int32_t)width, p[i]);
                table = next.data();
            }
            if (t == kMatched)
                return true;
            if (t == kDead)
                return false;
        }
        row = t;
    }
    return end_matches(row / (int32_t)width);
}

void pattern_search_t::find_pair(const char* a, int64_t a_len, const char* b, int64_t b_len, bool* a_found,
                                 bool* b_found)
{
    if (pattern->start < 0) {
        *a_found = *b_found = false;
        return;
    }
    const unsigned char* pa = (const unsigned char*)a;
    const unsigned char* pb = (const unsigned char*)b;
    const uint8_t* byte_class = pattern->byte_class.data();
    const int32_t* table = next.data();
    int32_t ra = start_state * (int32_t)width, rb = ra;
    const int64_t both = a_len < b_len ? a_len : b_len;
    int64_t i = 0;
    // The two chains of loads overlap; a step either text cannot take from
    // the table (a new state, a match, the end of hope) ends the walk in step.
    for (; i < both; i++) {
        const int32_t ta = table[ra + byte_class[pa[i]]];
        const int32_t tb = table[rb + byte_class[pb[i]]];
        if ((ta | tb) < 0)
            break;
        ra = ta;
        rb = tb;
    }
    const uint32_t resets_before = resets;
    *a_found = run(ra, pa, i, a_len);
    // A cache that started again while the first went on forgot the second's state.
    *b_found = resets == resets_before ? run(rb, pb, i, b_len) : run(start_state * (int32_t)width, pb, 0, b_len);
}
