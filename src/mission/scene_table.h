#pragma once
// Which build index plays which level of every mode, and the weather each level stores.
namespace longshot::scenes {

inline constexpr int Splash = 0;
inline constexpr int Menu = 1;
inline constexpr int MissionA = 2;
inline constexpr int MissionB = 3;
inline constexpr int MissionC = 4;
inline constexpr int StillEven = 5;
inline constexpr int StillOdd = 6;

int storyScene(int level);         // story level 1..10
int storyWeather(int level);
int challengeScene(int index);     // challenge index 0..9
int challengeWeather(int index);
int zombieScene(int number);       // zombie level number 1..10
inline constexpr int ZombieWeather = 2;
inline int stillScene(int mission) { return mission % 2 == 1 ? StillOdd : StillEven; }  // still mission 1..12

}  // namespace longshot::scenes
