// Command routing: splitting at ";", CR and LF, dispatch in registration
// order, the deferred queue, and the two log lines of every command.
#include "command/cmdmanager.h"

#include "command/cmdtext.h"
#include "command/handles.h"
#include "common/core/log.h"

#include <cstring>

cmdmanager_t* g_cmdmanager = nullptr;

namespace {

const char kBlanks[] = " \t";

bool only_blanks(const char* s, int n)
{
    for (int i = 0; i < n; i++)
        if (s[i] != ' ' && s[i] != '\t')
            return false;
    return true;
}

bool is_separator(char c) { return c == ';' || c == '\r' || c == '\n'; }

// A command too long to hold is dropped whole: running a cut piece, or the
// tail after the cut, would run text that was never a command of its own.
void drop_long_command(const char* text, int n)
{
    char head[65];
    int shown = n < 64 ? n : 64;
    std::memcpy(head, text, (size_t)shown);
    head[shown] = 0;
    log_printf("cmdmanager_t >> command of %d bytes dropped, longer than %d: %s...\r\n", n, CMD_MAX, head);
}

// Where a handler's tokenizer stood before a nested execute moved it.
struct cursor_t {
    const char* text;
    int32_t pos, length;
};

}  // namespace

cmdmanager_t::~cmdmanager_t()
{
    for (cmdrecord_t* r : queue)
        delete r;
    queue.clear();
}

void cmdmanager_t::register_handler(cmdhandler_t* handler)
{
    if (handler && handlers.find(handler) < 0)
        handlers.push_back(handler);
}

void cmdmanager_t::post(const char* text) { post(text, nullptr, nullptr); }

void cmdmanager_t::post(const char* text, widget_t* widget, xmlnode_t* node)
{
    if (!text || !*text)
        return;
    cmdrecord_t* r = new cmdrecord_t;
    r->context_widget = handle_of(widget, HANDLE_WIDGET);
    r->context_node = handle_of_node(node);
    r->text = text;
    queue.push_back(r);
}

void cmdmanager_t::dispatch(const char* command, int length)
{
    log_printf(">> %s\r\n", command);
    depth_++;
    bool handled = false;
    for (int h = 0; h < handlers.count() && !handled; h++) {
        cmdhandler_t* handler = handlers[h];
        void (cmdhandler_t::*methods[3])(bool*) = {&cmdhandler_t::try1, &cmdhandler_t::try2, &cmdhandler_t::try3};
        for (auto method : methods) {
            handler->tokenizer.init(command, length, kBlanks);
            bool flag = true;
            (handler->*method)(&flag);
            if (flag) {
                handled = true;
                break;
            }
        }
    }
    depth_--;
    if (!handled)
        log_printf("cmdmanager_t >> unhandle command! %s\r\n", command);
}

void cmdmanager_t::execute_text(const char* text, int length)
{
    // A command may execute further commands; the outer command's handlers
    // get their place back so their remaining arguments still read right.
    array_t<cursor_t> saved;
    if (depth_ > 0) {
        saved.set_capacity(handlers.count());
        for (cmdhandler_t* h : handlers)
            saved.push_back(cursor_t{h->tokenizer.text, h->tokenizer.pos, h->tokenizer.length});
    }
    char command[CMD_MAX + 1];   // per call: a nested execute splits into its own
    int at = 0;
    while (at < length) {
        int start = at;
        while (at < length && !is_separator(text[at]))
            at++;
        int n = at - start;
        at++;
        if (n > CMD_MAX) {
            drop_long_command(text + start, n);
            continue;
        }
        if (n == 0 || only_blanks(text + start, n))
            continue;
        std::memcpy(command, text + start, (size_t)n);
        command[n] = 0;
        dispatch(command, n);
    }
    for (int i = 0; i < saved.count() && i < handlers.count(); i++) {
        tokenizer_t& t = handlers[i]->tokenizer;
        t.text = saved[i].text;
        t.pos = saved[i].pos;
        t.length = saved[i].length;
    }
}

void cmdmanager_t::execute(const char* text)
{
    if (text)
        execute_text(text, (int)std::strlen(text));
}

int cmdmanager_t::run_queue()
{
    if (running_)
        return 0;   // the pass already running picks up what was posted
    running_ = true;
    int waiting = queue.count();
    for (int i = 0; i < queue.count(); i++) {
        cmdrecord_t* r = queue[i];
        for (cmdhandler_t* h : handlers) {
            h->context_widget_handle = r->context_widget;
            h->context_node_handle = r->context_node;
        }
        execute_text(r->text.c_str(), r->text.length());
        delete r;
        queue[i] = nullptr;
    }
    queue.clear();
    running_ = false;
    return waiting;
}
