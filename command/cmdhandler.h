// cmdhandler_t: base of every command handler, with the argument readers
// its try-methods use; tool_t: a handler that also lives on a "Process" node
// and gets a step every frame. Routing is cmdmanager_t's (command/cmdmanager.h).
#pragma once
#include <cstdint>

#include <cstring>

#include "common/core/string.h"
#include "common/core/tokenizer.h"
#include "common/core/xmlnode.h"

struct widget_t;

struct cmdhandler_t {
    tokenizer_t tokenizer;             // the command being offered; blanks separate its words
    uint32_t context_widget_handle = 0;// issuer of the last queued record run (command/handles.h)
    uint32_t context_node_handle = 0;  // node that record carried, 0 for none

    cmdhandler_t() {}
    cmdhandler_t(const cmdhandler_t&) = delete;
    cmdhandler_t& operator=(const cmdhandler_t&) = delete;
    virtual ~cmdhandler_t() {}

    // Each method sets *flag to false when it does not know the command and
    // leaves it true when it handled it. The tokenizer is rewound to the
    // command's start before each call, so each method reads the name first.
    virtual void try1(bool* flag) = 0;
    virtual void try2(bool* flag) = 0;
    virtual void try3(bool* flag) = 0;

    // The context words, or null once the object they named has died.
    widget_t* context_widget() const;
    xmlnode_t* context_node() const;

    // Argument readers. A nested execute() rewinds every handler's tokenizer
    // to its own commands and restores it afterwards, but a returned word
    // lives in the tokenizer's buffer: copy it before executing anything.
    const char* next_word();        // null when the command is used up
    const char* next_quoted();      // text between the next byte and its next occurrence; null at the end
    // Outside text as cmd_append_text wrote it: a text handle word gives its
    // text (null when the handle names nothing), anything else is quoted text.
    const char* next_text();
    uint32_t next_handle();         // node reference word; 0 when missing or malformed
    int32_t next_number();          // decimal with optional sign; 0 without digits
    const char* command_text() const { return tokenizer.text; }
};

// One row of a handler's command table. A handler keeps one table per
// try-method and answers through cmd_dispatch(); adding a command is adding
// a row and the member function it names.
enum cmd_match_t {
    CMD_EXACT,    // the command word equals name
    CMD_PREFIX    // the command word starts with name (a family such as "ui.")
};
template <class H>
struct cmd_row_t {
    const char* name;
    cmd_match_t match;
    // Runs the command; the argument is the command word, copied, so a row
    // may execute other commands. Null: the command is accepted and ignored
    // (the other handlers do not see it).
    void (H::*run)(const string_t& word);
};

// The row a command word selects: an exact row wins over any prefix row,
// and of the prefix rows the longest; null when no row matches.
template <class H, int N>
const cmd_row_t<H>* cmd_find_row(const cmd_row_t<H> (&rows)[N], const char* word)
{
    if (!word)
        return nullptr;
    const cmd_row_t<H>* best = nullptr;
    size_t best_len = 0;
    for (const cmd_row_t<H>& row : rows) {
        size_t len = std::strlen(row.name);
        if (row.match == CMD_EXACT) {
            if (std::strcmp(word, row.name) == 0)
                return &row;
        } else if (std::strncmp(word, row.name, len) == 0 && (!best || len > best_len)) {
            best = &row;
            best_len = len;
        }
    }
    return best;
}

// Reads the command word and runs its row; *flag becomes false when no row matches.
template <class H, int N>
void cmd_dispatch(H& handler, const cmd_row_t<H> (&rows)[N], bool* flag)
{
    const char* word = handler.next_word();
    const cmd_row_t<H>* row = cmd_find_row(rows, word);
    if (!row) {
        *flag = false;
        return;
    }
    if (row->run) {
        string_t copy(word);
        (handler.*(row->run))(copy);
    }
}

// A tool: the object attached to a child of "Process".
struct tool_t : nodeobject_t, cmdhandler_t {
    virtual void process_step() {}
};
