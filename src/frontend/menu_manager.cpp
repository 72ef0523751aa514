/*
 * Drives the menu scene by switching panels held in one numbered list and by carrying a level
 * choice through to a scene load. A list button's object name gives the level number; a selection
 * method turns it into a reward row, an objective text and stored keys, then opens the briefing
 * panel. The start methods wait a moment, choose scene and weather from the remembered selection,
 * and hand over to showLoadingPanel, which begins a held load that showScene releases. Selection
 * therefore has to come before start, since the start methods read fields that the selection
 * methods fill. The preferences store carries progress, settings and run keys between scenes,
 * while CurrentActivePanel tracks how far Back can go.
 */
#include "frontend/menu_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "frontend/always_active.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/device/device.h"
#include "platform/render/render_settings.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/text_typer.h"
#include "services/ads_manager.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/scene_table.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {
// Panel numbers are positions in Refrences, so the order of that list in the scene has to match
// these constants. Numbers 0 to 3 also serve as back depths, because Back opens the panel whose
// number equals the lowered depth.
constexpr int kHomePanel = 0;
constexpr int kModePanel = 1;
constexpr int kStoryPanel = 2;
constexpr int kBriefingPanel = 3;
constexpr int kChallengePanel = 4;
constexpr int kLoadingPanel = 5;
constexpr int kHomeAliasPanel = 6;
constexpr int kShopPanel = 7;
constexpr int kQuitPanel = 10;
constexpr int kStillPanel = 11;
constexpr int kZombiePanel = 12;
constexpr int kWeaponChoicePanel = 13;

// How long the loading panel holds the level scene back.
constexpr float kLoadingSeconds = 2.5f;

// Reward rows of the briefing panel, by mode.
constexpr int kChallengeRowOffset = 6;
// The offsets are added to differently based numbers. Challenges count from 0, so challenge 0
// reads row 6; zombie and still levels count from 1, so their first levels read rows 16 and 26.
// Story levels use no offset: level n reads row n - 1.
constexpr int kZombieRowOffset = 15;
constexpr int kStillRowOffset = 25;

// Yields null when no ads manager exists, so callers test the result and the menu works without
// ads.
Ads_Manager* ads() { return Ads_Manager::Instance.get(); }

// Both keys are written together, and ShowTutorial deletes them as a pair.
void writeTutorialDone(PrefsStore& p) {
    p.setString(keys::Tutorial, keys::Done);
    p.setString(keys::TutorialDone, keys::Done);
}

// Expects the button component on the object itself; children are not searched.
void setInteractable(SceneObject& o, bool on) {
    need(o.getComponent<UiButton>(), "button").interactable = on;
}

// A missing child throws, which ends the caller's loop at that entry; entries after it keep the
// state they had.
void setChildActive(SceneObject& parent, const char* name, bool on) {
    SceneObject* child = parent.findChild(name);
    if (!child) throw MissingReference(std::string("no child \"") + name + "\" under " + parent.name);
    child->setActive(on);
}

// General notation with up to 7 significant digits: 50 shows as 50, 2.5 as 2.5.
std::string general(float v) {
    // 32 bytes are ample: the longest result has a sign, seven digits, a point and an exponent.
    // Values of eight or more integer digits switch to exponent form, so 12345678 shows as
    // 1.234568e+07.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

// Asks for visibility through the whole hierarchy, so a panel that is switched on under an
// inactive parent counts as not shown.
bool shown(const std::vector<Ref<SceneObject>>& panels, int i) {
    return at(panels, i).activeInHierarchy();
}
}  // namespace

MenuManager* MenuManager::Instance() { return findInstance(GlobalRefrence); }

PrefsStore& MenuManager::prefs() const { return engine().prefs(); }

// Order matters here: the reward callback and the tutorial keys are set before the shortcut can
// return, and the coin key is seeded before it is read. Panels come before locks and settings, so
// the right panel is already chosen when the later steps run.
void MenuManager::awake() {
    guarded([&] {
        // A rewarded video pays through whichever menu is loaded; in a level scene it pays nothing.
        Ads_Manager::rewardEarned = [] {
            // The lambda captures nothing and looks the menu up when the reward arrives, so it
            // holds no pointer to a menu that has since been destroyed.
            if (MenuManager* menu = MenuManager::Instance()) menu->freeCashReward();
        };
        PrefsStore& p = prefs();
        writeTutorialDone(p);

        AlwaysActive* holder = AlwaysActive::Instance();
        // With Fix set, the menu is only a passage to story level 5. The rest of the setup,
        // including locks, quality and audio, is skipped for this load.
        if (holder && holder->Fix) {
            storyShortcut();
            return;
        }

        // Seeding the key here means the read of Coins further down finds a stored value, so a new
        // player starts with 0 and not with that read's fallback of 5.
        if (!p.hasKey(keys::Coins)) p.setInt(keys::Coins, 0);

        Device& device = Device::of(engine());
        device.setPointerConfined(true);
        device.setScreenSleep(false);
        Tweens::of(engine()).setDefaultEase(Ease::InOutExpo);

        CurrentActivePanel = 0;

        // Coming back from a level reopens the list of the mode just played. An unrecognised
        // stored mode leaves list at -1, and then no panel is switched at all.
        if (holder && holder->ComingFromGamePlay) {
            const int mode = p.getInt(keys::Mode, 0);
            int list = -1;
            switch (mode) {
                case keys::StoryMode: list = kStoryPanel; break;
                case keys::ChallengeMode: list = kChallengePanel; break;
                case keys::StillMode: list = kStillPanel; break;
                case keys::ZombieMode: list = kZombiePanel; break;
                default: break;
            }
            if (list >= 0) {
                EnablePanel(list);
                // The depth is 2 whatever the list's panel number is, so one Back lowers it to 1
                // and opens the mode panel. Zombie mode, for example, shows panel 12 but still
                // sits at depth 2.
                CurrentActivePanel = 2;
            }
            log::info("Return From Mode {}", mode);
        } else {
            EnablePanel(kHomePanel);
        }

        // The bar is full at 1000 XP: 250 fills a quarter of it, and the fallback of 5 for a store
        // without the key fills 0.005.
        CurrentXp = p.getFloat(keys::CurrentXP, 5.0f);
        need(XPBar, "XPBar").fillAmount = CurrentXp / 1000.0f;
        CurrentCash = p.getInt(keys::Coins, 5);

        unlockModes();
        // With LockLevel off, the level and challenge buttons keep the state set in the scene; the
        // mode locks above are applied either way.
        if (LockLevel) {
            LevelStatus();
            StillLevelStatus();
            ChallengeStatus();
            ZombieLevelStatus();
        }

        const int memory = device.systemMemoryMb();
        need(_RamData, "_RamData").text = "Ram = " + std::to_string(memory);
        // The level is derived from memory at each full creation and replaces the stored one: 2500
        // MB gives 0, 2501 MB gives 1. SwitchQuality then applies it and sets the matching marker.
        p.setInt(keys::Quality, memory <= 2500 ? 0 : 1);
        SwitchQuality(p.getInt(keys::Quality, 0));

        // The first run stores sound as on. Afterwards a stored value other than On counts as off,
        // and the pause flag is the inverse of that.
        if (!p.hasKey(keys::Audio)) p.setString(keys::Audio, keys::On);
        const bool on = p.getString(keys::Audio, keys::On) == keys::On;
        AudioSystem::of(engine()).setPaused(!on);
        showSoundButtons(on);

        if (Ads_Manager* a = ads()) a->HideLargeBannerBR();
    }, "creation");
}

// Replays what SetLevelInfo and the start button would do for story level 5, without a button
// press. Level 5 reads entry 4 of the rewards and objectives, which count from 0. Fix is cleared
// so that the next menu load runs the full setup. The start comes in two delays, 0.05 s here and
// 0.1 s in SelectLevel, before LateSelectLevel reads CurrentSelectedLevel.
void MenuManager::storyShortcut() {
    EnablePanel(kStoryPanel);
    CurrentClickedIndex = CurrentSelectedLevel = 5;
    showReward(4);
    EnablePanel(kBriefingPanel);
    typeObjective(Objectives, 4);
    showChosenGun();
    need(AlwaysActive::Instance(), "persistent holder").Fix = false;
    invoke(&MenuManager::SelectLevel, 0.05f);
}

void MenuManager::update() {
    // The 3D weapon display belongs to the shop; it never shows over another panel.
    if (Refrences.size() <= kShopPanel) return;
    // The size test above makes this index valid. It also means that a shorter panel list skips
    // the loading bar below.
    SceneObject* shop = Refrences[kShopPanel].get();
    SceneObject* display = Weapons.get();
    // The display has its own active state apart from the shop panel, so hiding the shop does not
    // hide it; this per-frame test does. A missing shop entry counts as hidden.
    if (display && display->activeSelf() && (!shop || !shop->activeInHierarchy())) display->setActive(false);
    if (sync && LoadingBar) {
        // A held load stops at 0.9 once parsed; the bar also paces itself to the release, so
        // it fills steadily over the wait instead of jumping to its end.
        const float parsed = sync->progress() / 0.9f;
        // Seconds since showLoadingPanel as a share of the hold: 1.25 s gives 0.5.
        const float waited = static_cast<float>((engine().clock().time() - loadStartedAt) / kLoadingSeconds);
        // The slowest of the two shares wins, capped at 1. With the load at 0.9 after 1.25 s,
        // parsed is 1.0 and waited 0.5, so the bar stands at half; with the load at 0.45 after 3
        // s, parsed holds it at half.
        LoadingBar->fillAmount = std::min({1.0f, parsed, waited});
    }
}

// ---- panels and navigation --------------------------------------------------------------------

void MenuManager::EnablePanel(int panel) {
    // Hides the whole list before showing the target, so an object listed under two numbers still
    // ends up visible. Empty entries are skipped while hiding, but the requested panel has to
    // exist. The depth is left alone: callers set CurrentActivePanel themselves, before or after
    // this call.
    guarded([&] {
        for (Ref<SceneObject>& r : Refrences)
            if (SceneObject* o = r.get()) o->setActive(false);
        at(Refrences, panel).setActive(true);
        // The settings button is shown with panel 0 only; opening another number, the home alias
        // included, hides it.
        enableSettingButton(panel == kHomePanel);
        if (panel == kModePanel) showModeAd();
    }, "EnablePanel");
}

// Changes the depth without switching a panel, as PanelIncrement does. It is for buttons that open
// a panel separately and must keep Back in step.
void MenuManager::SetManualActivePanel(int panel) { CurrentActivePanel = panel; }

void MenuManager::PanelIncrement() { ++CurrentActivePanel; }

// At depth 0 the quit panel opens and the depth becomes 1, so a second Back lowers it to 0,
// returns home and hides the quit ads. Otherwise the lowered depth is used directly as a panel
// number: from 2 it becomes 1 and the mode panel opens.
void MenuManager::Back() {
    guarded([&] {
        // Going back ends a visit that began at the level info, so setBackButtonShop will do
        // nothing until the flag is set again.
        isLeveInfoPanel = false;
        if (CurrentActivePanel <= 0) {
            EnablePanel(kQuitPanel);
            CurrentActivePanel = 1;
            showQuitAds();
            return;
        }
        --CurrentActivePanel;
        EnablePanel(CurrentActivePanel);
        if (CurrentActivePanel == 0) hidePanelAds();
        else if (CurrentActivePanel == 2) showModeAd();
        else if (CurrentActivePanel == 3) activeStartButtonOnBack();
    }, "Back");
}

// Takes the depth from what is on screen. The first visible panel in this order decides, and if
// none of the four is visible the depth stays as it was.
void MenuManager::BackFromModeHandle() {
    guarded([&] {
        if (shown(Refrences, kChallengePanel)) CurrentActivePanel = kChallengePanel;
        else if (shown(Refrences, kStillPanel)) CurrentActivePanel = kStillPanel;
        else if (shown(Refrences, kZombiePanel)) CurrentActivePanel = kZombiePanel;
        else if (shown(Refrences, kHomeAliasPanel)) CurrentActivePanel = 0;
    }, "BackFromModeHandle");
}

void MenuManager::Exit() {
    guarded([&] { Device::of(engine()).quit(); }, "Exit");
}

void MenuManager::showSoundButtons(bool on) {
    // Both images are fetched before either is changed, so a missing one cannot leave the pair
    // half updated.
    UiImage& sound = need(need(Sound, "Sound").getComponent<UiImage>(), "Sound image");
    UiImage& muted = need(need(mute, "mute").getComponent<UiImage>(), "mute image");
    sound.sprite = on ? soundOnClicked : SoundOn;
    muted.sprite = on ? SoundOff : soundOffClicked;
}

// Zero means off and other values mean on. Sound stops before the icons change when muting and
// resumes after they change when unmuting. The choice is stored last, for awake to read at the
// next menu load.
void MenuManager::AudioControl(int value) {
    guarded([&] {
        const bool on = value != 0;
        if (!on) AudioSystem::of(engine()).setPaused(true);
        showSoundButtons(on);
        if (on) AudioSystem::of(engine()).setPaused(false);
        prefs().setString(keys::Audio, on ? keys::On : keys::Off);
    }, "AudioControl");
}

// The number serves both as the engine's quality level and as a position in CurrentQualityActive.
// awake passes 0 or 1, so that list needs at least two entries. Markers are cleared first so that
// one remains lit. The call from awake also starts the 3 s timer that hides the change message.
void MenuManager::SwitchQuality(int quality) {
    guarded([&] {
        QualitySettings::setQualityLevel(quality);
        prefs().setInt(keys::Quality, quality);
        for (Ref<SceneObject>& marker : CurrentQualityActive) need(marker, "quality marker").setActive(false);
        at(CurrentQualityActive, quality).setActive(true);
        CurrentActiveQualityIndex = quality;
        invoke(&MenuManager::DisableSettingChangeMessage, 3.0f);
    }, "SwitchQuality");
}

void MenuManager::DisableSettingChangeMessage() {
    guarded([&] { need(QualitySwitchInProgress, "QualitySwitchInProgress").setActive(false); },
            "DisableSettingChangeMessage");
}

void MenuManager::enableSettingButton(bool active) { need(settingBtn, "settingBtn").setActive(active); }

// Chooses by currentOpenedMode, which setCurrentOpenedMode sets and which is held apart from the
// mode key in the store. It switches one button on and turns none off; a number outside 0 to 3
// changes nothing.
void MenuManager::activeStartButtonOnBack() {
    switch (currentOpenedMode) {
        case 0: need(LevelStartButton, "LevelStartButton").setActive(true); break;
        case 1: need(StillMissionsStartButton, "StillMissionsStartButton").setActive(true); break;
        case 2: need(ZombieStartButton, "ZombieStartButton").setActive(true); break;
        case 3: need(ChallengeStartButton, "ChallengeStartButton").setActive(true); break;
        default: break;
    }
}

// ---- ads --------------------------------------------------------------------------------------

void MenuManager::showQuitAds() {
    // The banner opened here stays until hidePanelAds or hideQuitAds takes it down; Back reaches
    // the former on its way home.
    if (Ads_Manager* a = ads()) {
        a->ShowLargeBannerBL();
        a->ShowInterstitial();
    }
}

// The mode panel and the settings share this one banner.
void MenuManager::showModeAd() {
    if (Ads_Manager* a = ads()) a->ShowSmallBannerBR();
}

void MenuManager::hidePanelAds() {
    if (Ads_Manager* a = ads()) {
        a->HideLargeBannerBL();
        a->HideSmallBannerBR();
    }
}

void MenuManager::callSettingAd() {
    guarded([&] { showModeAd(); }, "callSettingAd");
}

// Hides the same banner as hideModeAd, so closing the settings also removes a banner that the mode
// panel opened.
void MenuManager::hideSettingAd() {
    guarded([&] { if (Ads_Manager* a = ads()) a->HideSmallBannerBR(); }, "hideSettingAd");
}

void MenuManager::hideModeAd() {
    guarded([&] { if (Ads_Manager* a = ads()) a->HideSmallBannerBR(); }, "hideModeAd");
}

void MenuManager::hideQuitAds() {
    guarded([&] { if (Ads_Manager* a = ads()) a->HideLargeBannerBL(); }, "hideQuitAds");
}

// Defers the interstitial by 0.1 s, so the button press that triggers it returns first.
void MenuManager::showInterstitialOnMode() {
    guarded([&] { invoke(&MenuManager::showInterstitalMode, 0.1f); }, "showInterstitialOnMode");
}

void MenuManager::showInterstitalMode() {
    guarded([&] { if (Ads_Manager* a = ads()) a->ShowInterstitial(); }, "showInterstitalMode");
}

// ---- small switches ---------------------------------------------------------------------------

void MenuManager::VideoNotAvailableActive() {
    // The notice takes itself down after 1.5 s through the timer; no button is needed to close it.
    guarded([&] {
        need(VideoNotAvailable, "VideoNotAvailable").setActive(true);
        invoke(&MenuManager::VideoNotAvailableDeActive, 1.5f);
    }, "VideoNotAvailableActive");
}

void MenuManager::VideoNotAvailableDeActive() {
    guarded([&] { need(VideoNotAvailable, "VideoNotAvailable").setActive(false); }, "VideoNotAvailableDeActive");
}

// Low values show the particles and higher ones hide them: 0 turns them on, 0.5 turns them off.
void MenuManager::ActiveParticles(float value) {
    guarded([&] {
        // Compared in double precision: 0.08 typed into a single-precision widget lies just below.
        const bool on = static_cast<double>(value) <= 0.08;
        for (Ref<SceneObject>& p : Particles) need(p, "particle").setActive(on);
    }, "ActiveParticles");
}

void MenuManager::setLevelInfoPanelBool(bool value) { isLeveInfoPanel = value; }

// Acts just once per visit from the level info: the flag is the condition and is cleared at the
// end. The given back button replaces the default one, and backShopOnLevelInfo swaps them back.
void MenuManager::setBackButtonShop(SceneObject* backBtn) {
    guarded([&] {
        if (!isLeveInfoPanel) return;
        need(backBtn, "back button").setActive(true);
        need(backDefault, "backDefault").setActive(false);
        isLeveInfoPanel = false;
    }, "setBackButtonShop");
}

void MenuManager::backShopOnLevelInfo(SceneObject* backBtn) {
    guarded([&] {
        need(backBtn, "back button").setActive(false);
        need(backDefault, "backDefault").setActive(true);
        // Switches the two panels directly instead of through EnablePanel, so the other panels,
        // the settings button and the depth stay as they are.
        at(Refrences, kBriefingPanel).setActive(true);
        at(Refrences, kWeaponChoicePanel).setActive(false);
        activeStartButtonOnBack();
    }, "backShopOnLevelInfo");
}

// Clears the store but not this object: values already read, such as CurrentCash and CurrentXp,
// stay until the menu is created again.
void MenuManager::Delete() {
    guarded([&] { prefs().deleteAll(); }, "Delete");
}

void MenuManager::playClick() {
    guarded([&] { need(ClickSource, "ClickSource").PlayOneShot(ClickSound); }, "click");
}

// ---- locks ------------------------------------------------------------------------------------

void MenuManager::unlockModes() {
    guarded([&] {
        PrefsStore& p = prefs();
        // The mode locks need the stored value to be Done. The level lists are less strict and ask
        // only whether a key exists.
        auto done = [&](const std::string& key) { return p.getString(key, "") == keys::Done; };
        // Overlay and button get opposite states from one flag, so a locked mode cannot be pressed
        // and an open one shows no lock.
        auto apply = [](Ref<SceneObject>& lock, Ref<SceneObject>& button, bool open) {
            need(lock, "lock overlay").setActive(!open);
            setInteractable(need(button, "mode button"), open);
        };
        apply(missionLock, missionBtn, done(keys::level(11)));
        apply(zombieLock, zombieBtn, done(keys::stillLevel(13)));
        // Either key is enough, so a player with challenge 1 done keeps the mode open even without
        // zombie level 11.
        apply(challengeLock, challengeBtn, done(keys::zombieLevel(11)) || done(keys::challenge(1)));
    }, "unlockModes");
}

// Entry i is the button of the mode's level i + 2; its key exists once level i + 1 is done.
void MenuManager::lockLevelButtons(PrefsStore& p, const std::vector<Ref<SceneObject>>& buttons, const char* prefix) {
    // Entry 0 asks for number 2, entry 1 for number 3. The first level has no entry in the list,
    // so this loop does not touch its button.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        setInteractable(need(buttons[i], "level button"), p.hasKey(keys::numbered(prefix, static_cast<int>(i) + 2)));
}

void MenuManager::LevelStatus() {
    guarded([&] { lockLevelButtons(prefs(), Levels, keys::LevelPrefix); }, "LevelStatus");
}

void MenuManager::StillLevelStatus() {
    guarded([&] { lockLevelButtons(prefs(), StillLevels, keys::StillLevelPrefix); }, "StillLevelStatus");
}

void MenuManager::ZombieLevelStatus() {
    guarded([&] { lockLevelButtons(prefs(), ZombieLevels, keys::ZombieLevelPrefix); }, "ZombieLevelStatus");
}

// Entries here start at challenge 1, without the shift by one that the level lists use: entry 0
// asks for challenge 1's key. The named children must exist under each entry, with Lock shown in
// the opposite case to the other three.
void MenuManager::ChallengeStatus() {
    guarded([&] {
        PrefsStore& p = prefs();
        for (std::size_t i = 1; i <= Challenges.size(); ++i) {
            SceneObject& entry = need(Challenges[i - 1], "challenge button");
            const bool open = p.hasKey(keys::challenge(static_cast<int>(i)));
            setInteractable(entry, open);
            setChildActive(entry, "Highlight", open);
            setChildActive(entry, "Lock", !open);
            setChildActive(entry, "Detail", open);
            setChildActive(entry, "Event Name", open);
        }
    }, "ChallengeStatus");
}

// ---- choosing a level -------------------------------------------------------------------------

int MenuManager::pressedButtonNumber() {
    // The level number is the name of the button object last pressed, so renaming a level button
    // in the scene changes which level it starts.
    SceneObject& pressed = need(UiSystem::currentSelected(), "pressed button");
    int n = 0;
    const std::string& name = pressed.name;
    // The whole name has to be a number: "12" gives 12, while "12a", an empty name or a number too
    // large for int throws. The range is not checked here, and a leading minus is accepted.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec != std::errc() || end != name.data() + name.size())
        throw std::invalid_argument("button name \"" + name + "\" is not a level number");
    return n;
}

// The row counts from 0 across one table shared by the modes, so callers add their mode's offset
// first.
void MenuManager::showReward(int row) {
    const Data& d = at(need(RewardData.get(), "RewardData").RewardsList, row);
    need(LevelReward, "LevelReward").text = std::to_string(d.BonusReward);
    need(Xp, "Xp").text = general(d.Xp);
}

// The typer is looked up on the same object as the text field, so the two components have to sit
// together. The entry counts from 0.
void MenuManager::typeObjective(const std::vector<std::string>& list, int entry) {
    const std::string& text = at(list, entry);
    SceneObject& target = need(ObjectiveTarget, "ObjectiveTarget").object();
    need(target.getComponent<TextTyper>(), "text typer on ObjectiveTarget").TypeText(text);
}

// Reads the chosen gun from the store on each call, so calling this again after a weapon change is
// enough to refresh the picture. Without a stored choice it shows gun 0.
void MenuManager::showChosenGun() {
    need(CurrentGunImg, "CurrentGunImg").sprite = at(Guns, prefs().getInt(keys::CurrentSelectedGun, 0));
}

// For the button named 3, CurrentSelectedLevel becomes 3 while reward and objective use entry 2.
// Nothing is stored yet: LateSelectLevel writes the level, mode and weather when the player
// starts.
void MenuManager::SetLevelInfo() {
    guarded([&] {
        const int n = pressedButtonNumber();
        CurrentClickedIndex = CurrentSelectedLevel = n;
        showReward(n - 1);
        // The depth goes up by one so that Back has a step to undo. Its order relative to
        // EnablePanel does not matter, since EnablePanel does not read it.
        ++CurrentActivePanel;
        EnablePanel(kBriefingPanel);
        typeObjective(Objectives, n - 1);
        need(LevelStartButton, "LevelStartButton").setActive(true);
        showChosenGun();
    }, "SetLevelInfo");
}

// The argument counts from 0: challenge 0 reads reward row 6 and objective 0. It is kept in index
// for LateStartChallenge and stored for the run. The mode key is not written here; SetMode is the
// operation that does so.
void MenuManager::SaveChallengeMode(int c) {
    guarded([&] {
        index = c;
        prefs().setInt(keys::CurrentChallenge, c);
        const Data& d = at(need(RewardData.get(), "RewardData").RewardsList, c + kChallengeRowOffset);
        // The same reward row fills the challenge's own texts here and the shared briefing texts
        // through showReward.
        need(ChallengeReward, "ChallengeReward").text = std::to_string(d.BonusReward);
        need(ChallengeXp, "ChallengeXp").text = general(d.Xp);
        showReward(c + kChallengeRowOffset);
        EnablePanel(kBriefingPanel);
        ++CurrentActivePanel;
        typeObjective(ChallengeObjectives, c);
        showChosenGun();
        need(ChallengeStartButton, "ChallengeStartButton").setActive(true);
    }, "SaveChallengeMode");
}

void MenuManager::SelectZombieLevel() {
    guarded([&] {
        const int z = pressedButtonNumber();
        PrefsStore& p = prefs();
        CurrentSelectedZombieMission = z;
        // The stored zombie level counts from 0 while the field counts from 1. The button named 1
        // stores 0, reads reward row 16 and types objective 0.
        p.setInt(keys::CurrentZombieLevel, z - 1);
        p.setInt(keys::CurrentWeather, scenes::ZombieWeather);
        p.setInt(keys::Mode, keys::ZombieMode);
        writeTutorialDone(p);
        showReward(z + kZombieRowOffset);
        EnablePanel(kBriefingPanel);
        ++CurrentActivePanel;
        typeObjective(ZombieObjectives, z - 1);
        showChosenGun();
        need(ZombieStartButton, "ZombieStartButton").setActive(true);
    }, "SelectZombieLevel");
}

void MenuManager::SelectStillLevel() {
    guarded([&] {
        const int s = pressedButtonNumber();
        PrefsStore& p = prefs();
        CurrentSelectedStillMission = s;
        // Unlike the zombie level, this is stored counting from 1. The button named 1 stores 1,
        // reads reward row 26 and types objective 0.
        p.setInt(keys::CurrentStillLevel, s);
        p.setInt(keys::Mode, keys::StillMode);
        writeTutorialDone(p);
        showReward(s + kStillRowOffset);
        EnablePanel(kBriefingPanel);
        ++CurrentActivePanel;
        typeObjective(StillObjectives, s - 1);
        showChosenGun();
        need(StillMissionsStartButton, "StillMissionsStartButton").setActive(true);
    }, "SelectStillLevel");
}

void MenuManager::SetMode(int mode) {
    guarded([&] { prefs().setInt(keys::Mode, mode); }, "SetMode");
}

// Affects only which start button activeStartButtonOnBack restores; the mode for the run is the
// stored key that SetMode writes.
void MenuManager::setCurrentOpenedMode(int mode) { currentOpenedMode = mode; }

void MenuManager::StillMissionMode() {
    guarded([&] {
        prefs().setInt(keys::Mode, keys::StillMode);
        EnablePanel(kStillPanel);
        // Places the list at depth 2, so Back leads to the mode panel.
        CurrentActivePanel = 2;
    }, "StillMissionMode");
}

// Opens the list without storing a mode; SelectZombieLevel writes it once a level is picked.
void MenuManager::EnableSurvivalMode() {
    guarded([&] {
        EnablePanel(kZombiePanel);
        CurrentActivePanel = 2;
    }, "EnableSurvivalMode");
}

void MenuManager::CompleteObjectiveTypeOnWeaponClick() {
    guarded([&] { showChosenGun(); }, "CompleteObjectiveTypeOnWeaponClick");
}

void MenuManager::UpdateGunSprite() {
    guarded([&] { showChosenGun(); }, "UpdateGunSprite");
}

// ---- starting a level -------------------------------------------------------------------------

void MenuManager::SelectLevel() {
    // The work happens in LateSelectLevel 0.1 s later, and the other three start methods follow
    // the same pattern. The late methods read the selection when they run, so a choice changed in
    // between is the one that counts.
    guarded([&] { invoke(&MenuManager::LateSelectLevel, 0.1f); }, "SelectLevel");
}
void MenuManager::StartChallenge() {
    guarded([&] { invoke(&MenuManager::LateStartChallenge, 0.1f); }, "StartChallenge");
}
void MenuManager::StartStillMissions() {
    guarded([&] { invoke(&MenuManager::LateStartStillMissions, 0.1f); }, "StartStillMissions");
}
void MenuManager::ZombieStart() {
    guarded([&] { invoke(&MenuManager::LateZombieStart, 0.1f); }, "ZombieStart");
}

void MenuManager::LateSelectLevel() {
    guarded([&] {
        PrefsStore& p = prefs();
        const int n = CurrentSelectedLevel;
        p.setInt(keys::CurrentLevel, n);
        p.setInt(keys::CurrentWeather, 1);
        p.setInt(keys::Mode, keys::StoryMode);
        writeTutorialDone(p);
        EnablePanel(kLoadingPanel);
        // Level 2 gets weather 0, levels 3 and 8 get 3, and the others get 1. Levels 6 and 9
        // receive 1 here and are changed to 0 in the branch below.
        const int weather = n == 2 ? 0 : (n == 3 || n == 8) ? 3 : 1;
        p.setInt(keys::CurrentWeather, weather);
        // Levels without a case of their own use the scene numbered one above them: level 1 loads
        // scene 2, level 2 scene 3. Levels 3 to 10 share two scenes, so there the stored level
        // number tells the missions apart.
        int scene = n + 1;
        if (n == 3 || n == 4 || n == 5 || n == 7 || n == 8 || n == 10) {
            scene = scenes::MissionC;
        } else if (n == 6 || n == 9) {
            p.setInt(keys::CurrentWeather, 0);
            scene = scenes::MissionB;
        }
        showLoadingPanel(scene);
    }, "LateSelectLevel");
}

void MenuManager::LateStartChallenge() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        writeTutorialDone(prefs());
        // index comes from SaveChallengeMode. The scene is looked up before the weather is stored,
        // so an index outside the table leaves the weather key unchanged.
        const int scene = scenes::challengeScene(index);
        // An index outside the table has no level to start: the loading panel gives way again.
        if (scene < 0) {
            EnablePanel(kChallengePanel);
            throw std::out_of_range("no challenge " + std::to_string(index));
        }
        prefs().setInt(keys::CurrentWeather, scenes::challengeWeather(index));
        showLoadingPanel(scene);
    }, "LateStartChallenge");
}

void MenuManager::LateStartStillMissions() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        const int s = CurrentSelectedStillMission;
        // Odd levels from 1 to 15 use one scene and everything else the other: 7 goes to StillOdd,
        // 8 to StillEven, and 17 also to StillEven because it lies past the range.
        showLoadingPanel(s >= 1 && s <= 15 && s % 2 == 1 ? scenes::StillOdd : scenes::StillEven);
    }, "LateStartStillMissions");
}

void MenuManager::LateZombieStart() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        const int scene = scenes::zombieScene(CurrentSelectedZombieMission);
        // A level outside the table falls back to MissionC, where a challenge outside its table
        // throws instead.
        showLoadingPanel(scene < 0 ? scenes::MissionC : scene);
    }, "LateZombieStart");
}

void MenuManager::showLoadingPanel(int level) {
    log::info("show loading///");
    at(Refrences, kLoadingPanel).setActive(true);
    // The second argument holds the loaded scene back until showScene calls release. The handle is
    // kept in sync so that update can read its progress meanwhile.
    sync = engine().loadSceneAsync(level, true);
    // The bar and the timer below measure the same span from here, so the bar's time share reaches
    // 1 as the release comes due.
    loadStartedAt = engine().clock().time();
    invoke(&MenuManager::showScene, kLoadingSeconds);
    if (Ads_Manager* a = ads()) {
        a->ShowSmallBannerTop();
        a->ShowInterstitial();
    }
}

void MenuManager::showScene() {
    guarded([&] {
        if (Ads_Manager* a = ads()) a->HideSmallBannerBR();
        // showScene is also registered as an operation and can be called before a load has begun;
        // sync is then empty and nothing is released.
        if (sync) sync->release();
    }, "showScene");
}

// Loads the menu scene directly, without the held load and the 2.5 s wait used for levels. The
// keys are deleted first so that they are gone before the scene changes.
void MenuManager::ShowTutorial() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        prefs().deleteKey(keys::TutorialDone);
        prefs().deleteKey(keys::Tutorial);
        engine().loadScene(scenes::Menu);
    }, "ShowTutorial");
}

// ---- coins ------------------------------------------------------------------------------------

void MenuManager::loadRewardAd(UiButton* btn) {
    // Starts the video and pays nothing itself: the coins come through the rewardEarned callback
    // set in awake. Without an ads manager the button is left untouched. Otherwise it is disabled
    // for 0.3 s, which keeps a quick second press from requesting another video.
    guarded([&] {
        Ads_Manager* a = ads();
        if (!a) return;
        a->showRewardedVideo();
        need(btn, "button").interactable = false;
        startSequence("reenableButton", reenableButton(btn));
    }, "loadRewardAd");
}

// Takes the handle by value so that the suspended sequence owns its copy, and tests it after the
// wait because the button may have been destroyed in the meantime.
Sequence MenuManager::reenableButton(Ref<UiButton> btn) {
    co_await waitSeconds(0.3f);
    if (btn) btn->interactable = true;
}

// Adds to the stored balance, counting a missing key as 0: 200 becomes 700.
void MenuManager::freeCashReward() {
    guarded([&] { prefs().setInt(keys::Coins, prefs().getInt(keys::Coins, 0) + 500); }, "freeCashReward");
}

// Binds names to members so that scene data and buttons can reach them by string; renaming a
// string here breaks the scenes that use it. Run state such as index, currentOpenedMode and sync
// is not registered, so it starts from the initial values in the class.
LONGSHOT_REGISTER(MenuManager) {
    registerComponent<MenuManager, QX_Behaviour>("MenuManager")
        .annotate(qxClassHeader("Menu Manager"))
        .field("settingBtn", &MenuManager::settingBtn)
        .field("missionLock", &MenuManager::missionLock)
        .field("challengeLock", &MenuManager::challengeLock)
        .field("zombieLock", &MenuManager::zombieLock)
        .field("missionBtn", &MenuManager::missionBtn)
        .field("challengeBtn", &MenuManager::challengeBtn)
        .field("zombieBtn", &MenuManager::zombieBtn)
        .field("backDefault", &MenuManager::backDefault)
        .field("Refrences", &MenuManager::Refrences)
        .field("CurrentActivePanel", &MenuManager::CurrentActivePanel)
        .field("Weapons", &MenuManager::Weapons)
        .field("XPBar", &MenuManager::XPBar)
        .field("RewardData", &MenuManager::RewardData)
        .field("_RamData", &MenuManager::_RamData)
        .field("CurrentSelectedLevel", &MenuManager::CurrentSelectedLevel)
        .field("Objectives", &MenuManager::Objectives)
        .field("Levels", &MenuManager::Levels)
        .field("Guns", &MenuManager::Guns)
        .field("ObjectiveTarget", &MenuManager::ObjectiveTarget)
        .field("CurrentGunImg", &MenuManager::CurrentGunImg)
        .field("LevelReward", &MenuManager::LevelReward)
        .field("Xp", &MenuManager::Xp)
        .field("LevelStartButton", &MenuManager::LevelStartButton)
        .field("Challenges", &MenuManager::Challenges)
        .field("ChallengeReward", &MenuManager::ChallengeReward)
        .field("ChallengeXp", &MenuManager::ChallengeXp)
        .field("ChallengeStartButton", &MenuManager::ChallengeStartButton)
        .field("ChallengeObjectives", &MenuManager::ChallengeObjectives)
        .field("ClickSource", &MenuManager::ClickSource)
        .field("ClickSound", &MenuManager::ClickSound)
        .field("Sound", &MenuManager::Sound)
        .field("mute", &MenuManager::mute)
        .field("SoundOn", &MenuManager::SoundOn)
        .field("soundOnClicked", &MenuManager::soundOnClicked)
        .field("SoundOff", &MenuManager::SoundOff)
        .field("soundOffClicked", &MenuManager::soundOffClicked)
        .field("CurrentSelectedStillMission", &MenuManager::CurrentSelectedStillMission)
        .field("StillLevels", &MenuManager::StillLevels)
        .field("StillObjectives", &MenuManager::StillObjectives)
        .field("StillMissionsStartButton", &MenuManager::StillMissionsStartButton)
        .field("CurrentSelectedZombieMission", &MenuManager::CurrentSelectedZombieMission)
        .field("ZombieLevels", &MenuManager::ZombieLevels)
        .field("ZombieObjectives", &MenuManager::ZombieObjectives)
        .field("ZombieStartButton", &MenuManager::ZombieStartButton)
        .field("Particles", &MenuManager::Particles)
        .field("LockLevel", &MenuManager::LockLevel)
        .field("CurrentXp", &MenuManager::CurrentXp)
        .field("CurrentCash", &MenuManager::CurrentCash)
        .field("CurrentActiveQualityIndex", &MenuManager::CurrentActiveQualityIndex)
        .field("CurrentQualityActive", &MenuManager::CurrentQualityActive)
        .field("QualitySwitchInProgress", &MenuManager::QualitySwitchInProgress)
        .field("VideoNotAvailable", &MenuManager::VideoNotAvailable)
        .field("LoadingBar", &MenuManager::LoadingBar)
        .op("EnablePanel", &MenuManager::EnablePanel)
        .op("SetManualActivePanel", &MenuManager::SetManualActivePanel)
        .op("PanelIncrement", &MenuManager::PanelIncrement)
        .op("Back", &MenuManager::Back)
        .op("BackFromModeHandle", &MenuManager::BackFromModeHandle)
        .op("Exit", &MenuManager::Exit)
        .op("AudioControl", &MenuManager::AudioControl)
        .op("SwitchQuality", &MenuManager::SwitchQuality)
        .op("callSettingAd", &MenuManager::callSettingAd)
        .op("hideSettingAd", &MenuManager::hideSettingAd)
        .op("hideModeAd", &MenuManager::hideModeAd)
        .op("hideQuitAds", &MenuManager::hideQuitAds)
        .op("VideoNotAvailableActive", &MenuManager::VideoNotAvailableActive)
        .op("VideoNotAvailableDeActive", &MenuManager::VideoNotAvailableDeActive)
        .op("ActiveParticles", &MenuManager::ActiveParticles)
        .op("setLevelInfoPanelBool", &MenuManager::setLevelInfoPanelBool)
        .op("setBackButtonShop", &MenuManager::setBackButtonShop)
        .op("backShopOnLevelInfo", &MenuManager::backShopOnLevelInfo)
        .op("Delete", &MenuManager::Delete)
        .op("unlockModes", &MenuManager::unlockModes)
        .op("LevelStatus", &MenuManager::LevelStatus)
        .op("StillLevelStatus", &MenuManager::StillLevelStatus)
        .op("ChallengeStatus", &MenuManager::ChallengeStatus)
        .op("ZombieLevelStatus", &MenuManager::ZombieLevelStatus)
        .op("SetLevelInfo", &MenuManager::SetLevelInfo)
        .op("SaveChallengeMode", &MenuManager::SaveChallengeMode)
        .op("SelectStillLevel", &MenuManager::SelectStillLevel)
        .op("SelectZombieLevel", &MenuManager::SelectZombieLevel)
        .op("SelectLevel", &MenuManager::SelectLevel)
        .op("StartChallenge", &MenuManager::StartChallenge)
        .op("StartStillMissions", &MenuManager::StartStillMissions)
        .op("ZombieStart", &MenuManager::ZombieStart)
        .op("LateSelectLevel", &MenuManager::LateSelectLevel)
        .op("LateStartChallenge", &MenuManager::LateStartChallenge)
        .op("LateStartStillMissions", &MenuManager::LateStartStillMissions)
        .op("LateZombieStart", &MenuManager::LateZombieStart)
        .op("SetMode", &MenuManager::SetMode)
        .op("setCurrentOpenedMode", &MenuManager::setCurrentOpenedMode)
        .op("StillMissionMode", &MenuManager::StillMissionMode)
        .op("EnableSurvivalMode", &MenuManager::EnableSurvivalMode)
        .op("CompleteObjectiveTypeOnWeaponClick", &MenuManager::CompleteObjectiveTypeOnWeaponClick)
        .op("UpdateGunSprite", &MenuManager::UpdateGunSprite)
        .op("ShowTutorial", &MenuManager::ShowTutorial)
        .op("showInterstitialOnMode", &MenuManager::showInterstitialOnMode)
        .op("loadRewardAd", &MenuManager::loadRewardAd)
        .op("freeCashReward", &MenuManager::freeCashReward)
        .op("showScene", &MenuManager::showScene);
}

}  // namespace longshot
