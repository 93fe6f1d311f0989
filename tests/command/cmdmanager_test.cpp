// Command manager: splitting, routing order, the log, the queue and context.
#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "command/handles.h"
#include "common/core/log.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A handler that accepts, in one chosen method, every command whose first
// word starts with its prefix, and records what each method was offered.
struct probe_t : cmdhandler_t {
    // Empty means that any command with at least one word is accepted, which the queue and context
    // tests rely on.
    std::string prefix;
    int method;   // 1..3: the method that accepts
    std::vector<std::string> offered;   // "N:command" per call
    std::vector<std::string> handled;
    // Runs while the accepted command is still current and after its name has been read, so the
    // callback's first next_word call returns the first argument.
    std::function<void(probe_t&)> on_handle;

    probe_t(const char* p, int m) : prefix(p), method(m) {}
    // Shared body of the three try methods. The call is recorded before the decision, so offered
    // also lists declined commands. Clearing the flag declines; leaving it untouched keeps the
    // command and ends the routing.
    void offer(int m, bool* flag)
    {
        offered.push_back(std::to_string(m) + ":" + command_text());
        const char* name = next_word();
        // compare clamps to the length of the name, so a name shorter than the prefix is declined
        // rather than read past its end: "ui" does not match "ui.".
        if (m != method || !name || std::string(name).compare(0, prefix.size(), prefix) != 0) {
            *flag = false;
            return;
        }
        // Reading words does not shorten command_text, so the whole command is recorded here, name
        // and arguments included, even though next_word has already run.
        handled.push_back(command_text());
        if (on_handle)
            on_handle(*this);
    }
    void try1(bool* flag) override { offer(1, flag); }
    void try2(bool* flag) override { offer(2, flag); }
    void try3(bool* flag) override { offer(3, flag); }
};

}  // namespace

TEST(CmdManager, SplitsAtSeparatorsAndSkipsEmptyCommands)
{
    struct case_t {
        const char* text;
        std::vector<std::string> commands;
    } cases[] = {
        {"ui.show a;;ui.hide b", {"ui.show a", "ui.hide b"}},
        {"ui.a\r\nui.b\nui.c\rui.d", {"ui.a", "ui.b", "ui.c", "ui.d"}},
        {";;\r\n;", {}},
        {"", {}},
        {"ui.a; \t ;ui.b", {"ui.a", "ui.b"}},               // blank-only pieces are empty commands
        {"  ui.show a  ", {"  ui.show a  "}},                 // blanks stay; words skip them
        {"ui.settext p 'a;b'", {"ui.settext p 'a", "b'"}},   // quotes do not protect ";"
    };
    for (const case_t& c : cases) {
        cmdmanager_t m;
        probe_t p("ui.", 1);
        m.register_handler(&p);
        m.execute(c.text);
        // Every dispatched command reaches try1 first.
        std::vector<std::string> first;
        // A declined command is offered three times, so counting only the "1:" entries gives one
        // per command. The piece "b'" does not start with "ui.", yet it still appears here once,
        // through its try1 call.
        for (const std::string& o : p.offered)
            if (o[0] == '1')
                first.push_back(o.substr(2));
        EXPECT_EQ(first, c.commands) << c.text;
    }
}

TEST(CmdManager, ACommandTooLongToHoldIsDroppedWhole)
{
    // Cutting it would run its tail as a command: "quit" here.
    std::string head = "x" + std::string(CMD_MAX - 1, 'a');
    // head is one letter plus CMD_MAX - 1 more, exactly CMD_MAX bytes, so one further byte makes
    // it too long. In the third case the overlong command reaches up to the ";", which takes the
    // first "quit" with it; only the second runs.
    struct case_t {
        std::string text;
        std::vector<std::string> handled;
    } cases[] = {
        {head, {head}},                                   // the longest command still runs
        {head + "quit", {}},
        {head + "b quit;quit", {"quit"}},                 // the next command after a separator runs
        {"quit\n" + head + std::string(9000, 'q'), {"quit"}},
    };
    for (const case_t& c : cases) {
        cmdmanager_t m;
        probe_t x("x", 1), q("quit", 1);
        m.register_handler(&x);
        m.register_handler(&q);
        log_capture_t log;
        m.execute(c.text.c_str());
        std::string logged = log.take();
        // The two lists are joined by handler, not by time of execution. That is enough here
        // because no case expects commands from both probes.
        std::vector<std::string> handled = x.handled;
        handled.insert(handled.end(), q.handled.begin(), q.handled.end());
        EXPECT_EQ(handled, c.handled) << c.text.size();
        // Text length can stand for "something was dropped" because each text above CMD_MAX in
        // this table holds one overlong command.
        if (c.text.size() > (size_t)CMD_MAX) {
            EXPECT_NE(logged.find("dropped"), std::string::npos);
        }
    }
}

TEST(CmdManager, RoutingStopsAtTheFirstMethodThatKeepsTheFlag)
{
    cmdmanager_t m;
    // The second handler would accept in try1, the first only in try2. The first still wins,
    // because a handler is asked through its three methods before the next handler is asked at
    // all.
    probe_t first("ui.", 2), second("ui.", 1);
    m.register_handler(&first);
    m.register_handler(&second);
    m.register_handler(&first);   // a second registration is ignored
    EXPECT_EQ(m.handlers.count(), 2);
    log_capture_t log;
    m.execute("ui.show w");
    EXPECT_EQ(log.take(), ">> ui.show w\r\n");
    EXPECT_EQ(first.offered, (std::vector<std::string>{"1:ui.show w", "2:ui.show w"}));
    EXPECT_TRUE(second.offered.empty());

    // Declined by all three methods of the first handler: the second gets it.
    m.execute("uix");
    EXPECT_EQ(first.offered.size(), 2u + 3u);
    // The second handler declines too, since "uix" lacks the dot of "ui.", so its three methods
    // are also tried in order.
    EXPECT_EQ(second.offered, (std::vector<std::string>{"1:uix", "2:uix", "3:uix"}));
}

TEST(CmdManager, UnhandledCommandsAreLogged)
{
    cmdmanager_t none;
    log_capture_t log;
    none.execute("celdramap.load");
    cmdmanager_t m;
    probe_t app("ui.", 1);
    m.register_handler(&app);
    m.execute("ui.show a;celdramap.load x");
    // The ">>" line is written whether or not a handler takes the command, even with no handler
    // registered. The second line follows only after a command is declined throughout, so "ui.show
    // a" has just its echo.
    EXPECT_EQ(log.take(),
              ">> celdramap.load\r\n"
              "cmdmanager_t >> unhandle command! celdramap.load\r\n"
              ">> ui.show a\r\n"
              ">> celdramap.load x\r\n"
              "cmdmanager_t >> unhandle command! celdramap.load x\r\n");
}

TEST(CmdManager, WordsSkipBlanksAroundTheName)
{
    cmdmanager_t m;
    // Accepting in try3 means that try1 and try2 have each read the name already. The match works
    // only if the words start again from the name for each method.
    probe_t p("ui.show", 3);
    std::vector<std::string> args;
    p.on_handle = [&](probe_t& h) {
        while (const char* w = h.next_word())
            args.push_back(w);
    };
    m.register_handler(&p);
    m.execute(" \tui.show   UserInterface/console \t ");
    ASSERT_EQ(p.handled.size(), 1u);
    // Exactly one argument: the trailing blanks must end the words and not yield an empty one.
    EXPECT_EQ(args, (std::vector<std::string>{"UserInterface/console"}));
}

TEST(CmdManager, ArgumentReaders)
{
    cmdmanager_t m;
    probe_t p("t", 1);
    std::vector<std::string> got;
    p.on_handle = [&](probe_t& h) {
        const char* q1 = h.next_quoted();
        got.push_back(q1 ? q1 : "(null)");
        const char* q2 = h.next_quoted();
        got.push_back(q2 ? q2 : "(null)");
        got.push_back(std::to_string(h.next_number()));
        got.push_back(std::to_string(h.next_number()));
        got.push_back(std::to_string(h.next_handle()));
        const char* end = h.next_quoted();
        got.push_back(end ? end : "(null)");
    };
    m.register_handler(&p);
    // Read in order: each quoted text ends at its own kind of quote, so the apostrophe in "c'd" is
    // plain text. The number reader stops at the x and gives -12, then holds 99999999999 at
    // 2147483647. The malformed handle reads as 0, and nothing is left for the last reader.
    m.execute("t 'a b' \"c'd\" -12x 99999999999 0000000G");
    EXPECT_EQ(got, (std::vector<std::string>{"a b", "c'd", "-12", "2147483647", "0", "(null)"}));
    got.clear();
    m.execute("t 'unterminated text");   // the text runs to the end of the command
    EXPECT_EQ(got[0], "unterminated text");
    // The open quote has taken the rest of the command, so the number reader finds no word and
    // returns 0.
    EXPECT_EQ(got[2], "0");
}

TEST(CmdManager, QueueRunsRecordsPostedWhileItRuns)
{
    cmdmanager_t m;
    probe_t p("", 1);
    m.register_handler(&p);
    p.on_handle = [&](probe_t& h) {
        if (std::string(h.command_text()) == "a")
            m.post("c");
    };
    // Empty and null texts leave no record in the queue.
    m.post("");
    m.post(nullptr);
    EXPECT_EQ(m.queue.count(), 0);
    m.post("a;b");
    m.post("d");
    // One call also runs "c", which is posted during "a" but comes after "d", already waiting. The
    // result is 2 although three records and four commands ran, so do not read it as a count of
    // either.
    EXPECT_EQ(m.run_queue(), 2);
    EXPECT_EQ(p.handled, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(m.queue.count(), 0);
    // Draining must release the storage as well, not just reset the count.
    EXPECT_EQ(m.queue.capacity(), 0);
    EXPECT_EQ(m.run_queue(), 0);
}

TEST(CmdManager, ContextWordsFollowTheRecordAndDieWithTheirObjects)
{
    cmdmanager_t m;
    probe_t p("", 1);
    std::vector<const xmlnode_t*> seen;
    p.on_handle = [&](probe_t& h) { seen.push_back(h.context_node()); };
    m.register_handler(&p);

    xmlnode_t* row = new xmlnode_t("row");
    xmlnode_t* doomed = new xmlnode_t("row");
    m.post("first", nullptr, row);
    m.post("second", nullptr, doomed);
    m.post("third");
    delete doomed;   // e.g. a list refilled between the click and the frame tick
    m.run_queue();
    // The second command still runs although its node is gone; it sees a null context instead of a
    // dangling pointer. The third was posted without a node and sees null as well.
    EXPECT_EQ(seen, (std::vector<const xmlnode_t*>{row, nullptr, nullptr}));

    // execute leaves the context of the last record run in place.
    m.post("fourth", nullptr, row);
    m.run_queue();
    seen.clear();
    m.execute("fifth");
    EXPECT_EQ(seen, (std::vector<const xmlnode_t*>{row}));
    // The context that execute left in place must also turn null when its node is deleted, outside
    // any queue run.
    delete row;
    seen.clear();
    m.execute("sixth");
    EXPECT_EQ(seen, (std::vector<const xmlnode_t*>{nullptr}));
}

TEST(CmdManager, NestedExecuteGivesTheOuterCommandItsArgumentsBack)
{
    cmdmanager_t m;
    probe_t outer("outer", 1), inner("inner", 1);
    std::vector<std::string> outer_args;
    outer.on_handle = [&](probe_t& h) {
        outer_args.push_back(h.next_word());
        // The nested call splits and reads words of its own while the outer command is half read.
        // The outer position must come back afterwards, so that the next word is "second" and not
        // null or a word of the inner commands.
        m.execute("inner one two;inner three");
        const char* w = h.next_word();
        outer_args.push_back(w ? w : "(null)");
    };
    m.register_handler(&outer);
    m.register_handler(&inner);
    m.execute("outer first second");
    EXPECT_EQ(outer_args, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(inner.handled, (std::vector<std::string>{"inner one two", "inner three"}));
}

TEST(CmdText, OutsideTextIsCheckedBeforeInsertion)
{
    // Two quotes around CMD_MAX - 1 bytes make CMD_MAX + 1, too long even before a command name is
    // added.
    static const std::string too_long(CMD_MAX - 1, 'a');
    struct case_t {
        const char* text;
        char quote;
        bool ok;
    } cases[] = {
        {"/home/u/maps/a b.map", '"', true},
        {"/tmp/x;quit", '"', false},
        {"/tmp/x\nquit", '"', false},
        {"/tmp/x\rquit", '"', false},
        {"/tmp/say\"hi\".map", '"', false},
        {"/tmp/say\"hi\".map", '\'', true},
        {"it's", '\'', false},
        {"", '"', true},
        {"\xc4\xe3\xba\xc3.map", '"', true},   // double-byte names are fine
        {too_long.c_str(), '"', false},   // cannot fit one command with its quotes
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(cmd_text_insertable(c.text, c.quote), c.ok) << c.text;
        string_t cmd("sysdropfile ");
        // 14 is the 12 bytes of "sysdropfile " plus the two quotes. The append depends on what the
        // command already holds, while cmd_text_insertable sees only the text.
        bool fits = c.ok && std::strlen(c.text) + 14 <= (size_t)CMD_MAX;
        EXPECT_EQ(cmd_append_quoted(cmd, c.text, c.quote), fits);
        // A refused append leaves the command as it was, with no stray quote or partial text.
        std::string want = fits ? std::string("sysdropfile ") + c.quote + c.text + c.quote : "sysdropfile ";
        EXPECT_EQ(std::string(cmd.c_str()), want);
    }
    EXPECT_FALSE(cmd_text_insertable(nullptr, '"'));
}

TEST(CmdText, CheckedTextRoundTripsThroughTheQuotedReader)
{
    cmdmanager_t m;
    probe_t p("sysdropfile", 1);
    std::string path;
    p.on_handle = [&](probe_t& h) { path = h.next_quoted(); };
    m.register_handler(&p);
    string_t cmd("sysdropfile ");
    ASSERT_TRUE(cmd_append_quoted(cmd, "/data/my maps/it's.map", '"'));
    m.execute(cmd.c_str());
    EXPECT_EQ(path, "/data/my maps/it's.map");
}

TEST(CmdText, AnyOutsideTextRoundTripsAsOneCommand)
{
    // Texts that quoting cannot carry go through the text table instead.
    std::string long_path = "/tmp/" + std::string(4080, 'd') + "quit x.map";
    const std::string texts[] = {
        "/data/maps/app.map",
        "/tmp/x;quit",
        "/tmp/x\nquit",
        "/tmp/x\r\nceldramap.about",
        "/tmp/say\"hi\".map",
        "",
        "@00000001",                     // looks like a text handle word, yet is a name
        long_path,
        std::string(CMD_MAX - 14, 'e'),  // quoted, the command exactly full
        std::string(CMD_MAX - 13, 'f'),  // one byte too many to quote
    };
    for (const std::string& text : texts) {
        cmdmanager_t m;
        // The second probe accepts any command with a word and is registered last, so it catches
        // whatever the first declines. If a text broke out of its argument, its tail, such as
        // "quit", would show up there.
        probe_t drop("sysdropfile", 1), other("", 1);
        std::string got = "<unread>";
        drop.on_handle = [&](probe_t& h) {
            // next_text reads both forms that cmd_append_text can produce, the quoted text and the
            // handle word, so the handler need not know which was used.
            const char* t = h.next_text();
            got = t ? t : "<null>";
        };
        m.register_handler(&drop);
        m.register_handler(&other);
        string_t cmd("sysdropfile ");
        cmd_append_text(cmd, text.c_str(), '"');
        // Holds for long_path too, since a handle word has a fixed short length whatever the size
        // of the text.
        EXPECT_LE(cmd.length(), CMD_MAX);
        m.execute(cmd.c_str());
        EXPECT_EQ(got, text);
        EXPECT_EQ(drop.handled.size(), 1u) << text;
        EXPECT_TRUE(other.handled.empty()) << other.handled.size();
    }
}

TEST(CmdText, TextHandlesNameOnlyTheirOwnText)
{
    uint32_t a = cmd_text_handle("/maps/a.map");
    EXPECT_EQ(cmd_text_handle("/maps/a.map"), a);   // the same text keeps its handle
    EXPECT_STREQ(cmd_text_of(a), "/maps/a.map");
    EXPECT_EQ(cmd_text_of(0), nullptr);
    EXPECT_EQ(cmd_text_of(a + kTextTableSize), nullptr);   // the same slot, another serial
    // As many new, distinct texts as the table has slots, enough to replace the entry behind a.
    for (int i = 0; i < kTextTableSize; i++)
        cmd_text_handle(("/maps/other" + std::to_string(i)).c_str());
    EXPECT_EQ(cmd_text_of(a), nullptr);   // pushed out: it names nothing rather than another text
    struct {
        const char* word;
        bool is_handle;
    } words[] = {{"@0000abcd", true}, {"@0000ABCD", true}, {"@000abcd", false}, {"@0000abcdx", false},
                 {"\"@0000abcd\"", false}, {"#0000abcd", false}, {"@0000abcg", false}};
    // A handle word is "@" and exactly eight hex digits in either case. The quoted form is
    // refused, which keeps a file really named "@00000001" apart from a handle.
    for (auto& w : words)
        EXPECT_EQ(cmd_text_handle_word(w.word, (int)std::strlen(w.word)) != 0, w.is_handle) << w.word;
}
