// Scenario steps that act as a player would: clicking a button through pointer routing,
// holding a key, moving an axis.
//
//   {"click": "/Canvas/Panels/Pause/Resume"}   (or an @ form)
//   {"key": {"name": "Escape", "frames": 1}}
//   {"axis": {"name": "Mouse X", "value": 0.5, "frames": 10}}
#include <cmath>

#include "app/scenario_runner.h"
#include "platform/input/input.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_system.h"

namespace longshot {
namespace {

using json::Kind;
using json::Value;

// A missing "frames" means a single frame. The narrowing to int loses nothing, because checkFrames
// has already held the value to 1..100000 in the shape check.
int framesOf(const Value& body) {
    const Value* f = body.find("frames");
    return f ? static_cast<int>(f->asInt()) : 1;
}

void checkFrames(const Value& body) {
    // The integer test must come before asInt, so that 2.5 or "3" is refused here and not read as
    // a whole number.
    if (const Value* f = body.find("frames"); f && (!f->isInteger() || f->asInt() < 1 || f->asInt() > 100000))
        throw ScenarioError("\"frames\" must be a whole number from 1 to 100000");
}

void installInputSteps(ScenarioRunner& runner) {
    runner.registerStep(
        "click",
        [](ScenarioRunner& r, const Value& body) {
            std::string why;
            SceneObject* target = r.findObject(body.asString(), why);
            const std::string expected = "a click on " + body.asString();
            if (!target) {
                r.recordFailure(body, expected, why);
                return;
            }
            ClickResult result;
            // The lambda fills result by reference and the next line reads it, so this relies on
            // runCall having made the call before it returns.
            r.engine().runCall([&] { result = UiSystem::of(r.engine()).clickObject(*target); });
            // A click that does not land is only recorded, and the scenario goes on. An unknown
            // key or axis below throws instead, which ends the run.
            if (!result.clicked()) r.recordFailure(body, expected, result.message);
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isString()) throw ScenarioError("\"click\" takes an object path or @ form");
            ScenarioRunner::checkObjectForm(body);
        });

    runner.registerStep(
        "key",
        [](ScenarioRunner& r, const Value& body) {
            const std::string& name = body.find("name")->asString();
            // Key names are not part of the shape check, so a misspelt one shows up only when the
            // step runs, after earlier steps have taken effect.
            if (!Input::of(r.engine()).injectKey(name, framesOf(body)))
                throw ScenarioError("unknown key \"" + name + "\" (see docs/render-ui-input.md for the key names)");
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"name"}, {"frames"});
            ScenarioRunner::member(body, "name", Kind::String);
            checkFrames(body);
        });

    runner.registerStep(
        "axis",
        [](ScenarioRunner& r, const Value& body) {
            const std::string& name = body.find("name")->asString();
            const float value = static_cast<float>(body.find("value")->asNumber());
            if (!Input::of(r.engine()).injectAxis(name, value, framesOf(body)))
                throw ScenarioError("unknown axis \"" + name + "\"");
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"name", "value"}, {"frames"});
            ScenarioRunner::member(body, "name", Kind::String);
            const Value& value = ScenarioRunner::member(body, "value", Kind::Number);
            // The narrowed value is tested, not the double: 1e39 is a finite double but becomes
            // infinity as a float.
            if (!std::isfinite(static_cast<float>(value.asNumber())))
                throw ScenarioError("\"value\" does not fit a float: " + json::dump(value));
            checkFrames(body);
        });
}

}  // namespace

// A runner copies the extension list in its constructor, so these steps exist only in runners
// built after this registration.
LONGSHOT_REGISTER(ScenarioInputSteps) { ScenarioRunner::addExtension(installInputSteps); }

}  // namespace longshot
