// The dialogs' captions: one table, both languages.
#include "ui/dialogs/texts.h"

#include "common/platform/config.h"

namespace {

// One caption in both languages. Both are string literals, so the pointers handed out stay valid
// for the whole run.
struct text_pair_t {
    const char* english;
    const char* chinese;   // GB2312
};

// Indexed by dialog_text_t, so rows must stay in the enum's order; a row left out would leave null
// pointers at the end. Where a text has "%s", both languages need it. A hex escape swallows any
// hex digits after it, so break the literal before such a letter.
const text_pair_t kTexts[TEXT_COUNT] = {
    {"Select", "\xD1\xA1\xD4\xF1"},
    {"TIP", "\xCC\xE1\xCA\xBE"},
    {"OK", "\xC8\xB7\xB6\xA8"},
    {"CANCEL", "\xC8\xA1\xCF\xFB"},
    {"MINIMIZE", "\xD7\xEE\xD0\xA1\xBB\xAF"},
    {"MAXIMIZE", "\xD7\xEE\xB4\xF3\xBB\xAF"},
    {"CLOSE", "\xB9\xD8\xB1\xD5"},
    {"The folder %s does not exist.", "\xCE\xC4\xBC\xFE\xBC\xD0 %s \xB2\xBB\xB4\xE6\xD4\xDA\xA1\xA3"},
    {"The folder %s cannot be read: permission denied.",
     "\xCE\xDE\xC8\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xBC\xD0 %s\xA1\xA3"},
    {"The folder %s cannot be read.", "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xBC\xD0 %s\xA1\xA3"},
    {"The name %s is not valid UTF-8 text, so it cannot be opened here: rename it first.",
     "\xCE\xC4\xBC\xFE\xC3\xFB %s \xB2\xBB\xCA\xC7\xD3\xD0\xD0\xA7\xB5\xC4 UTF-8 "
     "\xCE\xC4\xB1\xBE\xA3\xAC\xCE\xDE\xB7\xA8\xD4\xDA\xB4\xCB\xB4\xF2\xBF\xAA\xA3\xAC\xC7\xEB\xCF\xC8\xB8\xC4\xC3\xFB"
     "\xA1\xA3"},
    {"%s already exists. Replace it?",
     "%s \xD2\xD1\xB4\xE6\xD4\xDA\xA1\xA3\xD2\xAA\xCC\xE6\xBB\xBB\xCB\xFC\xC2\xF0\xA3\xBF"},
};

// Read at every call, so a language switch shows in the next text fetched.
bool english() { return !g_config.get("ui.language").empty(); }

}  // namespace

const char* dialog_text(int which)
{
    // An index outside the table gives an empty string, never null.
    if (which < 0 || which >= TEXT_COUNT)
        return "";
    return english() ? kTexts[which].english : kTexts[which].chinese;
}

const char* dialog_text_other(int which)
{
    if (which < 0 || which >= TEXT_COUNT)
        return "";
    return english() ? kTexts[which].chinese : kTexts[which].english;
}
