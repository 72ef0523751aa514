/*
 * Plays scenario steps that click, press keys and move axes against a small UI scene, and checks
 * both the effect on the engine and the exit code. The fixture loads the scene and runs one frame
 * before a test starts. Each call of run() makes a new runner on the same engine, so what one
 * scenario changes is still there for the next.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/scenario_runner.h"
#include "platform/input/input.h"
#include "platform/runtime/log.h"

namespace longshot {
namespace {

// Two full-screen buttons: Cover lies over Under once it is active.
constexpr const char* kScene = R"({"scene": "Ui", "objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Under", "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1]},
      {"type": "UiImage"},
      {"type": "UiButton", "onClick": [{"target": "/Flag", "op": "SetActive", "arg": false}]}]},
    {"name": "Cover", "active": false, "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1]},
      {"type": "UiImage"}]},
    {"name": "Locked", "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0.1, 0.1]},
      {"type": "UiImage"},
      {"type": "UiButton", "interactable": false}]}]},
  {"name": "Flag"}]})";

struct InputStepsTest : ::testing::Test {
    void SetUp() override {
        log::setQuiet(true);
        engine.loadSceneText(kScene);
        engine.runFrames(1);
    }
    ScenarioResult run(const std::string& text) {
        // The text of the previous run is dropped, so a test sees only the messages of its latest
        // scenario.
        out.str("");
        ScenarioRunner runner(engine, out);
        return runner.runText(text, "input.json");
    }
    Engine engine;
    std::ostringstream out;
};

TEST_F(InputStepsTest, ClickGoesThroughPointerRoutingAndFailsWhenCoveredOrLocked) {
    ScenarioResult r = run(R"([{"click": "/Canvas/Under"}, {"expect": {"object": "/Flag", "activeSelf": false}}])");
    EXPECT_EQ(r.exitCode(), 0) << out.str();

    // The three clicks fail for different reasons: Cover now lies over Under, Locked is not
    // interactable, and /Nope does not exist. The call is step 1, which makes the covered click
    // step 2.
    r = run(R"([{"call": {"object": "/Canvas/Cover", "op": "SetActive", "arg": true}},
                {"click": "/Canvas/Under"}, {"click": "/Canvas/Locked"}, {"click": "/Nope"}])");
    EXPECT_EQ(r.failed, 3) << out.str();
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_NE(out.str().find("step 2: expected a click on /Canvas/Under"), std::string::npos) << out.str();
}

TEST_F(InputStepsTest, KeysAndAxesAreHeldForTheirFrames) {
    ScenarioResult r = run(R"([{"key": {"name": "Escape", "frames": 2}}, {"axis": {"name": "Mouse X", "value": 0.5, "frames": 3}},
                               {"frames": 1}])");
    ASSERT_EQ(r.exitCode(), 0) << out.str();
    Input& in = Input::of(engine);
    // One frame has run, fewer than the 2 and 3 asked for, so both are still held; three more
    // frames outlast both.
    EXPECT_TRUE(in.getKey("Escape"));
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 0.5f);
    engine.runFrames(3);
    EXPECT_FALSE(in.getKey("Escape"));
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 0.0f);

    EXPECT_EQ(run(R"([{"key": {"name": "NoSuchKey"}}])").exitCode(), 2);
    EXPECT_EQ(run(R"([{"axis": {"name": "Mouse X"}}])").exitCode(), 2) << "value is required";
    EXPECT_EQ(run(R"([{"key": {"name": "Escape", "frames": 0}}])").exitCode(), 2);
    // 1e300 is a valid JSON number but far above the largest float, about 3.4e38.
    const ScenarioResult huge = run(R"([{"axis": {"name": "Mouse X", "value": 1e300}}])");
    ASSERT_TRUE(huge.error);
    EXPECT_NE(huge.error->find("does not fit a float"), std::string::npos) << *huge.error;
}

}  // namespace
}  // namespace longshot
