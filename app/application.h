// application_t: start-up, the main loop with its frame tick, shutdown, and
// the framework's own commands (the first command handler). The window
// system is reached through host/; this file sees no SDL.
#pragma once
#include <cstdint>

#include "command/cmdhandler.h"
#include "common/core/array.h"
#include "common/core/string.h"
#include "resource/resmanager.h"
#include "input/softime.h"

struct xmlfile_t;

// How run() ended; the entry function turns it into the exit status.
enum run_result_t {
    RUN_DONE = 0,        // the user quit
    RUN_NO_SYSTEM = 1,   // "Can't load system.xml!"
    RUN_NO_SKIN = 2,     // "Can't load 'xmlfilename'!"
    RUN_NO_DISPLAY = 3   // no window system to show anything on
};

struct application_t : cmdhandler_t {
    resmanager_t resources;         // filled once at start-up; the scene points here
    string_t regpath;               // where earlier builds kept the settings ("regpath" of system.xml)
    string_t map_file;              // the MAP file named on the command line (code page 936)
    array_t<xmlnode_t*> startup;    // the start-up list, released at the end of run
    uint32_t frames = 0;            // frame ticks run (for measurements)
    uint32_t idle_waits = 0;        // 20 ms waits that ran to their end
    softime_t ime;                  // the built-in input method (F1)

    application_t() {}
    ~application_t() override;

    // Start-up, main loop, shutdown. map_path is the command line's file
    // (operating-system bytes) or null.
    run_result_t run(const char* map_path);
    // One pass of the per-frame work.
    void frame_tick();

    void try1(bool* flag) override;
    void try2(bool* flag) override;
    void try3(bool* flag) override;

    // The rows of the command tables (application.cpp): each reads its own
    // arguments from the command being offered.
    void on_quit(const string_t& word);
    void on_inspector_update(const string_t& word);
    void on_inspector_switchfps(const string_t& word);
    void on_inspector_switchlang(const string_t& word);
    void on_user_toggle(const string_t& word);
    void on_console_return(const string_t& word);
    void on_colorpick_show(const string_t& word);
    void on_media_openpath(const string_t& word);
    void on_sysmenu(const string_t& word);
    void on_ui_settext(const string_t& word);
    void on_ui_visibility(const string_t& word);
    void on_uiinput_settext(const string_t& word);
    void on_popup_combo(const string_t& word);
    void on_popup_main_menu(const string_t& word);
    void on_popcheck(const string_t& word);
    void on_texteditor_open(const string_t& word);
    void on_texteditor_save(const string_t& word);
    void on_texteditor_removetab(const string_t& word);
    void on_texteditor_count(const string_t& word);

    // The language switch: "ui.language" toggles, every "text"/"en" pair below
    // "UserInterface" is exchanged and the controls show the new text.
    void switch_language();

private:
    bool start(const char* map_path, run_result_t& result);
    void apply_language();
    void shutdown();
    void destroy_singletons();
    xmlfile_t* system_doc_ = nullptr;
    xmlfile_t* skin_doc_ = nullptr;
};

extern application_t* g_app;

// "true" becomes "false", anything else (a missing key too) "true".
void toggle_config_value(const char* key);
