/*
 * Activates the content of the selected still mission when the scene wakes, does nothing in other
 * modes, and passes a request for results on to the stats controller.
 */
#include "mission/still_missions_handler.h"

#include "mission/stats_controller.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "shared/progress_keys.h"

namespace longshot {

void StillMissionsHandler::awake() {
    const PrefsStore& p = engine().prefs();
    if (p.getInt(keys::Mode, 0) != keys::StillMode) return;
    // Missions count from 1 and the list from 0, so mission 3 activates entry 2. The other entries
    // stay as the scene set them.
    at(Missions, p.getInt(keys::CurrentStillLevel, 0) - 1).setActive(true);
    need(Counter, "Counter").setActive(true);
}

void StillMissionsHandler::GetResultFromStats() {
    need(engine().findFirst<StatsController>(), "StatsController").ShowResults();
}

LONGSHOT_REGISTER(StillMissionsHandler) {
    registerComponent<StillMissionsHandler, Behaviour>("StillMissionsHandler")
        .field("Missions", &StillMissionsHandler::Missions)
        .field("Counter", &StillMissionsHandler::Counter)
        .op("GetResultFromStats", &StillMissionsHandler::GetResultFromStats);
}

}  // namespace longshot
