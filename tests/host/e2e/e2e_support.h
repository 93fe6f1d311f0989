// Helpers of the window tests: a private X server, the program as a child
// process with its log, xdotool input, screenshots read back as pixels, and
// the flat test skin written beside the copied skin documents.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct rgb_t {
    uint8_t r = 0, g = 0, b = 0;
};

struct screenshot_t {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3, top-down
    rgb_t at(int x, int y) const;
    bool load_ppm(const std::string& path);
};

struct geometry_t {
    int x = 0, y = 0, width = 0, height = 0;
};

// An X server of its own for the tests (Xvfb :display, 1280 x 800 x 24).
// Stopped when it goes out of scope too, so that a test that ends early
// (a failed ASSERT) leaves no server behind.
struct xserver_t {
    int display = 0;
    int pid = 0;
    xserver_t() = default;
    xserver_t(const xserver_t&) = delete;
    xserver_t& operator=(const xserver_t&) = delete;
    ~xserver_t() { stop(); }
    bool start();
    void stop();
    std::string name() const { return ":" + std::to_string(display); }

private:
    bool start_once();
};

// The program under test, started with -console; its log goes to a file.
// Killed when it goes out of scope still running, like the server.
struct program_t {
    int pid = 0;
    int exit_code = -1;
    std::string log_path;
    program_t() = default;
    program_t(const program_t&) = delete;
    program_t& operator=(const program_t&) = delete;
    ~program_t() { kill_now(); }
    bool start(const std::string& display, const std::string& data_dir, const std::string& config_home,
               const std::vector<std::string>& args, const std::string& lang = "C");
    std::string log() const;
    // Waits until the log holds the text `times` times; false after the timeout.
    bool wait_log(const std::string& text, int timeout_ms, int times = 1) const;
    // How often the log holds the text so far.
    int log_count(const std::string& text) const;
    // Waits for the process to end; false after the timeout.
    bool wait_exit(int timeout_ms);
    void kill_now();
};

// Shell command with DISPLAY set; returns its standard output.
std::string run_x(const std::string& display, const std::string& command);
// The id of the first window whose title holds the text, or "" after the timeout.
std::string find_window(const std::string& display, const std::string& title, int timeout_ms);
geometry_t window_geometry(const std::string& display, const std::string& window_id);
bool take_screenshot(const std::string& display, const std::string& path, screenshot_t& out);
// The program draws in its own time: these wait for what a test expects to
// see instead of sleeping a fixed time. Screenshots until ready(out) holds,
// false after the timeout; out is the last one, also written to path (PNG).
bool wait_screenshot(const std::string& display, const std::string& path, screenshot_t& out,
                     const std::function<bool(const screenshot_t&)>& ready, int timeout_ms);
// The window's geometry once it is `want`, or the last one seen after the timeout.
geometry_t wait_geometry(const std::string& display, const std::string& window_id, const geometry_t& want,
                         int timeout_ms);
// True once no visible window's title holds the text; false after the timeout.
bool wait_window_gone(const std::string& display, const std::string& title, int timeout_ms);
// Writes the test skin documents and images into data_dir/skin.
bool write_test_skin(const std::string& data_dir);
void sleep_ms(int ms);
bool tool_available(const char* name);

// Colours of the test skin (page 0 normal, page 1 hover).
extern const uint32_t kSkinBody[2], kSkinCaption[2], kSkinSolo[2], kSkinButton[2], kSkinClose[2];
bool color_near(rgb_t c, uint32_t argb, int tolerance = 6);
