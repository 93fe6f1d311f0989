// Why a file could not be opened, read or written, in the language the
// window shows: the operating system's reasons (strerror's texts) and the
// program's own, with their code page 936 texts. Callers keep making and
// logging the English text; only what the user reads goes through here.
#pragma once

// The reason in the language shown: English as it came, or its Chinese
// text when the table has one (a reason it does not know stays English).
const char* reason_text(const char* reason, bool english);
