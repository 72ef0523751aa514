/*
 * Reads and clears the service journals, treating a service the engine does not have as an empty
 * journal.
 */
#include "services/scenario_checks.h"

#include "platform/ads/local_ads_service.h"
#include "platform/analytics/analytics_service.h"
#include "platform/runtime/engine.h"

namespace longshot {

int analyticsEventCount(Engine& engine, const std::string& name) {
    const auto* s = engine.service<AnalyticsService>();
    return s ? s->journal().count(name) : 0;
}

int adsJournalCount(Engine& engine, const std::string& contains) {
    const auto* s = engine.service<LocalAdsService>();
    return s ? s->journalCount(contains) : 0;
}

// Each service is tested on its own, so a missing one does not stop the other's journal from being
// cleared.
void resetServiceJournals(Engine& engine) {
    if (auto* s = engine.service<AnalyticsService>()) s->journal().clear();
    if (auto* s = engine.service<LocalAdsService>()) s->clearJournal();
}

}  // namespace longshot
