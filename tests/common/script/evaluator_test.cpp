// The evaluator: operator value rules, statements, functions, aggregates
// and the limits for outside text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/core/log.h"
#include "script_helpers.h"
#include "tests/support/log_capture.h"

namespace {

// Compiles and runs a script in ctx; the tree stays alive in the fixture.
struct script_t {
    expctx_t ctx;
    std::vector<expnode_t*> trees;
    ~script_t()
    {
        for (expnode_t* t : trees)
            expnode_destroy_tree(t);
    }
    expnode_t* compile(const std::string& src)
    {
        expparse_t p;
        p.context = &ctx;
        expnode_t* t = p.compile(src.data(), (int)src.size());
        if (t)
            trees.push_back(t);
        return t;
    }
    // "fail", or the root's value.
    std::string eval(const std::string& src)
    {
        expnode_t* t = compile(src);
        if (!t)
            return "nocompile";
        return run(t, ctx) ? t->value.c_str() : "fail";
    }
    std::string var(const char* name)
    {
        int i = ctx.variables.find(name);
        return i < 0 ? "<missing>" : ctx.variables.value(i).c_str();
    }
};

TEST(Evaluator, OperatorValues)
{
    struct {
        const char* src;
        const char* value;
    } cases[] = {
        {"1 + 2", "n3.00000000000000"},
        {"'a' + 'b'", "sab"},
        {"'5' + 1", "n6.00000000000000"},
        {"'x' * 2", "n0.00000000000000"},
        {"7 - 10", "n-3.00000000000000"},
        {"1 / 4", "n0.25000000000000"},
        {"1 / 0", "ninf"},
        {"12 / 2 * 3", "n2.00000000000000"},   // '*' binds tighter than '/'
        {"2 / 3", "n0.66666666666667"},
        {"'a' == 1", "fail"},
        {"1 == 1.0", "b1"},
        {"'a' == 'a'", "b1"},
        {"'a' != 'b'", "b1"},
        {"1 <> 2", "b1"},
        {"1 < 'a'", "fail"},
        {"2 >= 2", "b1"},
        {"-1 < 0", "b1"},
        {"not 0", "b1"},
        {"not 0.5", "b1"},
        {"not (-1)", "b0"},
        {"not -1", "nocompile"},   // the minus after an operator is binary
        {"not 'x'", "fail"},
        {"1 and 0", "b0"},
        {"1 > 0 or 'x'", "fail"},
        {"1 > 0 or 0", "b1"},
        {"-'3'", "n-3.00000000000000"},
        {"sqrt(16)", "n4.00000000000000"},
        {"sqrt('16')", "n0.00000000000000"},
        {"pow(2, 10)", "n1024.00000000000000"},
        {"pow(2)", "fail"},
        {"sin(0)", "n0.00000000000000"},
        {"cos(0, 1)", "fail"},
        {"exp(0)", "n1.00000000000000"},
        {"digital(3.14159)", "s3.14"},
        {"digital(2, 0)", "s2"},
        {"digital(2.5, 3)", "s2.500"},
        {"digital()", "fail"},
        {"while (1) x = 1", "fail"},
        {"undefined(1)", "fail"},
        {"count(*)", "fail"},   // no record
        {"x", ""},              // a missing variable has no value
    };
    for (const auto& c : cases) {
        script_t s;
        EXPECT_EQ(s.eval(c.src), c.value) << c.src;
    }
}

TEST(Evaluator, StatementsAndVariables)
{
    struct {
        const char* src;
        const char* name;
        const char* stored;
    } cases[] = {
        {"if (0) x = 1", "x", "1"},
        {"if (1 > 2) x = 1", "x", "<missing>"},
        {"if ('') x = 1", "x", "1"},
        {"x = 5; x += 2", "x", "7"},
        {"x = 5; x -= 7", "x", "-2"},
        {"x = 3; x *= 4; x /= 8", "x", "1.5"},
        {"x = 1 / 4", "x", "0.25"},
        {"x = 2 > 1", "x", "<true>"},
        {"x = 'a'; x += 'b'", "x", "ab"},
        {"x++; x++", "x", "2"},
        {"for (i = 0; i < 3; i += 1) s += 2", "s", "6"},
        {"for (i = 0; i < 3; i += 1) s += 2", "i", "3"},
        {"x = 1; return x + 1; y = 2", "y", "<missing>"},
        {"x = y", "x", ""},
        // Arguments run twice: once in the walk, once by the call.
        {"x = 0; y = sin(x += 1)", "x", "2"},
    };
    for (const auto& c : cases) {
        script_t s;
        EXPECT_NE(s.eval(c.src), "fail") << c.src;
        EXPECT_EQ(s.var(c.name), c.stored) << c.src;
    }
    script_t s;
    s.eval("x = 1; return x + 1; y = 2");
    EXPECT_STREQ(s.ctx.return_value.c_str(), "n2.00000000000000");
}

TEST(Evaluator, UserFunctions)
{
    script_t s;
    ASSERT_NE(s.compile("twofold(v) return v * 2"), nullptr);
    ASSERT_NE(s.compile("twice(v) { return twofold(twofold(v)); }"), nullptr);
    EXPECT_EQ(s.eval("y = twofold(21)"), "");
    EXPECT_EQ(s.var("y"), "42");
    EXPECT_EQ(s.var("twofold::v"), "21");
    EXPECT_EQ(s.eval("z = twice(3) + 1"), "");
    EXPECT_EQ(s.var("z"), "13");
    // Surplus arguments are ignored; a missing one reads as no value.
    EXPECT_EQ(s.eval("twofold(1, 2)"), "n2.00000000000000");
    ASSERT_NE(s.compile("plain(a) { t = a; w = u; }"), nullptr);
    s.eval("u = 7");
    EXPECT_EQ(s.eval("plain(5)"), "");   // no single return: the value is left alone
    EXPECT_EQ(s.var("t"), "5");          // the parameter, read by its scoped name
    EXPECT_EQ(s.var("w"), "");           // plain::u does not exist
}

TEST(Evaluator, Aggregates)
{
    dataset_t* d = make_dataset({"name", "size"}, {{"kernel32.dll", "1"}, {"", ""}, {"user32", "2.5"}});
    struct {
        const char* src;
        const char* value;
    } cases[] = {
        {"count(*)", "n3.00000000000000"},   {"count(size)", "n2.00000000000000"},
        {"sum(size)", "n3.50000000000000"},  {"avg(size)", "n1.75000000000000"},
        {"merge(name)", "skernel32.d|user32"}, {"min(size)", "fail"},
        {"stdev(size)", "fail"},             {"sum(missing)", "fail"},
        {"count()", "fail"},                 {"count(*) + 1", "n4.00000000000000"},
        // Inside a larger tree the argument is a column name, not a value
        // to read from the record itself (which has no cells).
        {"sum(size) + 1", "n4.50000000000000"}, {"count(name) * 10", "n20.00000000000000"},
    };
    for (const auto& c : cases) {
        script_t s;
        s.ctx.record = d;
        EXPECT_EQ(s.eval(c.src), c.value) << c.src;
    }
    dataset_t empty("");
    for (const char* src : {"count(*)", "sum(x)", "min(x)", "merge(x)"}) {
        script_t s;
        s.ctx.record = &empty;
        EXPECT_EQ(s.eval(src), "n0") << src;
    }
    // The compensated sum keeps what a plain running sum loses.
    dataset_t* fine = make_dataset({"v"}, {{"10000000000000000"}, {"1"}, {"1"}, {"-10000000000000000"}});
    script_t s;
    s.ctx.record = fine;
    EXPECT_EQ(s.eval("sum(v)"), "n2.00000000000000");
    EXPECT_EQ(s.eval("avg(v)"), "n0.50000000000000");
    delete fine;
    // Every cell empty: n = 0 and the average is not a number.
    dataset_t* blank = make_dataset({"v"}, {{""}, {""}});
    script_t b;
    b.ctx.record = blank;
    EXPECT_EQ(b.eval("avg(v)"), "nnan");
    EXPECT_EQ(b.eval("count(v)"), "n0.00000000000000");
    delete blank;
    delete d;
}

TEST(Evaluator, IdentifiersReadTheRecord)
{
    dataset_t* d = make_dataset({"CodeSize", "name", "blank"}, {{"120", "Foo", ""}});
    script_t s;
    s.ctx.record = d->children[0];
    EXPECT_EQ(s.eval("CodeSize + 1"), "n121.00000000000000");
    EXPECT_EQ(s.eval("codesize"), "fail");   // column names are case-sensitive
    EXPECT_EQ(s.eval("name"), "sFoo");
    EXPECT_EQ(s.eval("blank"), "s");
    xmlnode_t bare("");
    s.ctx.record = &bare;
    EXPECT_EQ(s.eval("x"), "fail");   // a record without cells
    delete d;
}

TEST(Evaluator, LimitsStopRunawayScripts)
{
    {
        script_t s;   // a loop that never ends, with a step budget
        s.ctx.limits.steps = 100000;
        EXPECT_EQ(s.eval("for (i = 0; 1; i += 1) x = 1"), "fail");
        EXPECT_TRUE(s.ctx.exhausted);
        EXPECT_EQ(s.eval("1 + 1"), "fail");   // stays stopped until reset
        s.ctx.reset_usage();
        EXPECT_EQ(s.eval("1 + 1"), "n2.00000000000000");
    }
    {
        script_t s;   // recursion without end hits the depth ceiling, even unbounded
        ASSERT_NE(s.compile("f(n) return f(n)"), nullptr);
        EXPECT_EQ(s.eval("f(1)"), "fail");
        EXPECT_TRUE(s.ctx.exhausted);
        EXPECT_EQ(s.ctx.depth, 0);
    }
    {
        script_t s;   // a doubling string under a byte budget
        s.ctx.limits.bytes = 1 << 20;
        EXPECT_EQ(s.eval("x = 'ab'; for (i = 0; i < 100; i += 1) x += x"), "fail");
        EXPECT_TRUE(s.ctx.exhausted);
        EXPECT_LE(s.var("x").size(), (size_t)(1 << 20));
    }
    {
        script_t s;   // nested calls double their work per level
        s.ctx.limits.steps = 1000000;
        std::string src;
        for (int i = 0; i < 60; i++)
            src += "sin(";
        src += "1" + std::string(60, ')');
        EXPECT_EQ(s.eval(src), "fail");
        EXPECT_TRUE(s.ctx.exhausted);
    }
    {
        script_t s;   // deep nesting fails at the ceiling instead of the stack
        std::string src;
        for (int i = 0; i < 10000; i++)
            src += "if(1){";
        src += "x=1" + std::string(10000, '}');
        EXPECT_EQ(s.eval(src), "fail");
        EXPECT_TRUE(s.ctx.exhausted);
    }
}

}   // namespace

namespace {

// The trace is written only with both the trace switch and the log on.
TEST(Evaluator, TraceGoesToTheLog)
{
    dataset_t* d = make_dataset({"v"}, {{"1"}, {"2"}});
    script_t s;
    expnode_t* sum = s.compile("1 + 2 * 3");
    expnode_t* count = s.compile("count(*)");
    ASSERT_TRUE(sum && count);
    log_capture_t capture;
    g_eval_trace = true;
    run(sum, s.ctx);
    s.ctx.record = d;
    run(count, s.ctx);
    g_eval_trace = false;
    run(sum, s.ctx);   // the log alone writes no trace
    log_enable(false);
    g_eval_trace = true;
    run(sum, s.ctx);   // nor does the trace switch without the log
    g_eval_trace = false;
    std::string log = capture.take();
    char head[64];
    std::snprintf(head, sizeof head, "%08x 200 count |", (unsigned)(uintptr_t)count);
    EXPECT_EQ(log, std::string("number|number|number|*|+|") + head);
    delete d;
}

}   // namespace
