// The box shown before the skin exists (start-up failures) is SDL's, which
// runs in processes of its own; killing the program while it is up must
// take them along. A stand-in "zenity" first on PATH plays SDL's box
// process and says where it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int read_pid(const std::string& path)
{
    std::ifstream f(path);
    int pid = 0;
    f >> pid;
    return pid;
}

// Gone, or a zombie that nobody has reaped yet.
bool process_gone(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return true;
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

int start_program(const std::string& root, const std::string& fake_bin)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "CELDRAMAP_", 10) != 0 && std::strncmp(*e, "PATH=", 5) != 0 &&
            std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.push_back(*e);
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + fake_bin + ":" + (path ? path : "/usr/bin:/bin"));
    // Any display will do: the stand-in box never talks to it.
    env.push_back("DISPLAY=:99");
    env.push_back("CELDRAMAP_DATA=" + root + "/nodata");   // no system.xml: the early box
    env.push_back("XDG_CONFIG_HOME=" + root);
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    int pid = fork();
    if (pid != 0)
        return pid;
    int out = open((root + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string exe = std::string(CELDRA_BINARY_DIR) + "/celdramap";
    char* argv[] = {&exe[0], nullptr};
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
}

TEST(EarlyMessageBox, ItsProcessesEndWithTheProgram)
{
    const std::string root = std::string(CELDRA_BINARY_DIR) + "/e2e-early-box";
    std::system(("rm -rf '" + root + "'").c_str());
    mkdir(root.c_str(), 0755);
    mkdir((root + "/nodata").c_str(), 0755);
    mkdir((root + "/bin").c_str(), 0755);
    const std::string pid_file = root + "/box.pid";
    {
        std::ofstream z(root + "/bin/zenity");
        z << "#!/bin/sh\necho $$ > '" << pid_file << "'\nexec sleep 30\n";
    }
    chmod((root + "/bin/zenity").c_str(), 0755);

    // Killed outright, and asked to end: neither may leave the box behind.
    for (int sig : {SIGKILL, SIGTERM}) {
        std::remove(pid_file.c_str());
        int program = start_program(root, root + "/bin");
        ASSERT_GT(program, 0);
        int box = 0;
        for (int t = 0; t < 5000 && !box; t += 50) {
            sleep_ms(50);
            box = read_pid(pid_file);
        }
        if (!box) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
            GTEST_SKIP() << "this SDL does not show its box through zenity";
        }
        ASSERT_FALSE(process_gone(box));
        kill(program, sig);
        int status = 0;
        waitpid(program, &status, 0);
        bool gone = false;
        for (int t = 0; t < 3000 && !gone; t += 50) {
            gone = process_gone(box);
            if (!gone)
                sleep_ms(50);
        }
        EXPECT_TRUE(gone) << "signal " << sig;
        if (!gone)
            kill(box, SIGKILL);
    }
}

}  // namespace
