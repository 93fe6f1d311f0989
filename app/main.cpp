// Entry point: the log switch, then the headless command line or the window.
#include "app/application.h"
#include "app/cli.h"
#include "common/core/alloc.h"
#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "common/script/expctx.h"

#include <cstring>

int main(int argc, char** argv)
{
    mem_install_new_handler();
    terminal_set_converter(cp936_to_utf8);
    console_open(argc, argv);
    // "-verbose": the log, and with it the trace of every expression evaluated.
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "-verbose") == 0) {
            log_enable(true);
            g_eval_trace = true;
        }
    const char* map_file = nullptr;
    int rc = cli_main(argc, argv, &map_file);
    if (rc >= 0)
        return rc;
    application_t app;
    return app.run(map_file) == RUN_DONE ? 0 : 1;
}
