/*
 * Plays short JSON scenarios through ScenarioRunner and checks the counts, the exit code, the
 * printed text and the state the engine is left in. Most tests share a fixture that loads one
 * scene with a ScnManager, whose fields and operations the steps reach by their registered names.
 * A failed expectation is counted and the run goes on, while a scenario that cannot be run sets an
 * error, and the tests keep these two apart. The load tests build their own engine on a temporary
 * content folder, and the last ones add steps and expectations of their own.
 */
#include "app/scenario_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// ScnRow inside a list inside ScnRewards gives the dotted paths something to walk: a record, an
// index, then a record again.
struct ScnRow {
    int BonusReward = 0;
    float Xp = 0;
};
struct ScnRewards {
    std::vector<ScnRow> RewardsList;
};

// Something for a component reference to point at, so that a path can go on through the reference,
// as in Target.hitPoints.
class ScnTarget : public Behaviour {
public:
    int hitPoints = 100;
};

// Holds fields of the kinds a step can address (numbers, a bool, a string, references, a list and
// a record) and operations with and without an argument.
class ScnManager : public Behaviour {
public:
    int Count = 0;
    float Speed = 1.5f;
    bool GameDone = false;
    std::string Label;
    // Goes up once per update, so a scenario can read how many frames have run since the scene was
    // loaded.
    int Frames = 0;
    std::vector<Ref<SceneObject>> Panel_Refrences;
    Ref<ScnTarget> Target;
    Ref<SceneObject> Door;
    ScnRewards RewardData;

    void Add(int n) { Count += n; }
    void GameComplete() { GameDone = true; }
    // Throws so that a test can show a failing operation does not end the scenario.
    void Break() { throw std::runtime_error("the manager broke"); }
    void Slow() { engine().clock().timeScale = 0.25f; }
    void Log(std::string text) { log::info("{}", text); }

protected:
    void update() override { ++Frames; }
};

// The scenes and steps below find types, fields and operations by these strings, not by the C++
// names, so a string changed here has to change in the JSON as well. The "did you mean" texts also
// rest on them: a new name closer to "Cont" than "Count" could change the suggestion.
LONGSHOT_REGISTER(ScenarioRunnerTestTypes) {
    registerRecord<ScnRow>("ScnRow").field("BonusReward", &ScnRow::BonusReward).field("Xp", &ScnRow::Xp);
    registerRecord<ScnRewards>("ScnRewards").field("RewardsList", &ScnRewards::RewardsList);
    registerComponent<ScnTarget, Behaviour>("ScnTarget").field("hitPoints", &ScnTarget::hitPoints);
    registerComponent<ScnManager, Behaviour>("ScnManager")
        .field("Count", &ScnManager::Count)
        .field("Speed", &ScnManager::Speed)
        .field("GameDone", &ScnManager::GameDone)
        .field("Label", &ScnManager::Label)
        .field("Frames", &ScnManager::Frames)
        .field("Panel_Refrences", &ScnManager::Panel_Refrences)
        .field("Target", &ScnManager::Target)
        .field("Door", &ScnManager::Door)
        .field("RewardData", &ScnManager::RewardData)
        .op("Add", &ScnManager::Add)
        .op("GameComplete", &ScnManager::GameComplete)
        .op("Break", &ScnManager::Break)
        .op("Slow", &ScnManager::Slow)
        .op("Log", &ScnManager::Log);
}

// The objects differ in how they are inactive: P1 is switched off itself, while Child is on but
// lies under the inactive Hidden. Door starts as null. Manager refers to objects that come later
// in the text.
constexpr const char* kScene = R"({"scene": "T", "objects": [
  {"name": "Manager", "components": [{"type": "ScnManager",
      "Panel_Refrences": ["/Canvas/P0", "/Canvas/P1", "/Canvas/P2"],
      "Target": "/Enemy", "Door": null,
      "RewardData": {"RewardsList": [{"BonusReward": 10, "Xp": 1.5}, {"BonusReward": 20, "Xp": 2.5}]}}]},
  {"name": "Canvas", "children": [
      {"name": "P0"}, {"name": "P1", "active": false}, {"name": "P2", "children": [{"name": "Inner"}]}]},
  {"name": "Enemy", "components": [{"type": "ScnTarget"}]},
  {"name": "Hidden", "active": false, "children": [{"name": "Child"}]}
]})";

// GoogleTest builds a new fixture for each test, so the engine, its preferences and its scene
// start afresh every time.
class ScenarioRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        engine.loadSceneText(kScene);
    }
    // The quiet flag is not part of the fixture object, so it has to be put back by hand.
    void TearDown() override { log::setQuiet(false); }

    // Takes a new runner and empties the output, but keeps the engine: two calls in one test see
    // each other's preferences and scene changes. "t.json" is just the name that messages carry;
    // no such file is read.
    ScenarioResult run(const std::string& text) {
        out.str("");
        ScenarioRunner runner(engine, out);
        return runner.runText(text, "t.json");
    }
    // Needs a loaded scene with a ScnManager in it, since the result of the search is dereferenced
    // without a check.
    ScnManager& manager() { return *engine.findFirst<ScnManager>(); }

    Engine engine;
    std::ostringstream out;
};

// ---- preferences -------------------------------------------------------------------------------

struct PrefCase {
    const char* name;
    const char* steps;
    // Counts expectations alone; steps such as prefs or print add to neither number.
    int passed;
    int failed;
    const char* failureText;  // part of the failure line, "" when none
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in Test a second time.
class PrefExpectations : public ScenarioRunnerTest, public ::testing::WithParamInterface<PrefCase> {};

TEST_P(PrefExpectations, CompareValueAndType) {
    const PrefCase& c = GetParam();
    const ScenarioResult r = run(c.steps);
    // The text after << is evaluated only when the assertion fails, so the optional is
    // dereferenced only when it holds an error.
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(r.failed, c.failed);
    // An empty text asks for more than no match: expectations that hold must print nothing at all.
    if (*c.failureText) EXPECT_NE(out.str().find(c.failureText), std::string::npos) << out.str();
    else EXPECT_EQ(out.str(), "");
}

// The spelling of a number sets its type: 5 is an int, while 5.0 and 2e0 are floats, and a
// different type fails even if the value is equal. Floats get a small tolerance: 2.50005 against
// 2.5 is off by 0.00005 and passes, 2.501 is off by 0.001 and fails.
INSTANTIATE_TEST_SUITE_P(
    Types, PrefExpectations,
    ::testing::Values(
        PrefCase{"IntEqualsInt", R"([{"prefs": {"Coins": 5}}, {"expect": {"pref": "Coins", "equals": 5}}])", 1, 0, ""},
        PrefCase{"IntIsNotFloat", R"([{"prefs": {"Coins": 5}}, {"expect": {"pref": "Coins", "equals": 5.0}}])", 0, 1,
                 "expected pref \"Coins\" = float 5.0, seen int 5 (the types differ)"},
        PrefCase{"StringIsNotInt", R"([{"prefs": {"Coins": "5"}}, {"expect": {"pref": "Coins", "equals": 5}}])", 0, 1,
                 "seen string \"5\" (the types differ)"},
        PrefCase{"ExponentIsFloat", R"([{"prefs": {"XP": 2e0}}, {"expect": {"pref": "XP", "equals": 2.0}}])", 1, 0, ""},
        PrefCase{"FloatWithinTolerance", R"([{"prefs": {"XP": 2.5}}, {"expect": {"pref": "XP", "equals": 2.50005}}])", 1, 0, ""},
        PrefCase{"FloatOutsideTolerance", R"([{"prefs": {"XP": 2.5}}, {"expect": {"pref": "XP", "equals": 2.501}}])", 0, 1,
                 "seen float 2.5"},
        PrefCase{"SameTypeOtherValue", R"([{"prefs": {"Audio": "On"}}, {"expect": {"pref": "Audio", "equals": "Off"}}])", 0, 1,
                 "expected pref \"Audio\" = string \"Off\", seen string \"On\"\n"},
        PrefCase{"EqualsOnMissingKey", R"([{"expect": {"pref": "Nope", "equals": 1}}])", 0, 1, "seen missing"},
        PrefCase{"DeletedIsMissing",
                 R"([{"prefs": {"Tutorial": "Done", "Mode": 2}}, {"delete_prefs": ["Tutorial"]},
                     {"expect": {"pref": "Tutorial", "missing": true}}, {"expect": {"pref": "Mode", "missing": false}}])",
                 2, 0, ""},
        PrefCase{"DeleteAll",
                 R"([{"prefs": {"A": 1, "B": "x"}}, {"delete_all_prefs": true},
                     {"expect": {"pref": "A", "missing": true}}, {"expect": {"pref": "B", "missing": true}}])",
                 2, 0, ""},
        PrefCase{"MissingButPresent", R"([{"prefs": {"A": 1}}, {"expect": {"pref": "A", "missing": true}}])", 0, 1,
                 "expected pref \"A\" missing, seen int 1"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScenarioRunnerTest, PrefsStepWritesTheJsonTypes) {
    ASSERT_FALSE(run(R"([{"prefs": {"Coins": 5, "CurrentXP": 2.5, "Audio": "On", "Big": 1e3}}])").error);
    EXPECT_EQ(engine.prefs().get("Coins"), PrefValue(5));
    EXPECT_EQ(engine.prefs().get("CurrentXP"), PrefValue(2.5f));
    EXPECT_EQ(engine.prefs().get("Audio"), PrefValue(std::string("On")));
    // 1e3 is stored as a float although its value is whole, because it is written with an
    // exponent.
    EXPECT_EQ(engine.prefs().get("Big"), PrefValue(1000.0f));
}

// ---- exit codes and messages ------------------------------------------------------------------

TEST_F(ScenarioRunnerTest, ExitCodesFollowTheOutcome) {
    EXPECT_EQ(run(R"([{"prefs": {"A": 1}}, {"expect": {"pref": "A", "equals": 1}}])").exitCode(), 0);
    // Reads the preference that the line above wrote as 1, so it fails on the value and not
    // because the key is missing.
    EXPECT_EQ(run(R"([{"expect": {"pref": "A", "equals": 2}}])").exitCode(), 1);
    // The comma after the last step makes this invalid JSON, which is exit code 2 and not a failed
    // expectation.
    EXPECT_EQ(run(R"([{"frames": 1}, ])").exitCode(), 2);
    // A scenario without steps counts as a success.
    EXPECT_EQ(run(R"([])").exitCode(), 0);
}

struct CannotRunCase {
    const char* name;
    const char* text;
    const char* message;  // part of the error
};

// Cases where the runner gives up with exit code 2. Another group of cases for the same test is
// added further down, next to the transform tests.
class CannotRun : public ScenarioRunnerTest, public ::testing::WithParamInterface<CannotRunCase> {};

TEST_P(CannotRun, NamesFileAndStep) {
    const ScenarioResult r = run(GetParam().text);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.exitCode(), 2);
    EXPECT_NE(r.error->find(GetParam().message), std::string::npos) << *r.error;
    // rfind with start 0 can match only at the very beginning, so this asks that the message
    // starts with the file name.
    EXPECT_EQ(r.error->rfind("t.json:", 0), 0u) << *r.error;
}

// Misspelt names and wrong shapes stand beside errors that depend on the scene, such as index 7 in
// a list of three. The limits are those of a 32-bit int: 3000000000 lies above 2147483647, and
// 1e300 seconds would take more frames than that.
INSTANTIATE_TEST_SUITE_P(
    Files, CannotRun,
    ::testing::Values(
        CannotRunCase{"BadJson", "[{\"frames\": 1},\n {\"frames\" 2}]", "t.json:2:"},
        CannotRunCase{"NotAnArray", R"({"frames": 1})", "a scenario is an array of steps"},
        CannotRunCase{"TwoKeys", R"([{"frames": 1, "dt": 0.1}])", "step 1: a step is an object with exactly one key"},
        CannotRunCase{"UnknownStep", R"([{"frames": 1}, {"frame": 2}])", "step 2 (frame): unknown step \"frame\" (did you mean \"frames\"?)"},
        CannotRunCase{"UnknownType", R"([{"call": {"component": "ScnManger", "op": "Add", "arg": 1}}])",
                      "step 1 (call): unknown component type \"ScnManger\" (did you mean \"ScnManager\"?)"},
        CannotRunCase{"UnknownField", R"([{"print": {"component": "ScnManager", "field": "Cont"}}])",
                      "ScnManager has no field \"Cont\" (did you mean \"Count\"?)"},
        CannotRunCase{"UnknownOp", R"([{"call": {"component": "ScnManager", "op": "GameCompleted"}}])",
                      "ScnManager has no operation \"GameCompleted\" (did you mean \"GameComplete\"?)"},
        CannotRunCase{"MissingArg", R"([{"call": {"component": "ScnManager", "op": "Add"}}])", "missing member \"arg\""},
        CannotRunCase{"ExtraArg", R"([{"call": {"component": "ScnManager", "op": "GameComplete", "arg": 1}}])",
                      "takes no argument"},
        CannotRunCase{"BadArg", R"([{"call": {"component": "ScnManager", "op": "Add", "arg": "x"}}])", "step 1 (call): \"arg\""},
        CannotRunCase{"MisspeltMember", R"([{"expect": {"pref": "A", "equal": 1}}])",
                      "unknown member \"equal\" (did you mean \"equals\"?)"},
        CannotRunCase{"UnknownExpectation", R"([{"expect": {"prefs": "A", "equals": 1}}])",
                      "unknown expectation (did you mean \"pref\"?)"},
        CannotRunCase{"BoolPref", R"([{"prefs": {"A": true}}])", "expected an int, a float or a string"},
        CannotRunCase{"IntPrefOutOfRange", R"([{"prefs": {"A": 3000000000}}])", "does not fit a 32-bit int"},
        CannotRunCase{"NegativeFrames", R"([{"frames": -1}])", "expected a whole number of 0 or more"},
        CannotRunCase{"ZeroDt", R"([{"dt": 0}])", "expected a number above 0"},
        CannotRunCase{"HugeDt", R"([{"dt": 1e300}])", "at most 1"},
        CannotRunCase{"SecondsPastWhatFits", R"([{"seconds": 1e300}])", "frames, more than 2147483647"},
        CannotRunCase{"FramesPastWhatFits", R"([{"frames": 99999999999999999999999}])", "expected a whole number of 0 or more"},
        CannotRunCase{"MissingObject", R"([{"call": {"component": "ScnManager", "object": "/Nobody", "op": "GameComplete"}}])",
                      "no object at \"/Nobody\""},
        CannotRunCase{"ObjectWithoutComponent",
                      R"([{"call": {"component": "ScnManager", "object": "/Enemy", "op": "GameComplete"}}])",
                      "object /Enemy has no ScnManager component"},
        CannotRunCase{"AtFormOnValueField", R"([{"expect": {"object": "@ScnManager.Count", "active": true}}])",
                      "ScnManager.Count is a int, not a reference"},
        CannotRunCase{"SetWrongType", R"([{"set": {"component": "ScnManager", "field": "Count", "value": "many"}}])",
                      "expected"},
        CannotRunCase{"IndexOutOfRange", R"([{"print": {"component": "ScnManager", "field": "Panel_Refrences[7]"}}])",
                      "out of range"},
        CannotRunCase{"MissingBuildIndex", R"([{"load": 42}])", "there is no scene with build index 42"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScenarioRunnerTest, ShapesAreCheckedBeforeAnythingRuns) {
    // The first two steps are valid and would leave a trace. The unknown third step has to stop
    // the run before either of them takes effect.
    const ScenarioResult r = run(R"([{"prefs": {"Coins": 7}}, {"call": {"component": "ScnManager", "op": "GameComplete"}},
                                    {"bogus": 1}])");
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->find("step 3"), std::string::npos);
    EXPECT_FALSE(engine.prefs().hasKey("Coins"));
    EXPECT_FALSE(manager().GameDone);
}

TEST_F(ScenarioRunnerTest, FailureLinesNameFileLineStepExpectedAndSeen) {
    const ScenarioResult r = run(R"([
        {"prefs": {"Coins": 4}},
        {"expect": {"pref": "Coins", "equals": 5}},
        {"expect": {"pref": "Coins", "equals": 4}},
        {"expect": {"object": "/Canvas/P1", "active": true}}
    ])");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.passed, 1);
    EXPECT_EQ(r.failed, 2);
    // The whole output is compared, so this also checks that the expectation that holds leaves no
    // line.
    EXPECT_EQ(out.str(),
              "t.json:3: step 2: expected pref \"Coins\" = int 5, seen int 4\n"
              "t.json:5: step 4: expected object \"/Canvas/P1\" active true, seen false\n");
}

TEST_F(ScenarioRunnerTest, StepsAfterAFailedExpectationStillRun) {
    // The failed expectation comes first on purpose: the preference is set only if the run goes on
    // past it.
    const ScenarioResult r = run(R"([{"expect": {"scene": 3}}, {"prefs": {"After": 1}}])");
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_EQ(engine.prefs().get("After"), PrefValue(1));
}

// ---- objects, components and @ forms ------------------------------------------------------------

TEST_F(ScenarioRunnerTest, ActiveLooksAtParentsActiveSelfDoesNot) {
    // Child is on by itself but its parent is off, so the first two hold and the third fails. The
    // last one fails too: an object that does not exist is not taken as inactive, even when false
    // is what is expected.
    const ScenarioResult r = run(R"([
        {"expect": {"object": "/Hidden/Child", "activeSelf": true}},
        {"expect": {"object": "/Hidden/Child", "active": false}},
        {"expect": {"object": "/Hidden/Child", "active": true}},
        {"expect": {"object": "/Gone", "active": false}}
    ])");
    // A missing object in an expectation is a failure and no error, unlike in a call step, where
    // it stops the run.
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2);
    EXPECT_EQ(r.failed, 2);
    EXPECT_NE(out.str().find("seen false (its parent /Hidden is inactive)"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("seen no object at \"/Gone\""), std::string::npos) << out.str();
}

TEST_F(ScenarioRunnerTest, AtFormsNameWhatAReferenceFieldHolds) {
    // Index 1 is P1, which starts switched off; the call turns it on through the same form, so the
    // form is looked up anew at each step. Target holds a component and stands for the object that
    // carries it.
    const ScenarioResult r = run(R"([
        {"expect": {"object": "@ScnManager.Panel_Refrences[1]", "active": false}},
        {"call": {"object": "@ScnManager.Panel_Refrences[1]", "op": "SetActive", "arg": true}},
        {"expect": {"object": "@ScnManager.Panel_Refrences[1]", "active": true}},
        {"expect": {"object": "@ScnManager.Target", "activeSelf": true}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 3) << out.str();
    EXPECT_TRUE(engine.findObject("/Canvas/P1")->activeSelf());

    // Runs on the scene as the first scenario left it. A reference can be written and compared
    // either as a path or as an @ form. Setting element 0 leaves the other two alone, so the list
    // then reads Inner, P1, P2.
    const ScenarioResult ok = run(R"([
        {"set": {"component": "ScnManager", "field": "Door", "value": "@ScnManager.Panel_Refrences[2]"}},
        {"expect": {"component": "ScnManager", "field": "Door", "equals": "/Canvas/P2"}},
        {"expect": {"component": "ScnManager", "field": "Door", "equals": "@ScnManager.Panel_Refrences[2]"}},
        {"expect": {"object": "@ScnManager.Door", "active": true}},
        {"set": {"component": "ScnManager", "object": "/Manager", "field": "Panel_Refrences[0]", "value": "/Canvas/P2/Inner"}},
        {"expect": {"component": "ScnManager", "field": "Panel_Refrences", "equals": ["/Canvas/P2/Inner", "/Canvas/P1", "/Canvas/P2"]}}
    ])");
    ASSERT_FALSE(ok.error) << *ok.error;
    EXPECT_EQ(ok.failed, 0) << out.str();
    // Compares pointers, so the field must hold the very object in the scene and not just an equal
    // path.
    EXPECT_EQ(manager().Door.get(), engine.findObject("/Canvas/P2"));
    EXPECT_EQ(manager().Panel_Refrences[0].get(), engine.findObject("/Canvas/P2/Inner"));
}

TEST_F(ScenarioRunnerTest, AtFormOfANullReferenceFailsTheExpectation) {
    // Door is null in the scene. The form itself is well made, so this counts as a failed
    // expectation and not as a scenario that cannot run.
    const ScenarioResult r = run(R"([{"expect": {"object": "@ScnManager.Door", "active": true}}])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.failed, 1);
    EXPECT_NE(out.str().find("@ScnManager.Door refers to nothing"), std::string::npos) << out.str();
}

TEST_F(ScenarioRunnerTest, DottedPathsWalkRecordsListsAndReferences) {
    // Indices count from 0, so RewardsList[1] is the row with 20. Writing Target.hitPoints goes
    // through the reference, and reading 35 from /Enemy shows that the component itself was
    // changed. The two expectations are what passed counts; the four prints give the four lines
    // below.
    const ScenarioResult r = run(R"([
        {"print": {"component": "ScnManager", "field": "RewardData.RewardsList[1].BonusReward"}},
        {"set": {"component": "ScnManager", "field": "RewardData.RewardsList[1].Xp", "value": 4.25}},
        {"expect": {"component": "ScnManager", "field": "RewardData.RewardsList[1].Xp", "equals": 4.25}},
        {"set": {"component": "ScnManager", "field": "Target.hitPoints", "value": 35}},
        {"expect": {"component": "ScnTarget", "object": "/Enemy", "field": "hitPoints", "equals": 35}},
        {"print": {"component": "ScnManager", "field": "RewardData.RewardsList[0]"}},
        {"print": {"component": "ScnManager", "field": "Target"}},
        {"print": {"pref": "Nope"}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2);
    EXPECT_EQ(out.str(),
              "print: 20\n"
              "print: {\"BonusReward\":10,\"Xp\":1.5}\n"
              "print: \"/Enemy\"\n"
              "print: null\n");
    // Reads the member directly, so the write is confirmed without going through the runner's own
    // path lookup.
    EXPECT_FLOAT_EQ(manager().RewardData.RewardsList[1].Xp, 4.25f);
}

TEST_F(ScenarioRunnerTest, FieldExpectationsCompareFloatsWithinTolerance) {
    // Speed is 1.5 in the class and the scene does not set it. 1.50009 is off by 0.00009 and
    // holds, 1.6 is off by 0.1 and fails.
    const ScenarioResult r = run(R"([
        {"expect": {"component": "ScnManager", "field": "Speed", "equals": 1.50009}},
        {"expect": {"component": "ScnManager", "field": "Speed", "equals": 1.6}},
        {"expect": {"component": "ScnManager", "field": "GameDone", "equals": false}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_NE(out.str().find("expected ScnManager.Speed = 1.6, seen 1.5"), std::string::npos) << out.str();
}

TEST_F(ScenarioRunnerTest, CallWithoutObjectTakesTheFirstComponentOfTheType) {
    // The first call names no object and the second names /Manager. The sum 3 + 4 = 7 shows that
    // both reached the same component.
    const ScenarioResult r = run(R"([
        {"call": {"component": "ScnManager", "op": "Add", "arg": 3}},
        {"call": {"component": "ScnManager", "object": "/Manager", "op": "Add", "arg": 4}},
        {"call": {"component": "ScnManager", "op": "GameComplete"}},
        {"expect": {"component": "ScnManager", "field": "Count", "equals": 7}},
        {"expect": {"component": "ScnManager", "field": "GameDone", "equals": true}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2) << out.str();
}

TEST_F(ScenarioRunnerTest, AFailingOperationIsLoggedAndTheRunGoesOn) {
    // The exception thrown by Break ends up as one log line, which the log expectation finds by
    // its text. The Add after it still runs and takes Count from 0 to 1.
    const ScenarioResult r = run(R"([
        {"call": {"component": "ScnManager", "op": "Break"}},
        {"call": {"component": "ScnManager", "op": "Add", "arg": 1}},
        {"expect": {"log": "the manager broke", "count": 1}},
        {"expect": {"component": "ScnManager", "field": "Count", "equals": 1}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2) << out.str();
}

TEST_F(ScenarioRunnerTest, LogCountsOnlyLinesOfThisFile) {
    // Logged before the scenario starts and with the same marker, so a count that reached back too
    // far would give 1 in the first step instead of 0.
    log::info("marker-line before the file");
    // With "count" the number has to match exactly; without it one matching line is enough. So the
    // first, the second and the plain "marker-line" expectation hold, and "never logged" is the
    // one that fails.
    const ScenarioResult r = run(R"([
        {"expect": {"log": "marker-line", "count": 0}},
        {"call": {"component": "ScnManager", "op": "Log", "arg": "marker-line one"}},
        {"call": {"component": "ScnManager", "op": "Log", "arg": "marker-line two"}},
        {"expect": {"log": "marker-line", "count": 2}},
        {"expect": {"log": "marker-line"}},
        {"expect": {"log": "never logged"}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_NE(out.str().find("expected a log line containing \"never logged\", seen 0"), std::string::npos) << out.str();
}

// ---- time -------------------------------------------------------------------------------------------

TEST_F(ScenarioRunnerTest, FramesSecondsAndDtDriveTheLoop) {
    // Three frames first, then one second at 0.05 s a frame, which is 20 more and gives 23. Slow
    // sets the time scale to 0.25, so of the last two expectations the first holds and the second
    // fails.
    const ScenarioResult r = run(R"([
        {"frames": 3},
        {"expect": {"component": "ScnManager", "field": "Frames", "equals": 3}},
        {"dt": 0.05},
        {"seconds": 1},
        {"expect": {"component": "ScnManager", "field": "Frames", "equals": 23}},
        {"expect": {"timescale": 1}},
        {"call": {"component": "ScnManager", "op": "Slow"}},
        {"expect": {"timescale": 0.25}},
        {"expect": {"timescale": 1}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 4) << out.str();
    EXPECT_NE(out.str().find("expected timescale 1, seen timescale 0.25"), std::string::npos) << out.str();
}

TEST_F(ScenarioRunnerTest, SeedRepeatsTheDraws) {
    // Both runs use the same engine, so without the seed step the second draw would carry on the
    // sequence instead of repeating it. The comparison is exact because the same state must give
    // the same number.
    ASSERT_FALSE(run(R"([{"seed": 7}])").error);
    const float first = engine.random().value();
    ASSERT_FALSE(run(R"([{"seed": 7}])").error);
    EXPECT_EQ(engine.random().value(), first);
}

// ---- transforms ----------------------------------------------------------------------------------

TEST_F(ScenarioRunnerTest, PlaceSetsAndExpectationsReadPositionsAndRotations) {
    // Canvas stands at x = 1 and is turned 90 degrees about y, which turns local z into world x:
    // P2 at local z = 2 lies at 1 + 2 = 3. The angles [180, 270, 180] describe the same turn as
    // [0, 90, 0], so rotations are compared as rotations and not number by number.
    const ScenarioResult r = run(R"([
        {"place": {"object": "/Canvas", "position": [1, 0, 0], "rotation": [0, 90, 0]}},
        {"place": {"object": "/Canvas/P2", "localPosition": [0, 0, 2]}},
        {"expect": {"object": "/Canvas/P2", "position": [3, 0, 0]}},
        {"expect": {"object": "/Canvas/P2", "localPosition": [0, 0, 2]}},
        {"expect": {"object": "/Canvas/P2", "rotation": [0, 90, 0]}},
        {"expect": {"object": "/Canvas/P2", "localRotation": [0, 0, 0]}},
        {"expect": {"object": "/Canvas", "rotation": [180, 270, 180]}},
        {"expect": {"object": "/Canvas/P2", "position": [3.00005, 0, 0]}},
        {"print": {"object": "/Canvas/P2", "transform": "position"}},
        {"place": {"object": "/Canvas/P2", "position": [0, 0, 4.99]}},
        {"expect": {"object": "/Canvas/P2", "position": [0, 0, 5]}},
        {"expect": {"object": "/Canvas", "rotation": [0, 91, 0]}},
        {"expect": {"object": "/Nobody", "position": [0, 0, 0]}}
    ])");
    ASSERT_FALSE(r.error) << *r.error;
    // The six that hold include 3.00005 against 3, which is within tolerance. The three failures
    // are 4.99 against 5, 91 degrees against 90, and the object that does not exist.
    EXPECT_EQ(r.passed, 6) << out.str();
    EXPECT_EQ(r.failed, 3) << out.str();
    EXPECT_NE(out.str().find("print: [3.0,0.0,0.0]\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("expected object \"/Canvas/P2\" position [0, 0, 5], seen [0, 0, 4.99]"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("seen no object at \"/Nobody\""), std::string::npos) << out.str();
    // P2 still has a moved and turned parent here, so this shows that "position" was set in world
    // space.
    const Vec3 p = engine.findObject("/Canvas/P2")->transform().position();
    EXPECT_NEAR(p.z, 4.99f, 1e-5f);
}

// Adds cases to the CannotRun test above. The prefix has to differ from "Files", since GoogleTest
// needs it to be unique within a suite.
INSTANTIATE_TEST_SUITE_P(
    Transforms, CannotRun,
    ::testing::Values(
        CannotRunCase{"PlaceNothing", R"([{"place": {"object": "/Canvas"}}])", "give \"position\""},
        CannotRunCase{"PlaceBoth", R"([{"place": {"object": "/Canvas", "position": [0, 0, 0], "localPosition": [0, 0, 0]}}])",
                      "set the same thing"},
        CannotRunCase{"PlaceTwoNumbers", R"([{"place": {"object": "/Canvas", "rotation": [0, 0]}}])",
                      "expected [x, y, z] of finite numbers"},
        CannotRunCase{"PlaceMissingObject", R"([{"place": {"object": "/Nobody", "position": [0, 0, 0]}}])",
                      "no object at \"/Nobody\""},
        CannotRunCase{"PrintUnknownPart", R"([{"print": {"object": "/Canvas", "transform": "scale"}}])",
                      "expected \"position\", \"localPosition\""}),
    [](const auto& info) { return info.param.name; });

// ---- scenes by build index ----------------------------------------------------------------------

TEST(ScenarioRunnerLoad, LoadRunsTheFirstFrameOfTheScene) {
    // The fixture is not used here because the content folder has to be in the options when the
    // engine is built, so the quiet flag is set and put back by hand.
    log::setQuiet(true);
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("longshot-scenario-load-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The position in this list is the build index: zero is 0, one is 1 and broken is 2.
    std::ofstream(dir / "scenes" / "build.json") << R"(["zero.scene.json", "one.scene.json", "broken.scene.json"])";
    std::ofstream(dir / "scenes" / "zero.scene.json") << R"({"scene": "Zero", "objects": []})";
    std::ofstream(dir / "scenes" / "one.scene.json")
        << R"({"scene": "One", "objects": [{"name": "Manager", "components": [{"type": "ScnManager"}]}]})";
    std::ofstream(dir / "scenes" / "broken.scene.json")
        << R"({"scene": "Broken", "objects": [{"name": "M", "components": [{"type": "NoSuchType"}]}]})";

    EngineOptions options;
    options.contentDir = dir;
    Engine engine(std::move(options));
    std::ostringstream out;
    ScenarioRunner runner(engine, out);
    // Frames is already 1 right after the load, with no frames step in between, so the load step
    // itself ran one frame. The last expectation fails on purpose, to show the index and the name
    // of the scene seen.
    const ScenarioResult r = runner.runText(R"([
        {"load": 1},
        {"expect": {"scene": 1}},
        {"expect": {"component": "ScnManager", "field": "Frames", "equals": 1}},
        {"load": 0},
        {"expect": {"scene": 1}}
    ])", "load.json");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2);
    EXPECT_NE(out.str().find("expected scene 1, seen scene 0 (Zero)"), std::string::npos) << out.str();

    // The same runner takes a second text. The scene with the unknown type gives an error, and
    // scene 0 from the run before stays the active one.
    const ScenarioResult broken = runner.runText(R"([{"load": 2}])", "broken.json");
    ASSERT_TRUE(broken.error);
    EXPECT_NE(broken.error->find("unknown component type \"NoSuchType\""), std::string::npos) << *broken.error;
    EXPECT_EQ(engine.activeScene()->buildIndex(), 0);
    fs::remove_all(dir);
    log::setQuiet(false);
}

TEST(ScenarioRunnerLoad, LoadTakesASceneFileRelativeToTheScenario) {
    log::setQuiet(true);
    const fs::path dir = fs::temp_directory_path() / ("longshot-scenario-file-" + std::to_string(::getpid()));
    // The content folder and the scenario folder lie side by side, and the fixtures exist only
    // under qa, so a path looked up in the content folder would not find them.
    fs::create_directories(dir / "content" / "scenes");
    fs::create_directories(dir / "qa" / "fixtures");
    std::ofstream(dir / "content" / "scenes" / "build.json") << R"(["zero.scene.json"])";
    std::ofstream(dir / "content" / "scenes" / "zero.scene.json") << R"({"scene": "Zero", "objects": []})";
    std::ofstream(dir / "qa" / "fixtures" / "door.scene.json")
        << R"({"scene": "Door", "objects": [{"name": "Manager", "components": [{"type": "ScnManager"}]}]})";
    std::ofstream(dir / "qa" / "fixtures" / "broken.scene.json")
        << R"({"scene": "Broken", "objects": [{"name": "M", "components": [{"type": "NoSuchType"}]}]})";
    const fs::path scenario = dir / "qa" / "door.json";
    // Loads scene 0 first, so that the checks after the run can tell the scene from the file apart
    // from one out of the build list.
    std::ofstream(scenario) << R"([
        {"load": 0},
        {"load": "fixtures/door.scene.json"},
        {"expect": {"component": "ScnManager", "field": "Frames", "equals": 1}},
        {"expect": {"object": "/Manager", "active": true}}
    ])";

    EngineOptions options;
    options.contentDir = dir / "content";
    Engine engine(std::move(options));
    std::ostringstream out;
    ScenarioRunner runner(engine, out);
    // runFile() gives the runner a real path, and "fixtures/door.scene.json" is found next to that
    // file.
    const ScenarioResult r = runner.runFile(scenario);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 2) << out.str();
    EXPECT_EQ(engine.activeScene()->name(), "Door");
    // A scene loaded from a file has no place in the build list and reports -1.
    EXPECT_EQ(engine.activeScene()->buildIndex(), -1);

    // A scene with errors or no file at all stops the file and keeps the current scene.
    for (const char* step : {R"([{"load": "fixtures/broken.scene.json"}])", R"([{"load": "fixtures/absent.scene.json"}])",
                             R"([{"load": "fixtures"}])"}) {
        // bad.json is not written to disk. Its path is passed just so that the relative scene
        // paths start from the qa folder. The last of the three steps names a folder instead of a
        // file.
        const ScenarioResult bad = runner.runText(step, (dir / "qa" / "bad.json").string());
        ASSERT_TRUE(bad.error) << step;
        EXPECT_NE(bad.error->find("the scene did not load"), std::string::npos) << *bad.error;
        EXPECT_EQ(engine.activeScene()->name(), "Door");
    }
    // true is neither a number nor a string, so the step is turned down for its type before any
    // scene is looked for.
    const ScenarioResult typed = runner.runText(R"([{"load": true}])", "typed.json");
    ASSERT_TRUE(typed.error);
    EXPECT_NE(typed.error->find("expected a build index or a scene file path"), std::string::npos) << *typed.error;
    fs::remove_all(dir);
    log::setQuiet(false);
}

// ---- extensions ----------------------------------------------------------------------------------------

TEST_F(ScenarioRunnerTest, StepsAndExpectationsCanBeRegisteredByName) {
    out.str("");
    // Made here and not through run(), which builds a runner of its own that would not have the
    // steps registered below.
    ScenarioRunner runner(engine, out);
    std::vector<std::string> clicks;
    int fileStarts = 0;
    // Clears the clicks at the start of a file, so that one file's clicks do not count in the
    // next.
    runner.onFileStart([&](ScenarioRunner&) { ++fileStarts; clicks.clear(); });
    // The first function carries out the step and the second checks its body. What the check
    // throws is reported with the step's number and name in front, as the last assertion of this
    // test shows.
    runner.registerStep(
        "click", [&](ScenarioRunner&, const json::Value& body) { clicks.push_back(body.asString()); },
        [](ScenarioRunner&, const json::Value& body) {
            if (!body.isString()) throw ScenarioError("expected an object path");
        });
    runner.registerExpectation(
        "clicks",
        [&](ScenarioRunner&, const json::Value& body) {
            const auto want = static_cast<std::size_t>(body.find("clicks")->asInt());
            // A verdict holds whether it passed, the text after "expected" and the text after
            // "seen". A want of 3 with two clicks prints "expected 3 clicks, seen 2".
            return ScenarioRunner::Verdict{clicks.size() == want, std::to_string(want) + " clicks",
                                           std::to_string(clicks.size())};
        },
        [](ScenarioRunner&, const json::Value& body) { ScenarioRunner::checkMembers(body, {"clicks"}, {"object"}); });

    // "object" yields to the other kind, which uses it as its own member.
    const ScenarioResult r = runner.runText(R"([
        {"click": "/Canvas/P0"}, {"click": "/Canvas/P2"},
        {"expect": {"clicks": 2, "object": "/Canvas/P0"}},
        {"expect": {"clicks": 3}}
    ])", "ext.json");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.passed, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(out.str(), "ext.json:4: step 4: expected 3 clicks, seen 2\n");
    EXPECT_EQ(fileStarts, 1);

    const ScenarioResult bad = runner.runText(R"([{"click": 3}])", "ext.json");
    ASSERT_TRUE(bad.error);
    EXPECT_NE(bad.error->find("step 1 (click): expected an object path"), std::string::npos) << *bad.error;
}

TEST_F(ScenarioRunnerTest, ExtensionsReachEveryNewRunner) {
    // The extension is added to the class and not to one runner, so the runner that run() builds
    // afterwards has the step. It stays for later tests in the same process, so its name must not
    // clash with theirs.
    ScenarioRunner::addExtension([](ScenarioRunner& r) {
        r.registerStep("scn_test_noop", [](ScenarioRunner&, const json::Value&) {});
    });
    EXPECT_EQ(run(R"([{"scn_test_noop": null}])").exitCode(), 0);
}

}  // namespace
}  // namespace longshot
