// Opening a file with another program: the desktop's default (xdg-open) or
// the program a setting names. No shell is involved; the path is one
// argument. The caller does not wait for the program.
#pragma once

// Starts program (or "xdg-open" when program is null or empty) with path as
// its only argument. False when it could not be started; the reason is
// logged, never shown.
bool open_with_program(const char* path, const char* program);

// The same with the program named by the configuration value setting_key
// (read without creating the key); xdg-open when it is unset or empty.
bool open_with_setting(const char* path, const char* setting_key);
