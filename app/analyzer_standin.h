// The "ruradoraze" tool until the analyzer exists: shows the main window
// for the start-up command and keeps the MAP file a drop or the command
// line names, so the analyzer can take over both later.
#pragma once

#include "cmd/cmdhandler.h"
#include "common/core/string.h"

struct analyzer_standin_t : tool_t {
    string_t map_file;   // the last file dropped or named on the command line (code page 936)

    void try1(bool* flag) override;
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// Builds the tool of a "ruradoraze" node and attaches it; the caller
// registers it as a command handler.
tool_t* create_ruradoraze(xmlnode_t* node);
