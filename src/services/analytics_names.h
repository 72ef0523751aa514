#pragma once
// The level part of an analytics event name: the mode's prefix and the level number in plain
// decimal ("M1L3"); the caller appends the moment ("Start", "Complete", "Fail").
#include <string>

namespace longshot {

class PrefsStore;

// Story "M1L" + "CurrentLevel", challenge "M4L" + ("CurrentChallenge" + 1), still mission
// "M2L" + "CurrentStillLevel", zombie "M3L" + ("CurrentZombieLevel" + 1); a missing key counts as
// 0. Empty for any other mode: such a run reports nothing.
std::string analyticsLevelName(int mode, const PrefsStore& prefs);

}  // namespace longshot
