#pragma once
// Every key the game keeps in the preferences store, with its type and the default each reader
// passes. Readers and writers use these names and builders, never string literals of their own.
#include <string>

namespace longshot::keys {

// Run selection: which mode, level and weather the next level scene plays.
inline constexpr const char* Mode = "Mode";                          // int 0 story, 1 challenge, 2 still, 3 zombie
inline constexpr const char* CurrentLevel = "CurrentLevel";          // int 1..10
inline constexpr const char* CurrentChallenge = "CurrentChallenge";  // int 0..9
inline constexpr const char* CurrentStillLevel = "CurrentStillLevel";    // int 1..12
inline constexpr const char* CurrentZombieLevel = "CurrentZombieLevel";  // int 0..9 (number - 1)
inline constexpr const char* CurrentWeather = "CurrentWeather";      // int 0 snow, 1 forest, 2 zombie fog, 3 zombie clear

// Economy.
inline constexpr const char* Coins = "Coins";                            // int
inline constexpr const char* CurrentXP = "CurrentXP";                    // float, the only float
inline constexpr const char* CurrentSelectedGun = "CurrentSelectedGun";  // int
inline constexpr const char* WeaponIsUnlockPrefix = "WeaponIsUnlock";    // + n: "UnLocked"

// Settings.
inline constexpr const char* Audio = "Audio";      // "On" / "Off"
inline constexpr const char* Quality = "Quality";  // int 0 low, 1 high

// First-run flags.
inline constexpr const char* Tutorial = "Tutorial";
inline constexpr const char* TutorialDone = "TutorialDone";
inline constexpr const char* TrainingDone = "TrainingDone";
inline constexpr const char* FirstTimeDone = "FirstTimeDone";
inline constexpr const char* PlayChallengeMode = "PlayChallengeMode";
inline constexpr const char* BuySniper = "BuySniper";
inline constexpr const char* ShowGeneric = "ShowGeneric";
inline constexpr const char* CanBuyGuns = "CanBuyGuns";
inline constexpr const char* SecondTimeDone = "SecondTimeDone";  // int 1

// Written and never read.
inline constexpr const char* RateUsDone = "RateUsDone";
inline constexpr const char* Rated = "Rated";
inline constexpr const char* CurrentlyUnlocked = "CurrentlyUnlocked";
inline constexpr const char* ChallegeUnlock = "ChallegeUnlock";

// Progress key prefixes; a progress key holds "Done".
inline constexpr const char* LevelPrefix = "Level";
inline constexpr const char* ChallengePrefix = "Challenge";
inline constexpr const char* StillLevelPrefix = "StillLevel";
inline constexpr const char* ZombieLevelPrefix = "ZombieLevel";

// Values.
inline constexpr const char* Done = "Done";
inline constexpr const char* UnLocked = "UnLocked";
inline constexpr const char* On = "On";
inline constexpr const char* Off = "Off";

// Mode numbers stored in "Mode".
enum ModeNumber : int { StoryMode = 0, ChallengeMode = 1, StillMode = 2, ZombieMode = 3 };

// "Level" and 3 give "Level3": the prefix and the number in plain decimal.
inline std::string numbered(const char* prefix, int n) { return std::string(prefix) + std::to_string(n); }
inline std::string level(int n) { return numbered(LevelPrefix, n); }
inline std::string challenge(int n) { return numbered(ChallengePrefix, n); }
inline std::string stillLevel(int n) { return numbered(StillLevelPrefix, n); }
inline std::string zombieLevel(int n) { return numbered(ZombieLevelPrefix, n); }
inline std::string weaponIsUnlock(int n) { return numbered(WeaponIsUnlockPrefix, n); }

// The progress key that the first completion of a level writes (the key of the level it unlocks).
// story level n -> "Level"(n+1); challenge index c -> "Challenge"(c+1); still mission s ->
// "StillLevel"(s+1); zombie index z (number z+1) -> "ZombieLevel"(z+2).
std::string completionKey(int mode, int storedLevel);

}  // namespace longshot::keys
