#pragma once
// What the built-in scenario steps share: messages, checks of step bodies, lookups of the
// component and field a step names. Each family of steps registers itself from its own file;
// the runner calls these in its constructor, before any extension.
#include <string>
#include <string_view>

#include "app/scenario_runner.h"

namespace longshot::scenario {

constexpr double kFloatTolerance = 1e-4;  // every float comparison of an expectation

std::string inQuotes(std::string_view s);
[[noreturn]] void fail(std::string message);  // throws ScenarioError
std::string kindWord(json::Kind k);           // "a number", "an object"...

// The first name of a field path ("RewardData" of "RewardData.RewardsList[2]").
std::string_view firstName(std::string_view dotted);
bool isReference(const TypeDesc& t);

// Reads values for fields and arguments: object forms resolve in the loaded scenes, assets in the
// content directory.
ValueContext valueContext(ScenarioRunner& r);
// The component a step names through "component" and the optional "object".
Component& requireComponent(ScenarioRunner& r, const json::Value& body);
// The field path "field" of a step on `c`.
FieldTarget requireField(Component& c, const json::Value& body);
// Checks "component" and the optional "object" and "field" of a step body.
void checkComponentTarget(const json::Value& body);
int nonNegativeInt(const json::Value& v, std::string_view what);
double nonNegativeNumber(const json::Value& v, std::string_view what);

json::Value prefJson(const PrefValue& v);  // an int, a float or a string, as the file writes them

// The object's transform part named `part` ("position", "localPosition", "rotation",
// "localRotation"; rotations in Euler degrees) as [x, y, z]. False when `part` is none of them.
bool transformPart(const SceneObject& o, std::string_view part, Vec3& out);
extern const char* const kTransformParts[4];

// The families of built-in steps.
void registerPrefSteps(ScenarioRunner& r);    // prefs, delete_prefs, delete_all_prefs; pref expectations
void registerSceneSteps(ScenarioRunner& r);   // load, frames, seconds, dt, seed; scene and timescale expectations
void registerFieldSteps(ScenarioRunner& r);   // call, set, print; component field expectations
void registerObjectSteps(ScenarioRunner& r);  // place; object active and transform expectations

}  // namespace longshot::scenario
