// Child processes, X server, screenshots and the test skin for the window tests.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

const uint32_t kSkinBody[2] = {0xFFE8ECF0u, 0xFFF8FAFCu};
const uint32_t kSkinCaption[2] = {0xFF2E5C9Au, 0xFF3C78C8u};
const uint32_t kSkinSolo[2] = {0xFFE09030u, 0xFFFFB860u};
const uint32_t kSkinButton[2] = {0xFFB0B8C0u, 0xFF60C060u};
const uint32_t kSkinClose[2] = {0xFFC03030u, 0xFFE04040u};
static const uint32_t kSkinGrip[2] = {0xFF8090A0u, 0xFF8090A0u};
static const uint32_t kSkinBorder = 0xFF606870u;

namespace {

// One CTest entry runs a whole window-test binary, and a test that skips
// (no Xvfb, no shipped skin) leaves gtest's exit status at 0. When every test
// skipped, this line tells CTest to count the entry as skipped (its
// SKIP_REGULAR_EXPRESSION in tests/CMakeLists.txt), not as passed.
struct all_skipped_listener_t : testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        if (unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
            std::printf("celdra-e2e: every test skipped\n");
    }
};

const bool g_listener_added = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new all_skipped_listener_t);
    return true;
}();

}   // namespace

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool tool_available(const char* name)
{
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

rgb_t screenshot_t::at(int x, int y) const
{
    rgb_t c;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return c;
    const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
    c.r = p[0], c.g = p[1], c.b = p[2];
    return c;
}

bool screenshot_t::load_ppm(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(f >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    f.get();
    rgb.resize((size_t)width * height * 3);
    f.read((char*)rgb.data(), (std::streamsize)rgb.size());
    return (size_t)f.gcount() == rgb.size();
}

bool color_near(rgb_t c, uint32_t argb, int tol)
{
    int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

// In a child about to exec: every descriptor above stderr goes but `keep`.
// A test run under a lock (the landing script holds one on a descriptor)
// would otherwise pass it to the program and the X server, and one of them
// left behind by a failed test would hold the lock for good.
static void close_inherited(int keep)
{
    for (int fd = 3; fd < 1024; fd++)
        if (fd != keep)
            close(fd);
}

static int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* out_path)
{
    int pid = fork();
    if (pid != 0)
        return pid;
    close_inherited(-1);
    for (const std::string& e : env)
        putenv(strdup(e.c_str()));
    if (out_path) {
        int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 2);
            dup2(fd, 1);
            close(fd);
        }
    }
    std::vector<char*> a;
    for (const std::string& s : argv)
        a.push_back(strdup(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
}

bool xserver_t::start()
{
    // On a machine where many servers run, the display the new server picked
    // can be gone again by the time it listens; a second server tries anew.
    for (int attempt = 0; attempt < 3; attempt++)
        if (start_once())
            return true;
    return false;
}

bool xserver_t::start_once()
{
    // The server picks a free display itself and writes its number to the
    // pipe, so test processes running side by side never share one.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string log = std::string(CELDRA_BINARY_DIR) + "/e2e-host/xvfb-" + std::to_string(getpid()) + ".log";
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        close_inherited(fds[1]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    // Scanning for a free display takes long where many servers run; a signal
    // may cut a wait short, so the deadline is kept on the clock.
    char buf[32] = {0};
    ssize_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (n <= 0 && std::chrono::steady_clock::now() < deadline) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fds[0], &set);
        timeval tv = {0, 100000};
        int ready = select(fds[0] + 1, &set, nullptr, nullptr, &tv);
        if (ready > 0) {
            n = read(fds[0], buf, sizeof buf - 1);
            if (n == 0)
                break;   // the server ended without a display
        }
    }
    close(fds[0]);
    if (n <= 0) {
        stop();
        return false;
    }
    display = std::atoi(buf);
    // Ready once a client gets an answer.
    for (int i = 0; i < 100; i++) {
        if (run_x(name(), "xdotool getmouselocation").find("x:") != std::string::npos)
            return true;
        sleep_ms(50);
    }
    stop();
    return false;
}

void xserver_t::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid = 0;
}

bool program_t::start(const std::string& display, const std::string& data_dir, const std::string& config_home,
                      const std::vector<std::string>& args, const std::string& lang)
{
    std::vector<std::string> argv = {std::string(CELDRA_BINARY_DIR) + "/celdramap", "-console"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "XDG_CONFIG_HOME=" + config_home,
                                    "CELDRAMAP_HEADLESS=1", "LANG=" + lang, "LC_ALL=", "LC_MESSAGES=",
                                    // A sanitizer build would report what SDL's system libraries
                                    // (D-Bus, X extensions loaded at run time) keep at exit.
                                    "ASAN_OPTIONS=detect_leaks=0"};
    env.push_back(data_dir.empty() ? "CELDRAMAP_DATA=" : "CELDRAMAP_DATA=" + data_dir);
    log_path = config_home + "/program.log";
    pid = spawn(argv, env, log_path.c_str());
    exit_code = -1;
    return pid > 0;
}

std::string program_t::log() const
{
    std::ifstream f(log_path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int program_t::log_count(const std::string& text) const
{
    const std::string all = log();
    int n = 0;
    for (size_t at = all.find(text); !text.empty() && at != std::string::npos; at = all.find(text, at + text.size()))
        n++;
    return n;
}

bool program_t::wait_log(const std::string& text, int timeout_ms, int times) const
{
    for (int t = 0; t < timeout_ms; t += 50) {
        if (log_count(text) >= times)
            return true;
        sleep_ms(50);
    }
    return log_count(text) >= times;
}

bool program_t::wait_exit(int timeout_ms)
{
    for (int t = 0; pid > 0 && t <= timeout_ms; t += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = 0;
            return true;
        }
        sleep_ms(20);
    }
    return false;
}

void program_t::kill_now()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
    }
}

std::string run_x(const std::string& display, const std::string& command)
{
    // The shell and what it leaves running (xclip serving a selection) get
    // no descriptor of ours, for the reason close_inherited gives.
    for (int fd = 3; fd < 1024; fd++) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    std::string full = "DISPLAY=" + display + " " + command +
                       (command.find("2>&1") == std::string::npos ? " 2>/dev/null" : "");
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        return "";
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string find_window(const std::string& display, const std::string& title, int timeout_ms)
{
    for (int t = 0; t <= timeout_ms; t += 50) {
        std::string out = run_x(display, "xdotool search --onlyvisible --name '" + title + "'");
        if (!out.empty())
            return out.substr(0, out.find('\n'));
        sleep_ms(50);
    }
    return "";
}

geometry_t window_geometry(const std::string& display, const std::string& id)
{
    geometry_t g;
    std::string out = run_x(display, "xdotool getwindowgeometry --shell " + id);
    std::istringstream s(out);
    std::string line;
    while (std::getline(s, line)) {
        int v = std::atoi(line.c_str() + line.find('=') + 1);
        if (line.rfind("X=", 0) == 0)
            g.x = v;
        else if (line.rfind("Y=", 0) == 0)
            g.y = v;
        else if (line.rfind("WIDTH=", 0) == 0)
            g.width = v;
        else if (line.rfind("HEIGHT=", 0) == 0)
            g.height = v;
    }
    return g;
}

bool take_screenshot(const std::string& display, const std::string& path, screenshot_t& out)
{
    std::string ppm = path + ".ppm";
    run_x(display, "import -window root -depth 8 ppm:" + ppm);
    bool ok = out.load_ppm(ppm);
    run_x(display, "convert " + ppm + " " + path);   // a PNG to look at
    std::remove(ppm.c_str());
    return ok;
}

namespace {

using clock_type = std::chrono::steady_clock;

bool past(clock_type::time_point start, int timeout_ms)
{
    return clock_type::now() - start >= std::chrono::milliseconds(timeout_ms);
}

}   // namespace

bool wait_screenshot(const std::string& display, const std::string& path, screenshot_t& out,
                     const std::function<bool(const screenshot_t&)>& ready, int timeout_ms)
{
    // A screenshot takes longer than a frame, so the loop needs no sleep of its own.
    const clock_type::time_point start = clock_type::now();
    std::string ppm = path + ".ppm";
    bool ok = false;
    for (;;) {
        run_x(display, "import -window root -depth 8 ppm:" + ppm);
        ok = out.load_ppm(ppm) && ready(out);
        if (ok || past(start, timeout_ms))
            break;
    }
    run_x(display, "convert " + ppm + " " + path);   // a PNG to look at
    std::remove(ppm.c_str());
    return ok;
}

geometry_t wait_geometry(const std::string& display, const std::string& id, const geometry_t& want, int timeout_ms)
{
    const clock_type::time_point start = clock_type::now();
    for (;;) {
        geometry_t g = window_geometry(display, id);
        if ((g.x == want.x && g.y == want.y && g.width == want.width && g.height == want.height) ||
            past(start, timeout_ms))
            return g;
        sleep_ms(20);
    }
}

bool wait_window_gone(const std::string& display, const std::string& title, int timeout_ms)
{
    const clock_type::time_point start = clock_type::now();
    for (;;) {
        if (find_window(display, title, 0).empty())
            return true;
        if (past(start, timeout_ms))
            return false;
        sleep_ms(20);
    }
}

namespace {

struct page_t {
    int w = 512, h = 512;
    std::vector<uint32_t> px = std::vector<uint32_t>(512 * 512, 0);
    void fill(int x, int y, int fw, int fh, uint32_t c)
    {
        for (int j = y; j < y + fh; j++)
            for (int i = x; i < x + fw; i++)
                px[(size_t)j * w + i] = c;
    }
    bool save_tga(const std::string& path) const
    {
        std::ofstream f(path, std::ios::binary);
        uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h,
                              (uint8_t)(h >> 8), 32, 0x28};
        f.write((const char*)header, 18);
        for (uint32_t c : px) {
            uint8_t b[4] = {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), (uint8_t)(c >> 24)};
            f.write((const char*)b, 4);
        }
        return (bool)f;
    }
};

void draw_page(page_t& p, int k)
{
    p.fill(0, 0, 16, 16, kSkinBody[k]);
    p.fill(16, 0, 16, 16, kSkinCaption[k]);
    p.fill(32, 0, 16, 16, kSkinSolo[k]);
    p.fill(0, 32, 80, 24, kSkinBorder);
    p.fill(1, 33, 78, 22, kSkinButton[k]);
    p.fill(96, 32, 24, 24, kSkinClose[k]);
    for (int i = 6; i < 18; i++) {   // the cross of the close button
        p.fill(96 + i, 32 + i, 2, 1, 0xFFFFFFFFu);
        p.fill(96 + 23 - i, 32 + i, 2, 1, 0xFFFFFFFFu);
    }
    p.fill(128, 32, 20, 20, 0);
    for (int d = 0; d < 3; d++)      // the grip's three diagonal lines
        for (int i = 0; i < 20; i++) {
            int j = 19 - i + d * 5 - 10;
            if (j >= 0 && j < 20 && i + j >= 10)
                p.fill(128 + i, 32 + j, 1, 1, kSkinGrip[k]);
        }
    p.fill(480, 220, 10, 10, 0xFFFFFFFFu);
}

bool copy_file(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return (bool)in && (bool)out;
}

}   // namespace

bool write_test_skin(const std::string& data_dir)
{
    std::string skin = data_dir + "/skin";
    mkdir(data_dir.c_str(), 0755);
    mkdir(skin.c_str(), 0755);
    std::string fixtures = std::string(CELDRA_FIXTURES) + "/host/skin/";
    if (!copy_file(fixtures + "system.xml", skin + "/system.xml") ||
        !copy_file(fixtures + "common.xml", skin + "/common.xml"))
        return false;
    for (int k = 0; k < 2; k++) {
        page_t p;
        draw_page(p, k);
        if (!p.save_tga(skin + "/skin" + std::to_string(k) + ".tga"))
            return false;
    }
    return true;
}
