// The autoplay command's level names and table; the bot itself runs as the autoplay_* ctest
// entries over the real content.
#include "app/autoplay.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace longshot {
namespace {

// Several levels share a scene (story_01, challenge_00 and zombie_01 all give scene 2), so a level
// is told apart by its mode and stored number, not by its scene.
TEST(AutoplayLevels, NamesAreTheModeAndTheNumberTheMenuShows) {
    struct Case {
        const char* text;
        int mode, stored, scene;
        const char* name;
    };
    // Stored as the run keys hold them: zombie levels by index, the others by number.
    const Case cases[] = {
        {"story_01", 0, 1, 2, "story_01"},     {"story_3", 0, 3, 4, "story_03"},
        {"story_09", 0, 9, 3, "story_09"},     {"challenge_00", 1, 0, 2, "challenge_00"},
        {"challenge_8", 1, 8, 3, "challenge_08"}, {"still_07", 2, 7, 6, "still_07"},
        {"still_12", 2, 12, 5, "still_12"},   {"zombie_01", 3, 0, 2, "zombie_01"},
        {"zombie_3", 3, 2, 4, "zombie_03"},   {"zombie_10", 3, 9, 2, "zombie_10"},
    };
    // The text need not be padded, but name() always pads to two digits here: story_3 comes back
    // as story_03. For zombie levels it also adds back the one that parsing took off, so zombie_3
    // is stored as 2 and named zombie_03.
    for (const Case& c : cases) {
        std::string why;
        auto l = parseAutoplayLevel(c.text, why);
        ASSERT_TRUE(l) << c.text << ": " << why;
        EXPECT_EQ(l->mode, c.mode) << c.text;
        EXPECT_EQ(l->stored, c.stored) << c.text;
        EXPECT_EQ(l->scene(), c.scene) << c.text;
        EXPECT_EQ(l->name(), c.name) << c.text;
    }
}

TEST(AutoplayLevels, WrongNamesSayWhatIsExpected) {
    // The numbers sit just outside each mode's range: story and zombie run from 1 to 10, challenge
    // from 0 to 9, still from 1 to 12.
    for (const char* text : {"story_00", "story_11", "zombie_00", "zombie_11", "challenge_10", "still_13",
                             "still", "story_1a", "level_1", ""}) {
        std::string why;
        EXPECT_FALSE(parseAutoplayLevel(text, why)) << text;
        EXPECT_NE(why.find('"' + std::string(text) + '"'), std::string::npos) << text << ": " << why;
    }
    std::string why;
    parseAutoplayLevel("zombie_00", why);
    EXPECT_NE(why.find("zombie_01"), std::string::npos) << "zombie levels count from 1, as their buttons: " << why;
}

TEST(AutoplayLevels, AllIsTheFortyTwoLevelsInPlayOrder) {
    const auto all = allAutoplayLevels();
    // Ten story levels fill indices 0 to 9, twelve still 10 to 21, ten zombie 22 to 31 and ten
    // challenge 32 to 41, so the checks below land on the boundaries.
    ASSERT_EQ(all.size(), 42u);
    EXPECT_EQ(all.front().name(), "story_01");
    EXPECT_EQ(all[10].name(), "still_01");
    EXPECT_EQ(all[22].name(), "zombie_01");
    EXPECT_EQ(all[32].name(), "challenge_00");
    EXPECT_EQ(all.back().name(), "challenge_09");
    // The size alone would not notice one level listed twice in place of another; the set does.
    std::set<std::string> names;
    for (const auto& l : all) names.insert(l.name());
    EXPECT_EQ(names.size(), 42u);
}

TEST(AutoplayCommand, ABadLevelNameIsRefusedBeforeAnythingRuns) {
    AutoplayOptions o;
    // The good name comes first, so starting levels while still parsing the list would show up as
    // text in out.
    o.levels = {"story_01", "zombie_0"};
    std::ostringstream out, err;
    EXPECT_EQ(runAutoplay(o, out, err), 2);
    EXPECT_NE(err.str().find("\"zombie_0\""), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace longshot
