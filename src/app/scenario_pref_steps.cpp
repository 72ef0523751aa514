// Scenario steps on the preferences store: setting and deleting keys, and expecting values of a type.
#include "app/scenario_steps.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace longshot::scenario {

using json::Kind;
using json::Value;

namespace {

// A JSON integer is an int, a number with a fraction or exponent a float, a string a string.
PrefValue prefFromJson(const Value& v, std::string_view key) {
    // The integer test comes first, so 5 becomes an int and 2.5 falls through to float. The shape
    // checks call this function too, just for the errors it raises; key serves only the messages.
    if (v.isInteger()) {
        const std::int64_t i = v.asInt();
        // The range is tested on the 64-bit value before narrowing, so 2147483648 is refused and
        // does not wrap to a negative int.
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            fail(fmt::format("pref {}: {} does not fit a 32-bit int", inQuotes(key), i));
        return static_cast<int>(i);
    }
    if (v.isNumber()) {
        const double d = v.asNumber();
        // Tests the value after narrowing, as 1e39 is finite as a double but not as a float.
        if (!std::isfinite(static_cast<float>(d)))
            fail(fmt::format("pref {}: {} does not fit a float", inQuotes(key), json::dump(v)));
        return static_cast<float>(d);
    }
    if (v.isString()) return v.asString();
    // Booleans, null, arrays and objects end up here, as the store has no type for them.
    fail(fmt::format("pref {}: expected an int, a float or a string, found {}", inQuotes(key), json::describeFound(v)));
}

const char* prefTypeName(const PrefValue& v) {
    if (std::holds_alternative<int>(v)) return "int";
    if (std::holds_alternative<float>(v)) return "float";
    return "string";
}

// The type goes in front because an int 5 and a float 5 could otherwise look alike in a failure
// line.
std::string describeTyped(const PrefValue& v) { return std::string(prefTypeName(v)) + " " + describe(v); }

bool prefEquals(const PrefValue& a, const PrefValue& b) {
    // This must stay ahead of the float case: std::get<float>(b) throws when b holds another type.
    // Past it, floats match within the tolerance, ints and strings exactly.
    if (a.index() != b.index()) return false;
    if (auto* fa = std::get_if<float>(&a)) return std::fabs(*fa - std::get<float>(b)) <= kFloatTolerance;
    return a == b;
}

}  // namespace

// The reverse of prefFromJson: each stored type goes back to its own JSON form. With int and float
// ruled out, only a string is left for the last line.
Value prefJson(const PrefValue& v) {
    if (auto* i = std::get_if<int>(&v)) return Value::integer(*i);
    if (auto* f = std::get_if<float>(&v)) return Value::number(*f);
    return Value::string(std::get<std::string>(v));
}

void registerPrefSteps(ScenarioRunner& r) {
    // {"prefs": {"Coins": 5, "CurrentXP": 2.5, "Audio": "On"}}
    r.registerStep(
        "prefs",
        [](ScenarioRunner& r, const Value& body) {
            // Keys are written one at a time, in member order. The shape check has already
            // converted each value, so a bad one can't stop this loop with half the keys set.
            for (auto& m : body.members()) r.engine().prefs().set(m.key, prefFromJson(m.value, m.key));
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isObject()) fail("expected an object of keys and values, found " + json::describeFound(body));
            // The converted values are dropped; the call is made so that a bad value is reported
            // before the file's first step runs.
            for (auto& m : body.members()) prefFromJson(m.value, m.key);
        });

    // {"delete_prefs": ["Tutorial"]}
    r.registerStep(
        "delete_prefs",
        [](ScenarioRunner& r, const Value& body) {
            for (auto& k : body.items()) r.engine().prefs().deleteKey(k.asString());
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isArray()) fail("expected an array of keys, found " + json::describeFound(body));
            for (auto& k : body.items())
                if (!k.isString()) fail("expected a key (string), found " + json::describeFound(k));
        });

    // {"delete_all_prefs": true}
    r.registerStep(
        "delete_all_prefs", [](ScenarioRunner& r, const Value&) { r.engine().prefs().deleteAll(); },
        [](ScenarioRunner&, const Value& body) {
            // Only true is accepted, so that false can't be written in the belief that it keeps
            // the keys, while the step would delete them anyway.
            if (!body.isBool() || !body.asBool()) fail("expected true, found " + json::describeFound(body));
        });

    // {"pref": "K", "equals": V} / {"pref": "K", "missing": true}. Types count: int 5, float 5.0
    // and string "5" are three different values.
    r.registerExpectation(
        "pref",
        [](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
            const std::string& key = body.find("pref")->asString();
            const auto seen = r.engine().prefs().get(key);
            if (const Value* missing = body.find("missing")) {
                const bool wantMissing = missing->asBool();
                ScenarioRunner::Verdict v;
                // "missing": false turns this into a test for presence: with a stored key, !seen
                // is false, equals wantMissing, and the expectation passes whatever the value is.
                v.passed = wantMissing == !seen;
                v.expected = fmt::format("pref {} {}", inQuotes(key), wantMissing ? "missing" : "present");
                v.seen = seen ? describeTyped(*seen) : "missing";
                return v;
            }
            // Converted by the same rule as the "prefs" step, so a value written there and
            // expected here in the same form gets the same type.
            const PrefValue want = prefFromJson(*body.find("equals"), key);
            ScenarioRunner::Verdict v;
            v.expected = fmt::format("pref {} = {}", inQuotes(key), describeTyped(want));
            if (!seen) {
                v.seen = "missing";
                return v;
            }
            v.passed = prefEquals(want, *seen);
            v.seen = describeTyped(*seen);
            // Without this note a failure such as int 5 against float 5 would be hard to
            // understand.
            if (!v.passed && want.index() != seen->index()) v.seen += " (the types differ)";
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"pref"}, {"equals", "missing"});
            const std::string& key = ScenarioRunner::member(body, "pref", Kind::String).asString();
            // find gives a pointer, and the conversion to bool keeps only whether the member is
            // there.
            const bool equals = body.find("equals"), missing = body.find("missing");
            if (equals == missing) fail("a pref expectation takes exactly one of \"equals\" and \"missing\"");
            if (equals) prefFromJson(*body.find("equals"), key);
            if (missing) ScenarioRunner::member(body, "missing", Kind::Bool);
        });
}

}  // namespace longshot::scenario
