// The scene fragments of the designers' page load and run, so the page cannot drift.
#include <fstream>
#include <sstream>

#include "world_fixture.h"

namespace longshot::testing {
namespace {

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
    EXPECT_EQ(blocks.size(), 7u) << "a fragment per recipe";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("fragment " + std::to_string(i + 1));
        log::clearJournal();
        std::vector<std::string> errors;
        auto s = engine->parseSceneText(blocks[i], "world-scripting.md", &errors);
        ASSERT_TRUE(s) << ::testing::PrintToString(errors);
        scene = engine->activate(std::move(s));
        seconds(4);
        EXPECT_EQ(log::countLines("failed in"), 0);
    }
}

}  // namespace
}  // namespace longshot::testing
