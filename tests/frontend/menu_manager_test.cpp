/*
 * Checks the menu's logic without drawing: what it writes to the prefs, which panel it shows, and
 * which scene a start button ends in. A test usually stores some keys, loads the menu scene so
 * that its creation reads them, then clicks buttons or calls the manager directly and looks at
 * prefs, objects and the active scene. Starts are delayed, so time has to be run on the engine
 * before the new scene is active. Prefs outlive a scene load within a test, while objects of the
 * old scene do not, which is why paths are looked up again after a reload.
 */
#include "frontend/always_active.h"
#include "frontend/menu_fixture.h"
#include "platform/audio/audio_system.h"
#include "platform/device/device.h"
#include "platform/render/render_settings.h"
#include "platform/ui/ui_image.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

struct Menu : MenuFixture {
    // The held load is released 2.5 s after the late operation, itself 0.1 s after the button.
    void expectLoads(int want, double alreadyRun = 0) {
        // Brackets the release from both sides: the menu must still be active 2.5 s after the
        // press and gone at 2.7 s, with the load due at 2.6 s. Time the test has run since the
        // press goes into alreadyRun; with 0.12 the first wait is 2.38 s.
        engine->runSeconds(2.5 - alreadyRun);
        EXPECT_EQ(scene(), scenes::Menu);
        engine->runSeconds(0.2);
        EXPECT_EQ(scene(), want);
    }
};

TEST_F(Menu, AFirstRunWritesItsKeysAndOpensHome) {
    engine->loadScene(scenes::Menu);
    EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done);
    EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done);
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(prefs().getInt(keys::Coins, -1), 0);
    EXPECT_EQ(prefs().getString(keys::Audio), keys::On);
    EXPECT_FALSE(AudioSystem::of(*engine).paused());
    EXPECT_TRUE(shown("Home"));
    EXPECT_FALSE(shown("Loading"));
    EXPECT_TRUE(object("/Canvas/TopBar/Settings").activeSelf());
    // No experience yet reads as 5: the bar shows 5 / 1000 of its length.
    EXPECT_FLOAT_EQ(object("/Canvas/TopBar/XpBack/Fill").getComponent<UiImage>()->fillAmount, 0.005f);
    EXPECT_FLOAT_EQ(menu().CurrentXp, 5.0f);
    EXPECT_EQ(menu().CurrentCash, 0);
    EXPECT_FALSE(Device::of(*engine).screenSleepAllowed());

    // The second load finds its keys present and must keep them: 40 coins are not reset to 0, and
    // the stored Off pauses the output.
    prefs().setInt(keys::Coins, 40);
    prefs().setString(keys::Audio, keys::Off);
    engine->loadScene(scenes::Menu);
    EXPECT_EQ(prefs().getInt(keys::Coins), 40);
    EXPECT_EQ(menu().CurrentCash, 40);
    EXPECT_TRUE(AudioSystem::of(*engine).paused());
}

TEST_F(Menu, QualityFollowsTheDeviceMemoryAtEveryCreation) {
    // The limit lies between 2500 and 2501 MB: up to 2500 gives quality 0, above it 1. Each round
    // first stores the opposite quality, so a value left over from before cannot pass the check.
    struct Case {
        int memoryMb, quality;
    } cases[] = {{2500, 0}, {2501, 1}, {1024, 0}, {8192, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memoryMb);
        Device::of(*engine).setMemoryOverride(c.memoryMb);
        prefs().setInt(keys::Quality, 1 - c.quality);  // the player's last choice does not last
        engine->loadScene(scenes::Menu);
        EXPECT_EQ(prefs().getInt(keys::Quality, -1), c.quality);
        EXPECT_EQ(QualitySettings::qualityLevel(), c.quality);
        EXPECT_EQ(menu().CurrentActiveQualityIndex, c.quality);
        EXPECT_EQ(textOf("/Canvas/Panels/Settings/Frame/Ram"), "Ram = " + std::to_string(c.memoryMb));
        EXPECT_EQ(object("/Canvas/Panels/Settings/Frame/Low/Marker").activeSelf(), c.quality == 0);
        EXPECT_EQ(object("/Canvas/Panels/Settings/Frame/High/Marker").activeSelf(), c.quality == 1);
    }
}

TEST_F(Menu, BackWalksTheDepthDownAndHomeAsksBeforeQuitting) {
    engine->loadScene(scenes::Menu);
    menu().Back();  // at home: the quit question
    EXPECT_TRUE(shown("Quit"));
    // This is the depth, which Back counts down, and not the index of the panel shown.
    EXPECT_EQ(menu().CurrentActivePanel, 1);
    EXPECT_FALSE(object("/Canvas/TopBar/Settings").activeSelf());
    click("/Canvas/Panels/Quit/Frame/No");
    EXPECT_TRUE(shown("Home"));
    EXPECT_EQ(menu().CurrentActivePanel, 0);
    EXPECT_TRUE(object("/Canvas/TopBar/Settings").activeSelf());

    // A still mission's briefing steps back to panel 2, the story list: the depth names the panel.
    prefs().setString(keys::level(11), keys::Done);
    // The locks are set while the menu is created, so the new key needs a reload before the still
    // missions can be clicked.
    engine->loadScene(scenes::Menu);
    click("/Canvas/Panels/Home/Play");
    click("/Canvas/Panels/Modes/StillMissions");
    EXPECT_TRUE(shown("StillLevels"));
    click("/Canvas/Panels/StillLevels/1");
    EXPECT_TRUE(shown("Briefing"));
    EXPECT_EQ(menu().CurrentActivePanel, 3);
    // From depth 3 Back goes to 2 and shows the panel with that index, whichever mode the briefing
    // belonged to.
    menu().Back();
    EXPECT_TRUE(shown("StoryLevels"));
    EXPECT_FALSE(shown("StillLevels"));
    click("/Canvas/Panels/StoryLevels/Back");
    EXPECT_TRUE(shown("Modes"));
    click("/Canvas/Panels/Modes/Back");
    EXPECT_TRUE(shown("Home"));

    // The scene's own back buttons on the briefing take each mode to its own list, at depth 2,
    // the story's is Back itself.
    struct Way {
        // mode, entry and list are paths below /Canvas/Panels/, and start is the name of a button
        // below Briefing that carries its own Back.
        const char* mode;
        const char* entry;
        const char* start;
        const char* list;
    } ways[] = {{"Modes/Story", "StoryLevels/1", "LevelStartButton", "StoryLevels"},
                {"Modes/StillMissions", "StillLevels/1", "StillMissionsStartButton", "StillLevels"},
                {"Modes/Zombie", "ZombieLevels/1", "ZombieStartButton", "ZombieLevels"},
                {"Modes/Challenge", "Challenges/Challenge0", "ChallengeStartButton", "Challenges"}};
    // The zombie and challenge modes need these two keys; the still missions are open already
    // through level 11 above.
    prefs().setString(keys::stillLevel(13), keys::Done);
    prefs().setString(keys::challenge(1), keys::Done);
    engine->loadScene(scenes::Menu);
    click("/Canvas/Panels/Home/Play");
    // Every round begins and ends on the mode panel, so the four ways run one after another in a
    // single scene.
    for (const Way& w : ways) {
        SCOPED_TRACE(w.list);
        click(std::string("/Canvas/Panels/") + w.mode);
        click(std::string("/Canvas/Panels/") + w.entry);
        ASSERT_TRUE(shown("Briefing"));
        EXPECT_EQ(menu().CurrentActivePanel, 3);
        click(std::string("/Canvas/Panels/Briefing/") + w.start + "/Back");
        EXPECT_TRUE(shown(w.list));
        EXPECT_FALSE(shown("Briefing"));
        EXPECT_EQ(menu().CurrentActivePanel, 2);
        click(std::string("/Canvas/Panels/") + w.list + "/Back");
        ASSERT_TRUE(shown("Modes"));
    }
    // With no start button shown the briefing's own Back is reachable, and it is Back.
    menu().SetManualActivePanel(3);
    // SetManualActivePanel changes the depth alone and EnablePanel the panel on screen, so both
    // are needed to stand on the briefing. Back then goes from 3 to 2, the story list.
    menu().EnablePanel(3);
    for (const Way& w : ways) object(std::string("/Canvas/Panels/Briefing/") + w.start).setActive(false);
    click("/Canvas/Panels/Briefing/Back");
    EXPECT_TRUE(shown("StoryLevels"));

    // Landing on the briefing brings back the start button of the mode opened last.
    menu().SetManualActivePanel(4);
    // This number does not follow keys::Mode: 2 stands for the zombie missions here, while a
    // stored Mode of 2 opens the still list and 3 the zombie list.
    menu().setCurrentOpenedMode(2);
    menu().Back();
    EXPECT_TRUE(shown("Briefing"));
    EXPECT_TRUE(object("/Canvas/Panels/Briefing/ZombieStartButton").activeSelf());
}

TEST_F(Menu, EnablePanelBeyondTheListHidesEveryPanelAndKeepsTheSettingsButton) {
    engine->loadScene(scenes::Menu);
    // An index outside the list is no error; it matches no panel, so all of them go dark. The
    // settings button stays on, unlike on the quit question.
    menu().EnablePanel(40);
    for (const char* p : {"Home", "Modes", "StoryLevels", "Briefing", "Shop", "Quit"}) EXPECT_FALSE(shown(p)) << p;
    EXPECT_TRUE(object("/Canvas/TopBar/Settings").activeSelf());
    menu().EnablePanel(-1);
    EXPECT_TRUE(object("/Canvas/TopBar/Settings").activeSelf());
}

TEST_F(Menu, ReturningFromALevelOpensTheListOfItsMode) {
    struct Case {
        int mode;
        const char* list;  // null: no panel switched
    } cases[] = {{0, "StoryLevels"}, {1, "Challenges"}, {2, "StillLevels"}, {3, "ZombieLevels"}, {7, nullptr}};
    engine->loadScene(scenes::Menu);
    // The flag is set once, after a first load so that the instance is there. Each later load
    // still opens a list, so creating the menu does not clear it.
    AlwaysActive::Instance()->ComingFromGamePlay = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        prefs().setInt(keys::Mode, c.mode);
        engine->loadScene(scenes::Menu);
        if (c.list) {
            EXPECT_TRUE(shown(c.list));
            EXPECT_FALSE(shown("Home"));
            EXPECT_EQ(menu().CurrentActivePanel, 2);
        } else {
            // An unknown mode such as 7 leaves the depth at 0 and opens none of the four lists.
            EXPECT_EQ(menu().CurrentActivePanel, 0);
            for (const char* p : {"StoryLevels", "Challenges", "StillLevels", "ZombieLevels"}) EXPECT_FALSE(shown(p)) << p;
        }
    }
}

TEST_F(Menu, TheStoryShortcutStartsLevelFiveOnce) {
    engine->loadScene(scenes::Menu);
    // Fix asks the next menu to go straight to story level 5. It is cleared as it is used, so a
    // later load is an ordinary one.
    AlwaysActive::Instance()->Fix = true;
    // An ordinary creation writes the coins key when it is missing, so its absence afterwards
    // shows that creation stopped early.
    prefs().deleteKey(keys::Coins);
    engine->loadScene(scenes::Menu);
    EXPECT_FALSE(AlwaysActive::Instance()->Fix);
    EXPECT_TRUE(shown("Briefing"));
    EXPECT_EQ(menu().CurrentSelectedLevel, 5);
    EXPECT_FALSE(prefs().hasKey(keys::Coins));  // the shortcut skips the rest of the creation
    // 0.2 s is past the 0.1 s delay after which the run keys are written, but well before the
    // scene changes. The 2.6 s below bring the total to 2.8 s, past the release at about 2.6 s.
    engine->runSeconds(0.2);
    EXPECT_EQ(prefs().getInt(keys::CurrentLevel), 5);
    engine->runSeconds(2.6);
    EXPECT_EQ(scene(), scenes::MissionC);
}

TEST_F(Menu, ParticlesShowUpToEightHundredthsInDoublePrecision) {
    engine->loadScene(scenes::Menu);
    SceneObject& embers = object("/Canvas/Panels/Home/Embers");
    // As a double, 0.08f is about 0.0799999982 and so falls under a limit of 0.08, while 0.0801f
    // lies above it. Hiding the embers first makes sure that the second call is what shows them.
    menu().ActiveParticles(0.0801f);
    EXPECT_FALSE(embers.activeSelf());
    menu().ActiveParticles(0.08f);  // just below 0.08 once widened
    EXPECT_TRUE(embers.activeSelf());
    // Panel 8 is the settings panel, shown so that its button can be clicked. The embers' home
    // panel is hidden by this, so the check below reads activeSelf and not the hierarchy.
    menu().EnablePanel(8);
    click("/Canvas/Panels/Settings/Frame/EffectsOff");
    EXPECT_FALSE(embers.activeSelf());
}

TEST_F(Menu, TheShopsBackButtonSwapsOnlyWhenOpenedFromTheBriefing) {
    engine->loadScene(scenes::Menu);
    SceneObject& toBriefing = object("/Canvas/Panels/Shop/WeaponChoice/BackToBriefing");
    SceneObject& usual = object("/Canvas/Panels/Shop/Back");
    // Without the flag the call must change nothing, so the briefing's button stays hidden.
    menu().setBackButtonShop(&toBriefing);
    EXPECT_FALSE(toBriefing.activeSelf());
    // Raises the flag as the briefing would, then lets Back clear it; the call that follows must
    // again leave the usual button in place.
    menu().setLevelInfoPanelBool(true);
    menu().Back();  // clears the flag
    menu().setBackButtonShop(&toBriefing);
    EXPECT_FALSE(toBriefing.activeSelf());
    EXPECT_TRUE(usual.activeSelf());

    // Through the briefing: the weapon choice's own back button returns to the briefing.
    engine->loadScene(scenes::Menu);
    // toBriefing and usual belong to the scene just replaced, so from here on the objects are
    // looked up by path.
    click("/Canvas/Panels/Home/Play");
    click("/Canvas/Panels/Modes/Story");
    click("/Canvas/Panels/StoryLevels/1");
    click("/Canvas/Panels/Briefing/Frame/ChangeWeapon");
    EXPECT_TRUE(shown("Shop"));
    EXPECT_TRUE(object("/WeaponDisplay").activeInHierarchy());
    EXPECT_TRUE(object("/Canvas/Panels/Shop/WeaponChoice/BackToBriefing").activeInHierarchy());
    EXPECT_FALSE(object("/Canvas/Panels/Shop/Back").activeSelf());
    // The flag is used up by the swap, so a later visit to the shop from home gets the usual
    // button.
    EXPECT_FALSE(menu().levelInfoPanel());
    click("/Canvas/Panels/Shop/Gun3");
    click("/Canvas/Panels/Shop/WeaponChoice/BackToBriefing");
    EXPECT_TRUE(shown("Briefing"));
    EXPECT_FALSE(shown("Shop"));
    // Leaving through the swapped button also restores the usual one for the next visit.
    EXPECT_TRUE(object("/Canvas/Panels/Shop/Back").activeSelf());
    EXPECT_TRUE(object("/Canvas/Panels/Briefing/LevelStartButton").activeSelf());
    // The weapon display is switched off during a frame and not by the click itself, so one frame
    // has to run first.
    engine->runFrames(1);
    EXPECT_FALSE(object("/WeaponDisplay").activeSelf());  // the display belongs to the shop
}

TEST_F(Menu, ModeButtonsOpenOnlyWithDoneWhileLevelKeysOpenWithAnyValue) {
    // An empty string is enough for a level: the key's presence opens the tile, not its value.
    prefs().setString(keys::level(3), "");
    // A mode compares the value with keys::Done exactly, so this spelling leaves the still
    // missions closed.
    prefs().setString(keys::level(11), "done");
    prefs().setString(keys::stillLevel(13), keys::Done);
    // Even a number stored under the key opens the challenge's card.
    prefs().setInt(keys::challenge(2), 1);
    engine->loadScene(scenes::Menu);
    const std::string p = "/Canvas/Panels/";
    EXPECT_FALSE(interactable(p + "StoryLevels/2"));
    EXPECT_TRUE(interactable(p + "StoryLevels/3"));
    EXPECT_FALSE(interactable(p + "StoryLevels/4"));
    EXPECT_TRUE(interactable(p + "StoryLevels/1"));  // the first level is never locked
    EXPECT_FALSE(interactable(p + "Modes/StillMissions"));
    EXPECT_TRUE(object(p + "Modes/StillMissions/Lock").activeSelf());
    EXPECT_TRUE(interactable(p + "Modes/Zombie"));
    EXPECT_FALSE(object(p + "Modes/Zombie/Lock").activeSelf());
    EXPECT_FALSE(interactable(p + "Modes/Challenge"));  // "Challenge2" unlocks a card, not the mode

    // Challenge cards: entry i holds challenge i + 1 and opens with "Challenge" i + 1.
    EXPECT_FALSE(interactable(p + "Challenges/Challenge1"));
    // A locked card shows its lock and hides its name; an open one drops the lock and shows its
    // highlight and detail.
    EXPECT_TRUE(object(p + "Challenges/Challenge1/Lock").activeSelf());
    EXPECT_FALSE(object(p + "Challenges/Challenge1/Event Name").activeSelf());
    EXPECT_TRUE(interactable(p + "Challenges/Challenge2"));
    EXPECT_FALSE(object(p + "Challenges/Challenge2/Lock").activeSelf());
    EXPECT_TRUE(object(p + "Challenges/Challenge2/Highlight").activeSelf());
    EXPECT_TRUE(object(p + "Challenges/Challenge2/Detail").activeSelf());

    prefs().setString(keys::challenge(1), keys::Done);
    engine->loadScene(scenes::Menu);
    EXPECT_TRUE(interactable(p + "Modes/Challenge"));
}

// One row per story level: the level, the build index of the scene it loads and the weather stored
// for it. The row {3, 4, 3} means that level 3 loads scene 4 with weather 3.
struct StoryStart {
    int level, scene, weather;
};

TEST_F(Menu, StoryStartsWriteTheRunKeysAndLoadTheLevelsScene) {
    const StoryStart cases[] = {{1, 2, 1}, {2, 3, 0}, {3, 4, 3}, {4, 4, 1}, {5, 4, 1},
                                {6, 3, 0}, {7, 4, 1}, {8, 4, 3}, {9, 3, 0}, {10, 4, 1}};
    for (const StoryStart& c : cases) {
        SCOPED_TRACE(c.level);
        engine->loadScene(scenes::Menu);
        // Starts from the wrong mode, so that finding StoryMode below proves the start wrote it.
        prefs().setInt(keys::Mode, keys::ZombieMode);
        menu().CurrentSelectedLevel = c.level;
        menu().SelectLevel();
        // Just past the 0.1 s delay, so the run keys are written and the loading panel is up while
        // the scene is still held. The same 0.12 s is passed to expectLoads.
        engine->runSeconds(0.12);
        EXPECT_EQ(prefs().getInt(keys::CurrentLevel), c.level);
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), c.weather);
        EXPECT_EQ(prefs().getInt(keys::Mode, -1), keys::StoryMode);
        EXPECT_TRUE(shown("Loading"));
        expectLoads(c.scene, 0.12);
    }
}

TEST_F(Menu, ChallengeStillAndZombieStartsFollowTheSceneTable) {
    for (int c = 0; c <= 9; ++c) {
        SCOPED_TRACE(::testing::Message() << "challenge " << c);
        engine->loadScene(scenes::Menu);
        menu().SaveChallengeMode(c);
        EXPECT_EQ(prefs().getInt(keys::CurrentChallenge, -1), c);
        // Calling the late step directly skips the 0.1 s delay after a button, so the load is
        // released after 2.5 s and 2.6 s are enough.
        menu().LateStartChallenge();
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), scenes::challengeWeather(c));
        engine->runSeconds(2.6);
        EXPECT_EQ(scene(), scenes::challengeScene(c));
    }
    // Stored once for all twelve missions; a still start that wrote its own weather would show up
    // in the loop.
    prefs().setInt(keys::CurrentWeather, 1);
    for (int s = 1; s <= 12; ++s) {
        SCOPED_TRACE(::testing::Message() << "still " << s);
        engine->loadScene(scenes::Menu);
        menu().CurrentSelectedStillMission = s;
        menu().LateStartStillMissions();
        engine->runSeconds(2.6);
        // Odd missions share one scene and even ones the other, so mission 7 loads StillOdd.
        EXPECT_EQ(scene(), s % 2 ? scenes::StillOdd : scenes::StillEven);
        EXPECT_EQ(prefs().getInt(keys::CurrentWeather), 1);  // still missions keep the stored look
    }
    for (int z = 1; z <= 10; ++z) {
        SCOPED_TRACE(::testing::Message() << "zombie " << z);
        engine->loadScene(scenes::Menu);
        menu().CurrentSelectedZombieMission = z;
        menu().LateZombieStart();
        engine->runSeconds(2.6);
        EXPECT_EQ(scene(), scenes::zombieScene(z));
    }
}

TEST_F(Menu, AChallengeIndexOutsideTheTableLoadsNothing) {
    engine->loadScene(scenes::Menu);
    // The table covers 0 to 9, so 10 is the first index outside it. No load may begin, and the
    // list stays on screen.
    menu().SaveChallengeMode(10);
    menu().LateStartChallenge();
    EXPECT_FALSE(shown("Loading"));
    EXPECT_TRUE(shown("Challenges"));
    EXPECT_EQ(menu().loadInProgress(), nullptr);
    // Longer than the usual hold, so a load that had been started by mistake would have finished
    // by now.
    engine->runSeconds(3);
    EXPECT_EQ(scene(), scenes::Menu);
}

TEST_F(Menu, ALevelSceneThatCannotLoadGivesTheBriefingBack) {
    engine->loadScene(scenes::Menu);
    menu().CurrentSelectedLevel = 11;  // no such level: the table's "any other level" gives index 12
    menu().LateSelectLevel();
    EXPECT_EQ(prefs().getInt(keys::CurrentWeather), 1);
    // The load does start, and its failure is noticed only as frames run, so the operation is
    // inspected before runFrames.
    ASSERT_NE(menu().loadInProgress(), nullptr);
    EXPECT_EQ(menu().loadInProgress()->buildIndex(), 12);
    engine->runFrames(2);
    EXPECT_TRUE(shown("Briefing"));
    EXPECT_FALSE(shown("Loading"));
    // Runs past the moment at which a held load is released, to see that the failed one does not
    // come back and change the scene.
    engine->runSeconds(3);
    EXPECT_EQ(scene(), scenes::Menu);
    EXPECT_TRUE(shown("Briefing"));
}

TEST_F(Menu, ChoosingALevelFillsTheBriefing) {
    for (int n = 2; n <= 10; ++n) prefs().setString(keys::zombieLevel(n), keys::Done);
    prefs().setString(keys::stillLevel(7), keys::Done);
    engine->loadScene(scenes::Menu);
    // All modes share one reward list, each at its own place in it: zombie mission 3 reads entry
    // 18, story level 1 entry 0 and still mission 7 entry 32.
    const Rewards& rewards = *menu().RewardData;

    menu().EnablePanel(12);
    click("/Canvas/Panels/ZombieLevels/3");
    // Zombie missions are stored counting from 0, so tile 3 gives 2 and objective 2. Still
    // missions are stored as numbered: tile 7 gives 7.
    EXPECT_EQ(prefs().getInt(keys::CurrentZombieLevel, -1), 2);
    EXPECT_EQ(prefs().getInt(keys::CurrentWeather, -1), 2);
    EXPECT_EQ(prefs().getInt(keys::Mode, -1), keys::ZombieMode);
    EXPECT_EQ(textOf("/Canvas/Panels/Briefing/Frame/LevelReward"), std::to_string(rewards.RewardsList[18].BonusReward));
    EXPECT_TRUE(object("/Canvas/Panels/Briefing/ZombieStartButton").activeSelf());
    engine->runSeconds(3);  // the objective is typed letter by letter
    EXPECT_EQ(textOf("/Canvas/Panels/Briefing/Frame/Objective"), menu().ZombieObjectives[2]);

    // Experience shows in general notation: whole numbers without a fraction.
    menu().EnablePanel(2);
    click("/Canvas/Panels/StoryLevels/1");
    char want[32];
    // With %.7g a value of 150 prints as "150" and 12.5 as "12.5", where a fixed format would add
    // zeros.
    std::snprintf(want, sizeof want, "%.7g", static_cast<double>(rewards.RewardsList[0].Xp));
    EXPECT_EQ(textOf("/Canvas/Panels/Briefing/Frame/Xp"), want);
    EXPECT_EQ(menu().CurrentSelectedLevel, 1);

    menu().EnablePanel(11);
    click("/Canvas/Panels/StillLevels/7");
    EXPECT_EQ(prefs().getInt(keys::CurrentStillLevel), 7);
    EXPECT_EQ(prefs().getInt(keys::Mode, -1), keys::StillMode);
    EXPECT_EQ(textOf("/Canvas/Panels/Briefing/Frame/LevelReward"), std::to_string(rewards.RewardsList[32].BonusReward));
    click("/Canvas/Panels/Briefing/StillMissionsStartButton");
    expectLoads(scenes::StillOdd);
}

TEST_F(Menu, ALevelButtonWhoseNameIsNotANumberChangesNothing) {
    engine->loadScene(scenes::Menu);
    menu().EnablePanel(2);
    // The reference is taken before the rename, because the path ending in 1 no longer finds the
    // tile afterwards.
    SceneObject& tile = object("/Canvas/Panels/StoryLevels/1");
    tile.name = "L1";
    // A value other than the tile's own 1, so that any write by the click would show.
    menu().CurrentSelectedLevel = 4;
    ClickResult r = UiSystem::of(*engine).clickObject(tile);
    ASSERT_TRUE(r.clicked()) << r.message;
    EXPECT_EQ(menu().CurrentSelectedLevel, 4);
    EXPECT_TRUE(shown("StoryLevels"));
    // EnablePanel did not move the depth, and the ignored click must not either.
    EXPECT_EQ(menu().CurrentActivePanel, 0);
}

TEST_F(Menu, SoundButtonsSwitchTheWholeOutputAndTheirPictures) {
    engine->loadScene(scenes::Menu);
    UiImage& on = *object("/Canvas/Panels/Settings/Frame/SoundOn").getComponent<UiImage>();
    UiImage& off = *object("/Canvas/Panels/Settings/Frame/SoundOff").getComponent<UiImage>();
    // The sprites are compared by pointer, so the button has to hold the very picture the manager
    // keeps. With sound on, the On button wears its clicked picture and the Off button its plain
    // one; switching swaps both.
    EXPECT_EQ(on.sprite.get(), menu().soundOnClicked.get());
    menu().EnablePanel(8);
    click("/Canvas/Panels/Settings/Frame/SoundOff");
    EXPECT_TRUE(AudioSystem::of(*engine).paused());
    EXPECT_EQ(prefs().getString(keys::Audio), keys::Off);
    EXPECT_EQ(on.sprite.get(), menu().SoundOn.get());
    EXPECT_EQ(off.sprite.get(), menu().soundOffClicked.get());
    click("/Canvas/Panels/Settings/Frame/SoundOn");
    EXPECT_FALSE(AudioSystem::of(*engine).paused());
    EXPECT_EQ(prefs().getString(keys::Audio), keys::On);
    EXPECT_EQ(off.sprite.get(), menu().SoundOff.get());
}

TEST_F(Menu, AQualityButtonAppliesTheLevelAndTheMessageGoesAfterThreeSeconds) {
    engine->loadScene(scenes::Menu);
    menu().EnablePanel(8);
    click("/Canvas/Panels/Settings/Frame/High");
    EXPECT_EQ(prefs().getInt(keys::Quality), 1);
    EXPECT_EQ(QualitySettings::qualityLevel(), 1);
    EXPECT_TRUE(object("/Canvas/Panels/Settings/Frame/Applying").activeSelf());
    // Brackets the three seconds: the message is still there at 2.9 s and gone at 3.1 s.
    engine->runSeconds(2.9);
    EXPECT_TRUE(object("/Canvas/Panels/Settings/Frame/Applying").activeSelf());
    engine->runSeconds(0.2);
    EXPECT_FALSE(object("/Canvas/Panels/Settings/Frame/Applying").activeSelf());
}

TEST_F(Menu, FreeCashRewardAddsFiveHundred) {
    engine->loadScene(scenes::Menu);
    // A missing key counts as 0 coins, so the first reward gives 500 and the second adds to it for
    // 1000.
    prefs().deleteKey(keys::Coins);
    menu().freeCashReward();
    EXPECT_EQ(prefs().getInt(keys::Coins), 500);
    menu().freeCashReward();
    EXPECT_EQ(prefs().getInt(keys::Coins), 1000);
}

TEST_F(Menu, TheTutorialReplayReloadsTheMenuWithItsKeysWrittenAgain) {
    engine->loadScene(scenes::Menu);
    // The first load has already stored the tutorial key, so the replay has to take it away before
    // reloading; otherwise the overlay would find it and stay hidden.
    menu().ShowTutorial();  // outside a frame the load happens at once
    EXPECT_EQ(scene(), scenes::Menu);
    EXPECT_EQ(prefs().getString(keys::Tutorial), keys::Done);
    EXPECT_EQ(prefs().getString(keys::TutorialDone), keys::Done);
    // The overlay looked before the menu wrote the key, so the tutorial shows.
    EXPECT_TRUE(object("/Canvas/Panels/Home/TutorialOverlay/Panel").activeInHierarchy());
}

}  // namespace
}  // namespace longshot
