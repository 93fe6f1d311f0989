// Argument readers of the command handlers.
#include "command/cmdhandler.h"

#include "command/cmdtext.h"
#include "command/handles.h"

#include <climits>

// Turns the handler's stored handles into objects at each call, and reads command arguments from
// the shared tokenizer. The readers consume the words in turn, so they must be called in the order
// the arguments are written.
widget_t* cmdhandler_t::context_widget() const
{
    return static_cast<widget_t*>(handle_resolve(context_widget_handle, HANDLE_WIDGET));
}

xmlnode_t* cmdhandler_t::context_node() const { return handle_node(context_node_handle); }

const char* cmdhandler_t::next_word() { return tokenizer.next_token(); }

const char* cmdhandler_t::next_quoted() { return tokenizer.next_quoted(); }

// Looks ahead without moving the tokenizer. Only a handle word is consumed here, even if its text
// is gone; otherwise the position is untouched and the quoted reader starts from the same place.
const char* cmdhandler_t::next_text()
{
    int p = tokenizer.pos;
    while (p < tokenizer.length && (tokenizer.text[p] == ' ' || tokenizer.text[p] == '\t'))
        p++;
    int end = p;
    while (end < tokenizer.length && tokenizer.text[end] != ' ' && tokenizer.text[end] != '\t')
        end++;
    if (uint32_t h = cmd_text_handle_word(tokenizer.text + p, end - p)) {
        tokenizer.pos = end;
        return cmd_text_of(h);
    }
    return tokenizer.next_quoted();
}

uint32_t cmdhandler_t::next_handle() { return handle_parse(tokenizer.next_token()); }

int32_t cmdhandler_t::next_number()
{
    const char* w = tokenizer.next_token();
    if (!w)
        return 0;
    bool negative = *w == '-';
    if (*w == '-' || *w == '+')
        w++;
    // Stopping at one above INT_MAX lets -2147483648 come out exact, while the same digits without
    // a sign are clamped to 2147483647 below.
    int64_t v = 0;
    for (; *w >= '0' && *w <= '9'; w++) {
        v = v * 10 + (*w - '0');
        if (v > (int64_t)INT_MAX + 1)
            v = (int64_t)INT_MAX + 1;   // saturate instead of overflowing
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return (int32_t)v;
}
