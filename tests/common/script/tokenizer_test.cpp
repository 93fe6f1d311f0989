// Values, their conversions and the tokenizer passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "common/core/format.h"
#include "common/script/expparse.h"
#include "common/script/value.h"

namespace {

// Returns the value's raw tagged text, so the checks see the leading "n" and all fourteen
// decimals: 3 comes back as "n3.00000000000000".
std::string num(double x)
{
    value_t v;
    value_set_number(v, x);
    return v.c_str();
}

// Builds the value straight from tagged text, which lets the cases pass tags no setter would be
// asked for, such as "x12".
std::string display(const char* v)
{
    value_t val(v);
    string_t out;
    value_display(val, out);
    return out.c_str();
}

// The result keeps its tag, so a case shows whether the cell was taken as a number ("n") or as a
// string ("s").
std::string stored(const char* text)
{
    value_t v;
    value_from_stored(text, (int)std::strlen(text), v);
    return v.c_str();
}

TEST(Value, NumberTextMatchesTheFormatterEverywhere)
{
    // The integer shortcut must give the formatter's own bytes.
    std::mt19937_64 rng(7);
    // Both signs of zero, whole numbers up to 2^53 - 1 (where a double still holds every integer
    // exactly), fractions, and 1e20, which no longer fits a 64-bit integer.
    std::vector<double> xs = {0, -0.0, 1, -1, 3, 64, 100, 1e15, 9007199254740991.0, -9007199254740991.0,
                              0.1, 0.25, -0.5, 2.5, 1.0 / 3, 1e20, 123456789.125};
    for (int i = 0; i < 2000; i++) {
        // Whole numbers from -1e12 to 1e12 - 1, then thousandths from 0 to 99.999. The seed is
        // fixed, so a failing value turns up again on the next run.
        xs.push_back((double)(int64_t)(rng() % 2000000000000ull) - 1e12);
        xs.push_back((double)(rng() % 100000) / 1000.0);
    }
    for (double x : xs) {
        char want[400];
        format_text(want, sizeof want, "n%0.14f", x);
        EXPECT_EQ(num(x), want) << x;
    }
    // The loop only proves that two routines agree; these literals pin the text itself.
    EXPECT_EQ(num(3), "n3.00000000000000");
    EXPECT_EQ(num(-0.25), "n-0.25000000000000");
}

TEST(Value, DisplayAndStoredText)
{
    // Trailing zeros go, and the point too when no decimals remain. An empty value and an unknown
    // tag both show as nothing.
    struct {
        const char* value;
        const char* shown;
    } displays[] = {
        {"n100.00000000000000", "100"}, {"n-0.25000000000000", "-0.25"}, {"n3.14000000000000", "3.14"},
        {"b1", "<true>"},               {"b0", "<false>"},               {"sabc", "abc"},
        {"s", ""},                      {"", ""},                        {"x12", ""},
    };
    for (const auto& c : displays)
        EXPECT_EQ(display(c.value), c.shown) << c.value;

    // Digits, points and minus signs alone make a number, even when malformed: "1.2.3" stores 1.2
    // and "-" stores 0. One letter keeps the whole cell a string, and an empty cell is an empty
    // string, not zero.
    struct {
        const char* cell;
        const char* value;
    } cells[] = {
        {"1234", "n1234.00000000000000"}, {"0.5", "n0.50000000000000"}, {"-7", "n-7.00000000000000"},
        {"007", "n7.00000000000000"},     {"1.2.3", "n1.20000000000000"}, {"-", "n0.00000000000000"},
        {"", "s"},                        {"abc", "sabc"},                {"12a", "s12a"},
        {"\xB0\xA1", "s\xB0\xA1"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(stored(c.cell), c.value) << c.cell;
}

TEST(Value, TrimOnlyTouchesNumberTexts)
{
    // "100" has no point, so its zeros are part of the number and stay; "a.500" keeps its zeros
    // because of the letter.
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"3.14000000000000", "3.14"}, {"2.00000000000000", "2"}, {"-0.50000000000000", "-0.5"},
                 {"100", "100"},               {"a.500", "a.500"},     {"10.", "10"}};
    for (const auto& c : cases) {
        string_t s(c.in);
        trim_number(s);
        EXPECT_STREQ(s.c_str(), c.out);
    }
}

TEST(Value, NumericConversionAndTruth)
{
    // Conversion takes the longest numeric start and ignores the rest. "0x10" therefore stops at
    // the x and gives 0, and an overflowing exponent gives infinity rather than an error.
    EXPECT_EQ(text_to_number("1.2.3"), 1.2);
    EXPECT_EQ(text_to_number("12abc"), 12);
    EXPECT_EQ(text_to_number("abc"), 0);
    EXPECT_EQ(text_to_number("0x10"), 0);   // decimal only
    EXPECT_EQ(text_to_number("1e3"), 1000);
    EXPECT_TRUE(std::isinf(text_to_number("1e999")));
    // A number is true by its whole part: 0.5 is false, -1 is true. Strings and the empty value
    // have no truth, so for them only the false return is checked.
    struct {
        const char* v;
        bool valid, truth;
    } truths[] = {{"b1", true, true},   {"b0", true, false},      {"n0.50000000000000", true, false},
                  {"n-1.00000000000000", true, true}, {"n0.00000000000000", true, false},
                  {"sx", false, false}, {"", false, false}};
    for (const auto& c : truths) {
        bool t = false;
        EXPECT_EQ(value_truth(value_t(c.v), &t), c.valid) << c.v;
        if (c.valid) {
            EXPECT_EQ(t, c.truth) << c.v;
        }
    }
}

// The cleaned text after pass 1 and the tokens the three passes leave.
struct tokens_t {
    std::string cleaned;
    std::string tokens;   // "opcode:name" per token in text order
};

// The passes must run in this order, as the later two read the text that clean leaves in the
// parser. When clean fails, as on an unclosed quote, they are not run at all.
tokens_t tokenize(const char* src)
{
    expparse_t p;
    tokens_t t;
    if (!p.clean(src, (int)std::strlen(src)))
        return {"<fail>", ""};
    t.cleaned = p.text.c_str();
    p.scan_operators();
    p.scan_words(0, p.text.length());
    for (int i = 0; i < p.nodes.count(); i++) {
        // Slots without a token are null and are skipped.
        if (!p.nodes[i])
            continue;
        if (!t.tokens.empty())
            t.tokens += " ";
        expnode_t* n = p.nodes[i];
        // A string token is shown by its tagged value, so 'it' prints as "4:sit"; the others show
        // their name, which is empty for operators.
        t.tokens += std::to_string(n->opcode) + ":" + (n->opcode == OP_STRING ? n->value.c_str() : n->name.c_str());

    }
    return t;
}

TEST(Tokenizer, Passes)
{
    struct {
        const char* src;
        const char* cleaned;
        const char* tokens;
    } cases[] = {
        {"x++", "x++", "1:x 1017: 3:1"},
        {"x += 1", "x += 1", "1:x 1017: 3:1"},
        {"a // note\nb", "a b", "1:a 1:b"},
        {"'it''s'", "  ", "4:sit 4:ss"},
        {"\"a  //b /*c\"", " ", "4:sa  //b /*c"},
        {"CodeSize Sum", "CodeSize Sum", "1:CodeSize 201:Sum"},
        {"3.5 1.2.3", "3.5 1.2.3", "3:3.5 3:1.2.3"},
        {"unsigned int x", "unsigned int x", "1:x"},
        {"p->next", "p->next", "1:p->next"},
        {"a & b && c", "a & b && c", "1:a 1:b 1011: 1:c"},
        {"a <> b != c", "a <> b != c", "1:a 1004: 1:b 1004: 1:c"},
        {"  lead\t\t tail  ", " lead tail ", "1:lead 1:tail"},
        {"a/*x*/b /*/ c", "ab c", "1:ab 1:c"},
        {"x/*/y*/z", "xy*/z", "1:xy 1001: 1002: 1:z"},
        {"a|b", "a|b", "1:a 1012: 1:b"},
        {"f(x); y", "f(x); y", "1:f 1:x 1:y"},
        {"'unclosed", "<fail>", ""},
        {"\"a'b\"", " ", "4:sa'b"},
        // A double-byte character whose second byte is a quote or a bracket
        // stays one character.
        {"\xB0\x27 + 1", "\xB0\x27 + 1", "1:\xB0\x27 1009: 3:1"},
        {"'\xB0\x27'", " ", "4:s\xB0\x27"},
        {"\xB0(x)", "\xB0(x)", "1:\xB0(x"},
    };
    for (const auto& c : cases) {
        tokens_t t = tokenize(c.src);
        EXPECT_EQ(t.cleaned, c.cleaned) << c.src;
        EXPECT_EQ(t.tokens, c.tokens) << c.src;
    }
}

TEST(Tokenizer, NumberTokensCarryTheirValue)
{
    expparse_t p;
    // The returned tree belongs to the caller, who frees it with expnode_destroy_tree before
    // compiling the next text.
    expnode_t* n = p.compile("3.5", 3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->opcode, OP_NUMBER);
    EXPECT_STREQ(n->value.c_str(), "n3.50000000000000");
    expnode_destroy_tree(n);
    n = p.compile("1.2.3", 5);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->value.c_str(), "n1.20000000000000");
    EXPECT_STREQ(n->name.c_str(), "1.2.3");
    expnode_destroy_tree(n);
}

}   // namespace
