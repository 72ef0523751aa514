/*
 * Loads the device settings, decides which links may be opened and starts the desktop's opener for
 * them, and answers questions about the network and the memory size. Device::of makes the service
 * on first use from DeviceSettings::load, where environment values are applied after the JSON
 * file. The constructor derives the store scheme from those settings, and openUrl passes it to
 * checkLink before anything is recorded or started. The network and memory queries return a forced
 * value when the settings hold one and ask the system otherwise.
 */
#include "platform/device/device.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "platform/runtime/json.h"
#include "platform/runtime/log.h"

extern char** environ;

namespace longshot {

namespace {

// A variable that is set but empty counts as unset, so it cannot blank out a value from the
// settings file.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The characters pass through unsigned char because std::tolower is undefined for negative
    // values, which plain char can give for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "on" / "off" force the answer; "auto" (or nothing) asks the interfaces.
bool parseNetwork(std::string_view text, std::optional<bool>& out, const char* where) {
    // Matching ignores case. "auto" clears an earlier forced answer, so the environment can undo
    // an "on" from the file, while an unknown word leaves `out` as it was.
    const std::string v = lower(text);
    if (v == "on") out = true;
    else if (v == "off") out = false;
    else if (v == "auto") out.reset();
    else {
        log::warn("device: {} must be on, off or auto, not \"{}\"; ignored", where, text);
        return false;
    }
    return true;
}

std::optional<int> parseMemory(std::string_view text, const char* where) {
    int mb = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
    // The whole text must be one number: "512MB" stops at the M and is refused, as are zero,
    // negative values and numbers too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || mb <= 0) {
        log::warn("device: {} must be a positive number of megabytes, not \"{}\"; ignored", where, text);
        return std::nullopt;
    }
    return mb;
}

// The scheme of a link, lower-cased; empty when it has none.
std::string schemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    // After the leading letter only letters, digits, '+', '-' and '.' may come before the colon,
    // so "a/b:c" has no scheme.
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    return lower(url.substr(0, colon));
}

// Schemes that run code or reach local files: never a store page, whatever a setting says.
bool dangerousScheme(std::string_view s) {
    return s == "file" || s == "javascript" || s == "data" || s == "vbscript" || s == "blob";
}

bool validHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // A bracketed literal needs at least one character inside. Only the character set is
        // checked, not whether the address is well formed.
        if (host.size() < 3 || host.back() != ']') return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    if (host.front() == '-' || host.front() == '.') return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
}

}  // namespace

DeviceSettings DeviceSettings::load(const std::filesystem::path& contentDir) {
    DeviceSettings s;
    const auto file = contentDir / "settings" / "device.json";
    // A file that cannot be opened is skipped silently, leaving the defaults. A bad entry costs
    // only itself; the other members are still read.
    if (std::ifstream in{file}) {
        std::stringstream ss;
        ss << in.rdbuf();
        json::ParseResult r = json::parse(ss.str());
        if (!r || !r.value->isObject()) {
            log::warn("device: {} is not a settings object{}; using defaults", file.string(),
                      r ? "" : " (" + std::to_string(r.error->pos.line) + ":" + std::to_string(r.error->pos.column) + ": " +
                                   r.error->message + ")");
        } else {
            for (const auto& m : r.value->members()) {
                const json::Value& v = m.value;
                if (m.key == "applicationId" && v.isString()) s.applicationId = v.asString();
                else if (m.key == "storePage" && v.isString()) s.storePage = v.asString();
                else if (m.key == "network" && v.isString()) parseNetwork(v.asString(), s.network, "the network setting");
                else
                    log::warn("device: {}:{}:{}: unknown or mistyped setting \"{}\"", file.string(), m.keyPos.line,
                              m.keyPos.column, m.key);
            }
        }
    }
    // Applied last so that the environment wins over the file.
    if (auto v = env("LONGSHOT_APP_ID")) s.applicationId = *v;
    if (auto v = env("LONGSHOT_NETWORK")) parseNetwork(*v, s.network, "LONGSHOT_NETWORK");
    if (auto v = env("LONGSHOT_DEVICE_MEMORY_MB")) s.memoryMb = parseMemory(*v, "LONGSHOT_DEVICE_MEMORY_MB");
    return s;
}

std::string checkLink(std::string_view url, std::string_view storeScheme) {
    constexpr std::size_t kMaxLength = 4096;
    if (url.empty()) return "the link is empty";
    if (url.size() > kMaxLength) return "the link is too long";
    // The cast keeps UTF-8 bytes of 0x80 and above from comparing as negative and being taken for
    // control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the link contains a control character";
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return "the link has no scheme";
    // Lower-casing keeps the length, so the scheme's size plus one for the colon is also the right
    // offset in the original text.
    const std::string_view rest = url.substr(scheme.size() + 1);

    if (scheme == "http" || scheme == "https") {
        if (rest.substr(0, 2) != "//") return "an http link needs a host";
        std::string_view authority = rest.substr(2);
        // The authority ends at the first '/', '?' or '#'. With none of them find_first_of gives
        // npos and substr keeps everything.
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (authority.find('@') != std::string_view::npos) return "the link carries a user name";
        std::string_view host = authority;
        // A port follows the last colon outside an [IPv6] literal.
        if (auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
            // For "[::1]:8080" the last colon lies after the bracket, giving port 8080 and host
            // "[::1]". For "[::1]" a bracket follows the last colon, so no port is split off.
            const std::string_view port = authority.substr(colon + 1);
            if (port.empty() || port.size() > 5 ||
                !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return "the link's port is not a number";
            host = authority.substr(0, colon);
        }
        if (!validHost(host)) return "the link's host is not a host name";
        return {};
    }
    // An empty store scheme matches nothing here. The dangerous schemes are tested again because
    // this function takes the scheme from its caller.
    if (!storeScheme.empty() && scheme == storeScheme && !dangerousScheme(scheme)) {
        if (rest.empty()) return "the store link is empty";
        return {};
    }
    return "links of scheme \"" + scheme + "\" are not opened";
}

Device& Device::of(Engine& engine) {
    if (auto* d = engine.service<Device>()) return *d;
    return engine.addService(std::make_unique<Device>(engine, DeviceSettings::load(engine.contentDir())));
}

Device::Device(Engine& engine, DeviceSettings settings) : engine_(engine), settings_(std::move(settings)) {
    // Read from settings_, since the parameter has been moved from. For http and https
    // storeScheme_ stays empty because checkLink accepts those anyway; without a store page it is
    // empty too.
    const std::string s = schemeOf(settings_.storePage);
    if (dangerousScheme(s))
        log::warn("device: the store page \"{}\" uses scheme \"{}\", which is never opened", settings_.storePage, s);
    else if (s != "http" && s != "https")
        storeScheme_ = s;
    if (settings_.applicationId.empty())
        log::warn("device: no application identifier (set applicationId in content/settings/device.json or LONGSHOT_APP_ID)");
}

void Device::quit() {
    log::info("device: quit requested");
    engine_.requestQuit();
}

bool Device::openUrl(const std::string& url) {
    if (const std::string why = checkLink(url, storeScheme_); !why.empty()) {
        log::warn("device: not opening \"{}\": {}", url, why);
        return false;
    }
    // Recorded before launching, so the list and the true result mean that the link was accepted,
    // even when the launch then fails.
    opened_.push_back(url);
    const std::vector<std::string> argv = {"xdg-open", url};
    // An installed launcher is tried before the headless check, so it also runs in headless mode.
    if (launcher_) {
        if (!launcher_(argv)) log::warn("device: could not open \"{}\"", url);
    } else if (engine_.headless()) {
        log::info("device: open link (headless, not launched): {}", url);
    } else if (!spawnDetached(argv)) {
        log::warn("device: could not open \"{}\"", url);
    }
    return true;
}

bool Device::isNetworkReachable() const {
    if (settings_.network) return *settings_.network;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        log::warn("device: cannot list network interfaces ({}); assuming no network", std::strerror(errno));
        return false;
    }
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        // An interface may be listed without an address. The loop stops at the first entry that is
        // IPv4 or IPv6, up, running and not loopback.
        if (!i->ifa_addr) continue;
        const int family = i->ifa_addr->sa_family;
        up = (family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
             !(i->ifa_flags & IFF_LOOPBACK);
    }
    // Frees from the head of the list, which the loop leaves in `list` by walking with its own
    // pointer.
    freeifaddrs(list);
    return up;
}

int Device::systemMemoryMb() const {
    if (settings_.memoryMb) return *settings_.memoryMb;
    if (std::ifstream in{"/proc/meminfo"}) {
        std::string key;
        long long kb = 0;
        while (in >> key >> kb) {
            // The value is in kB: 16384000 gives 16000 MB. For other keys the rest of the line,
            // such as the unit, is skipped so that the next read starts at a key.
            if (key == "MemTotal:") return static_cast<int>(kb / 1024);
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Widened before multiplying so that the byte count does not overflow a 32-bit long: 262144
    // pages of 4096 bytes give 1024 MB. When both sources fail the result is 0.
    if (pages > 0 && pageSize > 0) return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    return 0;
}

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the spawn call. The list must end
    // with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        log::warn("device: cannot start {}: {}", argv[0], std::strerror(rc));
        return false;
    }
    // Reaped off the main thread so that a slow browser start never stalls a frame.
    std::thread([pid] {
        int status = 0;
        // Waits again when a signal interrupts the call. Without a successful wait the finished
        // child would remain as a zombie. The pid is captured by value because the thread outlives
        // this function.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace longshot
