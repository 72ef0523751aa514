#pragma once
// The scenario runner: scripted play-throughs for QA, designers and acceptance checks.
//
// A scenario file is a JSON array (comments allowed) of steps, each an object with one key that
// names the step ({"frames": 60}, {"expect": {...}}). docs/scenarios.md is the format's
// reference and stays in step with the built-in steps, registered by family from the
// scenario_*_steps.cpp files (helpers they share: scenario_steps.h).
//
// The runner knows no step by itself: every step and every expectation kind is registered by
// name, the built-in ones by the constructor and the rest by other parts of the program through
// addExtension(), so new kinds (input, ads, analytics journals) never touch this class.
//
// A file runs in two passes: every step's shape is checked first (unknown step keys, missing or
// misspelt members, unknown component types, fields and operations), so a typo late in a long
// file fails before anything has run; then the steps run in order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/json.h"
#include "platform/runtime/value_io.h"

namespace longshot {

// The file cannot run (a bad step, an unknown type, field or operation, a scene that won't
// load). Thrown by shape checks and steps; the runner adds the file and step to the message.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ScenarioResult {
    int passed = 0;  // expectations
    int failed = 0;
    std::optional<std::string> error;  // why the file could not run, with file and step

    // 0 all expectations held, 1 some failed, 2 the file could not run.
    int exitCode() const { return error ? 2 : failed > 0 ? 1 : 0; }
};

class ScenarioRunner {
public:
    // Checks the body of a step or expectation before anything runs; throws ScenarioError.
    using ShapeCheck = std::function<void(ScenarioRunner&, const json::Value& body)>;
    // Runs a step; throws ScenarioError when it cannot.
    using StepFn = std::function<void(ScenarioRunner&, const json::Value& body)>;
    // The outcome of an expectation. `expected` names the subject and the wanted value
    // ("pref \"Coins\" = int 5"), `seen` what was found ("float 5.0 (the types differ)").
    struct Verdict {
        bool passed = false;
        std::string expected;
        std::string seen;
    };
    using ExpectFn = std::function<Verdict(ScenarioRunner&, const json::Value& body)>;
    using Extension = std::function<void(ScenarioRunner&)>;

    // Print lines and failure lines go to `out` as they happen.
    ScenarioRunner(Engine& engine, std::ostream& out);

    // A step key ("click") and how it runs. Registering a key again replaces it.
    void registerStep(std::string key, StepFn run, ShapeCheck check = {});
    // An expectation kind, chosen by a member of the expectation object that names it
    // ({"analytics": "level_start", "count": 1} is kind "analytics"). The built-in kind "object"
    // yields to any other kind present, because other kinds also take "object" to pick a target.
    void registerExpectation(std::string key, ExpectFn fn, ShapeCheck check = {});
    // Runs at the start of every file, after the log journal is cleared (other journals reset here).
    void onFileStart(std::function<void(ScenarioRunner&)> hook);

    // Installed into every runner constructed afterwards, after the built-in steps. Other parts of
    // the program call this from a static initialiser.
    static void addExtension(Extension extension);

    ScenarioResult runText(std::string_view text, std::string_view fileName);
    ScenarioResult runFile(const std::filesystem::path& file);

    // ---- for steps and expectations ------------------------------------------------------------
    Engine& engine() { return engine_; }
    std::ostream& out() { return out_; }
    // Writes "print: VALUE" on its own line.
    void print(const std::string& value);
    // Counts a failed check made by a step (a click on a hidden button, say) and prints its
    // failure line, like a failed expectation at `at`.
    void recordFailure(const json::Value& at, const std::string& expected, const std::string& seen);

    // Throws ScenarioError unless `body` is an object whose members are all among `required`
    // and `optional`, with every required one present. Unknown members get a suggestion.
    static void checkMembers(const json::Value& body, std::initializer_list<std::string_view> required,
                             std::initializer_list<std::string_view> optional = {});
    // The member `key` of `body`, checked to be of `kind`; throws ScenarioError otherwise.
    static const json::Value& member(const json::Value& body, std::string_view key, json::Kind kind);
    // A registered component type by name; throws ScenarioError with a suggestion.
    static const TypeInfo& componentType(const json::Value& name);
    // Checks an object form without a scene: a path, or "@Type.field..." whose type and first
    // field exist (and the first field is a reference or a list of them).
    static void checkObjectForm(const json::Value& form);
    // Checks a field path's first name against a type.
    static void checkFieldName(const TypeInfo& type, const json::Value& field);

    // The object an object form names in the loaded scenes: "/Canvas/Panel" (a path) or
    // "@GamePlayManager.Panel_Refrences[2]" (what a reference field of the first GamePlayManager
    // holds; a component reference gives the component's object). Null with `why` set when
    // there is none.
    SceneObject* findObject(std::string_view form, std::string& why);
    // The component of `type` on the object that `objectForm` names, or (no form) the first
    // component of that type in the loaded scenes: active objects first, then inactive ones.
    Component* findComponent(const TypeInfo& type, const json::Value* objectForm, std::string& why);
    // Resolves paths and @ forms for reading reference values.
    RefResolver references();

    // The file and 1-based step being checked or run (for messages of extensions).
    const std::string& fileName() const { return file_; }
    int stepNumber() const { return step_; }

private:
    struct StepKind {
        StepFn run;
        ShapeCheck check;
    };
    struct ExpectKind {
        ExpectFn fn;
        ShapeCheck check;
    };

    void registerBuiltins();
    const ExpectKind& expectationKind(const json::Value& body, std::string* key = nullptr) const;
    std::string where(const json::Value& step) const;

    Engine& engine_;
    std::ostream& out_;
    std::map<std::string, StepKind, std::less<>> steps_;
    std::map<std::string, ExpectKind, std::less<>> expectations_;
    std::vector<std::function<void(ScenarioRunner&)>> fileStartHooks_;
    std::string file_;
    int step_ = 0;
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace longshot
