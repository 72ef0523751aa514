/*
 * Turns a level number into the build index of its scene or into its stored weather by way of
 * fixed tables, giving -1 for a number outside the table.
 */
#include "mission/scene_table.h"

namespace longshot::scenes {

namespace {
// Index 0 unused for the 1-based tables.
constexpr int kStoryScene[11] = {-1, MissionA, MissionB, MissionC, MissionC, MissionC, MissionB, MissionC, MissionC, MissionB, MissionC};
constexpr int kStoryWeather[11] = {-1, 1, 0, 3, 1, 1, 0, 1, 3, 0, 1};
constexpr int kChallengeScene[10] = {MissionA, MissionB, MissionC, MissionB, MissionA, MissionC, MissionC, MissionA, MissionB, MissionA};
constexpr int kChallengeWeather[10] = {0, 1, 1, 0, 0, 0, 1, 1, 0, 0};
constexpr int kZombieScene[11] = {-1, MissionA, MissionB, MissionC, MissionA, MissionB, MissionC, MissionA, MissionB, MissionC, MissionA};
}  // namespace

// The range test comes before the lookup, so levels 0 and 11 both give -1, while level 3 reads
// entry 3, MissionC, which is build index 4.
int storyScene(int level) { return level >= 1 && level <= 10 ? kStoryScene[level] : -1; }
int storyWeather(int level) { return level >= 1 && level <= 10 ? kStoryWeather[level] : -1; }
int challengeScene(int index) { return index >= 0 && index <= 9 ? kChallengeScene[index] : -1; }
int challengeWeather(int index) { return index >= 0 && index <= 9 ? kChallengeWeather[index] : -1; }
int zombieScene(int number) { return number >= 1 && number <= 10 ? kZombieScene[number] : -1; }

}  // namespace longshot::scenes
