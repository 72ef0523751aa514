#pragma once
// What the weapons need of the mission run manager, which lives in a library above this one.
// The mission library installs both hooks once, when it registers its types; without them the
// weapons fall back to the scene's first component registered as "GamePlayManager": `GameFailed`
// is sent to it by name and the info text is left alone.
#include <functional>
#include <string_view>

namespace longshot {

class Engine;

struct WeaponMissionHooks {
    // The reserve ammunition has run out: the run fails (repeated calls are ignored by the run
    // manager).
    std::function<void(Engine&)> gameFailed;
    // The run manager's info line (the automatic fire writes "Shoot").
    std::function<void(Engine&, std::string_view text)> infoText;
};

WeaponMissionHooks& weaponMissionHooks();

// Through the hook, else the fallback above.
void missionGameFailed(Engine& engine);
void missionInfoText(Engine& engine, std::string_view text);

}  // namespace longshot
