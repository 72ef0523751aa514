#pragma once
// A small level scene built in code around a GamePlayManager, on an engine whose content holds
// seven empty scenes, so that scene changes can be observed by build index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frontend/always_active.h"
#include "frontend/rewards.h"
#include "mission/gameplay_manager.h"
#include "shared/progress_keys.h"
#include "platform/audio/audio_source.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"
#include "platform/ui/canvas_group.h"

namespace longshot::testing {

inline std::filesystem::path emptyContentDir() {
    const auto dir = std::filesystem::path(LONGSHOT_BINARY_DIR) / "test-content" / "mission-empty-scenes";
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream build(dir / "scenes" / "build.json");
    build << "[";
    for (int i = 0; i < 7; ++i) {
        const std::string file = "s" + std::to_string(i) + ".scene.json";
        std::ofstream(dir / "scenes" / file) << R"({"scene": "S)" << i << R"(", "objects": []})";
        build << (i ? ", " : "") << '"' << file << '"';
    }
    build << "]";
    return dir;
}

inline std::shared_ptr<Rewards> rewardTable() {
    auto r = std::make_shared<Rewards>();
    for (int i = 0; i < Rewards::kRowsNeeded; ++i) r->RewardsList.push_back({"row", 100 * (i + 1), 1.5f * static_cast<float>(i + 1)});
    return r;
}

struct LevelFixture : ::testing::Test {
    std::unique_ptr<Engine> engine;
    GamePlayManager* gm = nullptr;
    SceneObject* panelsRoot = nullptr;
    SceneObject* stats = nullptr;
    SceneObject* controls = nullptr;
    AlwaysActive* holder = nullptr;
    AudioSource* resultsSound = nullptr;
    CanvasGroup* crossHair = nullptr;

    void SetUp() override {
        EngineOptions o;
        o.contentDir = emptyContentDir();
        engine = std::make_unique<Engine>(std::move(o));
        // Level scenes are entered with a run selection written; story level 1 unless a test says.
        engine->prefs().setInt(keys::CurrentLevel, 1);
    }

    PrefsStore& prefs() { return engine->prefs(); }

    // Builds the level as the scene of `buildIndex`; the manager comes last, as in the scenes.
    void buildLevel(int buildIndex = 2) {
        Scene* s = engine->newScene("Level", buildIndex);
        s->createObject("AlwaysActive")->addComponent<AlwaysActive>();
        holder = AlwaysActive::Instance();  // the first one survives; later copies remove themselves
        SceneObject* canvas = s->createObject("Canvas");
        SceneObject* ch = s->createObject("CrossHair", canvas);
        crossHair = ch->addComponent<CanvasGroup>();
        ch->addComponent<CanvasGroupManager>();
        controls = s->createObject("Controls", canvas);
        stats = s->createObject("StatsPanel", canvas);
        resultsSound = s->createObject("ResultsSound", stats)->addComponent<AudioSource>();
        resultsSound->playOnAwake = false;
        stats->setActive(false);
        panelsRoot = s->createObject("Panels", canvas);
        std::vector<Ref<SceneObject>> panels;
        for (int i = 0; i < 7; ++i) {
            SceneObject* p = s->createObject("P" + std::to_string(i), panelsRoot);
            p->setActive(false);
            panels.emplace_back(p);
        }
        gm = s->createObject("GameManager")->addComponent<GamePlayManager>();
        gm->Panel_Refrences = panels;
        gm->CrossHair = ch->getComponent<CanvasGroupManager>();
        gm->controlPanel = controls;
        gm->StatsPanel = stats;
        gm->RewardData = rewardTable();
    }

    SceneObject& panel(int i) { return *gm->Panel_Refrences[static_cast<std::size_t>(i)]; }
    // The panels shown, as a bit set (bit i: panel i).
    int shownPanels() {
        int bits = 0;
        for (int i = 0; i < 7; ++i)
            if (panel(i).activeSelf()) bits |= 1 << i;
        return bits;
    }
    int sceneIndex() const { return engine->activeScene()->buildIndex(); }
};

}  // namespace longshot::testing
