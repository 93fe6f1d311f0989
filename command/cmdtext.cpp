// The check for outside text in command strings, and the text table.
#include "command/cmdtext.h"

#include <cstring>

namespace {

// A ring of texts; a handle is the text's serial number, so a slot that was
// reused never answers for the text that was there before.
struct text_table_t {
    string_t texts[kTextTableSize];
    // Serial 0 marks a slot that was never filled, which is why next starts at 1.
    uint32_t serials[kTextTableSize] = {0};
    uint32_t next = 1;
};

text_table_t& table()
{
    static text_table_t* t = new text_table_t;   // outlives every command, also in static destruction
    return *t;
}

// Gives -1 for a byte that is no hexadecimal digit, so that cmd_text_handle_word can reject the
// whole word.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool cmd_text_insertable(const char* text, char quote)
{
    if (!text)
        return false;
    int n = 0;
    for (const char* p = text; *p; p++, n++) {
        char c = *p;
        if (c == ';' || c == '\r' || c == '\n' || (quote && c == quote))
            return false;
    }
    // The 2 is for the two quotes, so the longest text that passes has 3999 bytes.
    return n + 2 <= CMD_MAX;
}

bool cmd_append_quoted(string_t& command, const char* text, char quote)
{
    if (!quote || !cmd_text_insertable(text, quote))
        return false;
    // The whole command has to fit, not just the text: after 10 bytes of command, at most 3989
    // bytes of text can follow.
    if (command.length() + (int)std::strlen(text) + 2 > CMD_MAX)
        return false;
    command.append(quote);
    command.append(text);
    command.append(quote);
    return true;
}

void cmd_append_text(string_t& command, const char* text, char quote)
{
    if (cmd_append_quoted(command, text ? text : "", quote))
        return;
    char word[16];
    uint32_t h = cmd_text_handle(text ? text : "");
    static const char digits[] = "0123456789abcdef";
    word[0] = '@';
    for (int i = 0; i < 8; i++)
        word[1 + i] = digits[(h >> (28 - 4 * i)) & 15];
    word[9] = 0;
    command.append(word);
}

uint32_t cmd_text_handle(const char* text)
{
    text_table_t& t = table();
    const char* s = text ? text : "";
    // Slots with serial 0 are skipped, since their untouched strings would otherwise match an
    // empty text and return 0.
    for (int i = 0; i < kTextTableSize; i++)
        if (t.serials[i] && t.texts[i].equals(s))
            return t.serials[i];
    uint32_t serial = t.next++;
    if (t.next == 0)
        t.next = 1;   // 0 names nothing
    // Serials 1 and 1025 share slot 1; storing the second replaces the first, and cmd_text_of(1)
    // then returns null.
    int slot = (int)(serial % (uint32_t)kTextTableSize);
    t.serials[slot] = serial;
    t.texts[slot].assign(s);
    return serial;
}

const char* cmd_text_of(uint32_t handle)
{
    if (!handle)
        return nullptr;
    text_table_t& t = table();
    int slot = (int)(handle % (uint32_t)kTextTableSize);
    // The pointer leads into the table's own string, so use or copy it before further texts are
    // stored.
    return t.serials[slot] == handle ? t.texts[slot].c_str() : nullptr;
}

uint32_t cmd_text_handle_word(const char* word, int n)
{
    // The length is tested before any byte is read, so the word needs no terminator.
    if (!word || n != 9 || word[0] != '@')
        return 0;
    uint32_t v = 0;
    for (int i = 1; i < 9; i++) {
        int d = hex_value(word[i]);
        if (d < 0)
            return 0;
        v = (v << 4) | (uint32_t)d;
    }
    return v;
}
