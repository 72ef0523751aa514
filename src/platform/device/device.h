#pragma once
// Application services of the device the game runs on: quitting, opening links, network
// reachability, the application identifier, the memory size, screen sleep and pointer confinement.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/engine.h"

namespace longshot {

// Device settings, read once from content/settings/device.json (all optional):
//   {"applicationId": "...", "storePage": "https://.../app?id=", "network": "auto|on|off"}
// and from the environment, which wins: LONGSHOT_APP_ID, LONGSHOT_NETWORK, LONGSHOT_DEVICE_MEMORY_MB.
struct DeviceSettings {
    std::string applicationId;
    std::string storePage;            // the store page address, up to and including "id="
    std::optional<bool> network;      // forced reachability; empty: ask the interfaces
    std::optional<int> memoryMb;      // forced memory size
    static DeviceSettings load(const std::filesystem::path& contentDir);
};

// Why a link was refused; empty when it is acceptable.
// Accepted: http and https links with a host, and links of the store page's own scheme.
std::string checkLink(std::string_view url, std::string_view storeScheme);

class Device : public EngineService {
public:
    // Starts the program with these arguments (argv[0] is looked up on PATH); true when started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    static Device& of(Engine& engine);
    Device(Engine& engine, DeviceSettings settings);

    // Asks the engine to stop at the end of the frame.
    void quit();

    // Opens the link in the desktop's browser or store handler, without a shell: the link is one
    // argument of `xdg-open`. Headless runs only log it. Refused links are logged and not opened.
    // Returns whether the link was accepted.
    bool openUrl(const std::string& url);
    // Every accepted link, in order (tests, scenarios).
    const std::vector<std::string>& openedLinks() const { return opened_; }
    // Replaces the launcher, also in headless runs (tests).
    void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

    // Whether an interface other than loopback is up with an address.
    bool isNetworkReachable() const;
    void setNetworkOverride(std::optional<bool> reachable) { settings_.network = reachable; }

    const std::string& applicationId() const { return settings_.applicationId; }
    const std::string& storePage() const { return settings_.storePage; }

    // The device's system memory in megabytes.
    int systemMemoryMb() const;
    void setMemoryOverride(std::optional<int> mb) { settings_.memoryMb = mb; }

    // Applied by the window; stored here so that game code need not know whether one exists.
    void setScreenSleep(bool allowed) { screenSleep_ = allowed; }
    bool screenSleepAllowed() const { return screenSleep_; }
    void setPointerConfined(bool confined) { pointerConfined_ = confined; }
    bool pointerConfined() const { return pointerConfined_; }

private:
    Engine& engine_;
    DeviceSettings settings_;
    std::string storeScheme_;
    Launcher launcher_;
    std::vector<std::string> opened_;
    bool screenSleep_ = true;
    bool pointerConfined_ = false;
};

// The real launcher: posix_spawnp with the arguments as given, stdin from /dev/null; the child is
// reaped in the background.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace longshot
