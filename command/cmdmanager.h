// cmdmanager_t: splits command strings, offers each command to the
// handlers in registration order, queues commands for the frame tick and
// logs what ran. What a command does is the handlers' business.
#pragma once
#include <cstdint>

#include "command/cmdhandler.h"
#include "common/core/array.h"
#include "common/core/string.h"

// A queued command. The context words are handles (command/handles.h): a
// record outliving its issuer runs with no context instead of a dangling one.
struct cmdrecord_t {
    uint32_t context_widget = 0;   // widget that issued the command, 0 for none
    uint32_t context_node = 0;     // node the issuer attached (a clicked row), 0 for none
    string_t text;                 // may hold several commands
};

struct cmdmanager_t {
    array_t<cmdhandler_t*> handlers;   // registration order; not owned
    array_t<cmdrecord_t*> queue;       // waiting for the next frame tick; owned

    cmdmanager_t() {}
    cmdmanager_t(const cmdmanager_t&) = delete;
    cmdmanager_t& operator=(const cmdmanager_t&) = delete;
    virtual ~cmdmanager_t();

    // Appends the handler; a handler already registered is not added twice.
    void register_handler(cmdhandler_t* handler);
    // Queues a copy of the text (nothing for a null or empty text).
    void post(const char* text);
    void post(const char* text, widget_t* widget, xmlnode_t* node);
    // Runs every command of the text now; the handlers' context words stay.
    void execute(const char* text);
    // Runs the queue, including records posted while it runs, and empties
    // it. Returns how many records were waiting when it began.
    int run_queue();

    // Offers one command (no separators) to the handlers.
    void dispatch(const char* command, int length);

private:
    void execute_text(const char* text, int length);
    int depth_ = 0;          // dispatches in progress (nested executes)
    bool running_ = false;   // run_queue in progress
};

extern cmdmanager_t* g_cmdmanager;
