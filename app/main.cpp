// Entry point: the log switch, then the headless command line or the window.
#include "app/cli.h"
#include "common/core/log.h"

#include <cstdio>

int main(int argc, char** argv)
{
    console_open(argc, argv);
    const char* map_file = nullptr;
    int rc = cli_main(argc, argv, &map_file);
    if (rc >= 0)
        return rc;
    // The window is not part of this build yet: say so instead of doing nothing.
    std::fprintf(stderr, "celdramap: the window is not available in this build; use --print FILE.map\n");
    cli_usage(true);
    return 2;
}
