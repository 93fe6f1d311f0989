// The compiler: tree shapes, binding order and the error log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script_helpers.h"

namespace {

// Feeds source text to the script parser and checks what it hands back: the tree, compared as a
// text dump, the error log, compared byte for byte, and the user function table in the context.
// The compile helper serves the short cases; tests that need the tree itself, or a parser without
// a context, call expparse_t directly and must free the root with expnode_destroy_tree. Blank and
// malformed sources both give a null root, so only the log tells them apart.
const std::string kSep = "  |  ";
const std::string kLinkError = "parse opcode double-link error!" + kSep +
                               "\xBD\xE2\xCE\xF6\xB2\xD9\xD7\xF7\xB7\xFB\xCB\xAB\xCF\xF2\xC1\xB4\xBD\xD3\xB3\xF6\xB4\xED!"
                               "\xB6\xE0\xD3\xE0\xB2\xD9\xD7\xF7\xB7\xFB.";
const std::string kMergeError = "parse opcode double-link merge error!" + kSep +
                                "\xBD\xE2\xCE\xF6\xB2\xD9\xD7\xF7\xB7\xFB\xCB\xAB\xCF\xF2\xC1\xB4\xBD\xD3\xBA\xCF\xB2\xA2"
                                "\xB3\xF6\xB4\xED!\xB6\xE0\xD3\xE0\xB1\xE4\xC1\xBF\xBB\xF2\xB3\xA3\xCA\xFD.";
const std::string kBracketError = "() unpair!" + kSep + "\xC0\xA8\xBA\xC5\xB2\xBB\xC6\xA5\xC5\xE4!";
const std::string kQuoteError = "bracket unpair!" + kSep + "\xD2\xFD\xBA\xC5\xB2\xBB\xC6\xA5\xC5\xE4!";

struct compiled_t {
    std::string tree;   // dump, or "null"
    std::string log;
};

enum log_mode_t { WITH_LOG, WITHOUT_LOG };

// The tree is dumped and the log copied into strings before the root is freed and ctx goes out of
// scope, so the result owns all it holds. With WITHOUT_LOG the parser never sees ctx, and log
// stays empty.
compiled_t compile(const std::string& src, log_mode_t mode = WITH_LOG)
{
    expctx_t ctx;
    expparse_t p;
    p.context = mode == WITH_LOG ? &ctx : nullptr;
    expnode_t* root = p.compile(src.data(), (int)src.size());
    compiled_t out{root ? dump_tree(root) : "null", ctx.error.c_str()};
    expnode_destroy_tree(root);
    return out;
}

TEST(Compiler, TreeShapes)
{
    // A dump reads (operator left right), with _ for an absent child and # before a number. A
    // unary operand sits on the right. For if and for, the body is the left child and the
    // condition or loop header the right. Grouping follows this parser's own precedence: a / b * c
    // becomes (/ a (* b c)), so 12 / 2 * 3 would divide 12 by 6.
    struct {
        const char* src;
        const char* tree;
    } cases[] = {
        {"count(*)", "(count _ (*))"},
        {"COUNT(*)", "(COUNT _ (*))"},
        {"a * (-b)", "(* a (neg _ b))"},
        {"x = -1", "(= x (neg _ #1))"},
        {"a < -1", "(< a (neg _ #1))"},
        {"f(-1)", "(fn:f _ (neg _ #1))"},
        {"-a + b", "(+ (neg _ a) b)"},
        {"a - b - c", "(- (- a b) c)"},
        {"a - b + c", "(+ (- a b) c)"},
        {"a = b = c", "(= (= a b) c)"},
        {"a + 1 == 3", "(+ a (== #1 #3))"},
        {"a / b * c", "(/ a (* b c))"},
        {"not a and b", "(and (! _ a) b)"},
        {"a or b and c", "(or a (and b c))"},
        {"f(a, b,)", "(fn:f _ (, (, a b) _))"},
        {"x = 1; y = 2", "(; (= x #1) (= y #2))"},
        {"a; b; c", "(; (; a b) c)"},
        {"\"ab\" \"cd\"", "'abcd'"},
        {"'a' 'b' 'c'", "'abc'"},
        {"if (a > 1) b = 2", "(if (= b #2) (> a #1))"},
        {"if (a) {b = 1; c = 2}", "(if (; (= b #1) (= c #2)) a)"},
        {"for (i = 0; i < 3; i += 1) s += 2", "(for (+= s #2) (; (; (= i #0) (< i #3)) (+= i #1)))"},
        {"x++", "(+= x #1)"},
        {"f(x) { return x * 2; }", "(fn:f (return _ (* x #2)) x)"},
        {"sum(codesize) / count(*)", "(/ (sum _ codesize) (count _ (*)))"},
        {"((((a))))", "a"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"unsigned int x = 3", "(= x #3)"},
        {"sqrt(16) + 1", "(+ (sqrt _ #16) #1)"},
        {"", "null"},
        {"   // only a comment\n /* and another */ ", "null"},
        {"()", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compile(c.src, WITHOUT_LOG).tree, c.tree) << c.src;
}

TEST(Compiler, Errors)
{
    // Link errors come from operators short of an operand, merge errors from operands with no
    // operator between them. A minus straight after * counts as binary, so a * -b fails while a *
    // (-b) compiles.
    struct {
        const char* src;
        const std::string& log;
    } cases[] = {
        {"a * -b", kLinkError},     {"a || b", kLinkError},      {"x = ", kLinkError},
        {"+", kLinkError},          {"a + * b", kLinkError},     {"x = 1; y = ; z = 2", kLinkError},
        {"x = 1 y = 2", kMergeError}, {"1 2", kMergeError},      {"if (a) b c", kMergeError},
        {"(a", kBracketError},      {"a)", kBracketError},       {"{(a}", kBracketError},
        {"f(x))(", kBracketError},  {"'abc", kQuoteError},       {"x = \"abc' + 1", kQuoteError},
    };
    // The log is compared whole, so a source that logged its message twice, or a second message
    // after it, would fail here.
    for (const auto& c : cases) {
        compiled_t r = compile(c.src);
        EXPECT_EQ(r.tree, "null") << c.src;
        EXPECT_EQ(r.log, c.log) << c.src;
    }
    // A bracket may close with the other kind.
    EXPECT_EQ(compile("(a}").tree, "a");
    // Without a context the results are the same and nothing is logged.
    expparse_t p;
    // The length is passed explicitly and leaves out the terminating zero: 18 characters here, 2
    // below.
    EXPECT_EQ(p.compile("x = 1; y = ; z = 2", 18), nullptr);
    EXPECT_EQ(p.compile("(a", 2), nullptr);
}

TEST(Compiler, FunctionTables)
{
    expctx_t ctx;
    expparse_t p;
    p.context = &ctx;
    const char def_src[] = "f(x) { return x * 2; }";
    expnode_t* def = p.compile(def_src, (int)std::strlen(def_src));
    ASSERT_EQ(ctx.user_functions.count(), 1);
    EXPECT_STREQ(ctx.user_functions.key(0).c_str(), "f");
    // The table holds the same pointer that compile returned, not a second tree. It is therefore
    // freed once, below, and f must not be called through ctx after that.
    EXPECT_EQ(ctx.user_functions.value(0), def);
    EXPECT_EQ(def->opcode, OP_FUNCTION);
    EXPECT_STREQ(ctx.error.c_str(), "");
    expnode_destroy_tree(def);

    // Brackets are handled rightmost first, so h() is met before g(3); the
    // tree comes back all the same.
    compiled_t r = compile("y = g(1) + sin(2) + g(3) + h()");
    // The helper makes a new context, so nothing defined above is known here. g is called twice
    // but logged once, sin is not logged, and the messages follow each other with no separator.
    EXPECT_NE(r.tree, "null");
    EXPECT_EQ(r.log, "undefine user function!h" + kSep + "\xCE\xB4\xB6\xA8\xD2\xE5\xD3\xC3\xBB\xA7\xBA\xAF\xCA\xFD!h" +
                         "undefine user function!g" + kSep + "\xCE\xB4\xB6\xA8\xD2\xE5\xD3\xC3\xBB\xA7\xBA\xAF\xCA\xFD!g");
}

TEST(Compiler, HostileSourcesStayBounded)
{
    // Deep nesting, long statements, many statements, operators alone: each
    // either compiles or fails cleanly, in linear time.
    std::string deep = std::string(10000, '(') + "a" + std::string(10000, ')');
    EXPECT_EQ(compile(deep).tree, "a");
    std::string negs;
    for (int i = 0; i < 10000; i++)
        negs += "-(";
    negs += "1" + std::string(10000, ')');
    // One parser with no context compiles the next three sources in turn, so state left over from
    // one would show in the next. The trees are only checked for null and freed, never dumped.
    expparse_t p;
    expnode_t* t = p.compile(negs.data(), (int)negs.size());
    ASSERT_NE(t, nullptr);
    expnode_destroy_tree(t);
    std::string sum = "x = 1";
    // Each round adds 4 bytes to the initial 5, so the loop ends after 262143 additions, all in
    // one statement.
    while (sum.size() < (1 << 20))
        sum += " + 1";
    t = p.compile(sum.data(), (int)sum.size());
    ASSERT_NE(t, nullptr);
    expnode_destroy_tree(t);
    std::string many;
    // At 5 bytes a round this makes 209716 rounds of two statements each. The minus follows a
    // semicolon, so it is unary and needs no brackets.
    while (many.size() < (1 << 20))
        many += "a;-b;";
    t = p.compile(many.data(), (int)many.size());
    ASSERT_NE(t, nullptr);
    expnode_destroy_tree(t);
    // The three failing inputs can go through the helper, since a null root leaves nothing to
    // dump. Each must still log its message just once, however many brackets or operators are at
    // fault.
    std::string open(1 << 20, '(');
    EXPECT_EQ(compile(open).log, kBracketError);
    std::string ops(1 << 20, '*');
    EXPECT_EQ(compile(ops).log, kLinkError);
    std::string quote = "'" + std::string(1 << 20, 'x');
    EXPECT_EQ(compile(quote).log, kQuoteError);
}

}   // namespace
