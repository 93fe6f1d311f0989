// The dialogs' captions: one table, both languages.
#include "ui/dialogs/texts.h"

#include "common/platform/config.h"

namespace {

struct text_pair_t {
    const char* english;
    const char* chinese;   // GB2312
};

const text_pair_t kTexts[TEXT_COUNT] = {
    {"Select", "\xD1\xA1\xD4\xF1"},
    {"TIP", "\xCC\xE1\xCA\xBE"},
    {"OK", "\xC8\xB7\xB6\xA8"},
    {"CANCEL", "\xC8\xA1\xCF\xFB"},
    {"MINIMIZE", "\xD7\xEE\xD0\xA1\xBB\xAF"},
    {"MAXIMIZE", "\xD7\xEE\xB4\xF3\xBB\xAF"},
    {"CLOSE", "\xB9\xD8\xB1\xD5"},
};

bool english() { return !g_config.get("ui.language").empty(); }

}  // namespace

const char* dialog_text(int which)
{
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
