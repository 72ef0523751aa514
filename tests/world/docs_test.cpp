// The scene fragments of the designers' page load and run, so the page cannot drift.
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/shooter/camera_mover.h"
#include "platform/ui/ui_text.h"
#include "world/doors_cameras.h"
#include "world/stealth.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

// Collects the text between a json fence and the next closing fence, in page order. Markers must
// match the whole line, so trailing blanks hide them, and a block still open at the end of the
// page is dropped.
std::vector<std::string> fencedJson(const std::string& page) {
    std::vector<std::string> blocks;
    std::istringstream in(page);
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line == "```json") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            inside = false;
            blocks.push_back(block);
        } else if (inside) {
            // getline strips the line break; putting it back keeps the line structure for the
            // parser's messages.
            block += line + "\n";
        }
    }
    return blocks;
}

TEST_F(WorldTest, EveryFragmentOfTheScriptingPageLoadsAndRuns) {
    std::ifstream f(std::string(LONGSHOT_SOURCE_DIR) + "/docs/world-scripting.md");
    ASSERT_TRUE(f);
    std::stringstream ss;
    ss << f.rdbuf();
    const auto blocks = fencedJson(ss.str());
    // What each recipe shows one second in, in the page's order.
    const std::vector<std::function<void(Scene&)>> shows = {
        [](Scene& s) { EXPECT_TRUE(s.find("/Player")->getComponent<CameraMover>()->cinemaView) << "the flight plays"; },
        [](Scene& s) { EXPECT_FALSE(s.find("/Door")->getComponent<DoorManager>()->IsClosed) << "the gaze opens the door"; },
        [](Scene& s) {
            EXPECT_EQ(s.find("/Canvas/Distance")->getComponent<UiText>()->text, "12m");
            EXPECT_TRUE(s.find("/Canvas/MapPanel/Checkpoint 0")->activeSelf()) << "the map shows the chain";
        },
        [](Scene& s) {
            EXPECT_TRUE(s.find("/Green")->activeSelf()) << "the camera sweeps, green";
            EXPECT_FALSE(s.find("/CCTV")->getComponent<DoneCCTVPlayerDetection>()->PlayerDetected);
        },
        [](Scene& s) { EXPECT_GT(s.find("/Guard")->transform().position().x, 0.5f) << "the guard is on its way"; },
        [](Scene& s) { EXPECT_EQ(s.find("/Canvas/Clock")->getComponent<UiText>()->text, "28") << "30 less a second and a frame"; },
        [](Scene& s) { EXPECT_NEAR(s.find("/Canvas/Briefing")->transform().localPosition().x, 0, 1e-3) << "slid in"; },
    };
    // Checks and fragments are paired by position alone, so the loop may index both lists only if
    // they are equally long. A recipe added to the page needs its check at the same place in the
    // list.
    ASSERT_EQ(blocks.size(), shows.size()) << "a fragment per recipe";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("fragment " + std::to_string(i + 1));
        // Cleared per fragment, so a failure is counted against the fragment that caused it.
        log::clearJournal();
        std::vector<std::string> errors;
        auto s = engine->parseSceneText(blocks[i], "world-scripting.md", &errors);
        ASSERT_TRUE(s) << ::testing::PrintToString(errors);
        scene = engine->activate(std::move(s));
        // One second and a frame after loading, a clock started at 30 stands at 28.98, which it
        // shows as 28.
        seconds(1);
        shows[i](*scene);
        // Runs on after the check so that errors from later steps of the recipe are logged before
        // the count.
        seconds(4);
        EXPECT_EQ(log::countLines("failed in"), 0);
    }
}

}  // namespace
}  // namespace longshot::testing
