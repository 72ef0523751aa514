// Scenario steps and expectations for the game's services:
//
//   {"network": false}                          the device reports no network from now on
//   {"expect": {"analytics": "M1L3Start", "count": 1}}
//   {"expect": {"ads": "interstitial.show", "count": 1}}
//
// Scenario runs start without a network unless LONGSHOT_NETWORK says otherwise, so that a
// run gives the same result on every machine.
#include <cstdlib>

#include <fmt/format.h>

#include "app/scenario_runner.h"
#include "platform/device/device.h"
#include "platform/runtime/registry.h"
#include "services/scenario_checks.h"

namespace longshot {
namespace {

using json::Kind;
using json::Value;

// The count must match exactly; more than wanted fails too. Wanting 1 and seeing 3 for "M1L3Start"
// gives the expected text `analytics event "M1L3Start" 1 time` and the seen text "3 times". A
// wanted 0 asserts that nothing was recorded.
ScenarioRunner::Verdict countVerdict(const char* what, const std::string& subject, int want, int seen) {
    return {seen == want, fmt::format("{} \"{}\" {} time{}", what, subject, want, want == 1 ? "" : "s"),
            fmt::format("{} time{}", seen, seen == 1 ? "" : "s")};
}

// "count" is required, so an expectation that gives only the name is a shape error, not a test for
// at least one.
void checkCount(const Value& body, const char* key) {
    ScenarioRunner::checkMembers(body, {key, "count"});
    ScenarioRunner::member(body, key, Kind::String);
    const Value& count = ScenarioRunner::member(body, "count", Kind::Number);
    if (!count.isInteger() || count.asInt() < 0) throw ScenarioError("\"count\" must be a whole number of 0 or more");
}

void installServiceSteps(ScenarioRunner& runner) {
    runner.onFileStart([](ScenarioRunner& r) {
        resetServiceJournals(r.engine());
        // Only the variable's presence matters: set to anything, even "0", it makes the hook leave
        // the override alone. Otherwise each file starts offline, even if the one before it
        // switched the network on.
        if (!std::getenv("LONGSHOT_NETWORK")) Device::of(r.engine()).setNetworkOverride(false);
    });

    runner.registerStep(
        "network", [](ScenarioRunner& r, const Value& body) { Device::of(r.engine()).setNetworkOverride(body.asBool()); },
        [](ScenarioRunner&, const Value& body) {
            // Strict on kind, as the step reads the body with asBool(): 0 and "false" are refused.
            if (!body.isBool()) throw ScenarioError("\"network\" takes true or false");
        });

    runner.registerExpectation(
        "analytics",
        [](ScenarioRunner& r, const Value& body) {
            // Both lookups can be dereferenced because checkCount() has required the two members.
            const std::string& name = body.find("analytics")->asString();
            return countVerdict("analytics event", name, static_cast<int>(body.find("count")->asInt()),
                                analyticsEventCount(r.engine(), name));
        },
        [](ScenarioRunner&, const Value& body) { checkCount(body, "analytics"); });

    runner.registerExpectation(
        "ads",
        [](ScenarioRunner& r, const Value& body) {
            const std::string& text = body.find("ads")->asString();
            return countVerdict("ads journal line with", text, static_cast<int>(body.find("count")->asInt()),
                                adsJournalCount(r.engine(), text));
        },
        [](ScenarioRunner&, const Value& body) { checkCount(body, "ads"); });
}

}  // namespace

// Only the installer is handed over here; its hook, step and expectations are registered on each
// runner as that runner is constructed.
LONGSHOT_REGISTER(ScenarioServiceSteps) { ScenarioRunner::addExtension(installServiceSteps); }

}  // namespace longshot
