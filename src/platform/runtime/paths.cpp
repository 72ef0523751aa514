#include "platform/runtime/paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/runtime/log.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// The XDG rules say a relative value is invalid and must be ignored, not resolved against the
// current directory.
std::optional<fs::path> xdgDir(const char* name) {
    auto v = env(name);
    if (!v) return std::nullopt;
    fs::path p(*v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

fs::path currentDir() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

// Without a home (a bare service environment, `env -i`) the current directory stands in for it,
// so the files still land under the usual relative layout and the choice is visible in the log.
fs::path homeDir() {
    if (auto h = env("HOME")) return fs::path(*h);
    fs::path cwd = currentDir();
    log::warn("HOME is not set; keeping the game's files under the current directory {}", cwd.string());
    return cwd;
}

fs::path absoluteOr(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a;
}

}  // namespace

DataPaths resolveDataPaths(const std::optional<fs::path>& dataDirOverride) {
    DataPaths paths;
    std::optional<fs::path> explicitData;
    if (dataDirOverride && !dataDirOverride->empty())
        explicitData = absoluteOr(*dataDirOverride);
    else if (auto d = env("LONGSHOT_DATA_DIR"))
        explicitData = absoluteOr(fs::path(*d));

    // Looked up lazily so that a missing HOME is only reported when it is actually needed.
    std::optional<fs::path> home;
    auto underHome = [&](const fs::path& rel) {
        if (!home) home = homeDir();
        return *home / rel / "longshot";
    };

    if (explicitData)
        paths.dataDir = *explicitData;
    else if (auto x = xdgDir("XDG_DATA_HOME"))
        paths.dataDir = *x / "longshot";
    else
        paths.dataDir = underHome(".local/share");

    if (auto x = xdgDir("XDG_CONFIG_HOME"))
        paths.configDir = *x / "longshot";
    else
        paths.configDir = underHome(".config");

    // A run pointed at its own data directory (tests, scenarios, a second profile) keeps its log
    // with it instead of mixing into the player's.
    if (explicitData)
        paths.stateDir = *explicitData;
    else if (auto x = xdgDir("XDG_STATE_HOME"))
        paths.stateDir = *x / "longshot";
    else
        paths.stateDir = underHome(".local/state");

    return paths;
}

fs::path contentDir() {
    if (auto c = env("LONGSHOT_CONTENT_DIR")) return fs::path(*c);

    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        fs::path exeDir = exe.parent_path();
        fs::path installed = (exeDir / ".." / "share" / "longshot" / "content").lexically_normal();
        if (fs::is_directory(installed, ec)) return installed;
        fs::path beside = exeDir / "content";
        if (fs::is_directory(beside, ec)) return beside;
    }
#ifdef LONGSHOT_DEFAULT_CONTENT_DIR
    return fs::path(LONGSHOT_DEFAULT_CONTENT_DIR);
#else
    return fs::path("content");
#endif
}

}  // namespace longshot
