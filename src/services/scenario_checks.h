#pragma once
// Counters for the scenario runner's expectations on the ads and analytics journals. The runner
// registers them as expectation kinds:
//
//   {"analytics": "M1L3Start", "count": 1}
//       events of exactly that name logged since the file started;
//   {"ads": "interstitial.show", "count": 1}
//       lines of the ads service's journal containing that text since the file started (the
//       journal's vocabulary is listed in platform/ads/local_ads_service.h and docs/ads-analytics.md).
//
// Neither counter creates a service: with none, the count is 0.
#include <string>

namespace longshot {

class Engine;

int analyticsEventCount(Engine& engine, const std::string& name);
int adsJournalCount(Engine& engine, const std::string& contains);
// Empties both journals; for the runner's start of every file.
void resetServiceJournals(Engine& engine);

}  // namespace longshot
