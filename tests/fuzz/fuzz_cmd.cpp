// Command strings as typed into the console or stored in documents: split,
// dispatched, and read with every argument reader, including nested
// executes and posts, and node references that must resolve to live nodes
// or to nothing.
#include "command/cmdmanager.h"
#include "command/handles.h"
#include "common/core/xmlnode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

cmdmanager_t* g_manager = nullptr;
xmlnode_t* g_live = nullptr;

struct reader_t : cmdhandler_t {
    int depth = 0;
    void read_all(bool* flag)
    {
        const char* name = next_word();
        if (!name || name[0] == 'z') {
            *flag = false;
            return;
        }
        std::string copy = name;
        for (int i = 0; i < 64; i++) {
            switch ((copy[i % copy.size()] + i) & 3) {
            case 0:
                if (!next_word())
                    return;
                break;
            case 1:
                if (!next_quoted())
                    return;
                break;
            case 2: {
                xmlnode_t* n = handle_node(next_handle());
                if (n && n != g_live)
                    __builtin_trap();   // a handle named something that is not live
                break;
            }
            default:
                next_number();
                break;
            }
        }
    }
    void try1(bool* flag) override
    {
        read_all(flag);
        if (*flag && command_text()[0] == 'n' && depth < 3) {
            depth++;
            std::string inner = command_text() + 1;
            g_manager->execute(inner.c_str());
            next_word();
            depth--;
        }
    }
    void try2(bool* flag) override
    {
        if (command_text()[0] != 'p') {
            *flag = false;
            return;
        }
        if (g_manager->queue.count() < 8)
            g_manager->post(command_text() + 1, nullptr, g_live);
    }
    void try3(bool* flag) override { *flag = false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cmdmanager_t manager;
    static reader_t first, second;
    static xmlnode_t live("window");
    if (!g_manager) {
        g_manager = &manager;
        g_live = &live;
        manager.register_handler(&first);
        manager.register_handler(&second);
        handle_of_node(&live);
    }
    std::string text((const char*)data, size);
    manager.execute(text.c_str());
    manager.post(text.c_str());
    manager.run_queue();
    return 0;
}
