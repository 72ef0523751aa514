/*
 * Logs an event for the start, completion or failure of a level by adding a suffix to the level
 * name the caller passes in, so "M1L3" becomes "M1L3Start".
 */
#include "services/analytics_manager.h"

#include "platform/analytics/analytics_service.h"
#include "platform/runtime/registry.h"
#include "shared/single_instance.h"

namespace longshot {

void AnalyticsManager::awake() { claimSurvivor(instance, *this); }

AnalyticsLogger& AnalyticsManager::logger() { return AnalyticsService::of(engine()); }

// The suffix is added unconditionally: an empty name would be logged as just "Start", so callers
// must skip runs that have no level name.
void AnalyticsManager::LevelStartEvent(const std::string& _levelNUmber) {
    logger().logEvent(_levelNUmber + "Start");
}

void AnalyticsManager::LevelCompleteEvent(const std::string& _levelNUmber) {
    logger().logEvent(_levelNUmber + "Complete");
}

void AnalyticsManager::LevelFailedEvent(const std::string& _levelNUmber) {
    logger().logEvent(_levelNUmber + "Fail");
}

LONGSHOT_REGISTER(AnalyticsManager) {
    registerComponent<AnalyticsManager, Behaviour>("AnalyticsManager")
        .op("LevelStartEvent", &AnalyticsManager::LevelStartEvent)
        .op("LevelCompleteEvent", &AnalyticsManager::LevelCompleteEvent)
        .op("LevelFailedEvent", &AnalyticsManager::LevelFailedEvent);
}

}  // namespace longshot
