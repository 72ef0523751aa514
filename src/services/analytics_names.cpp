/*
 * Builds the level name from the mode and the number stored for it in the preferences.
 */
#include "services/analytics_names.h"

#include "platform/runtime/prefs_store.h"
#include "shared/progress_keys.h"

namespace longshot {

std::string analyticsLevelName(int mode, const PrefsStore& prefs) {
    switch (mode) {
        case 0: return "M1L" + std::to_string(prefs.getInt(keys::CurrentLevel, 0));
        // Challenge and zombie store an index from 0, hence the added 1: a stored 0 gives "M4L1",
        // while a story value of 3 stays "M1L3".
        case 1: return "M4L" + std::to_string(prefs.getInt(keys::CurrentChallenge, 0) + 1);
        case 2: return "M2L" + std::to_string(prefs.getInt(keys::CurrentStillLevel, 0));
        case 3: return "M3L" + std::to_string(prefs.getInt(keys::CurrentZombieLevel, 0) + 1);
        default: return {};
    }
}

}  // namespace longshot
