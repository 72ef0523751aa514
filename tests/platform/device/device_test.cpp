/*
 * Exercises Device on a real Engine: which links it opens, how they reach a launcher, what its
 * overrides report and how its settings are put together. Link tests call capture() first, so each
 * launch lands in `launched` as an argument list; without it the device takes its headless path
 * and logs the link. The settings test writes a JSON file to a temporary directory and layers
 * environment variables over it. Tests that count log lines clear the journal first, because it is
 * shared by the whole process.
 */
#include "platform/device/device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/log.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, since the pointer from getenv may
    // not survive setenv. A null value unsets the variable. Only the pointer to the name is kept,
    // so the name must outlive this object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, so it is removed again rather than
        // left behind as an empty string.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

DeviceSettings storeSettings() {
    DeviceSettings s;
    s.applicationId = "org.test.longshot";
    s.storePage = "appstore://details?id=";
    return s;
}

struct DeviceFixture : ::testing::Test {
    DeviceFixture() { log::setQuiet(true); }
    Engine engine;
    // Declared after `engine`, which it is built from: members are constructed in this order and
    // destroyed in reverse.
    Device device{engine, storeSettings()};
    std::vector<std::vector<std::string>> launched;
    // Keeps every argument list whole, so a test can check where one argument ends and the next
    // begins. Returning true reports the launch as successful.
    void capture() {
        device.setLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
};

TEST_F(DeviceFixture, ALinkWithShellCharactersIsOneLiteralArgument) {
    capture();
    // A shell would split this at the semicolon and spaces and run the part in $(...). Comparing
    // with a two-element list shows that the whole link stays one argument.
    const std::string url = "https://x.test/a;rm -rf ~ $(reboot)";
    EXPECT_TRUE(device.openUrl(url));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", url}));
    EXPECT_EQ(device.openedLinks(), std::vector<std::string>{url});
}

TEST_F(DeviceFixture, OnlyWebLinksAndTheStoreSchemeAreOpened) {
    capture();
    struct Case {
        const char* url;
        bool opens;
    };
    // The appstore row opens because storeSettings() names that scheme in its store page. The
    // scheme's case does not matter, but "https:x.test" fails for lack of the slashes.
    const Case cases[] = {
        {"https://x.test/share?a=1&referrer=utm_source=shooting", true},
        {"HTTP://X.test:8080/", true},
        {"https://[::1]:8443/a", true},
        {"appstore://details?id=org.test.longshot", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<script>", false},
        {"ftp://x.test/", false},
        {"https:x.test", false},
        {"https://", false},
        {"https://user@x.test/", false},
        {"https://x.test:80a/", false},
        {"https://-x.test/", false},
        {"https://x.test/\nsecond line", false},
        {" https://x.test/", false},
        {"--help", false},
        {"", false},
    };
    // Filled in table order, so the comparison below checks the order of opened links as well. The
    // launch count then shows that refused links never reached the launcher.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(device.openUrl(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    EXPECT_EQ(device.openedLinks(), expected);
    EXPECT_EQ(launched.size(), expected.size());
}

TEST(DeviceTest, AStorePageOfADangerousSchemeOpensNothing) {
    log::setQuiet(true);
    Engine e;
    DeviceSettings s;
    s.storePage = "file:///tmp/store?id=";
    Device d(e, s);
    // Naming a file: address as the store page does not make file: links open.
    EXPECT_FALSE(d.openUrl("file:///tmp/store?id=x"));
    EXPECT_EQ(checkLink("appstore://x", ""), "links of scheme \"appstore\" are not opened");
}

TEST_F(DeviceFixture, HeadlessRunsLogLinksInsteadOfLaunching) {
    log::clearJournal();
    EXPECT_TRUE(device.openUrl("https://x.test/page"));
    EXPECT_EQ(log::countLines("headless, not launched): https://x.test/page"), 1);
    EXPECT_EQ(device.openedLinks().size(), 1u);
}

TEST_F(DeviceFixture, QuitAsksTheEngineToStop) {
    device.quit();
    EXPECT_TRUE(engine.quitRequested());
    // The request is already pending when the frames are asked for, so not one of the three runs
    // and the count stays at 0.
    engine.runFrames(3);
    EXPECT_EQ(engine.clock().frameCount(), 0u);
}

TEST_F(DeviceFixture, ReachabilityAndMemoryCanBeOverridden) {
    device.setNetworkOverride(false);
    EXPECT_FALSE(device.isNetworkReachable());
    device.setNetworkOverride(true);
    EXPECT_TRUE(device.isNetworkReachable());
    device.setNetworkOverride(std::nullopt);
    device.isNetworkReachable();  // the real check runs without failing

    EXPECT_GT(device.systemMemoryMb(), 0);
    device.setMemoryOverride(2500);
    EXPECT_EQ(device.systemMemoryMb(), 2500);
}

TEST(DeviceSettingsTest, TheEnvironmentOverridesTheSettingsFile) {
    log::setQuiet(true);
    const fs::path dir = fs::temp_directory_path() / ("longshot-device-" + std::to_string(::getpid()));
    fs::create_directories(dir / "settings");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load() reads it.
    std::ofstream(dir / "settings/device.json")
        << R"({"applicationId": "org.file.id", "storePage": "appstore://details?id=", "network": "off"})";

    // Unset for the rest of the test, so that variables of the surrounding shell cannot change
    // what the file alone gives.
    ScopedEnv noId("LONGSHOT_APP_ID", nullptr), noNet("LONGSHOT_NETWORK", nullptr), noMem("LONGSHOT_DEVICE_MEMORY_MB", nullptr);
    DeviceSettings fromFile = DeviceSettings::load(dir);
    EXPECT_EQ(fromFile.applicationId, "org.file.id");
    EXPECT_EQ(fromFile.storePage, "appstore://details?id=");
    EXPECT_EQ(fromFile.network, std::optional<bool>(false));
    EXPECT_EQ(fromFile.memoryMb, std::nullopt);

    struct Case {
        const char* appId;
        const char* network;
        const char* memory;
        std::string wantId;
        std::optional<bool> wantNetwork;
        std::optional<int> wantMemory;
    };
    // In the second row "auto" clears the file's "off" to no value, a null id keeps the file's id,
    // and "lots" is no number, so memory stays unset.
    const Case cases[] = {
        {"org.env.id", "on", "2501", "org.env.id", true, 2501},
        {nullptr, "auto", "lots", "org.file.id", std::nullopt, std::nullopt},
        {nullptr, "maybe", "-5", "org.file.id", false, std::nullopt},  // bad values leave the file's
        {nullptr, "OFF", "2500", "org.file.id", false, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.network ? c.network : "-") << " " << (c.memory ? c.memory : "-"));
        // Destroyed at the end of each pass, which returns the variables to unset before the next
        // row.
        ScopedEnv id("LONGSHOT_APP_ID", c.appId), net("LONGSHOT_NETWORK", c.network), mem("LONGSHOT_DEVICE_MEMORY_MB", c.memory);
        DeviceSettings s = DeviceSettings::load(dir);
        EXPECT_EQ(s.applicationId, c.wantId);
        EXPECT_EQ(s.network, c.wantNetwork);
        EXPECT_EQ(s.memoryMb, c.wantMemory);
    }
    fs::remove_all(dir);
}

TEST(DeviceTest, TheServiceIsCreatedOnceOnDemand) {
    log::setQuiet(true);
    Engine e;
    Device& d = Device::of(e);
    // The addresses are compared, so both calls must give the same object; the values set below
    // through `d` are then read back through of().
    EXPECT_EQ(&Device::of(e), &d);
    EXPECT_TRUE(d.screenSleepAllowed());
    d.setScreenSleep(false);
    d.setPointerConfined(true);
    EXPECT_FALSE(Device::of(e).screenSleepAllowed());
    EXPECT_TRUE(Device::of(e).pointerConfined());
}

}  // namespace
}  // namespace longshot
