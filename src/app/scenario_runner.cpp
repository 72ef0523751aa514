/*
 * Runs a scenario, a JSON array of one-key steps, against an engine and counts what passed and
 * failed. The constructor fills two tables, steps and expectations, first with the built-ins and
 * then with the registered extensions. runText then goes through the array twice: it first checks
 * the shape of each step, and runs them in order only if all are well formed. A failed expectation
 * is printed and counted and the run goes on, while an exception ends it with an error. The lookup
 * helpers turn object paths and @Component.field forms into scene objects.
 */
#include "app/scenario_runner.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "app/scenario_steps.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {

using json::Kind;
using json::Value;
using scenario::fail;
using scenario::firstName;
using scenario::inQuotes;
using scenario::isReference;
using scenario::kindWord;
using scenario::nonNegativeInt;

// ---- registration ----------------------------------------------------------------------------------

namespace {
// The mutex and the list below are built on first use, so addExtension also works when called
// during the static initialisation of another source file, whatever the order of the files.
std::mutex& extensionMutex() {
    static std::mutex m;
    return m;
}
std::vector<ScenarioRunner::Extension>& extensionList() {
    static std::vector<ScenarioRunner::Extension> list;
    return list;
}
}  // namespace

// Affects only runners constructed afterwards; an existing one has already taken its copy of the
// list.
void ScenarioRunner::addExtension(Extension extension) {
    std::lock_guard lock(extensionMutex());
    extensionList().push_back(std::move(extension));
}

ScenarioRunner::ScenarioRunner(Engine& engine, std::ostream& out) : engine_(engine), out_(out) {
    // The built-ins go in first, so an extension that registers the same key replaces the built-in
    // one.
    registerBuiltins();
    std::vector<Extension> list;
    {
        // The list is copied under the lock and the extensions run after its release. An extension
        // that itself called addExtension would otherwise lock the same mutex twice and grow the
        // list during the loop.
        std::lock_guard lock(extensionMutex());
        list = extensionList();
    }
    for (auto& e : list) e(*this);
}

// Registering a key again replaces the earlier entry without a word. runText keeps pointers to
// these entries while a file runs.
void ScenarioRunner::registerStep(std::string key, StepFn run, ShapeCheck check) {
    steps_[std::move(key)] = StepKind{std::move(run), std::move(check)};
}

void ScenarioRunner::registerExpectation(std::string key, ExpectFn fn, ShapeCheck check) {
    expectations_[std::move(key)] = ExpectKind{std::move(fn), std::move(check)};
}

void ScenarioRunner::onFileStart(std::function<void(ScenarioRunner&)> hook) { fileStartHooks_.push_back(std::move(hook)); }

// Counts and prints the failure but does not throw, so a step that can't continue must return by
// itself. The line number is that of the value passed in, and the flush gets the text out before
// the next step starts.
void ScenarioRunner::recordFailure(const Value& at, const std::string& expected, const std::string& seen) {
    ++failed_;
    out_ << fmt::format("{}:{}: step {}: expected {}, seen {}\n", file_, at.pos().line, step_, expected, seen) << std::flush;
}

void ScenarioRunner::print(const std::string& value) { out_ << "print: " << value << '\n' << std::flush; }

// ---- helpers for steps -------------------------------------------------------------------------------

void ScenarioRunner::checkMembers(const json::Value& body, std::initializer_list<std::string_view> required,
                                  std::initializer_list<std::string_view> optional) {
    if (!body.isObject()) fail("expected an object, found " + json::describeFound(body));
    std::vector<std::string> known;
    for (auto k : required) known.emplace_back(k);
    for (auto k : optional) known.emplace_back(k);
    // Unknown members are looked for before missing ones, so a misspelt required member is
    // reported with a suggestion and not merely as missing.
    for (auto& m : body.members()) {
        if (std::find(known.begin(), known.end(), m.key) != known.end()) continue;
        std::string list;
        for (auto& k : known) list += (list.empty() ? "" : ", ") + k;
        fail(fmt::format("unknown member {}{} (members here: {})", inQuotes(m.key), didYouMean(m.key, known), list));
    }
    for (auto k : required)
        if (!body.find(k)) fail(fmt::format("missing member {}", inQuotes(k)));
}

// The returned reference points into body, so it is good only as long as the document is. A null
// value counts as present and then fails the kind test, unless null is the kind asked for.
const json::Value& ScenarioRunner::member(const json::Value& body, std::string_view key, json::Kind kind) {
    const Value* v = body.find(key);
    if (!v) fail(fmt::format("missing member {}", inQuotes(key)));
    if (v->kind() != kind) fail(fmt::format("{}: expected {}, found {}", inQuotes(key), kindWord(kind), json::describeFound(*v)));
    return *v;
}

const TypeInfo& ScenarioRunner::componentType(const json::Value& name) {
    if (!name.isString()) fail("\"component\": expected a type name (string), found " + json::describeFound(name));
    const TypeInfo* t = Registry::instance().find(name.asString());
    // A registered type that is not a component is reported as unknown, and the suggestions below
    // likewise offer component types only.
    if (t && t->kind == TypeInfo::Kind::Component) return *t;
    std::vector<std::string> names;
    for (const TypeInfo* ti : Registry::instance().types())
        if (ti->kind == TypeInfo::Kind::Component) names.push_back(ti->name);
    fail(fmt::format("unknown component type {}{}", inQuotes(name.asString()), didYouMean(name.asString(), names)));
}

void ScenarioRunner::checkFieldName(const TypeInfo& type, const json::Value& field) {
    if (!field.isString()) fail("\"field\": expected a field path (string), found " + json::describeFound(field));
    // Only the leading name of the path is checked against the type; the rest is left to
    // resolveFieldPath when the step runs.
    const std::string name(firstName(field.asString()));
    if (name.empty()) fail(fmt::format("\"field\": {} does not start with a field name", inQuotes(field.asString())));
    if (type.findField(name)) return;
    std::vector<std::string> names;
    for (auto* f : type.allFields()) names.push_back(f->name);
    fail(fmt::format("{} has no field {}{}", type.name, inQuotes(name), didYouMean(name, names)));
}

void ScenarioRunner::checkObjectForm(const json::Value& form) {
    if (!form.isString()) fail("\"object\": expected an object path or @ form (string), found " + json::describeFound(form));
    const std::string& s = form.asString();
    if (s.empty()) fail("\"object\": empty object path");
    // Whether a plain path leads to an object can't be told yet, because earlier steps may still
    // change the scene. findObject settles it at run time.
    if (s.front() != '@') return;
    const std::size_t dot = s.find('.');
    // Refuses both "@Door", which has no dot, and "@Door.", where the dot at 5 is the last of 6
    // characters and no field follows.
    if (dot == std::string::npos || dot + 1 >= s.size())
        fail(fmt::format("\"object\": {} should read @Component.field", inQuotes(s)));
    // For "@Door.target" the dot is at 5, so the type name is the 4 characters from index 1,
    // "Door", and the path is "target".
    const TypeInfo& type = componentType(Value::string(s.substr(1, dot - 1)));
    const Value path = Value::string(s.substr(dot + 1));
    checkFieldName(type, path);
    // Can't be null, as checkFieldName has just found this same name in the type.
    const FieldInfo* f = type.findField(firstName(path.asString()));
    const TypeDesc* t = f->type;
    // A list is judged by its elements, so a list of references is accepted here.
    if (t->kind == FieldKind::List && t->element) t = t->element;
    // Deeper paths may walk through records or other references; only a plain first field can be
    // judged before the scene exists.
    if (path.asString().find('.') == std::string::npos && !isReference(*t))
        fail(fmt::format("\"object\": {}.{} is a {}, not a reference to an object or component", type.name, f->name,
                         f->type->name()));
}

// Reports problems through why and a null result instead of throwing, which lets callers choose
// between a failed expectation and an error. Each path that returns null fills why.
SceneObject* ScenarioRunner::findObject(std::string_view form, std::string& why) {
    if (form.empty() || form.front() != '@') {
        SceneObject* o = engine_.findObject(form);
        if (!o) why = fmt::format("no object at {}", inQuotes(form));
        return o;
    }
    const std::size_t dot = form.find('.');
    // Tested again at run time, since forms also arrive through references() and not only from
    // checked steps.
    if (dot == std::string_view::npos) {
        why = fmt::format("{} should read @Component.field", inQuotes(form));
        return nullptr;
    }
    const TypeInfo* type = Registry::instance().find(form.substr(1, dot - 1));
    if (!type) {
        why = fmt::format("unknown component type {}", inQuotes(form.substr(1, dot - 1)));
        return nullptr;
    }
    // Passing no object form searches the loaded scenes. It also ends the mutual recursion:
    // findComponent calls findObject only when it is given a form.
    Component* c = findComponent(*type, nullptr, why);
    if (!c) return nullptr;
    std::string error;
    auto target = resolveFieldPath(*c, form.substr(dot + 1), error);
    if (!target) {
        why = fmt::format("{}: {}", form, error);
        return nullptr;
    }
    SceneObject* o = nullptr;
    if (target->type->kind == FieldKind::ObjectRef) {
        // The cast is valid only because the field's kind says that addr points at a
        // Ref<SceneObject>.
        o = static_cast<Ref<SceneObject>*>(target->addr)->get();
    } else if (target->type->kind == FieldKind::ComponentRef) {
        // A component reference leads to the object that carries the component.
        Component* held = target->type->refGet ? target->type->refGet(target->addr) : nullptr;
        o = held ? &held->object() : nullptr;
    } else {
        why = fmt::format("{} is a {}, not a reference", form, target->type->name());
        return nullptr;
    }
    // Names the component that was read, because the type alone does not tell which object's field
    // was empty.
    if (!o) why = fmt::format("{} refers to nothing (on {})", form, c->describe());
    return o;
}

Component* ScenarioRunner::findComponent(const TypeInfo& type, const json::Value* objectForm, std::string& why) {
    if (objectForm) {
        SceneObject* o = findObject(objectForm->asString(), why);
        if (!o) return nullptr;
        Component* c = o->getComponent(type);
        if (!c) why = fmt::format("object {} has no {} component", o->path(), type.name);
        return c;
    }
    Component* c = engine_.findFirst(type, false);
    // The second search runs only when the first finds nothing, so a match with the flag off is
    // preferred.
    if (!c) c = engine_.findFirst(type, true);
    if (!c) why = fmt::format("no {} component in the loaded scenes", type.name);
    return c;
}

// The resolver captures this, so it must not outlive the runner. The reason for a failed lookup is
// dropped; the caller sees only null.
RefResolver ScenarioRunner::references() {
    return [this](std::string_view form) {
        std::string why;
        return findObject(form, why);
    };
}

// ---- running a file --------------------------------------------------------------------------------

const ScenarioRunner::ExpectKind& ScenarioRunner::expectationKind(const json::Value& body, std::string* keyOut) const {
    if (!body.isObject()) fail("expected an expectation object, found " + json::describeFound(body));
    std::vector<std::string> present;
    for (auto& m : body.members())
        if (expectations_.count(m.key)) present.push_back(m.key);
    // "object" is an expectation of its own and also a member of others. In {"object": "/Door",
    // "position": [0, 1, 5]} both keys are registered, and dropping "object" leaves "position".
    // With "active" in its place only "object" is found, and it stays.
    if (present.size() > 1) std::erase(present, std::string("object"));
    if (present.empty()) {
        std::vector<std::string> kinds;
        std::string list;
        for (auto& [k, _] : expectations_) {
            kinds.push_back(k);
            list += (list.empty() ? "" : ", ") + k;
        }
        std::string hint;
        for (auto& m : body.members())
            if (hint.empty()) hint = didYouMean(m.key, kinds);
        fail(fmt::format("unknown expectation{}: it needs one of {}", hint, list));
    }
    if (present.size() > 1) fail(fmt::format("ambiguous expectation: both {} and {}", inQuotes(present[0]), inQuotes(present[1])));
    if (keyOut) *keyOut = present[0];
    // The lookup can't miss, since present holds only keys taken from this table.
    return expectations_.find(present[0])->second;
}

// Must also cope with a malformed step, as runText uses it to report those; the step's key is then
// left out.
std::string ScenarioRunner::where(const json::Value& step) const {
    std::string key = step.isObject() && step.size() == 1 ? step.members()[0].key : std::string();
    return fmt::format("{}:{}:{}: step {}{}", file_, step.pos().line, step.pos().column, step_,
                       key.empty() ? "" : " (" + key + ")");
}

ScenarioResult ScenarioRunner::runFile(const std::filesystem::path& file) {
    // Binary mode hands the bytes to the parser unchanged, without line-end conversion.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ScenarioResult r;
        r.error = fmt::format("{}: cannot open the scenario file", file.string());
        return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return runText(ss.str(), file.string());
}

// The counts and step number start afresh for each text, but nothing here resets the engine, so
// its state carries over from one file to the next unless a hook changes it.
ScenarioResult ScenarioRunner::runText(std::string_view text, std::string_view fileName) {
    ScenarioResult result;
    file_ = std::string(fileName);
    step_ = 0;
    passed_ = failed_ = 0;

    json::ParseResult parsed = json::parse(text);
    if (!parsed) {
        result.error = fmt::format("{}:{}:{}: {}", file_, parsed.error->pos.line, parsed.error->pos.column,
                                   parsed.error->message);
        return result;
    }
    // The steps get references into this document, which parsed keeps alive until the function
    // returns.
    const Value& doc = *parsed.value;
    if (!doc.isArray()) {
        result.error = fmt::format("{}:{}:{}: a scenario is an array of steps, found {}", file_, doc.pos().line,
                                   doc.pos().column, json::describeFound(doc));
        return result;
    }

    // Pass 1: shapes, so that nothing runs from a file that can't run to its end.
    std::vector<const StepKind*> kinds;
    for (const Value& step : doc.items()) {
        // Raised before the checks, so messages number the steps from 1.
        ++step_;
        try {
            if (!step.isObject() || step.size() != 1)
                fail("a step is an object with exactly one key, found " +
                     (step.isObject() ? fmt::format("{} keys", step.size()) : json::describeFound(step)));
            const std::string& key = step.members()[0].key;
            auto it = steps_.find(key);
            if (it == steps_.end()) {
                std::vector<std::string> names;
                for (auto& [k, _] : steps_) names.push_back(k);
                fail(fmt::format("unknown step {}{}", inQuotes(key), didYouMean(key, names)));
            }
            if (it->second.check) it->second.check(*this, step.members()[0].value);
            // Each step adds one entry or the function returns, so kinds[i] belongs to item i in
            // the second pass.
            kinds.push_back(&it->second);
        } catch (const ScenarioError& e) {
            result.error = where(step) + ": " + e.what();
            return result;
        }
    }

    // Pass 2: run. "expect log" counts from the start of the file.
    log::clearJournal();
    // The hooks run only for a file that passed the checks, and after the journal is cleared, so
    // lines they log count for "log" expectations.
    for (auto& hook : fileStartHooks_) hook(*this);
    step_ = 0;
    for (std::size_t i = 0; i < doc.items().size(); ++i) {
        const Value& step = doc.items()[i];
        ++step_;
        try {
            kinds[i]->run(*this, step.members()[0].value);
        } catch (const ScenarioError& e) {
            result.error = where(step) + ": " + e.what();
            // Leaves the loop but not the function, so the counts reached so far still go into the
            // result next to the error.
            break;
        } catch (const std::exception& e) {
            // Standard exceptions thrown from engine code during a step also end the run with the
            // step's position, instead of leaving runText.
            result.error = where(step) + ": " + e.what();
            break;
        }
    }
    result.passed = passed_;
    result.failed = failed_;
    return result;
}

// ---- the built-in steps ----------------------------------------------------------------------------

void ScenarioRunner::registerBuiltins() {
    scenario::registerPrefSteps(*this);
    scenario::registerSceneSteps(*this);
    scenario::registerFieldSteps(*this);
    scenario::registerObjectSteps(*this);

    // {"expect": E}: E's kind is chosen by its members (see registerExpectation).
    registerStep(
        "expect",
        [](ScenarioRunner& r, const Value& body) {
            std::string key;
            const ExpectKind& kind = r.expectationKind(body, &key);
            Verdict v = kind.fn(r, body);
            if (v.passed) {
                // Only a met expectation counts as passed here. A step such as "click" that works
                // adds nothing, though it can add a failure.
                ++r.passed_;
                return;
            }
            r.recordFailure(body, v.expected, v.seen);
        },
        [](ScenarioRunner& r, const Value& body) {
            // Picks the kind just as the run will and applies that kind's own check, so a
            // malformed expectation stops the file before its first step.
            const ExpectKind& kind = r.expectationKind(body);
            if (kind.check) kind.check(r, body);
        });

    // {"log": "text", "count": N}: lines logged since the file began that contain the text;
    // without a count, at least one.
    registerExpectation(
        "log",
        [](ScenarioRunner&, const Value& body) -> Verdict {
            const std::string& text = body.find("log")->asString();
            const int seen = log::countLines(text);
            Verdict v;
            // A count must match exactly, so "count": 0 states that no such line was logged.
            if (const Value* count = body.find("count")) {
                const int want = static_cast<int>(count->asInt());
                v.passed = seen == want;
                v.expected = fmt::format("{} log line{} containing {}", want, want == 1 ? "" : "s", inQuotes(text));
            } else {
                v.passed = seen > 0;
                v.expected = fmt::format("a log line containing {}", inQuotes(text));
            }
            v.seen = fmt::format("{}", seen);
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"log"}, {"count"});
            // An empty text is contained in every line, so the expectation would say nothing about
            // what was logged.
            if (member(body, "log", Kind::String).asString().empty()) fail("\"log\": the text is empty");
            if (const Value* c = body.find("count")) nonNegativeInt(*c, "count");
        });
}

}  // namespace longshot
