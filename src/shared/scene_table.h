#pragma once
// Which build index plays which level of every mode, and the weather each level stores.
// Header-only: the menu (which sits below the mission library) starts levels from the same table.
namespace longshot::scenes {

inline constexpr int Splash = 0;
inline constexpr int Menu = 1;
inline constexpr int MissionA = 2;
inline constexpr int MissionB = 3;
inline constexpr int MissionC = 4;
inline constexpr int StillEven = 5;
inline constexpr int StillOdd = 6;

namespace detail {
// Index 0 unused for the 1-based tables.
inline constexpr int kStoryScene[11] = {-1, MissionA, MissionB, MissionC, MissionC, MissionC, MissionB, MissionC, MissionC, MissionB, MissionC};
inline constexpr int kStoryWeather[11] = {-1, 1, 0, 3, 1, 1, 0, 1, 3, 0, 1};
inline constexpr int kChallengeScene[10] = {MissionA, MissionB, MissionC, MissionB, MissionA, MissionC, MissionC, MissionA, MissionB, MissionA};
inline constexpr int kChallengeWeather[10] = {0, 1, 1, 0, 0, 0, 1, 1, 0, 0};
inline constexpr int kZombieScene[11] = {-1, MissionA, MissionB, MissionC, MissionA, MissionB, MissionC, MissionA, MissionB, MissionC, MissionA};
}  // namespace detail

// -1 outside the table.
inline constexpr int storyScene(int level) { return level >= 1 && level <= 10 ? detail::kStoryScene[level] : -1; }        // story level 1..10
inline constexpr int storyWeather(int level) { return level >= 1 && level <= 10 ? detail::kStoryWeather[level] : -1; }
inline constexpr int challengeScene(int index) { return index >= 0 && index <= 9 ? detail::kChallengeScene[index] : -1; }  // challenge index 0..9
inline constexpr int challengeWeather(int index) { return index >= 0 && index <= 9 ? detail::kChallengeWeather[index] : -1; }
inline constexpr int zombieScene(int number) { return number >= 1 && number <= 10 ? detail::kZombieScene[number] : -1; }   // zombie level number 1..10
inline constexpr int ZombieWeather = 2;
inline constexpr int stillScene(int mission) { return mission % 2 == 1 ? StillOdd : StillEven; }  // still mission 1..12

}  // namespace longshot::scenes
