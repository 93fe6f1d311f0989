// The stand-in analyzer: "ruradoraze.showmap" and "sysdropfile".
#include "app/analyzer_standin.h"

#include "common/core/log.h"
#include "host/window.h"
#include "scene/scene.h"

#include <cstring>

// Two command words are answered here and the rest clear *flag. An answered word leaves *flag as
// it came, even when the node or the path it needs is absent.
void analyzer_standin_t::try1(bool* flag)
{
    const char* name = next_word();
    if (name && std::strcmp(name, "ruradoraze.showmap") == 0) {
        if (xmlnode_t* main = g_scene ? g_scene->find("UserInterface/ruradoraze") : nullptr) {
            show_window(main);
            main->flags &= ~NODE_HIDDEN;
        }
        return;
    }
    if (name && std::strcmp(name, "sysdropfile") == 0) {
        const char* path = next_quoted();
        if (path && *path) {
            map_file = path;
            log_printf("ruradoraze >> map file: %s\r\n", path);
        }
        return;
    }
    *flag = false;
}

tool_t* create_ruradoraze(xmlnode_t* node)
{
    // Without a node there is nothing to attach a tool to, so none is built.
    if (!node)
        return nullptr;
    analyzer_standin_t* tool = new analyzer_standin_t;
    node->set_object(tool);
    return tool;
}
