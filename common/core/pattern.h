// pattern_t: regular expressions over code page 936 text, compiled to an
// automaton whose steps are built only as a search needs them. Searching is
// pattern_search_t's, one per thread; the compiled pattern is only read.
//
// A double-byte character (a byte of 0x80 or above and the byte after it,
// unless that one is a tab, line break or NUL) is one character everywhere:
// "." and classes take it whole, a repeat repeats it whole, and a match
// never starts or ends inside one. The syntax is this regular part of
// ECMAScript's:
//   x            a character stands for itself, except ^ $ \ . * + ? ( ) [ { |
//                ("]" and "}" alone stand for themselves)
//   .            any character but a line feed or carriage return
//   [abc] [a-z] [^...]  a class of characters and ranges (double-byte ones
//                too); inside, \d \w \s \D \W \S, \b (backspace), the names
//                [:alnum:] [:alpha:] [:blank:] [:cntrl:] [:digit:] [:graph:]
//                [:lower:] [:print:] [:punct:] [:space:] [:upper:] [:xdigit:]
//                [:word:]; "-" first or last stands for itself; [] matches
//                nothing and [^] any character
//   \d \w \s     a digit, a word character [A-Za-z0-9_], white space
//                [ \t\n\v\f\r]; \D \W \S any other character
//   \t \n \v \f \r \0   the control characters they name; \cA..\cZ likewise
//   \xHH         the byte HH; \xHH\xHH naming a lead and a trail byte is one
//                double-byte character; \uHHHH for a value below 0x80
//   \ before a character that is neither a letter nor a digit: that character
//   ^ $          the start and the end of the searched text
//   \b \B        a border between a word character and another (or the
//                start or end), and any other place
//   (x) (?:x)    groups;  x|y  either
//   x* x+ x? x{n} x{n,} x{n,m}  repeats, n and m at most 1000; a trailing
//                ? (lazy) is accepted and changes nothing, since a search
//                only asks whether there is a match
// Refused, so that compile fails: back references, look-ahead and
// look-behind, named groups, other escaped letters and digits, a repeat of
// nothing, of an assertion or of a repeat, an unclosed group or class, a
// stray ")", a "{" that is no repeat, a range whose ends are out of order or
// are classes, [= and [. inside a class, and patterns nested deeper than 200
// groups or larger than 50,000 automaton nodes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Whether letters match their other case too (for a text folded to lower
// case, PATTERN_FOLD also gives a literal() that is folded).
enum pattern_case_t { PATTERN_EXACT, PATTERN_FOLD };

struct pattern_t {
    // One automaton node: a byte set to step over, a fork, a test of the
    // place between two characters, or the end of a match.
    enum kind_t : uint8_t { NODE_BYTES, NODE_FORK, NODE_TEST, NODE_MATCH };
    enum test_t : uint8_t { TEST_START, TEST_END, TEST_BORDER, TEST_NOT_BORDER, TEST_NEXT_BREAK };
    struct node_t {
        kind_t kind;
        test_t test;    // NODE_TEST only
        int32_t set;    // NODE_BYTES: index in sets
        int32_t out;    // the next node
        int32_t out2;   // NODE_FORK: the other next node
    };
    std::vector<node_t> nodes;
    std::vector<std::array<uint64_t, 4>> sets;   // 256-bit byte sets
    int32_t start = -1;
    // Bytes that no node and no test tells apart share a class, so that a
    // state's row of next states is short enough to stay in the cache.
    std::array<uint8_t, 256> byte_class{};
    int class_count = 1;
    bool tests_start = false;    // whether a test asks for the start
    bool tests_border = false;   // or for a word border
    std::string literal_bytes;   // bytes that every match holds, maybe none
    const char* why = "";        // what made compile fail
    int why_at = 0;              // and the byte offset in the pattern where

    // Reads a pattern; false (with why and why_at) when it is not one this
    // program accepts. The pattern is bytes, len of them, no NUL needed.
    bool compile(const char* text, int len, pattern_case_t mode);
    bool ok() const { return start >= 0; }
    const std::string& literal() const { return literal_bytes; }
};

// Searches with one compiled pattern; keeps the automaton's states that it
// built, so the next text is searched faster. Not to be shared by threads.
struct pattern_search_t {
    explicit pattern_search_t(const pattern_t& pattern);
    // Whether the pattern matches somewhere in text[0 .. len); "^" and "$"
    // are its two ends.
    bool find(const char* text, int64_t len);
    // The same for two texts, searched side by side: nearly twice as fast
    // while neither has matched.
    void find_pair(const char* a, int64_t a_len, const char* b, int64_t b_len, bool* a_found, bool* b_found);

private:
    // What a state knows of the bytes before it, beside its nodes.
    enum : uint8_t { AT_START = 1, AFTER_WORD = 2, AFTER_LEAD = 4 };
    static constexpr int32_t kUnknown = -1;
    static constexpr int32_t kMatched = -2;
    static constexpr int32_t kDead = -3;

    const pattern_t* pattern;
    std::vector<int32_t> next;            // state * width + class: next state * width, or one of the k values
    size_t width;                         // the pattern's class_count
    uint8_t kept_flags;                   // the flags that the pattern's tests read
    std::vector<int8_t> matches_at_end;   // per state: -1 not known yet, 0, 1
    std::vector<uint8_t> flags;           // per state
    std::vector<uint32_t> first;          // per state: its nodes are members[first[s] .. first[s + 1])
    std::vector<int32_t> members;
    std::unordered_map<std::string, int32_t> index;   // a state's flags and nodes as bytes -> state
    std::vector<uint32_t> seen;                       // per node: the walk that last reached it
    uint32_t walk = 0;
    std::vector<int32_t> stack, reached, stepped, held;
    int32_t start_state = 0;
    uint32_t resets = 0;   // times the cache started again

    void reset();
    int32_t intern(const int32_t* nodes, int count, uint8_t state_flags);
    bool close(int32_t s, int next_byte);
    int32_t step(int32_t s, unsigned char c);
    bool end_matches(int32_t s);
    bool run(int32_t row, const unsigned char* p, int64_t i, int64_t len);
};
