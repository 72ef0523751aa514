/*
 * Checks how the data, config, state and content directories are chosen from environment
 * variables, an explicit override and the place of the executable. The data paths are tested in
 * this process with a table of environments, and a fixture puts the real variables back
 * afterwards. The content directory depends on where the running binary lies, so that test copies
 * its own executable into a temporary tree and starts the copy with a filter for a single probe
 * test. The probe writes its answer to a file whose path it gets through an environment variable,
 * and the parent compares the contents.
 */
#include "platform/runtime/paths.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/runtime/log.h"

// POSIX leaves the declaration of this variable to the program. It is read below to build the
// child's environment.
extern char** environ;

namespace longshot {
namespace {

namespace fs = std::filesystem;

// A variable used by a case has to be listed here, or setOnly would not clear it between rows and
// TearDown would not restore it.
const char* const kVars[] = {"HOME", "LONGSHOT_DATA_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                             "LONGSHOT_CONTENT_DIR"};

// Saves the variables the resolution reads and puts them back afterwards.
class PathsEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVars)
            if (const char* s = std::getenv(v)) saved_[v] = s;
        log::setQuiet(true);
    }
    void TearDown() override {
        for (const char* v : kVars) {
            auto it = saved_.find(v);
            // Not being in the map means the variable was unset before the test, which differs
            // from being set to an empty string.
            if (it == saved_.end())
                unsetenv(v);
            else
                setenv(v, it->second.c_str(), 1);
        }
        log::setQuiet(false);
    }
    static void setOnly(const std::map<std::string, std::string>& vars) {
        // Clearing the whole list first makes the given map the complete input: whatever a case
        // does not name is unset, not inherited from the shell.
        for (const char* v : kVars) unsetenv(v);
        for (const auto& [k, v] : vars) setenv(k.c_str(), v.c_str(), 1);
    }

private:
    std::map<std::string, std::string> saved_;
};

struct PathCase {
    const char* name;
    std::map<std::string, std::string> env;
    // An empty path is a different input from nullopt. The table has a row for it and expects both
    // to fall through to the environment.
    std::optional<fs::path> override;
    fs::path data, config, state;  // relative ones are taken against the current directory
    bool warnsAboutHome = false;
};

TEST_F(PathsEnv, ResolutionTable) {
    const fs::path cwd = fs::current_path();
    const std::map<std::string, std::string> xdg = {
        {"HOME", "/home/p"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/config"}, {"XDG_STATE_HOME", "/x/state"}};
    // The base is taken by value, so xdg itself stays unchanged for the other rows. Entries in
    // more replace those of the same name, as when HOME becomes empty in the last row.
    auto with = [](std::map<std::string, std::string> base, const std::map<std::string, std::string>& more) {
        for (const auto& [k, v] : more) base[k] = v;
        return base;
    };
    // The rows show the precedence: override, then LONGSHOT_DATA_DIR, then absolute XDG values,
    // then HOME. The first two move data and state together, are used without an added "longshot",
    // and leave the config directory alone.
    const std::vector<PathCase> cases = {
        {"home only", {{"HOME", "/home/p"}}, std::nullopt, "/home/p/.local/share/longshot",
         "/home/p/.config/longshot", "/home/p/.local/state/longshot"},
        {"XDG variables", xdg, std::nullopt, "/x/data/longshot", "/x/config/longshot", "/x/state/longshot"},
        {"relative XDG values are ignored",
         {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "./cfg"}, {"XDG_STATE_HOME", "~/st"}},
         std::nullopt, "/home/p/.local/share/longshot", "/home/p/.config/longshot", "/home/p/.local/state/longshot"},
        {"empty XDG values are ignored",
         {{"HOME", "/home/p"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}}, std::nullopt,
         "/home/p/.local/share/longshot", "/home/p/.config/longshot", "/home/p/.local/state/longshot"},
        {"data dir variable puts the log beside the store", with(xdg, {{"LONGSHOT_DATA_DIR", "/srv/ls"}}),
         std::nullopt, "/srv/ls", "/x/config/longshot", "/srv/ls"},
        {"empty data dir variable is ignored", with(xdg, {{"LONGSHOT_DATA_DIR", ""}}), std::nullopt,
         "/x/data/longshot", "/x/config/longshot", "/x/state/longshot"},
        {"override beats the variable", with(xdg, {{"LONGSHOT_DATA_DIR", "/srv/ls"}}), fs::path("/opt/run"),
         "/opt/run", "/x/config/longshot", "/opt/run"},
        {"relative override is taken from the current directory", xdg, fs::path("runs/a"), "runs/a",
         "/x/config/longshot", "runs/a"},
        {"empty override counts as none", xdg, fs::path(), "/x/data/longshot", "/x/config/longshot",
         "/x/state/longshot"},
        {"no HOME: the current directory stands in", {}, std::nullopt, ".local/share/longshot", ".config/longshot",
         ".local/state/longshot", true},
        {"no HOME is fine when nothing needs it", with(xdg, {{"HOME", ""}}), std::nullopt, "/x/data/longshot",
         "/x/config/longshot", "/x/state/longshot"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        setOnly(c.env);
        // The HOME warning is counted for each row, so lines logged by the row before must not be
        // left over.
        log::clearJournal();
        DataPaths p = resolveDataPaths(c.override);
        // Joining with an absolute path drops the left side, so "/x/data/longshot" is compared as
        // it stands, while "runs/a" becomes a path below the current directory.
        EXPECT_EQ(p.dataDir, cwd / c.data);
        EXPECT_EQ(p.configDir, cwd / c.config);
        EXPECT_EQ(p.stateDir, cwd / c.state);
        EXPECT_EQ(log::countLines("HOME is not set"), c.warnsAboutHome ? 1 : 0);
    }
}

TEST_F(PathsEnv, ContentDirFromTheEnvironment) {
    setOnly({{"LONGSHOT_CONTENT_DIR", "/somewhere/content"}});
    EXPECT_EQ(contentDir(), fs::path("/somewhere/content"));
}

// Run as a child by the test below, from a copy of this executable placed in a test layout.
TEST(ContentDirProbe, Report) {
    const char* out = std::getenv("LONGSHOT_CONTENT_PROBE");
    if (!out) GTEST_SKIP() << "only meaningful when started by ContentDirNextToTheExecutable";
    // The answer goes to a file because the child's standard output, which also carries
    // GoogleTest's own lines, is sent to /dev/null.
    std::ofstream(out) << contentDir().string();
}

// Starts the given copy with only the probe test selected, waits for it and returns what it wrote.
// Failure comes back as a marker text that matches none of the expected paths, so the caller's
// comparison fails.
std::string probeFrom(const fs::path& exe, const fs::path& report) {
    // LONGSHOT_CONTENT_DIR is left out of the copy, since with it set the child would answer from
    // the variable and not from its location.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LONGSHOT_CONTENT_DIR=")) env.emplace_back(*e);
    env.push_back("LONGSHOT_CONTENT_PROBE=" + report.string());
    // These pointers lead into the strings of env, so env must be complete by now: a later
    // push_back could move the strings. The closing null is what execve needs to find the end.
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = exe.string(), filter = "--gtest_filter=ContentDirProbe.Report";
    char* argv[] = {arg0.data(), filter.data(), nullptr};

    // The argument and environment arrays are built before the fork, which leaves the child
    // nothing but system calls to make until it is replaced.
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execve(argv[0], argv, envp.data());
        // Reached only when execve fails. The nonzero code makes the parent report a failed probe.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<probe failed>";
    std::ifstream in(report);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContentDir, NextToTheExecutable) {
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "longshot-content-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path root = pattern;
    const fs::path self = fs::read_symlink("/proc/self/exe");

    struct Layout {
        const char* name;
        std::vector<const char*> dirs;
        std::string expect;
    };
#ifdef LONGSHOT_DEFAULT_CONTENT_DIR
    // The expected answer when no content directory is found near the executable.
    const std::string fallback = LONGSHOT_DEFAULT_CONTENT_DIR;
#else
    const std::string fallback = "content";
#endif
    const std::vector<Layout> layouts = {
        {"installed tree wins", {"share/longshot/content", "bin/content"}, (root / "share/longshot/content").string()},
        {"content beside the executable", {"bin/content"}, (root / "bin/content").string()},
        {"a file named content does not count", {}, fallback},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // This also removes the report and the copied binary of the previous row, so an old answer
        // cannot be read as the new one.
        for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
        fs::create_directories(root / "bin");
        for (const char* d : l.dirs) fs::create_directories(root / d);
        // Only the last row has no directories, and it gets a regular file under the name that the
        // lookup would otherwise accept.
        if (l.dirs.empty()) std::ofstream(root / "bin/content") << "x";
        fs::copy_file(self, root / "bin/probe");
        EXPECT_EQ(probeFrom(root / "bin/probe", root / "report"), l.expect);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace longshot
