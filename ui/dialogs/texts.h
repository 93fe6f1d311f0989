// The dialogs' own captions in both languages: English while "ui.language"
// is not empty, the GB2312 text otherwise.
#pragma once

enum dialog_text_t {
    TEXT_SELECT,   // question box caption
    TEXT_TIP,      // information box caption
    TEXT_OK,
    TEXT_CANCEL,
    TEXT_MINIMIZE,
    TEXT_MAXIMIZE,
    TEXT_CLOSE,
    TEXT_FOLDER_MISSING,   // the file dialog's boxes; "%s" is the path
    TEXT_FOLDER_DENIED,
    TEXT_FOLDER_FAILED,
    TEXT_NAME_UNNAMED,
    TEXT_REPLACE,
    TEXT_COUNT
};

// The text in the language shown now.
const char* dialog_text(int which);
// The text in the other language (what a node's "en" holds while the shown
// language is in "text").
const char* dialog_text_other(int which);
