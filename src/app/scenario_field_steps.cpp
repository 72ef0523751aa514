// Scenario steps on components: calling an operation, writing and printing a field path, and
// expecting a field's value.
#include "app/scenario_steps.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "platform/runtime/registry.h"

namespace longshot::scenario {

using json::Kind;
using json::Value;

namespace {

// The expected value in the form toJson() gives the field: references written as @ forms or
// paths become the referenced object's path, enum values given as integers are compared as such.
Value normalizeExpected(ScenarioRunner& r, const TypeDesc& type, const Value& v) {
    // A name that finds no object is kept as written, and `why` is dropped: the comparison then
    // shows the mismatch instead of the step ending here.
    if (isReference(type) && v.isString()) {
        std::string why;
        if (SceneObject* o = r.findObject(v.asString(), why)) return Value::string(o->path());
        return v;
    }
    // Each item is normalized by the list's element type, so references inside lists, and lists
    // within lists, are resolved too. The number and order of items stay the same.
    if (type.kind == FieldKind::List && type.element && v.isArray()) {
        std::vector<Value> items;
        for (auto& item : v.items()) items.push_back(normalizeExpected(r, *type.element, item));
        return Value::array(std::move(items));
    }
    return v;
}

// Reads an enum field in the form the scenario used: an expected 2 is compared with the field's
// integer, an expected name with what toJson() gives. `expected` should already be normalized.
Value actualFor(const TypeDesc& type, const void* addr, const Value& expected) {
    if (type.kind == FieldKind::Enum && expected.isInteger() && type.enumGet) return Value::integer(type.enumGet(addr));
    return toJson(type, addr);
}

}  // namespace

// Each registration pairs a function that runs the step with one that checks the form of its body.
// The running functions dereference members without testing them and rely on the check having
// accepted the body, so a member that one uses must be required by the other.
void registerFieldSteps(ScenarioRunner& r) {
    // {"call": {"component": "GamePlayManager", "op": "GameComplete", "object": "/p", "arg": 3}};
    // without "component" the operation is one of the object's own (SetActive, Destroy, SendMessage).
    r.registerStep(
        "call",
        [](ScenarioRunner& r, const Value& body) {
            const std::string& opName = body.find("op")->asString();
            const Value* argJson = body.find("arg");
            std::string error;
            if (!body.find("component")) {
                // Not tested for null, because the check has already looked the name up in the
                // same registry.
                const ObjectOpInfo* op = Registry::instance().findObjectOp(opName);
                std::string why;
                SceneObject* o = r.findObject(body.find("object")->asString(), why);
                // Whether the object exists depends on the scene at this moment, so only the run
                // can tell; the check sees no more than the form of the name.
                if (!o) fail(why);
                // Stays empty for an operation that takes no argument.
                Arg arg;
                if (op->arg) {
                    auto a = argFromJson(op->arg, *argJson, valueContext(r), error);
                    if (!a) fail(fmt::format("\"arg\": {}", error));
                    arg = *a;
                }
                r.engine().runCall([&] { op->call(*o, arg); });
                return;
            }
            Component& c = requireComponent(r, body);
            // Looked up on the type of the component that was found, while the check used the type
            // named in the step; hence the second test for null.
            const OpInfo* op = c.type()->findOp(opName);
            if (!op) fail(fmt::format("{} has no operation {}", c.describe(), inQuotes(opName)));
            Arg arg;
            if (op->arg) {
                auto a = argFromJson(op->arg, *argJson, valueContext(r), error);
                if (!a) fail(fmt::format("\"arg\": {}", error));
                arg = *a;
            }
            // Like any call the runtime makes into a component: a failure ends the call, is logged,
            // and the play-through goes on (a log expectation can count it).
            r.engine().runCall([&] {
                try {
                    op->call(c, arg);
                } catch (...) {
                    c.reportFailure(opName, std::current_exception());
                }
            });
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"op"}, {"component", "object", "arg"});
            const std::string& opName = ScenarioRunner::member(body, "op", Kind::String).asString();
            // Both branches below fill `argType` and `owner`, so that the two argument tests at
            // the end serve component and object operations alike.
            const TypeDesc* argType = nullptr;
            std::string owner;
            if (const Value* comp = body.find("component")) {
                const TypeInfo& type = ScenarioRunner::componentType(*comp);
                if (const Value* o = body.find("object")) ScenarioRunner::checkObjectForm(*o);
                const OpInfo* op = type.findOp(opName);
                if (!op) {
                    std::vector<std::string> names;
                    for (auto* o : type.allOps()) names.push_back(o->name);
                    fail(fmt::format("{} has no operation {}{}", type.name, inQuotes(opName), didYouMean(opName, names)));
                }
                argType = op->arg;
                owner = type.name + "." + opName;
            } else {
                // Without a component there is nothing else to find the target by, so "object"
                // becomes required; with one it is optional.
                const Value* o = body.find("object");
                if (!o) fail("missing member \"component\" (or \"object\" for an object's own operation)");
                ScenarioRunner::checkObjectForm(*o);
                const ObjectOpInfo* op = Registry::instance().findObjectOp(opName);
                if (!op) {
                    std::vector<std::string> names;
                    for (auto& oo : Registry::instance().objectOps()) names.push_back(oo.name);
                    fail(fmt::format("objects have no operation {}{}", inQuotes(opName), didYouMean(opName, names)));
                }
                argType = op->arg;
                owner = opName;
            }
            // "arg" must be present exactly when the operation takes one. This is what allows the
            // running function to dereference `argJson` once it has seen `op->arg`.
            if (argType && !body.find("arg")) fail(fmt::format("{} takes a {}: missing member \"arg\"", owner, argType->name()));
            if (!argType && body.find("arg")) fail(fmt::format("{} takes no argument: remove \"arg\"", owner));
        });

    // {"set": {"component": "T", "object": "...", "field": "F", "value": V}}
    r.registerStep(
        "set",
        [](ScenarioRunner& r, const Value& body) {
            Component& c = requireComponent(r, body);
            FieldTarget target = requireField(c, body);
            std::vector<ValueError> errors;
            // Writes straight to the field's address, guided by the field's type, and collects the
            // problems instead of stopping the step itself.
            readValue(*target.type, target.addr, *body.find("value"), valueContext(r), errors);
            if (!errors.empty()) {
                std::string msg;
                // Joins all problems into one message: one at "a" saying "b" and one without a
                // place saying "c" become "a: b; c".
                for (auto& e : errors) msg += (msg.empty() ? "" : "; ") + (e.where.empty() ? "" : e.where + ": ") + e.message;
                fail(fmt::format("{}.{} on {}: {}", c.typeName(), body.find("field")->asString(), c.object().path(), msg));
            }
        },
        [](ScenarioRunner&, const Value& body) {
            // The value is only required to be there; whether it suits the field is found out when
            // the step runs, once the field is resolved.
            ScenarioRunner::checkMembers(body, {"component", "field", "value"}, {"object"});
            checkComponentTarget(body);
        });

    // {"print": {"component": "T", "object": "...", "field": "F"}} or {"print": {"pref": "K"}}
    r.registerStep(
        "print",
        [](ScenarioRunner& r, const Value& body) {
            // The three forms are told apart by their members: "transform", then "pref", then a
            // component's field. The check tests them in the same order, and the two must stay in
            // step.
            if (const Value* part = body.find("transform")) {
                std::string why;
                SceneObject* o = r.findObject(body.find("object")->asString(), why);
                if (!o) fail(why);
                Vec3 v;
                // The part's name was compared with kTransformParts by the check, so it is one of
                // the known ones here.
                transformPart(*o, part->asString(), v);
                // Through text, so that the float 3.1 prints as 3.1 rather than as its double.
                auto number = [](float f) { return Value::number(std::stod(fmt::format("{}", f))); };
                r.print(json::dump(Value::array({number(v.x), number(v.y), number(v.z)})));
                return;
            }
            if (const Value* key = body.find("pref")) {
                auto v = r.engine().prefs().get(key->asString());
                // A missing key prints null and does not fail the step.
                r.print(v ? json::dump(prefJson(*v)) : "null");
                return;
            }
            Component& c = requireComponent(r, body);
            FieldTarget target = requireField(c, body);
            r.print(json::dump(toJson(*target.type, target.addr)));
        },
        [](ScenarioRunner&, const Value& body) {
            // A body that is not an object skips both special forms and is left to the
            // checkMembers call at the end.
            if (body.isObject() && body.find("transform")) {
                ScenarioRunner::checkMembers(body, {"object", "transform"});
                ScenarioRunner::checkObjectForm(*body.find("object"));
                const std::string& part = ScenarioRunner::member(body, "transform", Kind::String).asString();
                // The message below spells the names out, so a part added to kTransformParts has
                // to be added there as well.
                if (std::find(std::begin(kTransformParts), std::end(kTransformParts), part) == std::end(kTransformParts))
                    fail(fmt::format("\"transform\": expected \"position\", \"localPosition\", \"rotation\" or "
                                     "\"localRotation\", found {}",
                                     inQuotes(part)));
                return;
            }
            if (body.isObject() && body.find("pref")) {
                // "pref" stands alone: a component or object beside it is not among the members
                // named here.
                ScenarioRunner::checkMembers(body, {"pref"});
                ScenarioRunner::member(body, "pref", Kind::String);
                return;
            }
            ScenarioRunner::checkMembers(body, {"component", "field"}, {"object"});
            checkComponentTarget(body);
        });

    // {"component": "T", "object": "...", "field": "F", "equals": V}
    r.registerExpectation(
        "component",
        [](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
            const TypeInfo& type = ScenarioRunner::componentType(*body.find("component"));
            const std::string& field = body.find("field")->asString();
            const Value& want = *body.find("equals");
            ScenarioRunner::Verdict v;
            // Filled in before anything is looked up, so that the early returns below also carry
            // what was expected.
            v.expected = fmt::format("{}.{}{} = {}", type.name, field,
                                     body.find("object") ? " on " + body.find("object")->asString() : std::string(),
                                     json::dump(want));
            std::string why;
            Component* c = r.findComponent(type, body.find("object"), why);
            // A missing component, like a field path that does not resolve, is a verdict with the
            // reason in `seen`, not a call to fail().
            if (!c) {
                v.seen = why;
                return v;
            }
            auto target = resolveFieldPath(*c, field, why);
            if (!target) {
                v.seen = why;
                return v;
            }
            // The order matters: the normalized value decides in which form actualFor reads the
            // field, and the same value is then compared. `seen` shows the field in that form, so
            // the report matches what was tested.
            const Value normalized = normalizeExpected(r, *target->type, want);
            const Value actual = actualFor(*target->type, target->addr, normalized);
            v.passed = jsonEquals(actual, normalized);
            v.seen = json::dump(actual);
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"component", "field", "equals"}, {"object"});
            checkComponentTarget(body);
        });
}

}  // namespace longshot::scenario
