// The check for outside text in command strings.
#include "command/cmdtext.h"

bool cmd_text_insertable(const char* text, char quote)
{
    if (!text)
        return false;
    for (const char* p = text; *p; p++) {
        char c = *p;
        if (c == ';' || c == '\r' || c == '\n' || (quote && c == quote))
            return false;
    }
    return true;
}

bool cmd_append_quoted(string_t& command, const char* text, char quote)
{
    if (!quote || !cmd_text_insertable(text, quote))
        return false;
    command.append(quote);
    command.append(text);
    command.append(quote);
    return true;
}
