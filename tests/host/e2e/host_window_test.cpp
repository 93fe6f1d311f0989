// Host windows on a private X server, without the program around them:
// dropped files, the resize callback and layout, the solo rule through show
// and hide, centring and popup placement.
#include "command/cmdmanager.h"
#include "command/cmdtext.h"
#include "common/core/check.h"
#include "common/platform/codepage.h"
#include "e2e_support.h"
#include "gfx/drawlist.h"
#include "host/host.h"
#include "host/window.h"
#include "input/inputstate.h"
#include "scene/scene.h"
#include "ui/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

xserver_t* g_x = nullptr;

xmlnode_t* add(xmlnode_t* parent, const char* name, const char* id)
{
    xmlnode_t* n = new xmlnode_t(name, parent);
    n->id = id;
    return n;
}

struct recorder_t : cmdhandler_t {
    std::vector<std::string> seen;
    void try1(bool*) override { seen.push_back(command_text()); }
    void try2(bool* flag) override { *flag = false; }
    void try3(bool* flag) override { *flag = false; }
};

class HostWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!tool_available("Xvfb") || !tool_available("xdotool"))
            return;
        g_x = new xserver_t;
        if (!g_x->start()) {
            delete g_x;
            g_x = nullptr;
            return;
        }
        setenv("DISPLAY", g_x->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite()
    {
        if (g_x)
            g_x->stop();
        delete g_x;
        g_x = nullptr;
    }

    void SetUp() override
    {
        if (!g_x)
            GTEST_SKIP() << "Xvfb or xdotool is missing";
        scene = new scene_t;
        g_scene = scene;
        g_input = &input;
        g_drawlist = &list;
        g_cmdmanager = &commands;
        commands.register_handler(&recorder);
        ASSERT_TRUE(host_open(nullptr));
        ui = add(scene->root, "", "UserInterface");
    }
    void TearDown() override
    {
        if (!g_x)
            return;
        delete scene;   // the windows go with their nodes
        g_scene = nullptr;
        host_close();
        g_input = nullptr;
        g_drawlist = nullptr;
        g_cmdmanager = nullptr;
    }

    xmlnode_t* window_node(const char* id, const char* size, const char* flag, const char* exstyle = nullptr)
    {
        xmlnode_t* n = add(ui, "window", id);
        n->attr("size") = size;
        n->attr("text") = id;
        if (flag)
            n->attr("flag") = flag;
        if (exstyle)
            n->attr("exstyle") = exstyle;
        add(n, "", "resizedraw");
        return n;
    }
    // Both halves, as the program builds a window at start-up.
    window_t* create_window(xmlnode_t* n)
    {
        window_t* w = build_window(n);
        return open_host_window(w) ? w : nullptr;
    }
    void drain()
    {
        SDL_PumpEvents();
        while (host_dispatch_one()) {
        }
    }
    void drop(window_t* w, const char* utf8_path)
    {
        SDL_Event e = {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(utf8_path);
        e.drop.windowID = SDL_GetWindowID(host_of(w)->sdl);
        SDL_PushEvent(&e);
        drain();
    }
    std::vector<std::string> queued()
    {
        std::vector<std::string> out;
        for (cmdrecord_t* r : commands.queue)
            out.push_back(r->text.c_str());
        return out;
    }

    scene_t* scene = nullptr;
    inputstate_t input;
    drawlist_t list;
    cmdmanager_t commands;
    recorder_t recorder;
    xmlnode_t* ui = nullptr;
};

TEST_F(HostWindowTest, DroppedFilesBecomeCheckedCommandsOnWindowsThatAcceptThem)
{
    window_t* accepts = create_window(window_node("main", "300,200", nullptr, "dragaccept"));
    window_t* refuses = create_window(window_node("tool", "200,100", nullptr, "toolwindow"));
    ASSERT_NE(accepts, nullptr);
    ASSERT_NE(refuses, nullptr);
    drain();
    drop(accepts, "/tmp/a b.map");
    drop(accepts, "/tmp/x;quit.map");      // a separator would end the command early
    drop(accepts, "/tmp/say\"hi\".map");   // the enclosing quote
    drop(accepts, "/tmp/\xE6\x98\xA0\xE5\xB0\x84.map");
    drop(refuses, "/tmp/other.map");
    forget_last_message_box();
    drop(accepts, "/tmp/bad\xFF.map");     // no UTF-8: refused with a box that says why
    EXPECT_NE(std::string(last_message_box_text()).find("/tmp/bad?.map"), std::string::npos);
    string_t chinese;
    ASSERT_TRUE(utf8_to_cp936("sysdropfile \"/tmp/\xE6\x98\xA0\xE5\xB0\x84.map\"", chinese));
    // Names that quoting cannot carry go as text handles that give the name back.
    std::vector<std::string> got = queued();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "sysdropfile \"/tmp/a b.map\"");
    const char* carried[] = {"/tmp/x;quit.map", "/tmp/say\"hi\".map"};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(got[1 + i].compare(0, 12, "sysdropfile "), 0) << got[1 + i];
        std::string word = got[1 + i].substr(12);
        const char* text = cmd_text_of(cmd_text_handle_word(word.c_str(), (int)word.size()));
        EXPECT_STREQ(text, carried[i]);
    }
    EXPECT_EQ(got[3], chinese.c_str());
}

TEST_F(HostWindowTest, AResizeRunsTheCallbackAtOnceAndTheLayoutFollows)
{
    xmlnode_t* n = window_node("main", "300,200", "resizable", nullptr);
    n->attr("callback") = "test.resized";
    xmlnode_t* b = add(n, "button", "close");
    b->attr("move") = "-30,5,20,20";
    window_t* w = create_window(n);
    ASSERT_NE(w, nullptr);
    widget_t* button = widget_of(b);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->x, 270);
    EXPECT_EQ(window_of(b), w);
    EXPECT_EQ(window_of(n->child(0)), nullptr);
    set_window_rect(w, make_rect(10, 20, 510, 420));
    EXPECT_EQ(w->width, 500);
    EXPECT_EQ(w->height, 400);
    EXPECT_EQ(button->x, 470);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], "test.resized");
    EXPECT_EQ(commands.queue.count(), 0);
    drain();
    int sw = 0, sh = 0;
    SDL_GetWindowSize(host_of(w)->sdl, &sw, &sh);
    EXPECT_EQ(sw, 500);
    EXPECT_EQ(sh, 400);
}

// Sizes set between two frames (a drag, the window system's own notices)
// lay the window out at once and leave one new picture to the next frame:
// none is made for each size, and an expose meanwhile finds no old picture
// to copy to the screen.
TEST_F(HostWindowTest, SizesBetweenFramesLeaveOnePictureToTheNextFrame)
{
    window_t* w = create_window(window_node("main", "300,200", "resizable"));
    ASSERT_NE(w, nullptr);
    drain();
    compose_window(w, list);
    ASSERT_NE(host_of(w)->surface.bitmap.pixels, nullptr);
    for (int32_t width : {320, 360, 400}) {
        set_window_rect(w, make_rect(w->x, w->y, w->x + width, w->y + 250));
        EXPECT_EQ(w->width, width);
        EXPECT_EQ(host_of(w)->surface.bitmap.pixels, nullptr) << width;
        repaint_window(w);
        drain();
        EXPECT_EQ(host_of(w)->surface.bitmap.pixels, nullptr) << width;
    }
    // The picture the frame makes has the size the window has by then (the
    // server may still be reporting an earlier one).
    compose_window(w, list);
    ASSERT_NE(host_of(w)->surface.bitmap.pixels, nullptr);
    EXPECT_EQ(host_of(w)->surface.bitmap.width, w->width);
    EXPECT_EQ(host_of(w)->surface.bitmap.height, 250);
}

// A window given another size while hidden (the message box grows for a
// long text) opens at that size, so that its last lines and its buttons
// show, and stays at it when shown again.
TEST_F(HostWindowTest, AWindowSizedWhileHiddenOpensAtThatSize)
{
    window_t* box = create_window(window_node("box", "320,150", "hidden|center"));
    ASSERT_NE(box, nullptr);
    drain();
    box->height = 236;
    show_window(box->node);
    drain();
    int sw = 0, sh = 0;
    SDL_GetWindowSize(host_of(box)->sdl, &sw, &sh);
    EXPECT_EQ(sw, 320);
    EXPECT_EQ(sh, 236);
    EXPECT_EQ(box->height, 236);
    compose_window(box, list);
    ASSERT_NE(host_of(box)->surface.bitmap.pixels, nullptr);
    EXPECT_EQ(host_of(box)->surface.bitmap.height, 236);
    hide_window(box->node);
    show_window(box->node);
    drain();
    EXPECT_EQ(box->height, 236);
}

TEST_F(HostWindowTest, ShowingASoloWindowMakesItModalAndHidingItEndsThat)
{
    window_t* main = create_window(window_node("main", "300,200", nullptr));
    window_t* other = create_window(window_node("other", "200,100", nullptr));
    window_t* solo = create_window(window_node("solo", "200,120", "hidden|solo|center"));
    ASSERT_TRUE(main && other && solo);
    EXPECT_FALSE(window_visible(solo));
    EXPECT_TRUE(window_visible(main));
    EXPECT_EQ(solo->x, (1280 - 200) / 2);
    EXPECT_EQ(solo->y, (800 - 120) / 2);
    SDL_SetWindowPosition(host_of(solo)->sdl, 5, 5);   // moved away: showing centres it again
    show_window(solo->node);
    drain();
    EXPECT_TRUE(window_visible(solo));
    EXPECT_EQ(scene->modal, solo);
    EXPECT_FALSE(solo->node->flags & NODE_HIDDEN);
    EXPECT_EQ(solo->x, (1280 - 200) / 2);
    EXPECT_EQ(ui->child(ui->child_count() - 1), solo->node);
    // Another window activated while the solo one is open: the solo one stays on top.
    EXPECT_EQ(scene->window_activated(main), solo);
    EXPECT_EQ(ui->child(ui->child_count() - 1), solo->node);

    compose_window(solo, list);
    EXPECT_NE(host_of(solo)->surface.bitmap.pixels, nullptr);
    hide_window(solo->node);
    drain();
    EXPECT_FALSE(window_visible(solo));
    EXPECT_EQ(scene->modal, nullptr);
    EXPECT_TRUE(solo->node->flags & NODE_HIDDEN);
    EXPECT_EQ(host_of(solo)->surface.bitmap.pixels, nullptr);
    EXPECT_EQ(host_of(solo)->surface.previous_count(), 0);
    // The window below the closed solo one comes back on top.
    EXPECT_EQ(ui->child(ui->child_count() - 1), other->node);
}

TEST_F(HostWindowTest, ThePopupStaysOnTheDesktopAndTheWindowMenuOpensAtTheMouse)
{
    xmlnode_t* n = window_node("popupmenu", "160,300", "hidden", "toolwindow");
    xmlnode_t* items = add(n, "treelist", "treelist");
    window_t* popup = create_window(n);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->is_popup());
    popup->x = -40, popup->y = 700;   // off the left edge and past the bottom
    place_popup(popup);
    EXPECT_EQ(popup->x, 0);
    EXPECT_EQ(popup->y, 800 - 300);
    // The window menu (first item a "sysmenu." command) opens above and left of the mouse.
    add(items, "item", "close")->attr("command") = "sysmenu.hide";
    input.mouse_x = 900, input.mouse_y = 600;
    popup->x = 900, popup->y = 600;
    place_popup(popup);
    EXPECT_EQ(popup->x, 900);
    EXPECT_EQ(popup->y, 300);
    show_window(n);
    drain();
    EXPECT_EQ(scene->popup, popup);
    EXPECT_TRUE(window_visible(popup));
    hide_window(n);
    EXPECT_EQ(scene->popup, nullptr);
}

}  // namespace
