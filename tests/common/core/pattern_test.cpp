// Regular expressions: what std::regex answers for ASCII text (exact and
// ignoring case), the patterns refused, double-byte characters taken whole,
// and an automaton larger than the state cache.
#include "common/core/pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

bool finds(const pattern_t& p, const std::string& text)
{
    pattern_search_t search(p);
    return search.find(text.data(), (int64_t)text.size());
}

std::string lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

TEST(Pattern, AnswersAsStdRegexOnAscii)
{
    const char* const patterns[] = {
        "",
        "a",
        "abc",
        "^a",
        "c$",
        "^$",
        "^abc$",
        "a|b",
        "a+b",
        "x.y",
        "\\.",
        "[a-c]+",
        "[^a-z]",
        "[^]",
        "[]",
        "\\bb",
        "\\Bb",
        "o\\b",
        "\\b",
        "\\B",
        "^\\w+$",
        "\\w+\\s\\w+",
        "\\W",
        "\\S\\s\\S",
        "\\D\\d",
        "l{2}",
        "a{2,}",
        "a{1,2}c",
        "a{0,1}b",
        "(ab|x)\\]",
        "}",
        "]",
        "\\d,\\d{3}",
        "(?:a|b)c",
        "\\x41",
        "\\u0041",
        "\\t",
        "\\cJ",
        "[[:upper:]][[:lower:]]",
        "[[:punct:]]",
        "[\\\\]",
        "[.]",
        "[a-]",
        "[-a]",
        "a*?b",
        "a+?",
        "(a*)*b",
        "(a|)+c",
        "((a|b)c)+d",
        "H.*o W",
        "^(hello|help) ",
        "[^\\t]*\\t",
        "\\$",
        "\\^a",
        "[\\^]",
        "_1$",
        "(^a|c$)",
        "a\\b|\\bb",
        "(a{3})+",
        "x{0}y",
        "[\\d-]+",
        "[\\w.]+@",
    };
    const char* const lines[] = {
        "abc", "a{1",  "x]y",    "a}b",     "ab-c", "A\\B",    "a.b",    "",   "foo bar",      "b",    "Hello World_1",
        "aaa", "x\ty", "12,345", "HELP me", "ab^c", "aaaaaac", "cacbcd", "x$", "mail.me@host", "-42-", "a\tb c",
    };
    for (const char* text : patterns) {
        const std::regex exact(text, std::regex::ECMAScript);
        const std::regex folded(text, std::regex::ECMAScript | std::regex::icase);
        pattern_t p, q;
        ASSERT_TRUE(p.compile(text, (int)std::strlen(text), PATTERN_EXACT)) << text << ": " << p.why;
        ASSERT_TRUE(q.compile(text, (int)std::strlen(text), PATTERN_FOLD)) << text << ": " << q.why;
        for (const char* line : lines) {
            EXPECT_EQ(finds(p, line), std::regex_search(line, exact)) << "/" << text << "/ in " << line;
            const std::string low = lowered(line);
            EXPECT_EQ(finds(q, low), std::regex_search(low, folded)) << "/" << text << "/i in " << low;
            // The literal it skips rows by is in every text it matches.
            if (finds(q, low)) {
                EXPECT_NE(low.find(q.literal()), std::string::npos) << "/" << text << "/i in " << low;
            }
        }
        // Two texts searched side by side answer as each alone: lengths
        // differ, one may match or fail early while the other goes on.
        pattern_search_t pairs(p);
        for (const char* a : lines)
            for (const char* b : lines) {
                bool found_a = false, found_b = false;
                pairs.find_pair(a, (int64_t)std::strlen(a), b, (int64_t)std::strlen(b), &found_a, &found_b);
                EXPECT_EQ(found_a, std::regex_search(a, exact)) << "/" << text << "/ in " << a << " beside " << b;
                EXPECT_EQ(found_b, std::regex_search(b, exact)) << "/" << text << "/ in " << b << " beside " << a;
            }
    }
}

TEST(Pattern, RefusesWhatItDoesNotRead)
{
    const char* const patterns[] = {
        // std::regex takes these; the automaton cannot, or they read as something else.
        "(a)\\1",
        "(?=a)",
        "(?!a)b",
        "a**",
        "a+*",
        "a{2}{3}",
        "\\q",
        "\\e",
        "(?<n>a)",
        "[[=a=]]",
        "[[.a.]]",
        "\\u00e9",
        "[[:nosuch:]]",
        // and both refuse these.
        "a{",
        "a{1",
        "{",
        "a{,2}",
        "*",
        "+a",
        "?",
        "^*",
        "$+",
        "\\b+",
        "a{3,1}",
        "a{1001}",
        "(a",
        "(?:a",
        "a)",
        "[a",
        "[z-a]",
        "[\\d-z]",
        "[a-\\d]",
        "\\",
        "\\x4",
        "\\xg0",
        "\\u12",
        "\\c",
        "\\c1",
        "\\01",
        "[\\B]",
    };
    for (const char* text : patterns) {
        pattern_t p;
        EXPECT_FALSE(p.compile(text, (int)std::strlen(text), PATTERN_FOLD)) << text;
        EXPECT_FALSE(p.ok()) << text;
        EXPECT_STRNE(p.why, "") << text;
        // A search with a pattern that did not compile finds nothing.
        EXPECT_FALSE(finds(p, "a")) << text;
    }
    // Repeats that would build a huge automaton, or spin without building one.
    for (const char* text : {"(a{1000}){1000}", "((a?){1000}){1000}", "(((){1000}){1000}){1000}"}) {
        pattern_t p;
        EXPECT_FALSE(p.compile(text, (int)std::strlen(text), PATTERN_EXACT)) << text;
    }
    std::string deep(300, '(');
    deep += std::string(300, ')');
    pattern_t p;
    EXPECT_FALSE(p.compile(deep.data(), (int)deep.size(), PATTERN_EXACT));
}

TEST(Pattern, DoubleByteCharactersAreWhole)
{
    // B2E2 and CAD4 are two characters; 81 41 is one whose trail byte is an "A".
    struct {
        const char* pattern;
        const char* text;
        bool found;
    } const cases[] = {
        {"^.$", "\xB2\xE2", true},
        {"^..$", "\xB2\xE2", false},
        {"^..$", "\xB2\xE2\xCA\xD4", true},
        {"^.{4}$", "\xB2\xE2\xCA\xD4", false},
        {"^[^a]$", "\xB2\xE2", true},
        {"^\\W$", "\xB2\xE2", true},
        {"\\xCA\\xD4", "\xB2\xE2\xCA\xD4", true},
        {"\xCA\xD4", "\xB2\xE2\xCA\xD4", true},
        {"\\xE2\\xCA", "\xB2\xE2\xCA\xD4", false},   // halves of two characters
        {"\xE2\xCA", "\xB2\xE2\xCA\xD4", false},
        {"\\xE2", "\xB2\xE2", false},   // no match starts inside a character
        {"\\xB2", "\xB2\xE2", false},   // nor ends inside one
        {"A", "\x81\x41", false},
        {"[A-Z]", "\x81\x41", false},
        {"\\x81A", "\x81\x41", true},
        {"\x81\x41", "\x81\x41", true},
        {"\x81\x61", "\x81\x41", false},
        {"^\x95\\$", "\x95\\", true},                // a trail byte that is a backslash
        {"^\\\xB2\xE2$", "\xB2\xE2", true},          // an escaped character
        {"^\xB2\xE2+$", "\xB2\xE2\xB2\xE2", true},   // a repeat takes the whole character
        {"^\xB2\xE2+$", "\xB2\xE2\xE2", false},
        {"^[\xB2\xE2\xCA\xD4]+$", "\xCA\xD4\xB2\xE2", true},
        {"^[\xB2\xE2\xCA\xD4]+$", "\xB2\xE2\xB2", false},
        {"^[\\xB0\\xA1-\\xF7\\xFE]+$", "\xB2\xE2\xCA\xD4", true},
        {"^[\\xB0\\xA1-\\xF7\\xFE]+$",
         "\xB2\xE2"
         "a",
         false},
        {"^[^\\xB2\\xE2]$", "\xCA\xD4", true},
        {"^[^\\xB2\\xE2]$", "\xB2\xE2", false},
        {"\\bb",
         "\x81\x41"
         "b",
         true},   // the trail byte "A" is no word character
        {"\\Bb",
         "\x81\x41"
         "b",
         false},
        {"\\ba",
         "\xB2\xE2"
         "a",
         true},
        // A lead byte before a tab or at the end stands alone.
        {"^.\\t$", "\xB2\t", true},
        {"^.$", "\xB2", true},
        {"\\xB2\\t", "\xB2\t", true},
        {"\xB2\t", "\xB2\t", true},
        {"^..$", "\xB2\t", true},
    };
    for (const auto& c : cases) {
        pattern_t p;
        ASSERT_TRUE(p.compile(c.pattern, (int)std::strlen(c.pattern), PATTERN_FOLD)) << c.pattern << ": " << p.why;
        EXPECT_EQ(finds(p, c.text), c.found) << c.pattern;
    }
}

TEST(Pattern, MoreStatesThanTheCacheHolds)
{
    // The 15th character from the end is an "a": 2^15 states, far past the cache.
    const char* text = "(a|b)*a(a|b){14}$";
    pattern_t p;
    ASSERT_TRUE(p.compile(text, (int)std::strlen(text), PATTERN_EXACT));
    const std::regex reference(text, std::regex::ECMAScript);
    pattern_search_t search(p), pairs(p);
    uint32_t seed = 12345;
    std::string before;
    for (int line = 0; line < 80; line++) {
        std::string s;
        for (int i = 0; i < 120; i++) {
            seed = seed * 1103515245u + 12345u;
            s.push_back((seed >> 16) & 1 ? 'a' : 'b');
        }
        EXPECT_EQ(search.find(s.data(), (int64_t)s.size()), std::regex_search(s, reference)) << line;
        // Side by side too, with the cache starting again now and then.
        if (line % 2) {
            bool a = false, b = false;
            pairs.find_pair(before.data(), (int64_t)before.size(), s.data(), (int64_t)s.size(), &a, &b);
            EXPECT_EQ(a, std::regex_search(before, reference)) << line;
            EXPECT_EQ(b, std::regex_search(s, reference)) << line;
        }
        before = s;
    }
}

}   // namespace
