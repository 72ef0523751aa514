// The demonstration scene: it loads without errors and each family can be seen at work.
#include <gmock/gmock.h>

#include "platform/navigation/nav_agent.h"
#include "platform/ui/ui_text.h"
#include "world/doors_cameras.h"
#include "world/map_paths.h"
#include "world/stealth.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

// Loads the demonstration scene from the source tree in place of a scene written in the test. The
// base SetUp runs first because parsing needs its engine.
struct DemoScene : WorldTest {
    void SetUp() override {
        WorldTest::SetUp();
        std::vector<std::string> errors;
        auto s = engine->parseSceneFile(std::string(LONGSHOT_SOURCE_DIR) + "/content/scenes/world_demo.scene.json", &errors);
        // A fatal failure here also keeps the test body from running, so the body can rely on a
        // scene being there.
        ASSERT_TRUE(s) << ::testing::PrintToString(errors);
        scene = engine->activate(std::move(s));
    }
    // Nothing is checked for null: the path must exist and its object must carry a UiText.
    std::string text(const char* path) { return scene->find(path)->getComponent<UiText>()->text; }
};

// The waits add up on one timeline, with checks at 0.02, 1.22, 3.22, 4.22 and 8.32 s. Lengthening
// one moves all the later ones.
TEST_F(DemoScene, EveryFamilyRunsWithoutErrors) {
    frames(1);
    EXPECT_EQ(text("/Canvas/Distance"), "14m");
    EXPECT_FALSE(scene->find("/Door")->getComponent<DoorManager>()->IsClosed) << "the player looks at the door";
    seconds(1.2);
    EXPECT_NEAR(scene->find("/Canvas/Briefing")->transform().localPosition().x, 0, 1e-3) << "the briefing slid in";
    const Vec3 guard = scene->find("/Guard")->transform().position();
    seconds(2);
    EXPECT_GT(glm::length(scene->find("/Guard")->transform().position() - guard), 1) << "the guard patrols";
    seconds(1);
    EXPECT_TRUE(scene->find("/Canvas/Caption")->activeSelf()) << "the camera flight plays at 4 s";
    seconds(4.1);
    EXPECT_FALSE(scene->find("/Canvas/Caption")->activeSelf()) << "and hands back";
    EXPECT_NE(text("/Canvas/Countdown"), "90");
    EXPECT_EQ(log::countLines("failed in"), 0);
    EXPECT_EQ(log::countLines("missing"), 0);
}

}  // namespace
}  // namespace longshot::testing
