// `longshot run` with a window, as a player starts it: a screenshot run repeats, Ctrl-C ends the
// program at once, the libraries' own chatter stays out of the terminal, and a display that does
// not answer is named instead of being swapped for an invisible window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/xvfb.h"

extern char** environ;

namespace longshot {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RunTest : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("longshot-run-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts longshot with these arguments and environment changes (an empty value unsets),
    // its output in dir/<name>.out; SIGINT acts as in a terminal.
    pid_t start(const std::string& name, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
        args.insert(args.begin(), std::string(LONGSHOT_BINARY_DIR) + "/longshot");
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const std::string key = kv.substr(0, kv.find('='));
            if (!env.count(key) && key != "XDG_STATE_HOME" && key != "XDG_CONFIG_HOME") envs.push_back(kv);
        }
        for (auto& [k, v] : env)
            if (!v.empty()) envs.push_back(k + "=" + v);
        envs.push_back("XDG_STATE_HOME=" + (dir / "state").string());
        envs.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        envs.push_back("ASAN_OPTIONS=detect_leaks=0");  // Mesa's driver leaks at exit, not ours to report
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out = (dir / (name + ".out")).string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t def;
        sigemptyset(&def);
        sigaddset(&def, SIGINT);
        posix_spawnattr_setsigdefault(&attr, &def);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        EXPECT_EQ(rc, 0) << "could not start " << argv[0];
        return rc == 0 ? pid : 0;
    }
    // The exit code, or -1 when it has not ended within `limit` (it is killed then).
    static int wait(pid_t pid, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    std::string output(const std::string& name) const { return readFile(dir / (name + ".out")); }
    int run(const std::string& name, std::vector<std::string> args, const std::map<std::string, std::string>& env) {
        const pid_t pid = start(name, std::move(args), env);
        return pid ? wait(pid, std::chrono::minutes(3)) : -1;
    }
};

const std::map<std::string, std::string> kOffscreen{{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

void expectNoLibraryNoise(const std::string& out) {
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
}

TEST_F(RunTest, AScreenshotRunAdvancesByTheFixedDeltaAndRepeats) {
    // The splash hands over to the menu after 4 s of game time: 200 frames of 0.02 s.
    auto shot = [&](const std::string& name, int frames) {
        const int rc = run(name, {"run", "--scene", "0", "--frames", std::to_string(frames), "--screenshot",
                                  (dir / (name + ".png")).string(), "--data-dir", (dir / name).string()},
                           kOffscreen);
        EXPECT_EQ(rc, 0) << output(name);
        expectNoLibraryNoise(output(name));
        return readFile(dir / (name + ".png"));
    };
    const std::string splash = shot("splash", 3);
    const std::string menu = shot("menu", 230);
    const std::string again = shot("again", 230);
    if (splash.empty() && output("splash").find("no window") != std::string::npos) GTEST_SKIP() << output("splash");
    ASSERT_FALSE(menu.empty());
    EXPECT_NE(menu, splash) << "the splash screen never handed over to the menu";
    EXPECT_EQ(menu, again) << "the same screenshot command drew a different picture";
}

TEST_F(RunTest, CtrlCEndsTheProgramAtOnceUnderEveryDriver) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    std::vector<Case> cases{
        {"offscreen", {}, kOffscreen},
        {"headless", {"--headless"}, {}},
    };
    // A real window on an X server of the test's own.
    Xvfb x;
    if (x.skip.empty()) cases.push_back({"x11", {}, {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""}}});
    else std::cerr << "the x11 case is left out: " << x.skip << '\n';
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"run", "--scene", "2", "--data-dir", (dir / c.name).string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pid_t pid = start(c.name, args, c.env);
        ASSERT_NE(pid, 0);
        // Running frames: the start of the mission is in the log.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (output(c.name).find("M1L0Start") == std::string::npos && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(output(c.name).find("M1L0Start"), std::string::npos) << output(c.name);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // frames pile up where nothing paces them
        const auto sent = Clock::now();
        kill(pid, SIGINT);
        const int rc = wait(pid, std::chrono::seconds(10));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        EXPECT_EQ(rc, 0) << output(c.name);
        // A second in the field; the sanitizers' build and a loaded machine get some slack.
        EXPECT_LT(took.count(), 2000) << output(c.name);
        expectNoLibraryNoise(output(c.name));
        if (std::string(c.name) == "x11") {
            EXPECT_NE(output(c.name).find("x11 driver"), std::string::npos) << output(c.name);
        }
    }
}

TEST_F(RunTest, ADisplayThatDoesNotAnswerIsNamedNotReplacedByAnInvisibleWindow) {
    int n = 189;
    while (n > 150 && fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) --n;
    const std::string display = ":" + std::to_string(n);
    const int rc = run("dead", {"run", "--scene", "2", "--frames", "2", "--data-dir", (dir / "dead").string()},
                       {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(rc, 0) << output("dead");
    const std::string out = output("dead");
    EXPECT_NE(out.find("no window (SDL video (x11) could not start"), std::string::npos) << out;
    EXPECT_EQ(out.find("offscreen driver"), std::string::npos) << out;
}

}  // namespace
}  // namespace longshot
