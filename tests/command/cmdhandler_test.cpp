// Command tables: which row a command word selects and what dispatch does with it.
#include "command/cmdhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct table_probe_t : cmdhandler_t {
    std::vector<std::string> ran;   // "row:word:next argument"
    void note(const char* row, const string_t& word)
    {
        const char* arg = next_word();
        ran.push_back(std::string(row) + ":" + word.c_str() + ":" + (arg ? arg : ""));
    }
    void exact(const string_t& w) { note("exact", w); }
    void family(const string_t& w) { note("family", w); }
    void subfamily(const string_t& w) { note("subfamily", w); }
    void try1(bool* flag) override;
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// Prefix rows come first on purpose: the order of rows must not matter.
const cmd_row_t<table_probe_t> kRows[] = {
    {"ui.", CMD_PREFIX, &table_probe_t::family},
    {"ui.set", CMD_PREFIX, &table_probe_t::subfamily},
    {"ui.settext", CMD_EXACT, &table_probe_t::exact},
    {"ignored", CMD_EXACT, nullptr},
};

void table_probe_t::try1(bool* flag) { cmd_dispatch(*this, kRows, flag); }

}  // namespace

TEST(CmdTable, RowSelectionAndDispatch)
{
    struct case_t {
        const char* command;
        bool handled;
        const char* ran;   // null: no row function ran
    } cases[] = {
        {"ui.settext path", true, "exact:ui.settext:path"},
        {"ui.settextx path", true, "subfamily:ui.settextx:path"},   // an exact row is not a prefix
        {"ui.setcolor a", true, "subfamily:ui.setcolor:a"},          // the longest prefix wins
        {"ui.show a", true, "family:ui.show:a"},
        {"ui.", true, "family:ui.:"},
        {"ui", false, nullptr},
        {"ignored with args", true, nullptr},
        {"ignoredx", false, nullptr},
        {"UI.settext", false, nullptr},   // words are case-sensitive
        {"", false, nullptr},
        {"   ", false, nullptr},
    };
    for (const case_t& c : cases) {
        table_probe_t probe;
        probe.tokenizer.init(c.command, " \t");
        bool handled = true;
        probe.try1(&handled);
        EXPECT_EQ(handled, c.handled) << c.command;
        if (c.ran) {
            ASSERT_EQ(probe.ran.size(), 1u) << c.command;
            EXPECT_EQ(probe.ran[0], c.ran) << c.command;
        } else {
            EXPECT_TRUE(probe.ran.empty()) << c.command;
        }
    }
}
