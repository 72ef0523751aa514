// The menu as a player sees it, drawn through the real renderer offscreen: every panel is
// reached by clicks and drawn. With LONGSHOT_MENU_SHOTS=<dir> each picture is written there as
// a PNG for review. Without GL through SDL's offscreen driver the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "frontend/menu_manager.h"
#include "frontend/menu_navigator.h"
#include "platform/desktop/desktop.h"
#include "platform/device/device.h"
#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// SetUp builds only the engine, so a test can write prefs and load the scene before open() adds
// the player that draws it. The player is built on *engine and declared after it, so it is
// destroyed first.
struct MenuLook : ::testing::Test {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<DesktopPlayer> player;
    // Stays empty when the variable is unset; shot() then still reads the frame back and checks
    // its size, but writes nothing.
    fs::path shots;

    void SetUp() override {
        log::setQuiet(true);
        makeEngine(true);
        if (const char* dir = std::getenv("LONGSHOT_MENU_SHOTS")) shots = dir;
    }
    // A windowed engine keeps the player's options (in the config directory of the environment).
    void makeEngine(bool headless) {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        o.headless = headless;
        // A second call destroys the engine SetUp made, so it has to come before open() and before
        // any reference into the old engine is taken.
        engine = std::make_unique<Engine>(std::move(o));
    }
    // Returns false when the player cannot open, which the tests turn into a skip. The failed
    // player is dropped, so TearDown does not close it.
    bool open() {
        DesktopOptions d;
        d.videoDriver = "offscreen";
        d.showWindow = false;
        d.keepLastFrame = true;
        d.vsync = false;
        d.frameCap = 0;
        // The process id keeps test programs that run side by side out of each other's settings.
        const fs::path scratch = fs::temp_directory_path() / ("longshot-menu-look-" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        d.settingsPath = scratch / "settings";
        d.dataDir = scratch;
        player = std::make_unique<DesktopPlayer>(*engine, d);
        std::string error;
        if (!player->open(error)) {
            player.reset();
            return false;
        }
        return true;
    }
    void TearDown() override {
        if (player) player->close();
    }
    // A path that does not resolve throws, which fails the test with the path in the message
    // instead of dereferencing null.
    SceneObject& object(const std::string& path) {
        SceneObject* o = engine->findObject(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // A failed assertion returns from this helper alone, so the test body goes on after it.
    void click(const std::string& path) {
        ClickResult r = UiSystem::of(*engine).clickObject(object(path));
        ASSERT_TRUE(r.clicked()) << path << ": " << r.message;
        player->step(0.02f);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) player->step(0.02f);
    }
    // The two frames make the player draw the state that clicks or runSeconds left behind. open()
    // sets no width or height, so the size checked is the default one.
    void shot(const std::string& name) {
        frames(2);
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(player->readPixels(px, w, h)) << name;
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
        if (shots.empty()) return;
        fs::create_directories(shots);
        std::string error;
        ASSERT_TRUE(player->saveScreenshot(shots / ("frontend-" + name + ".png"), error)) << error;
    }
};

// A click that does not land or a frame of the wrong size fails the test; what the pictures show
// is not compared.
TEST_F(MenuLook, EveryPanelDraws) {
    PrefsStore& p = engine->prefs();
    // Some progress, so that the lists show open and locked entries side by side.
    p.setInt(keys::Coins, 3200);
    p.setFloat(keys::CurrentXP, 420.0f);
    // Level 11, still level 13 and challenge 1 are the keys that unlock the still, zombie and
    // challenge modes. The loop below opens entries 2 to 4, among them the story, challenge and
    // zombie entries clicked later.
    p.setString(keys::level(11), keys::Done);
    p.setString(keys::stillLevel(13), keys::Done);
    p.setString(keys::challenge(1), keys::Done);
    for (int n = 2; n <= 4; ++n) {
        p.setString(keys::level(n), keys::Done);
        p.setString(keys::stillLevel(n), keys::Done);
        p.setString(keys::zombieLevel(n), keys::Done);
        p.setString(keys::challenge(n), keys::Done);
    }
    p.setInt(keys::TrainingDone, 1);
    // The tutorial overlay looks at this key while the scene loads, so it is written before
    // loadScene.
    p.setString(keys::Tutorial, keys::Done);
    Device::of(*engine).setNetworkOverride(false);
    engine->loadScene(scenes::Menu);
    if (!open()) GTEST_SKIP() << "no GL through SDL's offscreen driver";
    engine->runSeconds(3.2);  // the coin counter scrambles into the balance over its first 3 s
    shot("home");

    click("/Canvas/Panels/Home/Play");
    shot("modes");
    click("/Canvas/Panels/Modes/Story");
    frames(10);
    shot("story-list");
    // The keyboard's focus frame, on the third tile.
    MenuNavigator* nav = engine->findFirst<MenuNavigator>();
    ASSERT_NE(nav, nullptr);
    nav->Move(0, -1);
    nav->Move(1, 0);
    nav->Move(1, 0);
    shot("story-list-focus");
    click("/Canvas/Panels/StoryLevels/3");
    // The objective is typed letter by letter, so time passes before the picture is taken.
    engine->runSeconds(2.4);
    shot("briefing-story");
    click("/Canvas/Panels/Briefing/Frame/ChangeWeapon");
    engine->runSeconds(0.6);
    shot("weapon-choice");
    click("/Canvas/Panels/Shop/WeaponChoice/BackToBriefing");
    // The Back under a mode's start button leads to that mode's own list, where the next click
    // expects to be.
    click("/Canvas/Panels/Briefing/LevelStartButton/Back");
    click("/Canvas/Panels/StoryLevels/Back");

    click("/Canvas/Panels/Modes/Challenge");
    shot("challenge-list");
    click("/Canvas/Panels/Challenges/Challenge2");
    engine->runSeconds(2.4);
    shot("briefing-challenge");
    click("/Canvas/Panels/Briefing/ChallengeStartButton/Back");
    click("/Canvas/Panels/Challenges/Back");

    click("/Canvas/Panels/Modes/StillMissions");
    shot("still-list");
    click("/Canvas/Panels/StillLevels/Back");
    click("/Canvas/Panels/Modes/Zombie");
    shot("zombie-list");
    click("/Canvas/Panels/ZombieLevels/2");
    engine->runSeconds(2.4);
    shot("briefing-zombie");
    click("/Canvas/Panels/Briefing/ZombieStartButton");
    // The load is held until about 2.6 s after the press, so at 1.2 s the loading panel is still
    // up.
    engine->runSeconds(1.2);
    shot("loading");
}

TEST_F(MenuLook, ShopSettingsAndDialogsDraw) {
    PrefsStore& p = engine->prefs();
    // 1300 coins are too few for Gun3 and enough to be asked about Gun0, so both dialogs come up.
    // The question is answered with No and nothing is bought.
    p.setInt(keys::Coins, 1300);
    p.setInt(keys::TrainingDone, 1);
    p.setString(keys::Tutorial, keys::Done);
    Device::of(*engine).setNetworkOverride(false);
    engine->loadScene(scenes::Menu);
    if (!open()) GTEST_SKIP() << "no GL through SDL's offscreen driver";
    engine->runSeconds(3.2);

    click("/Canvas/Panels/Home/Shop");
    engine->runSeconds(1.2);
    shot("shop");
    click("/Canvas/Panels/Shop/Gun3");
    engine->runSeconds(1.2);
    shot("shop-locked");
    click("/Canvas/Panels/Shop/Buy");
    frames(10);
    shot("shop-not-enough");
    click("/Canvas/Panels/Shop/NotEnough/Frame/Ok");
    click("/Canvas/Panels/Shop/Gun0");
    engine->runSeconds(1.2);
    click("/Canvas/Panels/Shop/Buy");
    frames(10);
    shot("shop-buy-question");
    click("/Canvas/Panels/Shop/PopUp/Frame/No");
    click("/Canvas/Panels/Shop/Back");

    click("/Canvas/TopBar/Settings");
    shot("settings");
    click("/Canvas/Panels/Settings/Back");

    click("/Canvas/Panels/Home/Rate");
    shot("rate");
    // The stars count from 0, so Star3 is the fourth.
    click("/Canvas/Panels/RateUs/Content/Frame/Star3");
    shot("rate-four-stars");
    // A fresh menu stands at home, where Back() asks the quit question.
    engine->loadScene(scenes::Menu);
    engine->runSeconds(3.2);
    MenuManager::Instance()->Back();
    shot("quit");
    MenuManager::Instance()->EnablePanel(6);
    shot("free-coins");
}

TEST_F(MenuLook, TheControlsPanelOfAWindowListsTheKeys) {
    const fs::path config = fs::temp_directory_path() / ("longshot-menu-look-config-" + std::to_string(::getpid()));
    fs::create_directories(config);
    // The player's options go to a scratch config directory, and the environment is put back.
    struct ConfigHome {
        // Empty means the variable was not set, so the destructor removes it rather than leaving
        // an empty value. The destructor also runs when the test skips or throws.
        std::optional<std::string> before;
        explicit ConfigHome(const fs::path& dir) {
            if (const char* was = std::getenv("XDG_CONFIG_HOME")) before = was;
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        }
        ~ConfigHome() {
            if (before) ::setenv("XDG_CONFIG_HOME", before->c_str(), 1);
            else ::unsetenv("XDG_CONFIG_HOME");
        }
    } home(config);
    // The engine looks for its config directory in the environment, so it is rebuilt after home
    // has set the variable.
    makeEngine(false);
    engine->prefs().setString(keys::Tutorial, keys::Done);
    engine->prefs().setInt(keys::TrainingDone, 1);
    Device::of(*engine).setNetworkOverride(false);
    engine->loadScene(scenes::Menu);
    if (!open()) GTEST_SKIP() << "no GL through SDL's offscreen driver";
    frames(2);
    click("/Canvas/TopBar/Settings");
    click("/Canvas/Panels/Settings/Frame/Controls");
    shot("controls");
    EXPECT_NE(object("/Canvas/Panels/Controls/Keys/List").getComponent<UiText>()->text, "");
    // The player goes before the engine it runs on, and the engine before the directory that holds
    // its options. TearDown then finds no player to close.
    player->close();
    player.reset();
    engine.reset();
    fs::remove_all(config);
}

// No progress or tutorial key is written here, so the menu comes up as it does for a new player.
TEST_F(MenuLook, TheFirstRunDraws) {
    Device::of(*engine).setNetworkOverride(false);
    engine->loadScene(scenes::Menu);
    if (!open()) GTEST_SKIP() << "no GL through SDL's offscreen driver";
    engine->runSeconds(0.6);
    shot("first-run");
}

}  // namespace
}  // namespace longshot
