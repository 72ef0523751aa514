// Scenario steps on scene objects: placing them, and expecting their active state and their
// transforms.
#include "app/scenario_steps.h"

#include <cmath>

#include <fmt/format.h>

namespace longshot::scenario {

using json::Kind;
using json::Value;

// These strings serve as JSON member names, as expectation keys and as the part names
// transformPart knows, so a new entry needs a branch there too. The expectation lambdas keep the
// pointers, which stay valid because string literals live as long as the program.
const char* const kTransformParts[4] = {"position", "localPosition", "rotation", "localRotation"};

// An unknown part returns false and leaves out untouched. A known one is rounded: 3.0000002 times
// 1e5 rounds to 300000 and comes back as 3, while -1e-09 rounds to -0, which the added 0.0f turns
// into plain 0.
bool transformPart(const SceneObject& o, std::string_view part, Vec3& out) {
    const Transform& t = o.transform();
    if (part == "position") out = t.position();
    else if (part == "localPosition") out = t.localPosition();
    else if (part == "rotation") out = t.eulerAngles();
    else if (part == "localRotation") out = t.localEulerAngles();
    else return false;
    // Shown to five decimals: float noise (3.0000002, -1e-09, -0) would only distract.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(std::round(static_cast<double>(out[i]) * 1e5) / 1e5) + 0.0f;
    return true;
}

namespace {

bool isRotation(std::string_view part) { return part == "rotation" || part == "localRotation"; }

// Reads three items without looking at the size, so the array must have passed checkVec3 first.
Vec3 vec3Of(const Value& v) {
    return {static_cast<float>(v.items()[0].asNumber()), static_cast<float>(v.items()[1].asNumber()),
            static_cast<float>(v.items()[2].asNumber())};
}

void checkVec3(const Value& body, std::string_view part) {
    const Value& v = ScenarioRunner::member(body, part, Kind::Array);
    bool ok = v.size() == 3;
    // The 1e30 bound lies well inside the float range, so the casts in vec3Of can't overflow to
    // infinity. The chain stops at the first bad item, so asNumber is called only on numbers.
    for (const Value& c : v.items()) ok = ok && c.isNumber() && std::isfinite(c.asNumber()) && std::fabs(c.asNumber()) < 1e30;
    if (!ok) fail(fmt::format("{}: expected [x, y, z] of finite numbers, found {}", inQuotes(part), json::dump(v)));
}

std::string showVec3(const Vec3& v) { return fmt::format("[{}, {}, {}]", v.x, v.y, v.z); }

// Two rotations are the same when they turn the axes the same way: Euler angles are not unique
// ([180, 0, 0] is [0, 180, 180]), so they are compared through the axes they give.
bool sameRotation(const Vec3& a, const Vec3& b) {
    // Each unit axis is turned by both rotations and the results compared. [0, 0, 0] and [0, 360,
    // 0] leave all three axes alike and match; [0, 90, 0] carries the x axis off itself, a
    // difference of 1 in x, and does not. Comparing quaternion components would not do, since q
    // and -q are the same rotation.
    const Quat qa = euler(a), qb = euler(b);
    for (const Vec3& axis : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
        const Vec3 d = qa * axis - qb * axis;
        if (std::fabs(d.x) > kFloatTolerance || std::fabs(d.y) > kFloatTolerance || std::fabs(d.z) > kFloatTolerance)
            return false;
    }
    return true;
}

// The tolerance holds for each coordinate on its own, not for the distance between the points.
bool samePosition(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) <= kFloatTolerance && std::fabs(a.y - b.y) <= kFloatTolerance &&
           std::fabs(a.z - b.z) <= kFloatTolerance;
}

// For steps that can't go on without their object: a failed lookup ends the run with the reason.
// The expectations below call findObject themselves, so that there a missing object is just a
// failed expectation.
SceneObject& requireObject(ScenarioRunner& r, const Value& body) {
    std::string why;
    SceneObject* o = r.findObject(body.find("object")->asString(), why);
    if (!o) fail(why);
    return *o;
}

}  // namespace

void registerObjectSteps(ScenarioRunner& r) {
    // {"place": {"object": "/Door", "position": [0, 1, 5], "rotation": [0, 90, 0]}}: world or
    // local position and rotation (Euler degrees), each optional; a parent's own move follows.
    r.registerStep(
        "place",
        [](ScenarioRunner& r, const Value& body) {
            SceneObject& o = requireObject(r, body);
            Transform& t = o.transform();
            // The shape check lets through at most one of each world and local pair, so no later
            // call here overwrites an earlier one.
            if (const Value* v = body.find("position")) t.setPosition(vec3Of(*v));
            if (const Value* v = body.find("localPosition")) t.setLocalPosition(vec3Of(*v));
            if (const Value* v = body.find("rotation")) t.setEulerAngles(vec3Of(*v));
            if (const Value* v = body.find("localRotation")) t.setLocalEulerAngles(vec3Of(*v));
        },
        [](ScenarioRunner&, const Value& body) {
            // This must come first: it guarantees that "object" is present, and the next line
            // dereferences it without a test.
            ScenarioRunner::checkMembers(body, {"object"}, {"position", "localPosition", "rotation", "localRotation"});
            ScenarioRunner::checkObjectForm(*body.find("object"));
            // With "object" required and unknown members refused, a size of 1 means that nothing
            // was given to set.
            if (body.size() == 1) fail("place: give \"position\", \"localPosition\", \"rotation\" or \"localRotation\"");
            if (body.find("position") && body.find("localPosition"))
                fail("place: \"position\" and \"localPosition\" set the same thing; give one");
            if (body.find("rotation") && body.find("localRotation"))
                fail("place: \"rotation\" and \"localRotation\" set the same thing; give one");
            for (const char* part : kTransformParts)
                if (body.find(part)) checkVec3(body, part);
        });

    // {"object": "/Door", "position": [0, 1, 5]}, and "localPosition", "rotation", "localRotation".
    for (const char* part : kTransformParts)
        r.registerExpectation(
            part,
            [part](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
                const std::string& form = body.find("object")->asString();
                const Vec3 want = vec3Of(*body.find(part));
                ScenarioRunner::Verdict v;
                // Filled in before the lookup, so that the report still says what was wanted when
                // the object is missing.
                v.expected = fmt::format("object {} {} {}", inQuotes(form), part, showVec3(want));
                std::string why;
                SceneObject* o = r.findObject(form, why);
                if (!o) {
                    // passed is not set on this path, which relies on a new Verdict counting as
                    // not passed.
                    v.seen = why;
                    return v;
                }
                Vec3 seen;
                transformPart(*o, part, seen);
                // Angles go through the axis comparison, so [0, 360, 0] matches an object that
                // reads [0, 0, 0]; positions are compared number by number. seen is already
                // rounded here, want is taken as written.
                v.passed = isRotation(part) ? sameRotation(want, seen) : samePosition(want, seen);
                v.seen = showVec3(seen);
                return v;
            },
            [part](ScenarioRunner&, const Value& body) {
                ScenarioRunner::checkMembers(body, {"object", part});
                ScenarioRunner::checkObjectForm(*body.find("object"));
                checkVec3(body, part);
            });

    // {"object": "/p", "active": B} (with all its parents) / {"object": "/p", "activeSelf": B}
    r.registerExpectation(
        "object",
        [](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
            const std::string& form = body.find("object")->asString();
            // The shape check demands exactly one of the two members, so without "activeSelf"
            // there must be an "active" to read.
            const bool self = body.find("activeSelf") != nullptr;
            const bool want = (self ? body.find("activeSelf") : body.find("active"))->asBool();
            ScenarioRunner::Verdict v;
            v.expected = fmt::format("object {} {} {}", inQuotes(form), self ? "activeSelf" : "active", want);
            std::string why;
            SceneObject* o = r.findObject(form, why);
            if (!o) {
                v.seen = why;
                return v;
            }
            const bool seen = self ? o->activeSelf() : o->activeInHierarchy();
            v.passed = seen == want;
            v.seen = fmt::format("{}", seen);
            // Only when the object's own flag is on does the cause lie above it. The walk starts
            // at the parent and stops at the nearest one switched off: with /A off and /A/B and
            // /A/B/C on, a look at /A/B/C names /A.
            if (!self && !seen && o->activeSelf())
                for (SceneObject* p = o->parent(); p; p = p->parent())
                    if (!p->activeSelf()) {
                        v.seen += fmt::format(" (its parent {} is inactive)", p->path());
                        break;
                    }
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"object"}, {"active", "activeSelf"});
            ScenarioRunner::checkObjectForm(*body.find("object"));
            const bool a = body.find("active"), s = body.find("activeSelf");
            // Equal flags cover both mistakes, giving both members and giving neither.
            if (a == s) fail("an object expectation takes exactly one of \"active\" and \"activeSelf\"");
            ScenarioRunner::member(body, a ? "active" : "activeSelf", Kind::Bool);
        });
}

}  // namespace longshot::scenario
