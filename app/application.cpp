// Start-up, the main loop, the frame tick, shutdown, and the framework's own
// commands.
//
//   start-up ........ run, start (documents, merge, pages, start-up list)
//   language ........ apply_language, switch_language
//   frame ........... frame_tick
//   shutdown ........ shutdown, destroy_singletons
//   commands ........ kCommands1 (quit, inspector, user.toogle, console),
//                     kCommands2 (sysmenu., ui., uiinput., texteditor.), their rows' on_ functions
#include "app/application.h"

#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "common/core/check.h"
#include "common/core/log.h"
#include "common/platform/codepage.h"
#include "common/platform/config.h"
#include "common/platform/locale.h"
#include "common/platform/paths.h"
#include "gfx/drawlist.h"
#include "gfx/font_gdi.h"
#include "gfx/image_loader.h"
#include "host/host.h"
#include "host/ime_focus.h"
#include "host/keymap.h"
#include "host/window.h"
#include "input/inputstate.h"
#include "mapanalyzer/analyzer.h"
#include "resource/xmlfile.h"
#include "scene/scene.h"
#include "ui/controls/factory.h"
#include "ui/controls/inputbox.h"
#include "ui/controls/menubar.h"
#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/messagebox.h"
#include "ui/dialogs/popupmenu.h"
#include "ui/tools/colorpicker.h"
#include "ui/tools/mediascan.h"
#include "ui/tools/texteditor.h"
#include "ui/window/window.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

// One object carries the program from start-up to exit. start reads the documents and builds the
// scene, run alternates between host messages and frame ticks, and shutdown takes down what start
// made. A tick gives the input to the scene, composes the visible windows and then runs the tools
// and the queued commands, so what a command changes is drawn in the next tick. Command words
// reach the on_ functions through two tables, and each function reads its arguments in the order
// they stand in the command. The singletons are shared by all of this; they exist from start until
// destroy_singletons.
application_t* g_app = nullptr;

namespace {

const int kIdleWaits = 5;        // an idle program makes one frame per 5 x 20 ms
const int kIdleWaitMs = 20;

// Set at the top of run; the log's start-up time and first-frame time are both measured from here.
std::chrono::steady_clock::time_point g_started;
bool g_first_frame_logged = false;

// host_open takes a plain function and no object, so the tick finds its application through g_app
// and does nothing while that is null.
void frame_tick_entry()
{
    if (g_app)
        g_app->frame_tick();
}

// Reads the digits at the front and stops at the first other character: "12x" gives 12, while "",
// "-5" and " 7" give 0. The test on v ends the loop once the value reaches 0x7FFFFFFF, so the
// 64-bit sum cannot overflow however many digits follow.
int32_t leading_int(const string_t& s)
{
    int64_t v = 0;
    for (int i = 0; i < s.length() && s[i] >= '0' && s[i] <= '9' && v < 0x7FFFFFFF; i++)
        v = v * 10 + (s[i] - '0');
    return (int32_t)v;
}

// Window lists that do not look the desktop entry up show this picture; a
// skin without one leaves the window system's default.
void load_window_icon(const resource_loader_t& loader)
{
    memfile_t file;
    bitmap_t icon;
    // The chain stops at the first step that fails. Only a picture of 32 bits per pixel is passed
    // on.
    if (loader("appicon.tga", file) && decode_top_down(icon, "appicon.tga", file) && icon.bpp == 32)
        set_window_icon(icon.pixels, icon.width, icon.height, icon.row_bytes());
}

// A skin page that failed to load still takes its index, so that page 1
// stays the hover skin and the glyph pages come after both.
void load_skin_page(const resource_loader_t& loader, xmlnode_t* bitmap, const char* file_key, const char* app_key)
{
    const char* file = bitmap ? bitmap->attr_or_null(file_key) : nullptr;
    const char* app_file = bitmap ? bitmap->attr_or_null(app_key) : nullptr;
    // A missing node or attribute becomes an empty name, so the loader gets no null and its result
    // alone decides whether a blank page is added.
    if (!load_image_page(*g_drawlist, loader, file ? file : "", app_file ? app_file : "")) {
        log_printf("application_t >> can't load skin page '%s'\r\n", file ? file : "");
        g_drawlist->add_page(new texpage_t);
    }
}

// Lists everything below node, a parent before its children; node itself is left out.
void collect_nodes(xmlnode_t* node, array_t<xmlnode_t*>& out)
{
    for (xmlnode_t* c : node->children) {
        out.push_back(c);
        collect_nodes(c, out);
    }
}

// An estimate by fixed amounts, not a measurement. A node with two attributes and one child
// without attributes counts 144 + 160 + 144 = 448.
int64_t node_memory(const xmlnode_t* node)
{
    int64_t total = 144 + 80 * (int64_t)node->attrs.count();
    for (const xmlnode_t* c : node->children)
        total += node_memory(c);
    return total;
}

// The node a "sysmenu." command acts on: a button's own node, otherwise the
// node reference that follows the name.
xmlnode_t* sysmenu_target(cmdhandler_t& h)
{
    // The handle is read from the command only when no button issued it; for a button, whatever
    // follows the word stays unread.
    widget_t* issuer = h.context_widget();
    if (issuer && issuer->node && issuer->node->name == "button")
        return issuer->node;
    return node_of_handle(h.next_handle());
}

}  // namespace

void toggle_config_value(const char* key)
{
    // get hands back a reference, so assigning to v changes the stored setting itself.
    string_t& v = g_config.get(key);
    v = v == "true" ? "false" : "true";
}

application_t::~application_t()
{
    // Cleared only if it still points here, so the end of one application does not take away
    // another's pointer.
    if (g_app == this)
        g_app = nullptr;
}

run_result_t application_t::run(const char* map_path)
{
    g_started = std::chrono::steady_clock::now();
    g_first_frame_logged = false;
    run_result_t result = RUN_DONE;
    // A failed start goes around shutdown, so no settings are saved. Both calls below must cope
    // with a start that ended early: some singletons may still be null and host_open may not have
    // been reached.
    if (!start(map_path, result)) {
        destroy_singletons();
        host_close();
        return result;
    }
    // Each pass handles one message, and a frame is made only when host_dispatch_one reports none,
    // so a burst of events is taken in before the next frame.
    while (!host_quit_posted()) {
        if (!host_dispatch_one())
            frame_tick();
    }
    shutdown();
    return RUN_DONE;
}

// Fails at three points: the system document, the skin and the display. Each sets result before
// returning false; on success result is left alone.
bool application_t::start(const char* map_path, run_result_t& result)
{
    // Must be set before host_open, whose callback reaches the tick through it.
    g_app = this;
    // Installed before anything can fail, so the errors below have a message box while no skin is
    // loaded yet.
    host_install_message_box();
    g_scene = new scene_t;
    g_input = new inputstate_t;
    g_drawlist = new drawlist_t;
    g_cmdmanager = new cmdmanager_t;
    // The scene borrows the member, which outlives it: the scene is deleted before run returns.
    g_scene->resources = &resources;

    resources.fill_at_startup();

    system_doc_ = new xmlfile_t;
    system_doc_->lower_names = 1;
    // A document without a root counts as a failed load, because roots[0] is read right after
    // this.
    if (!resources.load("system.xml", *system_doc_) || system_doc_->roots.count() == 0) {
        message_box("Can't load system.xml!", "", MSGBOX_OK);
        result = RUN_NO_SYSTEM;
        return false;
    }
    xmlnode_t* sys_root = system_doc_->roots[0];
    skin_doc_ = new xmlfile_t;
    skin_doc_->lower_names = 1;
    const char* skin_name = sys_root->attr_or_null("xmlfilename");
    // The skin's name is an attribute of the system document's root, so this document can only be
    // read second. A missing attribute, a failed load and an empty document share one message.
    if (!skin_name || !resources.load(skin_name, *skin_doc_) || skin_doc_->roots.count() == 0) {
        message_box("Can't load 'xmlfilename'!", "", MSGBOX_OK);
        result = RUN_NO_SKIN;
        return false;
    }
    const char* reg = sys_root->attr_or_null("regpath");
    regpath = reg ? reg : "";

    // Comes after both documents, so a missing document is reported with its own result code even
    // where there is no display.
    if (!host_open(frame_tick_entry)) {
        message_box("celdramap needs a graphical display (X11 or Wayland) to open its window.",
                    "Celdra Map Analyzer", MSGBOX_OK | MSGBOX_ICONERROR);
        result = RUN_NO_DISPLAY;
        return false;
    }
    // Needs the regpath read above, and must come before apply_language, which decides by the
    // stored settings.
    config_load(regpath.c_str());

    // Both documents' nodes move into the scene: the skin first, then the system document.
    xmlnode_t* root = g_scene->root;
    root->move_children(skin_doc_->roots[0]);
    root->move_children(sys_root);
    // The system root's own attributes go to the scene's root as well; where both have a key, the
    // system document's value replaces the other.
    for (int i = 0; i < sys_root->attrs.count(); i++)
        root->attr(sys_root->attrs.key(i).c_str()) = sys_root->attrs.value(i);
    xmlnode_t* window_dir = root->child_by_id("Window");
    xmlnode_t* ui = root->child_by_id("UserInterface");
    // Drawing, shutdown and the language switch look for windows below "UserInterface" only, so
    // windows declared under "Window" have to be moved there before they are built.
    if (window_dir && ui)
        ui->move_children(window_dir);

    resource_loader_t loader = resource_loader_of(resources);
    if (xmlnode_t* bitmap = g_scene->find("Bitmap")) {
        // Both pages go in before the start-up list is walked, because the fonts built there are
        // given the same draw list and would otherwise take the first indexes.
        load_skin_page(loader, bitmap, "filename", "appfilename");
        load_skin_page(loader, bitmap, "filename1", "appfilename1");
    }
    load_window_icon(loader);

    g_cmdmanager->register_handler(this);
    g_cmdmanager->register_handler(filedialog_handler());

    // Takes only the named nodes exactly two levels below the root; whatever lies deeper is left
    // to the node above it. A "command" directly under the root is appended last, so it is posted
    // after the windows, fonts and tools before it have been built.
    for (xmlnode_t* c : root->children)
        for (xmlnode_t* g : c->children)
            if (!g->name.empty())
                startup.push_back(g);
    if (xmlnode_t* command = root->child_by_name("command"))
        startup.push_back(command);
    for (xmlnode_t* n : startup) {
        if (n->name == "window") {
            if (window_t* w = build_window(n))
                open_host_window(w);
        } else if (n->name == "font") {
            n->set_object(font_create(*n, *g_drawlist, loader));
        } else if (n->name == "command") {
            // Posted, not executed: the queue is run by a frame tick, so the command can count on
            // nodes that stand later in the list.
            g_cmdmanager->post(n->text.c_str());
        } else if (n->name == "ruradoraze") {
            // The cast below relies on create_analyzer making an analyzer_t, although the pointer
            // is held as a tool_t.
            if (tool_t* tool = create_analyzer(n)) {
                // The window keeps drawing and answering while a map loads.
                ((analyzer_t*)tool)->load_mode = LOAD_IN_BACKGROUND;
                // Registered only after the load mode is set, so no command can reach the tool in
                // another mode.
                g_cmdmanager->register_handler(tool);
            }
        }
    }

    // The command line's map loads after the start-up command. Unlike a
    // dropped file it is loaded whatever its name: the user named it, or the
    // desktop chose this program because the file's first lines are a map's,
    // and a file that is no map says so instead of being passed over.
    if (map_path && *map_path) {
        // Kept whole in the recent list and the file dialog, which know no current folder.
        const string_t whole = absolute_path(map_path);
        string_t path, command("celdramap.load ");
        if (utf8_to_cp936(whole.c_str(), path)) {
            // The quotes keep a path with a space in one piece: /maps/my app.map is read back as a
            // single argument.
            cmd_append_text(command, path.c_str(), '"');
            map_file = path;
            g_cmdmanager->post(command.c_str());
        } else {
            // A name that has no code page 936 form cannot be put into a command. No load is
            // posted then, map_file stays as it was, and the refusal gets the name as the user
            // gave it.
            host_refuse_file_name(map_path);
        }
    }
    // From here on the skin's own box shows every message inside the window.
    if (window_of(g_scene->find(MESSAGEBOX_PATH)))
        install_skinned_message_box();
    // Comes after the windows are built, because a switch also changes the text of live controls
    // and the window titles.
    apply_language();
    log_printf("application_t >> started in %d ms\r\n",
               (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          g_started).count());
    return true;
}

void application_t::apply_language()
{
    const int language = (int)system_default_language();
    // Acts only when the system's language differs from the one stored last time, so a choice the
    // user made since then survives the next start. An empty setting reads as 0, which makes a
    // first start with a nonzero language count as a change.
    if (language != leading_int(g_config.get("ui.systemdefaultlanguage"))) {
        g_config.get("ui.systemdefaultlanguage").format("%d", language);
        if (language != LANGUAGE_CHINESE)
            g_config.get("ui.language") = "en";
    }
    if (!g_config.get("ui.language").empty()) {
        // Emptied first because switch_language flips the setting: "" becomes "en" and the freshly
        // loaded texts are exchanged once. Left at "en", it would be flipped to "" while the
        // English texts were shown.
        g_config.get("ui.language") = "";
        g_cmdmanager->execute("inspector.switchlang");
    }
}

void application_t::switch_language()
{
    string_t& lang = g_config.get("ui.language");
    // The setting flips even when there is no "UserInterface" node to work on. Since the exchange
    // below is its own inverse, two calls bring back both the setting and the texts.
    lang = lang == "en" ? "" : "en";
    xmlnode_t* ui = g_scene ? g_scene->find("UserInterface") : nullptr;
    if (!ui)
        return;
    array_t<xmlnode_t*> nodes;
    collect_nodes(ui, nodes);
    for (xmlnode_t* n : nodes) {
        int t = n->attr_find("text"), e = n->attr_find("en");
        // With only one of the two attributes there is nothing to exchange, and the node keeps its
        // text in both languages.
        if (t < 0 || e < 0)
            continue;
        // This is a reference to the attribute's slot, not a copy. The controls must take the text
        // before the swap below, after which the same slot holds the old language.
        const string_t& en = n->attrs.value(e);
        if (n->name == "button" || n->name == "check") {
            if (widget_t* w = widget_of(n))
                w->text = en;
        } else if (n->name == "tile") {
            if (tile_t* tile = tile_of(n))
                tile->text = en;
        }
        n->attrs.value(t).swap(n->attrs.value(e));
        // set_window_title is given the window but no text, so it is called after the swap, when
        // the attributes already hold the new language.
        if (window_widget_t* w = n->name == "window" ? window_of(n) : nullptr)
            set_window_title(w);
    }
}

void application_t::frame_tick()
{
    inputstate_t& in = *g_input;
    frames++;
    host_begin_frame();
    // Asked on every tick and kept in a variable; inside the condition, || would skip the call
    // whenever the key state already matches.
    bool alt_f4 = host_take_alt_f4();
    if ((in.held[KEY_ALT] && in.pressed[KEY_F4]) || alt_f4)
        host_post_quit();
    // Runs ahead of deliver_input, so whatever the input method changes in the input state is what
    // the scene gets to see.
    softime_frame_step(ime, in, resource_loader_of(resources));
    // Advanced before the poll, which is given the new total.
    g_scene->clock.advance();
    input_poll_sdl(in, g_scene->clock.total);
    g_scene->begin_frame();
    // Cleared here and read by host_apply_cursor after the windows are composed, so a cursor kind
    // set in between lasts one tick unless it is set again.
    g_drawlist->cursor_kind = 0;
    xmlnode_t* ui = g_scene->find("UserInterface");
    if (ui) {
        g_scene->deliver_input(in);
        popup_shortcuts(in);
        message_box_step();
    }
    // Follows the input step, which can move the focus, so the host hears of the new focus in the
    // same tick.
    ime_follow_focus(g_scene->focus);
    if (ui) {
        for (int i = 0; i < ui->child_count(); i++) {
            // A child need not be a window: the cast gives null for other objects and for a node
            // that has none.
            window_widget_t* w = dynamic_cast<window_widget_t*>(ui->child(i)->object);
            if (w && window_visible(w))
                compose_window(w, *g_drawlist);
        }
        host_apply_cursor(g_drawlist->cursor_kind);
    }
    if (!g_first_frame_logged) {
        g_first_frame_logged = true;
        log_printf("application_t >> first frame after %d ms\r\n",
                   (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              g_started).count());
    }
    g_scene->run_tools();
    // The count matters below: after commands have run, the tick returns without idling, so their
    // effect is drawn without delay.
    int queued = g_cmdmanager->run_queue();
    g_scene->end_frame(in);
    // Comes last, because the scene's own end_frame is still given this tick's input.
    in.end_frame();
    // No idling while the left button is held, so a drag stays smooth, nor once a quit is posted,
    // so the main loop can end.
    if (in.held[INPUT_HELD_LEFT] || queued > 0 || host_quit_posted())
        return;
    for (int i = 0; i < kIdleWaits; i++) {
        if (host_wait_event(kIdleWaitMs))
            break;
        idle_waits++;
        // While fast_run_deadline is set, one full wait is enough: the next tick comes after about
        // 20 ms instead of 100.
        if (in.fast_run_deadline != 0)
            break;
    }
}

void application_t::shutdown()
{
    // The skinned box is part of a window about to be destroyed. Going back to the host's box
    // first gives any message from the steps below somewhere to appear.
    remove_skinned_message_box();
    host_install_message_box();
    int presents = 0;
    if (xmlnode_t* ui = g_scene ? g_scene->find("UserInterface") : nullptr)
        for (xmlnode_t* c : ui->children)
            if (window_widget_t* w = dynamic_cast<window_widget_t*>(c->object)) {
                // The count is read while the window still exists; after the next call it would be
                // gone.
                presents += window_presents(w);
                destroy_host_window(w);
            }
    // Saved before host_close, so an interactive save still has the host to work with. A
    // termination signal picks the quiet save instead.
    config_save(host_termination_signal() ? CONFIG_SAVE_QUIET : CONFIG_SAVE_INTERACTIVE);
    log_printf("application_t >> %d frames, %d idle waits, %d presents\r\n", (int)frames, (int)idle_waits,
               presents);
    destroy_singletons();
    host_close();
    // The entries point at nodes that belonged to the scene deleted above, so the list must not be
    // read between that and this line.
    startup.clear();
    regpath.clear();
}

// Serves both shutdown and a start that failed halfway, so some pointers may be null, which delete
// accepts. The scene goes first, while the input state, draw list and command manager still exist.
// Each pointer is set to null because other code tests g_scene and g_cmdmanager before using them.
void application_t::destroy_singletons()
{
    delete g_scene;
    g_scene = nullptr;
    delete g_input;
    g_input = nullptr;
    delete g_drawlist;
    g_drawlist = nullptr;
    delete g_cmdmanager;
    g_cmdmanager = nullptr;
    delete system_doc_;
    system_doc_ = nullptr;
    delete skin_doc_;
    skin_doc_ = nullptr;
}

// ---------------------------------------------------------------------------
// Commands. One table per try-method, one row per command word; a row's
// function reads the arguments.

namespace {

// Keep the exact rows of a family above its prefix row, as "inspector.update" stands above
// "inspector.". A row with a null function names a word that has nothing to run.
const cmd_row_t<application_t> kCommands1[] = {
    {"quit", CMD_EXACT, &application_t::on_quit},
    // The Windows build opened the export in Internet Explorer; the export opens its own file now.
    {"openie", CMD_EXACT, nullptr},
    {"inspector.update", CMD_EXACT, &application_t::on_inspector_update},
    {"inspector.switchfps", CMD_EXACT, &application_t::on_inspector_switchfps},
    {"inspector.switchlang", CMD_EXACT, &application_t::on_inspector_switchlang},
    // The rest of the inspector's buttons have no inspector window behind them.
    {"inspector.", CMD_PREFIX, nullptr},
    {"user.toogle", CMD_EXACT, &application_t::on_user_toggle},
    {"sys.console.return", CMD_EXACT, &application_t::on_console_return},
    {"sys.colorpick.show", CMD_EXACT, &application_t::on_colorpick_show},
    {"mediaplayer.openpath", CMD_EXACT, &application_t::on_media_openpath},
};

// Where rows share a function, the word it receives can tell them apart: on_sysmenu and
// on_ui_visibility look at it, while on_uiinput_settext treats its two words alike.
const cmd_row_t<application_t> kCommands2[] = {
    {"sysmenu.hide", CMD_EXACT, &application_t::on_sysmenu},
    {"sysmenu.minimize", CMD_EXACT, &application_t::on_sysmenu},
    {"sysmenu.maximize", CMD_EXACT, &application_t::on_sysmenu},
    // Other system-menu and "ui." words belong to these families but do nothing.
    {"sysmenu.", CMD_PREFIX, nullptr},
    {"ui.settext", CMD_EXACT, &application_t::on_ui_settext},
    {"ui.show", CMD_EXACT, &application_t::on_ui_visibility},
    {"ui.hide", CMD_EXACT, &application_t::on_ui_visibility},
    {"ui.toggle", CMD_EXACT, &application_t::on_ui_visibility},
    {"ui.", CMD_PREFIX, nullptr},
    {"uiinput.settext", CMD_EXACT, &application_t::on_uiinput_settext},
    {"uiinput.setcombotext", CMD_EXACT, &application_t::on_uiinput_settext},
    {"popupcombo", CMD_EXACT, &application_t::on_popup_combo},
    {"popupmainmenu", CMD_EXACT, &application_t::on_popup_main_menu},
    {"popcheck", CMD_EXACT, &application_t::on_popcheck},
    {"texteditor.openfile", CMD_EXACT, &application_t::on_texteditor_open},
    {"texteditor.savefile", CMD_EXACT, &application_t::on_texteditor_save},
    {"texteditor.edit.removetab", CMD_EXACT, &application_t::on_texteditor_removetab},
    {"texteditor.stat.countword", CMD_EXACT, &application_t::on_texteditor_count},
};

// The four "texteditor." commands all work on this one box, so its path must match the skin's
// nodes.
const char kEditorBox[] = "UserInterface/texteditor/edit";

// The file system takes UTF-8; the program's paths are code page 936.
bool editor_os_path(const char* path, string_t& out) { return path && *path && cp936_to_utf8(path, out); }

}   // namespace

void application_t::on_quit(const string_t&) { host_post_quit(); }

void application_t::on_inspector_update(const string_t&)
{
    for (int i = 0; i < g_config.count(); i++)
        log_printf("%s=\"%s\"\t", g_config.key(i).c_str(), g_config.value(i).c_str());
    log_printf("mem=%m, nodemem=%m\r\n", 0, g_scene ? (int)node_memory(g_scene->root) : 0);
}

void application_t::on_inspector_switchfps(const string_t&) { toggle_config_value("ui.showfps"); }

void application_t::on_inspector_switchlang(const string_t&) { switch_language(); }

void application_t::on_user_toggle(const string_t&)
{
    const char* key = next_word();
    if (key && *key)
        toggle_config_value(key);
}

void application_t::on_console_return(const string_t&)
{
    string_t line = get_text_by_path("UserInterface/console/editbox");
    // Posted, so the typed line runs from the queue and not inside this command. The box is
    // emptied in either case.
    if (!line.empty() && g_cmdmanager)
        g_cmdmanager->post(line.c_str());
    set_text_by_path("UserInterface/console/editbox", "");
}

// The panel is filled anew each time, so a second show holds the same buttons.
void application_t::on_colorpick_show(const string_t&)
{
    xmlnode_t* window = g_scene ? g_scene->find(COLORPICKER_WINDOW) : nullptr;
    xmlnode_t* panel = g_scene ? g_scene->find(COLORPICKER_PANEL) : nullptr;
    widget_t* panel_widget = widget_of(panel);
    // Checked before the old buttons are destroyed, so a skin without the window or the panel is
    // left untouched.
    if (!window || !panel_widget)
        return;
    panel->destroy_children();
    array_t<xmlnode_t*> buttons;
    colorpicker_buttons(buttons);
    for (xmlnode_t* b : buttons) {
        panel->append_child(b);
        create_widget(b, panel_widget->parent);   // as the panel builds its own children
    }
    // Done once, after the last button is in place, so a single pass covers them all.
    if (widget_t* w = widget_of(window))
        g_scene->layout(w);
    show_window(window);
    // "ui.toggle" reads this flag to choose between showing and hiding, so it has to agree with
    // what the window does.
    window->flags &= ~NODE_HIDDEN;
}

// A second folder adds to the list; without the list the records go.
void application_t::on_media_openpath(const string_t&)
{
    const char* arg = next_quoted();
    string_t folder(arg ? arg : "");
    array_t<xmlnode_t*> rows;
    media_scan(folder.c_str(), rows);
    xmlnode_t* list = g_scene ? g_scene->find(MEDIAPLAYER_LIST) : nullptr;
    if (!list) {
        // These nodes have no parent yet, so without a list they must be deleted here; appended
        // below, they belong to the list.
        for (xmlnode_t* r : rows)
            delete r;
        return;
    }
    for (xmlnode_t* r : rows)
        list->append_child(r);
    list->attr("treetype") = "table";
    list->attr("table") = "trackname|80|artist|100|albumname|60|year|25|comment|80|";
}

void application_t::on_sysmenu(const string_t& word)
{
    xmlnode_t* target = sysmenu_target(*this);
    if (!target)
        return;
    // Only three words lead here, so the last branch takes "sysmenu.maximize" without testing for
    // it. A further row for this function would land there too.
    if (word == "sysmenu.hide")
        hide_window(target);
    else if (word == "sysmenu.minimize")
        minimize_window(target);
    else
        toggle_maximize(target);
}

void application_t::on_ui_settext(const string_t&)
{
    const char* path_word = next_word();
    // Copied before the next argument is read, so the path does not depend on the buffer behind
    // next_word.
    string_t path(path_word ? path_word : "");
    const char* text = next_text();
    string_t copy(text ? text : "");
    set_text_by_path(path.c_str(), copy.c_str());
}

void application_t::on_ui_visibility(const string_t& word)
{
    const char* path_word = next_word();
    string_t path(path_word ? path_word : "");
    xmlnode_t* n = g_scene ? g_scene->find(path.c_str()) : nullptr;
    if (!n)
        return;
    // "ui.toggle" shows a node whose hidden flag is set and hides one whose flag is clear;
    // "ui.hide" gives false here whatever the flag says.
    bool show = word == "ui.show" || (word == "ui.toggle" && (n->flags & NODE_HIDDEN));
    if (show) {
        // A window needs the call as well as the flag; for other nodes the flag alone is changed.
        if (n->name == "window")
            show_window(n);
        n->flags &= ~NODE_HIDDEN;
    } else {
        if (n->name == "window")
            hide_window(n);
        n->flags |= NODE_HIDDEN;
    }
}

void application_t::on_uiinput_settext(const string_t&)
{
    inputbox_t* box = inputbox_of(widget_of_handle(next_handle()));
    const char* text = next_text();
    if (box) {
        string_t copy(text ? text : "");   // the quoted text lives in the command being run
        box->set_text(copy.c_str());
    }
}

void application_t::on_popup_combo(const string_t&) { popup_combo(widget_of_handle(next_handle())); }

void application_t::on_popup_main_menu(const string_t&)
{
    const int32_t item = next_number();
    // Only a menu bar asks: the bar's press, or moving along its open drop-downs.
    if (menubar_t* bar = dynamic_cast<menubar_t*>(context_widget()))
        popup_main_menu(bar, item);
}

void application_t::on_popcheck(const string_t&)
{
    // The quoted question comes first and the command word second: popcheck "Leave?" quit asks
    // "Leave?" and hands "quit" to the box. With no command there is nothing to confirm, and no
    // box opens.
    const char* text = next_quoted();
    string_t question(text ? text : "");
    const char* command = next_word();
    string_t confirmed(command ? command : "");
    if (!confirmed.empty())
        question_box(question.c_str(), confirmed.c_str());
}

void application_t::on_texteditor_open(const string_t&)
{
    const char* arg = next_quoted();
    string_t path(arg ? arg : "");
    string_t os, text, error;
    // os is the UTF-8 path that opens the file, while path keeps the code page 936 form for the
    // message. An empty or unconvertible path fails before the file is tried.
    if (!editor_os_path(path.c_str(), os) || !texteditor_load(os.c_str(), path.c_str(), text, error)) {
        string_t box;
        box.format("Error to load file: '%s'", path.c_str());
        message_box(box.c_str(), "", MSGBOX_OK);
        return;
    }
    // Reached only after a complete load, so a failed open leaves the text in the editor as it
    // was.
    set_text_by_path(kEditorBox, text.c_str());
}

// A save that fails says so; the old file stays as it was.
void application_t::on_texteditor_save(const string_t&)
{
    const char* arg = next_quoted();
    string_t path(arg ? arg : "");
    string_t os, error;
    string_t text = get_text_by_path(kEditorBox);
    // When the path itself is unusable, texteditor_save is not called and error is still empty, so
    // the message shows no reason after the name.
    if (!editor_os_path(path.c_str(), os) || !texteditor_save(text.c_str(), os.c_str(), error)) {
        string_t box;
        box.format("Error to save file: '%s' %s", path.c_str(), error.c_str());
        message_box(box.c_str(), "", MSGBOX_OK);
    }
}

void application_t::on_texteditor_removetab(const string_t&)
{
    string_t out;
    texteditor_remove_tabs(get_text_by_path(kEditorBox).c_str(), out);
    set_text_by_path(kEditorBox, out.c_str());
}

void application_t::on_texteditor_count(const string_t&)
{
    string_t box;
    box.format("result = %d", texteditor_count(get_text_by_path(kEditorBox).c_str()));
    message_box(box.c_str(), "", MSGBOX_OK);
}

void application_t::try1(bool* flag) { cmd_dispatch(*this, kCommands1, flag); }

void application_t::try2(bool* flag) { cmd_dispatch(*this, kCommands2, flag); }

// There is no third table, so every word is passed over here.
void application_t::try3(bool* flag) { *flag = false; }
