/*
 * Drives scene changes through a real Engine and checks when the active scene switches and what
 * happens to the objects in it. Each test gets a content directory whose build list gives the
 * scenes their indices, loads scene 0, then asks for another scene directly, from inside a frame
 * or in the background. Results are read from the active build index, from the journal shared by
 * the recorders, and from the log. The journal outlives a test, so it is cleared during set-up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "recorder.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;
using testing::journal;

// A content directory of three small scenes, made fresh for each test.
struct SceneFlowTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        log::setQuiet(true);
        journal().clear();
        // Process id and test name keep tests running at the same time out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("longshot-flow-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        // The position in this list is the build index: zero is 0, one is 1 and broken is 2.
        write("scenes/build.json", R"(["zero.scene.json", "one.scene.json", "broken.scene.json"])");
        write("scenes/zero.scene.json", R"({"scene": "Zero", "objects": [
            {"name": "Keeper", "persistent": true, "components": [{"type": "Recorder", "label": "keeper"}]},
            {"name": "Local", "components": [{"type": "Recorder", "label": "zero"}]}]})");
        write("scenes/one.scene.json", R"({"scene": "One", "objects": [
            {"name": "First", "components": [{"type": "Recorder", "label": "one"}]}]})");
        write("scenes/broken.scene.json", R"({"scene": "Broken", "objects": [{"name": 3}]})");
        EngineOptions o;
        o.contentDir = dir;
        engine = std::make_unique<Engine>(std::move(o));
    }
    void TearDown() override {
        // The engine goes before the directory it was given as its content.
        engine.reset();
        fs::remove_all(dir);
    }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    int activeIndex() const { return engine->activeScene()->buildIndex(); }
};

TEST_F(SceneFlowTest, ImmediateLoadReplacesTheSceneAndPersistentObjectsSurvive) {
    engine->loadScene(0);
    ASSERT_EQ(activeIndex(), 0);
    // Taken before the switch, so it can show that the same object, not a new copy, is there
    // afterwards.
    Ref<SceneObject> keeper(engine->findObject("/Keeper"));
    engine->runFrames(1);
    journal().clear();
    engine->loadScene(1);
    EXPECT_EQ(activeIndex(), 1);
    EXPECT_TRUE(keeper) << "persistent objects survive";
    EXPECT_EQ(engine->findObject("/Keeper"), keeper.get());
    EXPECT_EQ(engine->findObject("/Local"), nullptr);
    // The old scene is torn down before the new one awakes, and the keeper adds no entry at all.
    EXPECT_EQ(journal(), (std::vector<std::string>{"zero.disable", "zero.destroy", "one.awake", "one.enable"}));
    engine->loadScene(0);
    // Three recorders: the surviving keeper, the new keeper and the new Local.
    EXPECT_EQ(engine->findAll<testing::Recorder>().size(), 3u) << "a reload brings a second keeper; the game decides";
}

TEST_F(SceneFlowTest, LoadRequestedInsideAFrameHappensAtItsEnd) {
    engine->loadScene(0);
    auto* r = engine->findObject("/Local")->getComponent<testing::Recorder>();
    r->onUpdate = [&](testing::Recorder&) {
        engine->loadScene(1);
        // Inside the update the request has been made, but the old scene is still the active one.
        EXPECT_EQ(activeIndex(), 0);
    };
    engine->runFrames(1);
    EXPECT_EQ(activeIndex(), 1);
}

TEST_F(SceneFlowTest, BackgroundLoadWaitsForReleaseThenActivatesAtFrameEnd) {
    engine->loadScene(0);
    auto load = engine->loadSceneAsync(1, /*hold=*/true);
    engine->runFrames(30);
    EXPECT_EQ(activeIndex(), 0);
    EXPECT_FALSE(load->isDone());
    load->release();
    EXPECT_EQ(activeIndex(), 0) << "nothing happens before the end of the frame";
    engine->runFrames(1);
    EXPECT_EQ(activeIndex(), 1);
    EXPECT_TRUE(load->isDone());
    EXPECT_FLOAT_EQ(load->progress(), 1.0f);
}

TEST_F(SceneFlowTest, UnheldBackgroundLoadActivatesAtTheEndOfItsFirstFrame) {
    engine->loadScene(0);
    auto load = engine->loadSceneAsync(1, /*hold=*/false);
    engine->runFrames(1);
    EXPECT_EQ(activeIndex(), 1);
}

TEST_F(SceneFlowTest, SceneWithErrorsIsNeverActivated) {
    // A working scene comes first, so the checks below can show that it stays active after each
    // failed load.
    engine->loadScene(0);
    log::clearJournal();
    engine->loadScene(2);
    EXPECT_EQ(activeIndex(), 0);
    auto load = engine->loadSceneAsync(2, false);
    engine->runFrames(1);
    EXPECT_EQ(activeIndex(), 0);
    EXPECT_TRUE(load->failed());
    engine->loadScene(9);
    EXPECT_EQ(activeIndex(), 0);
    EXPECT_GE(log::countLines("broken.scene.json:1:"), 1);
    EXPECT_EQ(log::countLines("no scene with build index 9"), 1);
}

}  // namespace
}  // namespace longshot
