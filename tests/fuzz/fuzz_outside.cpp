// Outside text on its way into command strings: a dropped, listed or chosen
// file name, a recent-list entry, a pasted text quoted with "'", and a typed
// console line. Whatever the bytes, a name comes back whole as the one
// argument of the one command built around it (also when that command's
// handler builds the next one from it), and a console line runs only its
// own whole commands, never a piece cut from a longer one.
#include "command/cmdmanager.h"
#include "command/cmdtext.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

cmdmanager_t* g_manager = nullptr;
char g_quote = '"';
bool g_building = false;            // commands built from outside text run; typed ones are only recorded
std::vector<std::string> g_seen;    // every command dispatched, in order
std::vector<std::string> g_texts;   // the argument each "take" command read

struct taker_t : cmdhandler_t {
    void try1(bool* flag) override
    {
        g_seen.push_back(std::string(command_text(), (size_t)tokenizer.length));
        const char* name = next_word();
        if (!g_building || !name || (std::strcmp(name, "take") != 0 && std::strcmp(name, "pass") != 0))
            return;   // counted, handled: nothing else to do with it
        bool pass = std::strcmp(name, "pass") == 0;
        const char* t = next_text();
        g_texts.push_back(t ? t : "<none>");
        if (pass) {
            // As a dropped file becomes a load command: built from what was read.
            string_t next("take ");
            cmd_append_text(next, g_texts.back().c_str(), g_quote);
            g_manager->execute(next.c_str());
        }
    }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

// The pieces of a line between separators, as the console's commands are.
std::vector<std::string> pieces(const std::string& line)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ';' || c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cmdmanager_t manager;
    static taker_t taker;
    if (!g_manager) {
        g_manager = &manager;
        manager.register_handler(&taker);
    }
    if (size == 0)
        return 0;
    const int route = data[0] % 3;
    std::string text((const char*)data + 1, size - 1);
    text = text.substr(0, text.find('\0'));   // outside text arrives as C strings
    g_seen.clear();
    g_texts.clear();
    g_building = route < 2;
    if (route < 2) {
        g_quote = route == 0 ? '"' : '\'';
        string_t command("pass ");
        cmd_append_text(command, text.c_str(), g_quote);
        if (command.length() > CMD_MAX)
            __builtin_trap();   // a command that the splitter would have to cut
        manager.post(command.c_str());
        manager.run_queue();
        if (g_seen.size() != 2 || g_texts.size() != 2 || g_texts[0] != text || g_texts[1] != text)
            __builtin_trap();   // a second command ran, or the name changed on the way
        return 0;
    }
    manager.execute(text.c_str());
    std::vector<std::string> whole = pieces(text);
    size_t at = 0;
    for (const std::string& ran : g_seen) {
        // Each command run is the next whole piece that holds more than blanks.
        while (at < whole.size() && whole[at] != ran)
            at++;
        if (at == whole.size() || ran.size() > (size_t)CMD_MAX)
            __builtin_trap();
        at++;
    }
    return 0;
}
