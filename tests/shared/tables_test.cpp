/*
 * Checks the lookup rules that tie progress to stored keys and levels to scenes and weather. The
 * expected values are written out level by level, so a change to one entry of a table shows up as
 * that level's failure.
 */
#include <gtest/gtest.h>

#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

TEST(ProgressKeys, CompletionKeysPerMode) {
    struct Case { int mode, stored; const char* key; };
    // The step from stored number to key differs by mode: story, challenge and still levels add 1,
    // so story 3 gives Level4, while zombie levels add 2, so a stored 0 gives ZombieLevel2.
    for (const Case& c : {Case{keys::StoryMode, 3, "Level4"}, Case{keys::StoryMode, 10, "Level11"},
                          Case{keys::ChallengeMode, 0, "Challenge1"}, Case{keys::StillMode, 12, "StillLevel13"},
                          Case{keys::ZombieMode, 0, "ZombieLevel2"}, Case{keys::ZombieMode, 9, "ZombieLevel11"}})
        EXPECT_EQ(keys::completionKey(c.mode, c.stored), c.key) << c.mode << " " << c.stored;
    // A mode with no keys yields an empty string.
    EXPECT_EQ(keys::completionKey(7, 1), "");
    EXPECT_EQ(keys::weaponIsUnlock(6), "WeaponIsUnlock6");
}

TEST(SceneTable, EveryLevelHasItsSceneAndWeather) {
    using namespace scenes;
    const int story[] = {MissionA, MissionB, MissionC, MissionC, MissionC, MissionB, MissionC, MissionC, MissionB, MissionC};
    const int storyWeatherWant[] = {1, 0, 3, 1, 1, 0, 1, 3, 0, 1};
    // Story levels count from 1, hence the n - 1 into the arrays. The challenges below count from
    // 0 to 9 and the zombie levels from 1 to 10.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(storyScene(n), story[n - 1]) << n;
        EXPECT_EQ(storyWeather(n), storyWeatherWant[n - 1]) << n;
    }
    for (int c : {0, 4, 7, 9}) EXPECT_EQ(challengeScene(c), MissionA) << c;
    for (int c : {1, 3, 8}) EXPECT_EQ(challengeScene(c), MissionB) << c;
    for (int c : {2, 5, 6}) EXPECT_EQ(challengeScene(c), MissionC) << c;
    for (int c : {0, 3, 4, 5, 8, 9}) EXPECT_EQ(challengeWeather(c), 0) << c;
    for (int c : {1, 2, 6, 7}) EXPECT_EQ(challengeWeather(c), 1) << c;
    for (int z : {1, 4, 7, 10}) EXPECT_EQ(zombieScene(z), MissionA) << z;
    for (int z : {2, 5, 8}) EXPECT_EQ(zombieScene(z), MissionB) << z;
    for (int z : {3, 6, 9}) EXPECT_EQ(zombieScene(z), MissionC) << z;
    EXPECT_EQ(stillScene(1), StillOdd);
    EXPECT_EQ(stillScene(12), StillEven);
    // One past the last story level gives -1 instead of a scene index.
    EXPECT_EQ(storyScene(11), -1);
}

}  // namespace
}  // namespace longshot
