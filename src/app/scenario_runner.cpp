#include "app/scenario_runner.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "app/scene_file.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

namespace {

using json::Kind;
using json::Value;

constexpr double kFloatTolerance = 1e-4;
constexpr double kMaxDt = 1.0;  // as on the command line; the clock clamps a frame to 0.1 s anyway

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
    return "a value";
}

// ---- preference values -------------------------------------------------------------------------

// A JSON integer is an int, a number with a fraction or exponent a float, a string a string.
PrefValue prefFromJson(const Value& v, std::string_view key) {
    if (v.isInteger()) {
        const std::int64_t i = v.asInt();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            fail(fmt::format("pref {}: {} does not fit a 32-bit int", inQuotes(key), i));
        return static_cast<int>(i);
    }
    if (v.isNumber()) {
        const double d = v.asNumber();
        if (!std::isfinite(static_cast<float>(d)))
            fail(fmt::format("pref {}: {} does not fit a float", inQuotes(key), json::dump(v)));
        return static_cast<float>(d);
    }
    if (v.isString()) return v.asString();
    fail(fmt::format("pref {}: expected an int, a float or a string, found {}", inQuotes(key), json::describeFound(v)));
}

const char* prefTypeName(const PrefValue& v) {
    if (std::holds_alternative<int>(v)) return "int";
    if (std::holds_alternative<float>(v)) return "float";
    return "string";
}

std::string describeTyped(const PrefValue& v) { return std::string(prefTypeName(v)) + " " + describe(v); }

bool prefEquals(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* fa = std::get_if<float>(&a)) return std::fabs(*fa - std::get<float>(b)) <= kFloatTolerance;
    return a == b;
}

Value prefJson(const PrefValue& v) {
    if (auto* i = std::get_if<int>(&v)) return Value::integer(*i);
    if (auto* f = std::get_if<float>(&v)) return Value::number(*f);
    return Value::string(std::get<std::string>(v));
}

// ---- field paths ---------------------------------------------------------------------------------

std::string_view firstName(std::string_view dotted) { return dotted.substr(0, dotted.find_first_of(".[")); }

bool isReference(const TypeDesc& t) {
    return t.kind == FieldKind::ObjectRef || t.kind == FieldKind::ComponentRef;
}

// The expected value in the form toJson() gives the field: references written as @ forms or
// paths become the referenced object's path, enum values given as integers are compared as such.
Value normalizeExpected(ScenarioRunner& r, const TypeDesc& type, const Value& v) {
    if (isReference(type) && v.isString()) {
        std::string why;
        if (SceneObject* o = r.findObject(v.asString(), why)) return Value::string(o->path());
        return v;
    }
    if (type.kind == FieldKind::List && type.element && v.isArray()) {
        std::vector<Value> items;
        for (auto& item : v.items()) items.push_back(normalizeExpected(r, *type.element, item));
        return Value::array(std::move(items));
    }
    return v;
}

Value actualFor(const TypeDesc& type, const void* addr, const Value& expected) {
    if (type.kind == FieldKind::Enum && expected.isInteger() && type.enumGet) return Value::integer(type.enumGet(addr));
    return toJson(type, addr);
}

}  // namespace

// ---- registration ----------------------------------------------------------------------------------

namespace {
std::mutex& extensionMutex() {
    static std::mutex m;
    return m;
}
std::vector<ScenarioRunner::Extension>& extensionList() {
    static std::vector<ScenarioRunner::Extension> list;
    return list;
}
}  // namespace

void ScenarioRunner::addExtension(Extension extension) {
    std::lock_guard lock(extensionMutex());
    extensionList().push_back(std::move(extension));
}

ScenarioRunner::ScenarioRunner(Engine& engine, std::ostream& out) : engine_(engine), out_(out) {
    registerBuiltins();
    std::vector<Extension> list;
    {
        std::lock_guard lock(extensionMutex());
        list = extensionList();
    }
    for (auto& e : list) e(*this);
}

void ScenarioRunner::registerStep(std::string key, StepFn run, ShapeCheck check) {
    steps_[std::move(key)] = StepKind{std::move(run), std::move(check)};
}

void ScenarioRunner::registerExpectation(std::string key, ExpectFn fn, ShapeCheck check) {
    expectations_[std::move(key)] = ExpectKind{std::move(fn), std::move(check)};
}

void ScenarioRunner::onFileStart(std::function<void(ScenarioRunner&)> hook) { fileStartHooks_.push_back(std::move(hook)); }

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
    for (auto& m : body.members()) {
        if (std::find(known.begin(), known.end(), m.key) != known.end()) continue;
        std::string list;
        for (auto& k : known) list += (list.empty() ? "" : ", ") + k;
        fail(fmt::format("unknown member {}{} (members here: {})", inQuotes(m.key), didYouMean(m.key, known), list));
    }
    for (auto k : required)
        if (!body.find(k)) fail(fmt::format("missing member {}", inQuotes(k)));
}

const json::Value& ScenarioRunner::member(const json::Value& body, std::string_view key, json::Kind kind) {
    const Value* v = body.find(key);
    if (!v) fail(fmt::format("missing member {}", inQuotes(key)));
    if (v->kind() != kind) fail(fmt::format("{}: expected {}, found {}", inQuotes(key), kindWord(kind), json::describeFound(*v)));
    return *v;
}

const TypeInfo& ScenarioRunner::componentType(const json::Value& name) {
    if (!name.isString()) fail("\"component\": expected a type name (string), found " + json::describeFound(name));
    const TypeInfo* t = Registry::instance().find(name.asString());
    if (t && t->kind == TypeInfo::Kind::Component) return *t;
    std::vector<std::string> names;
    for (const TypeInfo* ti : Registry::instance().types())
        if (ti->kind == TypeInfo::Kind::Component) names.push_back(ti->name);
    fail(fmt::format("unknown component type {}{}", inQuotes(name.asString()), didYouMean(name.asString(), names)));
}

void ScenarioRunner::checkFieldName(const TypeInfo& type, const json::Value& field) {
    if (!field.isString()) fail("\"field\": expected a field path (string), found " + json::describeFound(field));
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
    if (s.front() != '@') return;
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos || dot + 1 >= s.size())
        fail(fmt::format("\"object\": {} should read @Component.field", inQuotes(s)));
    const TypeInfo& type = componentType(Value::string(s.substr(1, dot - 1)));
    const Value path = Value::string(s.substr(dot + 1));
    checkFieldName(type, path);
    const FieldInfo* f = type.findField(firstName(path.asString()));
    const TypeDesc* t = f->type;
    if (t->kind == FieldKind::List && t->element) t = t->element;
    // Deeper paths may walk through records or other references; only a plain first field can be
    // judged before the scene exists.
    if (path.asString().find('.') == std::string::npos && !isReference(*t))
        fail(fmt::format("\"object\": {}.{} is a {}, not a reference to an object or component", type.name, f->name,
                         f->type->name()));
}

SceneObject* ScenarioRunner::findObject(std::string_view form, std::string& why) {
    if (form.empty() || form.front() != '@') {
        SceneObject* o = engine_.findObject(form);
        if (!o) why = fmt::format("no object at {}", inQuotes(form));
        return o;
    }
    const std::size_t dot = form.find('.');
    if (dot == std::string_view::npos) {
        why = fmt::format("{} should read @Component.field", inQuotes(form));
        return nullptr;
    }
    const TypeInfo* type = Registry::instance().find(form.substr(1, dot - 1));
    if (!type) {
        why = fmt::format("unknown component type {}", inQuotes(form.substr(1, dot - 1)));
        return nullptr;
    }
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
        o = static_cast<Ref<SceneObject>*>(target->addr)->get();
    } else if (target->type->kind == FieldKind::ComponentRef) {
        Component* held = target->type->refGet ? target->type->refGet(target->addr) : nullptr;
        o = held ? &held->object() : nullptr;
    } else {
        why = fmt::format("{} is a {}, not a reference", form, target->type->name());
        return nullptr;
    }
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
    if (!c) c = engine_.findFirst(type, true);
    if (!c) why = fmt::format("no {} component in the loaded scenes", type.name);
    return c;
}

RefResolver ScenarioRunner::references() {
    return [this](std::string_view form) {
        std::string why;
        return findObject(form, why);
    };
}

namespace {

ValueContext valueContext(ScenarioRunner& r) {
    ValueContext ctx;
    ctx.objects = r.references();
    const std::filesystem::path content = r.engine().contentDir();
    ctx.assets = [content](const TypeDesc& type, const std::string& path, std::string& error) {
        return AssetCache::instance().load(content, path, type.cpp, error);
    };
    return ctx;
}

// The component a step names through "component" and the optional "object".
Component& requireComponent(ScenarioRunner& r, const json::Value& body) {
    const TypeInfo& type = ScenarioRunner::componentType(*body.find("component"));
    std::string why;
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
    if (!v.isNumber() || !(v.asNumber() >= 0) || !std::isfinite(v.asNumber()))
        fail(fmt::format("{}: expected a number of 0 or more, found {}", what, json::describeFound(v)));
    return v.asNumber();
}

}  // namespace

// ---- running a file --------------------------------------------------------------------------------

const ScenarioRunner::ExpectKind& ScenarioRunner::expectationKind(const json::Value& body, std::string* keyOut) const {
    if (!body.isObject()) fail("expected an expectation object, found " + json::describeFound(body));
    std::vector<std::string> present;
    for (auto& m : body.members())
        if (expectations_.count(m.key)) present.push_back(m.key);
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
    return expectations_.find(present[0])->second;
}

std::string ScenarioRunner::where(const json::Value& step) const {
    std::string key = step.isObject() && step.size() == 1 ? step.members()[0].key : std::string();
    return fmt::format("{}:{}:{}: step {}{}", file_, step.pos().line, step.pos().column, step_,
                       key.empty() ? "" : " (" + key + ")");
}

ScenarioResult ScenarioRunner::runFile(const std::filesystem::path& file) {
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
    const Value& doc = *parsed.value;
    if (!doc.isArray()) {
        result.error = fmt::format("{}:{}:{}: a scenario is an array of steps, found {}", file_, doc.pos().line,
                                   doc.pos().column, json::describeFound(doc));
        return result;
    }

    // Pass 1: shapes, so that nothing runs from a file that can't run to its end.
    std::vector<const StepKind*> kinds;
    for (const Value& step : doc.items()) {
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
            kinds.push_back(&it->second);
        } catch (const ScenarioError& e) {
            result.error = where(step) + ": " + e.what();
            return result;
        }
    }

    // Pass 2: run. "expect log" counts from the start of the file.
    log::clearJournal();
    for (auto& hook : fileStartHooks_) hook(*this);
    step_ = 0;
    for (std::size_t i = 0; i < doc.items().size(); ++i) {
        const Value& step = doc.items()[i];
        ++step_;
        try {
            kinds[i]->run(*this, step.members()[0].value);
        } catch (const ScenarioError& e) {
            result.error = where(step) + ": " + e.what();
            break;
        } catch (const std::exception& e) {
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
    // {"prefs": {"Coins": 5, "CurrentXP": 2.5, "Audio": "On"}}
    registerStep(
        "prefs",
        [](ScenarioRunner& r, const Value& body) {
            for (auto& m : body.members()) r.engine().prefs().set(m.key, prefFromJson(m.value, m.key));
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isObject()) fail("expected an object of keys and values, found " + json::describeFound(body));
            for (auto& m : body.members()) prefFromJson(m.value, m.key);
        });

    // {"delete_prefs": ["Tutorial"]}
    registerStep(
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
    registerStep(
        "delete_all_prefs", [](ScenarioRunner& r, const Value&) { r.engine().prefs().deleteAll(); },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isBool() || !body.asBool()) fail("expected true, found " + json::describeFound(body));
        });

    // {"load": 4}: the scene at once, then its first frame. {"load": "fixtures/door.scene.json"}:
    // a scene file outside the build table, relative to the scenario file.
    registerStep(
        "load",
        [](ScenarioRunner& r, const Value& body) {
            if (body.isString()) {
                std::filesystem::path file(body.asString());
                if (file.is_relative()) file = std::filesystem::path(r.fileName()).parent_path() / file;
                std::string error;
                if (!openSceneFile(r.engine(), file, error)) fail(fmt::format("the scene did not load: {}", error));
                r.engine().frame();
                return;
            }
            const int index = static_cast<int>(body.asInt());
            Engine& e = r.engine();
            const auto file = e.scenePath(index);
            if (file.empty())
                fail(fmt::format("there is no scene with build index {} (the build table lists {})", index,
                                 e.sceneTable().size()));
            const Scene* before = e.activeScene();
            e.loadScene(index);
            if (e.activeScene() == before) {
                std::string detail;
                for (auto& err : SceneLoader(e.contentDir()).validateFile(file)) detail += "\n  " + err.format();
                fail(fmt::format("scene {} ({}) did not load{}", index, file.string(), detail));
            }
            e.frame();
        },
        [](ScenarioRunner&, const Value& body) {
            if (body.isString()) {
                if (body.asString().empty()) fail("expected a build index or a scene file path, found an empty string");
                return;
            }
            if (!body.isInteger())
                fail("expected a build index or a scene file path, found " + json::describeFound(body));
            nonNegativeInt(body, "build index");
        });

    registerStep(
        "frames", [](ScenarioRunner& r, const Value& body) { r.engine().runFrames(static_cast<int>(body.asInt())); },
        [](ScenarioRunner&, const Value& body) { nonNegativeInt(body, "frames"); });

    // Real seconds at the fixed delta, like a headless run.
    registerStep(
        "seconds",
        [](ScenarioRunner& r, const Value& body) {
            // The frame count must fit, or the run would quietly run no frame at all.
            const double frames = std::ceil(body.asNumber() / r.engine().fixedDelta() - 1e-6);
            if (frames > std::numeric_limits<int>::max())
                fail(fmt::format("seconds: {} at dt {} makes {:.3g} frames, more than {}", json::dump(body),
                                 r.engine().fixedDelta(), frames, std::numeric_limits<int>::max()));
            r.engine().runSeconds(body.asNumber());
        },
        [](ScenarioRunner&, const Value& body) { nonNegativeNumber(body, "seconds"); });

    registerStep(
        "dt", [](ScenarioRunner& r, const Value& body) { r.engine().setFixedDelta(static_cast<float>(body.asNumber())); },
        [](ScenarioRunner&, const Value& body) {
            const double dt = nonNegativeNumber(body, "dt");
            if (dt <= 0 || dt > kMaxDt || static_cast<float>(dt) <= 0)
                fail("dt: expected a number above 0 and at most 1, found " + json::describeFound(body));
        });

    registerStep(
        "seed", [](ScenarioRunner& r, const Value& body) { r.engine().random().reseed(static_cast<std::uint64_t>(body.asInt())); },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isInteger() || body.asInt() < 0)
                fail("seed: expected a whole number of 0 or more, found " + json::describeFound(body));
        });

    // {"call": {"component": "GamePlayManager", "op": "GameComplete", "object": "/p", "arg": 3}};
    // without "component" the operation is one of the object's own (SetActive, Destroy, SendMessage).
    registerStep(
        "call",
        [](ScenarioRunner& r, const Value& body) {
            const std::string& opName = body.find("op")->asString();
            const Value* argJson = body.find("arg");
            std::string error;
            if (!body.find("component")) {
                const ObjectOpInfo* op = Registry::instance().findObjectOp(opName);
                std::string why;
                SceneObject* o = r.findObject(body.find("object")->asString(), why);
                if (!o) fail(why);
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
            checkMembers(body, {"op"}, {"component", "object", "arg"});
            const std::string& opName = member(body, "op", Kind::String).asString();
            const TypeDesc* argType = nullptr;
            std::string owner;
            if (const Value* comp = body.find("component")) {
                const TypeInfo& type = componentType(*comp);
                if (const Value* o = body.find("object")) checkObjectForm(*o);
                const OpInfo* op = type.findOp(opName);
                if (!op) {
                    std::vector<std::string> names;
                    for (auto* o : type.allOps()) names.push_back(o->name);
                    fail(fmt::format("{} has no operation {}{}", type.name, inQuotes(opName), didYouMean(opName, names)));
                }
                argType = op->arg;
                owner = type.name + "." + opName;
            } else {
                const Value* o = body.find("object");
                if (!o) fail("missing member \"component\" (or \"object\" for an object's own operation)");
                checkObjectForm(*o);
                const ObjectOpInfo* op = Registry::instance().findObjectOp(opName);
                if (!op) {
                    std::vector<std::string> names;
                    for (auto& oo : Registry::instance().objectOps()) names.push_back(oo.name);
                    fail(fmt::format("objects have no operation {}{}", inQuotes(opName), didYouMean(opName, names)));
                }
                argType = op->arg;
                owner = opName;
            }
            if (argType && !body.find("arg")) fail(fmt::format("{} takes a {}: missing member \"arg\"", owner, argType->name()));
            if (!argType && body.find("arg")) fail(fmt::format("{} takes no argument: remove \"arg\"", owner));
        });

    // {"set": {"component": "T", "object": "...", "field": "F", "value": V}}
    registerStep(
        "set",
        [](ScenarioRunner& r, const Value& body) {
            Component& c = requireComponent(r, body);
            FieldTarget target = requireField(c, body);
            std::vector<ValueError> errors;
            readValue(*target.type, target.addr, *body.find("value"), valueContext(r), errors);
            if (!errors.empty()) {
                std::string msg;
                for (auto& e : errors) msg += (msg.empty() ? "" : "; ") + (e.where.empty() ? "" : e.where + ": ") + e.message;
                fail(fmt::format("{}.{} on {}: {}", c.typeName(), body.find("field")->asString(), c.object().path(), msg));
            }
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"component", "field", "value"}, {"object"});
            checkComponentTarget(body);
        });

    // {"print": {"component": "T", "object": "...", "field": "F"}} or {"print": {"pref": "K"}}
    registerStep(
        "print",
        [](ScenarioRunner& r, const Value& body) {
            if (const Value* key = body.find("pref")) {
                auto v = r.engine().prefs().get(key->asString());
                r.print(v ? json::dump(prefJson(*v)) : "null");
                return;
            }
            Component& c = requireComponent(r, body);
            FieldTarget target = requireField(c, body);
            r.print(json::dump(toJson(*target.type, target.addr)));
        },
        [](ScenarioRunner&, const Value& body) {
            if (body.isObject() && body.find("pref")) {
                checkMembers(body, {"pref"});
                member(body, "pref", Kind::String);
                return;
            }
            checkMembers(body, {"component", "field"}, {"object"});
            checkComponentTarget(body);
        });

    // {"expect": E}: E's kind is chosen by its members (see registerExpectation).
    registerStep(
        "expect",
        [](ScenarioRunner& r, const Value& body) {
            std::string key;
            const ExpectKind& kind = r.expectationKind(body, &key);
            Verdict v = kind.fn(r, body);
            if (v.passed) {
                ++r.passed_;
                return;
            }
            r.recordFailure(body, v.expected, v.seen);
        },
        [](ScenarioRunner& r, const Value& body) {
            const ExpectKind& kind = r.expectationKind(body);
            if (kind.check) kind.check(r, body);
        });

    // ---- expectations ----

    // {"pref": "K", "equals": V} / {"pref": "K", "missing": true}. Types count: int 5, float 5.0
    // and string "5" are three different values.
    registerExpectation(
        "pref",
        [](ScenarioRunner& r, const Value& body) -> Verdict {
            const std::string& key = body.find("pref")->asString();
            const auto seen = r.engine().prefs().get(key);
            if (const Value* missing = body.find("missing")) {
                const bool wantMissing = missing->asBool();
                Verdict v;
                v.passed = wantMissing == !seen;
                v.expected = fmt::format("pref {} {}", inQuotes(key), wantMissing ? "missing" : "present");
                v.seen = seen ? describeTyped(*seen) : "missing";
                return v;
            }
            const PrefValue want = prefFromJson(*body.find("equals"), key);
            Verdict v;
            v.expected = fmt::format("pref {} = {}", inQuotes(key), describeTyped(want));
            if (!seen) {
                v.seen = "missing";
                return v;
            }
            v.passed = prefEquals(want, *seen);
            v.seen = describeTyped(*seen);
            if (!v.passed && want.index() != seen->index()) v.seen += " (the types differ)";
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"pref"}, {"equals", "missing"});
            const std::string& key = member(body, "pref", Kind::String).asString();
            const bool equals = body.find("equals"), missing = body.find("missing");
            if (equals == missing) fail("a pref expectation takes exactly one of \"equals\" and \"missing\"");
            if (equals) prefFromJson(*body.find("equals"), key);
            if (missing) member(body, "missing", Kind::Bool);
        });

    // {"object": "/p", "active": B} (with all its parents) / {"object": "/p", "activeSelf": B}
    registerExpectation(
        "object",
        [](ScenarioRunner& r, const Value& body) -> Verdict {
            const std::string& form = body.find("object")->asString();
            const bool self = body.find("activeSelf") != nullptr;
            const bool want = (self ? body.find("activeSelf") : body.find("active"))->asBool();
            Verdict v;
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
            if (!self && !seen && o->activeSelf())
                for (SceneObject* p = o->parent(); p; p = p->parent())
                    if (!p->activeSelf()) {
                        v.seen += fmt::format(" (its parent {} is inactive)", p->path());
                        break;
                    }
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"object"}, {"active", "activeSelf"});
            checkObjectForm(*body.find("object"));
            const bool a = body.find("active"), s = body.find("activeSelf");
            if (a == s) fail("an object expectation takes exactly one of \"active\" and \"activeSelf\"");
            member(body, a ? "active" : "activeSelf", Kind::Bool);
        });

    // {"component": "T", "object": "...", "field": "F", "equals": V}
    registerExpectation(
        "component",
        [](ScenarioRunner& r, const Value& body) -> Verdict {
            const TypeInfo& type = componentType(*body.find("component"));
            const std::string& field = body.find("field")->asString();
            const Value& want = *body.find("equals");
            Verdict v;
            v.expected = fmt::format("{}.{}{} = {}", type.name, field,
                                     body.find("object") ? " on " + body.find("object")->asString() : std::string(),
                                     json::dump(want));
            std::string why;
            Component* c = r.findComponent(type, body.find("object"), why);
            if (!c) {
                v.seen = why;
                return v;
            }
            auto target = resolveFieldPath(*c, field, why);
            if (!target) {
                v.seen = why;
                return v;
            }
            const Value normalized = normalizeExpected(r, *target->type, want);
            const Value actual = actualFor(*target->type, target->addr, normalized);
            v.passed = jsonEquals(actual, normalized);
            v.seen = json::dump(actual);
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"component", "field", "equals"}, {"object"});
            checkComponentTarget(body);
        });

    // {"scene": N}: the build index of the active scene.
    registerExpectation(
        "scene",
        [](ScenarioRunner& r, const Value& body) -> Verdict {
            const int want = static_cast<int>(body.find("scene")->asInt());
            const Scene* s = r.engine().activeScene();
            const int seen = s ? s->buildIndex() : -1;
            Verdict v;
            v.passed = seen == want;
            v.expected = fmt::format("scene {}", want);
            v.seen = s ? fmt::format("scene {} ({})", seen, s->name()) : "no scene";
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"scene"});
            nonNegativeInt(*body.find("scene"), "scene");
        });

    // {"timescale": X}
    registerExpectation(
        "timescale",
        [](ScenarioRunner& r, const Value& body) -> Verdict {
            const double want = body.find("timescale")->asNumber();
            const float seen = r.engine().clock().timeScale;
            Verdict v;
            v.passed = std::fabs(seen - want) <= kFloatTolerance;
            v.expected = fmt::format("timescale {}", want);
            v.seen = fmt::format("timescale {}", seen);
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            checkMembers(body, {"timescale"});
            member(body, "timescale", Kind::Number);
        });

    // {"log": "text", "count": N}: lines logged since the file began that contain the text;
    // without a count, at least one.
    registerExpectation(
        "log",
        [](ScenarioRunner&, const Value& body) -> Verdict {
            const std::string& text = body.find("log")->asString();
            const int seen = log::countLines(text);
            Verdict v;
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
            if (member(body, "log", Kind::String).asString().empty()) fail("\"log\": the text is empty");
            if (const Value* c = body.find("count")) nonNegativeInt(*c, "count");
        });
}

}  // namespace longshot
