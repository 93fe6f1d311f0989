// cmdhandler_t: base of every command handler, with the argument readers
// its try-methods use; tool_t: a handler that also lives on a "Process" node
// and gets a step every frame. Routing is cmdmanager_t's (command/cmdmanager.h).
#pragma once
#include <cstdint>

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
    uint32_t next_handle();         // node reference word; 0 when missing or malformed
    int32_t next_number();          // decimal with optional sign; 0 without digits
    const char* command_text() const { return tokenizer.text; }
};

// A tool: the object attached to a child of "Process".
struct tool_t : nodeobject_t, cmdhandler_t {
    virtual void process_step() {}
};
