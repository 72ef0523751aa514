/*
 * Checks members of scenario JSON and resolves them to components and fields, on behalf of the
 * step families. The work is split by pass: the checks of names and number ranges need no scene
 * and run before any step, while finding a component, and then a field on it, needs loaded scenes
 * and happens inside a step. Bad input ends in a ScenarioError, so a caller that gets a value back
 * can use it directly.
 */
#include "app/scenario_steps.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "platform/runtime/assets.h"

namespace longshot::scenario {

using json::Kind;
using json::Value;

std::string inQuotes(std::string_view s) { return json::dump(Value::string(std::string(s))); }

[[noreturn]] void fail(std::string message) { throw ScenarioError(std::move(message)); }

std::string kindWord(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a bool";
        case Kind::Number: return "a number";
        case Kind::String: return "a string";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    // Reached only by a value outside the enumerators.
    return "a value";
}

// "Panels[2].x" gives "Panels"; a name without a dot or bracket comes back whole. The result is a
// view into the argument and must not outlive it.
std::string_view firstName(std::string_view dotted) { return dotted.substr(0, dotted.find_first_of(".[")); }

bool isReference(const TypeDesc& t) {
    return t.kind == FieldKind::ObjectRef || t.kind == FieldKind::ComponentRef;
}

ValueContext valueContext(ScenarioRunner& r) {
    ValueContext ctx;
    ctx.objects = r.references();
    const std::filesystem::path content = r.engine().contentDir();
    // The folder is captured by copy, so the loader does not depend on this function's locals.
    ctx.assets = [content](const TypeDesc& type, const std::string& path, std::string& error) {
        return AssetCache::instance().load(content, path, type.cpp, error);
    };
    return ctx;
}

Component& requireComponent(ScenarioRunner& r, const json::Value& body) {
    const TypeInfo& type = ScenarioRunner::componentType(*body.find("component"));
    std::string why;
    // A missing "object" arrives as null, which asks for the first component of the type.
    Component* c = r.findComponent(type, body.find("object"), why);
    if (!c) fail(why);
    return *c;
}

FieldTarget requireField(Component& c, const json::Value& body) {
    std::string error;
    auto target = resolveFieldPath(c, body.find("field")->asString(), error);
    if (!target) fail(fmt::format("{}: {}", c.describe(), error));
    return *target;
}

// "component" must already be known to be present, since it is dereferenced unchecked.
void checkComponentTarget(const json::Value& body) {
    const TypeInfo& type = ScenarioRunner::componentType(*body.find("component"));
    if (const Value* o = body.find("object")) ScenarioRunner::checkObjectForm(*o);
    if (const Value* f = body.find("field")) ScenarioRunner::checkFieldName(type, *f);
}

int nonNegativeInt(const json::Value& v, std::string_view what) {
    if (!v.isInteger() || v.asInt() < 0 || v.asInt() > std::numeric_limits<int>::max())
        fail(fmt::format("{}: expected a whole number of 0 or more, found {}", what, json::describeFound(v)));
    return static_cast<int>(v.asInt());
}

double nonNegativeNumber(const json::Value& v, std::string_view what) {
    // Written as !(x >= 0) so that NaN is refused too; x < 0 would let it through.
    if (!v.isNumber() || !(v.asNumber() >= 0) || !std::isfinite(v.asNumber()))
        fail(fmt::format("{}: expected a number of 0 or more, found {}", what, json::describeFound(v)));
    return v.asNumber();
}

}  // namespace longshot::scenario
