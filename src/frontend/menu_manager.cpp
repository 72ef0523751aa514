#include "frontend/menu_manager.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "frontend/always_active.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "platform/audio/audio_system.h"
#include "platform/device/device.h"
#include "platform/render/render_settings.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_system.h"
#include "services/ads_manager.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"

namespace longshot {

namespace {
constexpr int kBriefingPanel = 3;
constexpr int kLoadingPanel = 5;

PrefsStore& prefs() { return need(Engine::current(), "engine").prefs(); }

void writeTutorialDone() {
    prefs().setString(keys::Tutorial, keys::Done);
    prefs().setString(keys::TutorialDone, keys::Done);
}
}  // namespace

MenuManager* MenuManager::Instance() { return findInstance(GlobalRefrence); }

void MenuManager::awake() {
    guarded([&] {
        // A rewarded video pays through whichever menu is loaded; in a level scene it pays nothing.
        Ads_Manager::rewardEarned = [] {
            if (MenuManager* menu = MenuManager::Instance()) menu->freeCashReward();
        };
        writeTutorialDone();
        PrefsStore& p = prefs();
        if (!p.hasKey(keys::Coins)) p.setInt(keys::Coins, 0);
        Device::of(engine()).setScreenSleep(false);

        AlwaysActive* holder = AlwaysActive::Instance();
        if (holder && holder->ComingFromGamePlay) {
            const int mode = p.getInt(keys::Mode, 0);
            switch (mode) {
                case keys::StoryMode: EnablePanel(2); break;
                case keys::ChallengeMode: EnablePanel(4); break;
                case keys::StillMode: EnablePanel(11); break;
                case keys::ZombieMode: EnablePanel(12); break;
                default: break;
            }
            log::info("Return From Mode {}", mode);
        } else {
            EnablePanel(0);
        }

        p.setInt(keys::Quality, Device::of(engine()).systemMemoryMb() <= 2500 ? 0 : 1);
        QualitySettings::setQualityLevel(p.getInt(keys::Quality, 0));

        if (!p.hasKey(keys::Audio)) p.setString(keys::Audio, keys::On);
        AudioSystem::of(engine()).setPaused(p.getString(keys::Audio, keys::On) != keys::On);

        if (Ads_Manager* ads = Ads_Manager::Instance.get()) ads->HideLargeBannerBR();
    }, "creation");
}

void MenuManager::EnablePanel(int panel) {
    guarded([&] {
        for (std::size_t i = 0; i < Refrences.size(); ++i) at(Refrences, static_cast<long long>(i)).setActive(false);
        at(Refrences, panel).setActive(true);
        if (panel == 1)
            if (Ads_Manager* ads = Ads_Manager::Instance.get()) ads->ShowSmallBannerBR();
    }, "EnablePanel");
}

void MenuManager::SetMode(int mode) {
    guarded([&] { prefs().setInt(keys::Mode, mode); }, "SetMode");
}

int MenuManager::pressedButtonNumber() {
    SceneObject& pressed = need(UiSystem::currentSelected(), "pressed button");
    int n = 0;
    const std::string& name = pressed.name;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec != std::errc() || end != name.data() + name.size())
        throw std::invalid_argument("button name \"" + name + "\" is not a level number");
    return n;
}

void MenuManager::SetLevelInfo() {
    guarded([&] {
        const int n = pressedButtonNumber();
        CurrentClickedIndex = CurrentSelectedLevel = n;
        EnablePanel(kBriefingPanel);
    }, "SetLevelInfo");
}

void MenuManager::SaveChallengeMode(int c) {
    guarded([&] {
        index = c;
        prefs().setInt(keys::CurrentChallenge, c);
        EnablePanel(kBriefingPanel);
    }, "SaveChallengeMode");
}

void MenuManager::chooseStill(int s) {
    CurrentSelectedStillMission = s;
    prefs().setInt(keys::CurrentStillLevel, s);
    prefs().setInt(keys::Mode, keys::StillMode);
    writeTutorialDone();
    EnablePanel(kBriefingPanel);
}

void MenuManager::chooseZombie(int z) {
    CurrentSelectedZombieMission = z;
    prefs().setInt(keys::CurrentZombieLevel, z - 1);
    prefs().setInt(keys::CurrentWeather, scenes::ZombieWeather);
    prefs().setInt(keys::Mode, keys::ZombieMode);
    writeTutorialDone();
    EnablePanel(kBriefingPanel);
}

void MenuManager::SelectStillLevel() {
    guarded([&] { chooseStill(pressedButtonNumber()); }, "SelectStillLevel");
}

void MenuManager::SelectZombieLevel() {
    guarded([&] { chooseZombie(pressedButtonNumber()); }, "SelectZombieLevel");
}

void MenuManager::SelectLevel() {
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
        writeTutorialDone();
        EnablePanel(kLoadingPanel);
        const int weather = n == 2 ? 0 : (n == 3 || n == 8) ? 3 : 1;
        p.setInt(keys::CurrentWeather, weather);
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
        writeTutorialDone();
        const int scene = scenes::challengeScene(index);
        // An index outside the table has no level to start.
        if (scene < 0) throw std::out_of_range("no challenge " + std::to_string(index));
        prefs().setInt(keys::CurrentWeather, scenes::challengeWeather(index));
        showLoadingPanel(scene);
    }, "LateStartChallenge");
}

void MenuManager::LateStartStillMissions() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        const int s = CurrentSelectedStillMission;
        showLoadingPanel(s >= 1 && s <= 15 && s % 2 == 1 ? scenes::StillOdd : scenes::StillEven);
    }, "LateStartStillMissions");
}

void MenuManager::LateZombieStart() {
    guarded([&] {
        EnablePanel(kLoadingPanel);
        const int z = CurrentSelectedZombieMission;
        const int scene = scenes::zombieScene(z);
        showLoadingPanel(scene < 0 ? scenes::MissionC : scene);
    }, "LateZombieStart");
}

void MenuManager::showLoadingPanel(int level) {
    log::info("show loading///");
    at(Refrences, kLoadingPanel).setActive(true);
    sync = engine().loadSceneAsync(level, true);
    invoke(&MenuManager::showScene, 2.5f);
    if (Ads_Manager* ads = Ads_Manager::Instance.get()) {
        ads->ShowSmallBannerTop();
        ads->ShowInterstitial();
    }
}

void MenuManager::showScene() {
    guarded([&] {
        if (Ads_Manager* ads = Ads_Manager::Instance.get()) ads->HideSmallBannerBR();
        if (sync) sync->release();
    }, "showScene");
}

void MenuManager::loadRewardAd(UiButton* btn) {
    guarded([&] {
        Ads_Manager* ads = Ads_Manager::Instance.get();
        if (!ads) return;
        ads->showRewardedVideo();
        need(btn, "button").interactable = false;
        startSequence("reenableButton", reenableButton(btn));
    }, "loadRewardAd");
}

Sequence MenuManager::reenableButton(Ref<UiButton> btn) {
    co_await waitSeconds(0.3f);
    if (btn) btn->interactable = true;
}

void MenuManager::freeCashReward() {
    guarded([&] { prefs().setInt(keys::Coins, prefs().getInt(keys::Coins, 0) + 500); }, "freeCashReward");
}

LONGSHOT_REGISTER(MenuManager) {
    registerComponent<MenuManager, QX_Behaviour>("MenuManager")
        .annotate(qxClassHeader("Menu Manager"))
        .field("Refrences", &MenuManager::Refrences)
        .field("RewardData", &MenuManager::RewardData)
        .field("CurrentSelectedLevel", &MenuManager::CurrentSelectedLevel)
        .field("CurrentSelectedStillMission", &MenuManager::CurrentSelectedStillMission)
        .field("CurrentSelectedZombieMission", &MenuManager::CurrentSelectedZombieMission)
        .op("EnablePanel", &MenuManager::EnablePanel)
        .op("SetMode", &MenuManager::SetMode)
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
        .op("loadRewardAd", &MenuManager::loadRewardAd)
        .op("freeCashReward", &MenuManager::freeCashReward)
        .op("showScene", &MenuManager::showScene);
}

}  // namespace longshot
