// The user's language as the program distinguishes it: the locale of
// LC_ALL, LC_MESSAGES or LANG (the first that is set); "zh*" is Chinese.
#pragma once

enum system_language_t { LANGUAGE_CHINESE = 4, LANGUAGE_ENGLISH = 9 };

system_language_t system_default_language();
