// The configuration store: g_config and its file. The stored form is a
// variable-length pair count followed by scrambled, NUL-terminated key and
// value texts; the file lives under $XDG_CONFIG_HOME and is replaced
// atomically. Which keys exist is up to the parts that use them.
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "common/core/strmap.h"

extern strmap_t<string_t> g_config;

// A text whose scrambled form would hold a NUL (a byte equal to the key byte
// at its position) cannot be stored as it stands. It is stored instead as the
// byte 0x7F followed by its bytes as lowercase hexadecimal digits, which
// never collide with the key; a text that begins with 0x7F is stored that way
// too, so the reader can tell the two forms apart.
const unsigned char kConfigHexMark = 0x7F;

// Anything larger is not a configuration file (the stored form has no limit
// of its own; this one bounds what a damaged file can make us allocate, and a
// save that would exceed it keeps the old file instead).
const int64_t kConfigMaxBytes = 64ll << 20;

void config_encode(const strmap_t<string_t>& map, string_t& out);
// All or nothing: the pairs are added to out (replacing equal keys) only when
// the whole block is in the stored form, with no bytes after the last pair.
bool config_decode(const char* data, int64_t size, strmap_t<string_t>& out);

enum config_status_t {
    CONFIG_MISSING,   // no file
    CONFIG_EMPTY,     // a file of no bytes
    CONFIG_BAD,       // unreadable, truncated or not in the stored form
    CONFIG_LOADED
};

// What a load found, so that the save that follows keeps what it must.
struct config_file_t {
    config_status_t status = CONFIG_MISSING;
    int64_t size = 0;            // bytes of the file as found
    bool from_backup = false;    // the pairs came from "config.bak"
    strmap_t<string_t> loaded;   // the pairs as last read or written, for merging
};

// A key whose value is a list of lines (most recent first, each ending in a
// line feed, at most max_entries) that other running instances add to as
// well: a save reads the file again under an advisory lock and keeps the
// lines another instance added since, after this one's own. Other keys:
// the last save wins.
void config_merge_lines(const char* key, int max_entries);
void config_forget_merges();   // tests

// Loads path into map. A file that does not load leaves map unchanged and is
// reported as CONFIG_BAD; then "config.bak" beside it is tried in its place.
config_file_t config_load_file(const char* path, strmap_t<string_t>& map);
// Writes map to path through a temporary file that is flushed and renamed
// over it, merging the keys of config_merge_lines with the file on disk.
// The old file is kept as "config.bak" when the new one is shorter or the
// old one did not load; when the session's pairs came from the backup, a
// damaged file is kept as "config.bad" instead and the backup stays.
bool config_save_file(const char* path, const strmap_t<string_t>& map, config_file_t& state);

// Start-up: the file config_file_path() names. While it does not exist, the
// settings are read from where earlier builds kept them
// (config_old_file_path(old_key_path)); the next save writes them to the new
// place, so the old file is read until then and never after. It stays as it is.
void config_load(const char* old_key_path);
// Shutdown. A failure logs why, with the path; interactively it then shows
// "REGCHECK Failed! in common/platform/config" with that reason in a box,
// quietly (the program ends on a signal) it writes the reason to stderr.
enum config_save_mode_t { CONFIG_SAVE_INTERACTIVE, CONFIG_SAVE_QUIET };
bool config_save(config_save_mode_t mode = CONFIG_SAVE_INTERACTIVE);
// Why the last save failed ("cannot write '/path': reason"), "" after a success.
const char* config_save_error();
