/*
 * Feeds JSON text and files to the scene loader and checks both the objects it builds and the
 * exact wording and position of its errors. The component, record and asset types below are
 * registered under string names, and the JSON refers to them by those names. A fresh content
 * directory for each test supplies prefabs and a data asset, while the asset cache is shared by
 * the process and has to be cleared. Most checks go through two helpers: one returns a scene that
 * is expected to load, the other returns formatted errors. The last test passes scenes on to an
 * Engine to see which callbacks run.
 */
#include "platform/runtime/scene_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// Scenes write these values by their registered names, so "Hide" in the JSON becomes Hide here.
enum class LoaderMode { Idle, Run, Hide };

// A plain record, usable as a list item but neither a component nor a data asset; two error cases
// rely on that refusal.
struct LoaderReward {
    int BonusReward = 0;
    int Xp = 0;
};

// Deriving from Asset lets a file of this type be the target of an AssetRef and gives it the
// assetPath that the good scene checks.
struct LoaderRewards : Asset {
    std::vector<LoaderReward> RewardsList;
};

// Holds a reference one level below the component, so path lookup has to reach into nested records
// and name them in errors, as in "inner.anchor".
struct LoaderInner {
    float weight = 0;
    Ref<SceneObject> anchor;
};

// Derives from Component and not from Behaviour, which is why "enabled" on it is an error. Its
// home reference shows whether a path is resolved from the scene or from a prefab instance.
class LoaderPeer : public Component {
public:
    int hits = 0;
    Ref<SceneObject> home;
    void Hit() { ++hits; }
};

// Gathers many kinds of field in one component, so a single scene can exercise number, vector,
// colour, enum, list, reference, record and event reading. The defaults differ from the values in
// the good scene wherever that test checks them, so a field the loader skipped would show.
class LoaderTarget : public Behaviour {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    Color tint;
    Quat turn{1, 0, 0, 0};
    // Written in JSON as a list of layer numbers, not as the bit value.
    LayerMask mask = 0;
    LoaderMode mode = LoaderMode::Idle;
    std::vector<int> numbers;
    std::array<float, 3> triple{};
    Ref<SceneObject> other;
    std::vector<Ref<SceneObject>> panels;
    Ref<LoaderPeer> peer;
    AssetRef<LoaderRewards> rewards;
    LoaderInner inner;
    // The three lists differ in what they pass on: nothing, an int or a string. The "passArg"
    // error cases depend on that difference.
    EventList onDone;
    EventListT<int> onCount;
    EventListT<std::string> onText;

    int pings = 0;
    // Takes no argument, so giving it an "arg" has to be refused.
    void Ping() { ++pings; }
    // Takes an int, which makes it the operation for the missing, wrong and mismatched argument
    // cases.
    void SetCount(int c) { count = c; }
    void SetLabel(std::string s) { label = std::move(s); }
};

// The strings here are the names used in the JSON and quoted in the expected errors, so renaming
// one means changing the test texts too. Naming Behaviour as the base of LoaderTarget goes with
// its accepting "enabled"; LoaderPeer is registered without it.
LONGSHOT_REGISTER(LoaderTestTypes) {
    registerEnum<LoaderMode>("LoaderMode", {{"Idle", 0}, {"Run", 1}, {"Hide", 2}});
    registerRecord<LoaderReward>("LoaderReward").field("BonusReward", &LoaderReward::BonusReward).field("Xp", &LoaderReward::Xp);
    registerRecord<LoaderRewards>("LoaderRewards").field("RewardsList", &LoaderRewards::RewardsList);
    registerRecord<LoaderInner>("LoaderInner").field("weight", &LoaderInner::weight).field("anchor", &LoaderInner::anchor);
    registerComponent<LoaderPeer>("LoaderPeer").field("hits", &LoaderPeer::hits).field("home", &LoaderPeer::home).op("Hit", &LoaderPeer::Hit);
    registerComponent<LoaderTarget, Behaviour>("LoaderTarget")
        .field("flag", &LoaderTarget::flag)
        .field("count", &LoaderTarget::count)
        .field("speed", &LoaderTarget::speed)
        .field("precise", &LoaderTarget::precise)
        .field("label", &LoaderTarget::label)
        .field("v2", &LoaderTarget::v2)
        .field("v3", &LoaderTarget::v3)
        .field("v4", &LoaderTarget::v4)
        .field("tint", &LoaderTarget::tint)
        .field("turn", &LoaderTarget::turn)
        .field("mask", &LoaderTarget::mask)
        .field("mode", &LoaderTarget::mode)
        .field("numbers", &LoaderTarget::numbers)
        .field("triple", &LoaderTarget::triple)
        .field("other", &LoaderTarget::other)
        .field("panels", &LoaderTarget::panels)
        .field("peer", &LoaderTarget::peer)
        .field("rewards", &LoaderTarget::rewards)
        .field("inner", &LoaderTarget::inner)
        .field("onDone", &LoaderTarget::onDone)
        .field("onCount", &LoaderTarget::onCount)
        .field("onText", &LoaderTarget::onText)
        .op("Ping", &LoaderTarget::Ping)
        .op("SetCount", &LoaderTarget::SetCount)
        .op("SetLabel", &LoaderTarget::SetLabel);
}

// A content directory with a few prefabs and a data asset, fresh for each test.
class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        // The cache belongs to the process and assets are named relative to the content directory.
        // Without clearing it, "assets/rewards.json" from an earlier test could be handed to this
        // one.
        AssetCache::instance().clear();
        // Process id and test name make the directory unique, and removing it first drops
        // leftovers of a run that ended early.
        dir_ = fs::temp_directory_path() / ("longshot-loader-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Paths inside a prefab start at its own root: "/Body" is the child of this soldier and
        // "/" is the soldier itself, wherever the instance ends up in a scene.
        write("prefabs/soldier.prefab.json", R"({"prefab": {
            "name": "Soldier", "layer": 13,
            "components": [{"type": "LoaderTarget", "count": 1, "other": "/Body", "peer": "/Body"}],
            "children": [{"name": "Body", "components": [{"type": "LoaderPeer", "hits": 10, "home": "/"}]}]
        }})");
        // A prefab that instances another and overrides it, raising the hits of the inner Body
        // from 10 to 20.
        write("prefabs/squad.prefab.json", R"({"prefab": {
            "name": "Squad",
            "children": [{"prefab": "prefabs/soldier.prefab.json", "name": "Lead",
                          "overrides": [{"object": "Body", "component": "LoaderPeer", "fields": {"hits": 20}}]}]
        }})");
        // This prefab and the next instance each other. That does no harm to tests that leave them
        // alone, as the cycle is only met when one of them is instanced.
        write("prefabs/a.prefab.json", R"({"prefab": {"name": "A", "children": [
            {"prefab": "prefabs/b.prefab.json", "name": "ToB"}]}})");
        // The indentation of the second line is part of the test. Twelve spaces and {"prefab":
        // with its space take 23 columns, so the path starts at column 24, as the cycle case
        // expects in 2:24.
        write("prefabs/b.prefab.json", R"({"prefab": {"name": "B", "children": [
            {"prefab": "prefabs/a.prefab.json", "name": "Loop"}]}})");
        write("assets/rewards.json", R"({"type": "LoaderRewards", "fields": {
            "RewardsList": [{"BonusReward": 100, "Xp": 5}, {"BonusReward": 250, "Xp": 9}]}})");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the parent folders, so a test can name a new one freely. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before a loader reads it.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel) << text;
    }

    // Gives a new loader for each call, so only the asset cache and the directory carry over from
    // one load to the next.
    SceneLoader loader() const { return SceneLoader(dir_); }

    // For scenes that should load. An error is recorded without ending the test, since a function
    // returning a value cannot use ASSERT; the scene is then null, so callers check it before use.
    std::unique_ptr<Scene> load(const std::string& text) {
        SceneLoadResult r = loader().loadText(text, "t.scene.json");
        EXPECT_TRUE(r.errors.empty()) << formatErrors(r.errors);
        return std::move(r.scene);
    }

    // Formatted errors, with the content directory written as <content>.
    std::vector<std::string> errorsOf(const std::string& text) {
        SceneLoadResult r = loader().loadText(text, "t.scene.json");
        // Holds the loader to a rule: there is a scene exactly when there are no errors, never a
        // partly built one beside a list of problems.
        EXPECT_EQ(r.scene == nullptr, !r.errors.empty());
        std::vector<std::string> out;
        for (auto& e : r.errors) {
            std::string s = e.format();
            // The directory changes with the process and the test, so its quoted path is swapped
            // for a fixed word that expected messages can contain.
            const std::string d = "\"" + dir_.generic_string() + "\"";
            if (auto p = s.find(d); p != std::string::npos) s.replace(p, d.size(), "<content>");
            out.push_back(s);
        }
        return out;
    }

    fs::path dir_;
};

// A scene with one object "A" holding one component, whose keys are `fields`.
std::string withTarget(const std::string& fields, const std::string& more = "") {
    // The text before the fields is 65 characters long, so a field string starting with a comma
    // and a space has its first key at column 68. The expected columns build on this: in "count":
    // "abc" the key and its separator take 9 more, which puts the value at 77. Text in more
    // follows object A, as further objects.
    return R"({"objects": [{"name": "A", "components": [{"type": "LoaderTarget")" + fields + "}]}" + more + "]}";
}

// One row of the table: a label for the trace, the scene text, and the single error it must give,
// compared in full.
struct BrokenScene {
    const char* what;
    std::string text;
    std::string error;
};

TEST_F(SceneLoaderTest, EachBrokenSceneGivesItsError) {
    // Lines and columns count from 1, and the position is that of the offending part: the key for
    // an unknown field, the value for a wrong type, the opening brace of an entry that lacks
    // something. With "onDone" at column 68 the list opens at 78 and its first entry at 79, where
    // the missing argument is reported. Each text may break only one thing, as a second error
    // would fail the comparison.
    const BrokenScene cases[] = {
        {"bad JSON", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
         "t.scene.json:2:15: trailing comma before '}'"},
        {"not a scene", "[1]", "t.scene.json:1:1: expected a scene object {\"scene\": ..., \"objects\": [...]}, found array"},
        {"unknown top key", R"({"objects": [], "objets": 1})",
         "t.scene.json:1:17: unknown key \"objets\" (did you mean \"objects\"?); a scene file has \"scene\" and \"objects\""},
        {"unknown type with suggestion", R"({"objects": [{"name": "A", "components": [{"type": "LoaderTargt"}]}]})",
         "t.scene.json:1:52: /A components[0]: unknown component type \"LoaderTargt\" (did you mean \"LoaderTarget\"?)"},
        {"record is not a component", R"({"objects": [{"name": "A", "components": [{"type": "LoaderReward"}]}]})",
         "t.scene.json:1:52: /A components[0]: \"LoaderReward\" is a record type, not a component type"},
        {"abstract type", R"({"objects": [{"name": "A", "components": [{"type": "Behaviour"}]}]})",
         "t.scene.json:1:52: /A components[0]: component type \"Behaviour\" is abstract and cannot be placed"},
        {"unknown field", withTarget(R"(, "cuont": 1)"),
         "t.scene.json:1:68: /A LoaderTarget: LoaderTarget has no field \"cuont\" (did you mean \"count\"?)"},
        {"enabled on a component", R"({"objects": [{"name": "A", "components": [{"type": "LoaderPeer", "enabled": false}]}]})",
         "t.scene.json:1:66: /A LoaderPeer: \"enabled\" applies to behaviours only; LoaderPeer is not one"},
        {"string for int", withTarget(R"(, "count": "abc")"),
         "t.scene.json:1:77: /A LoaderTarget.count: expected integer, found string \"abc\""},
        {"fraction for int", withTarget(R"(, "count": 2.5)"),
         "t.scene.json:1:77: /A LoaderTarget.count: expected integer, found number 2.5"},
        {"string for float", withTarget(R"(, "speed": "fast")"),
         "t.scene.json:1:77: /A LoaderTarget.speed: expected number, found string \"fast\""},
        {"short vector", withTarget(R"(, "v3": [1, 2])"),
         "t.scene.json:1:74: /A LoaderTarget.v3: expected [x, y, z], found array of 2 items"},
        {"item of a list", withTarget(R"(, "numbers": [1, "two"])"),
         "t.scene.json:1:83: /A LoaderTarget.numbers[1]: expected integer, found string \"two\""},
        {"unknown enum value", withTarget(R"(, "mode": "Runn")"),
         "t.scene.json:1:76: /A LoaderTarget.mode: no value \"Runn\" in LoaderMode (did you mean \"Run\"?)"},
        {"layer out of range", R"({"objects": [{"name": "A", "layer": 40}]})",
         "t.scene.json:1:37: /A: layer: expected an integer 0..31, found number 40"},
        {"layer in a mask out of range", withTarget(R"(, "mask": [0, 32])"),
         "t.scene.json:1:80: /A LoaderTarget.mask[1]: number 32 is out of range 0..31"},
        {"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
         "t.scene.json:1:28: /A: unknown object key \"positon\" (did you mean \"position\"?)"},
        {"bad reference", withTarget(R"(, "other": "/Nope")"),
         "t.scene.json:1:77: /A LoaderTarget.other: no object at \"/Nope\""},
        {"reference to an object without the component", withTarget(R"(, "peer": "/A")"),
         "t.scene.json:1:76: /A LoaderTarget.peer: object \"/A\" has no LoaderPeer component (it has LoaderTarget)"},
        {"reference in a record", withTarget(R"(, "inner": {"anchor": "/B"})"),
         "t.scene.json:1:88: /A LoaderTarget.inner.anchor: no object at \"/B\""},
        {"unknown record field", withTarget(R"(, "inner": {"wieght": 1})"),
         "t.scene.json:1:78: /A LoaderTarget.inner: LoaderInner has no field \"wieght\" (did you mean \"weight\"?)"},
        {"unknown op", withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderTarget", "op": "Pnig"}])"),
         "t.scene.json:1:131: /A LoaderTarget.onDone[0].op: LoaderTarget has no operation \"Pnig\" (did you mean \"Ping\"?)"},
        {"unknown object op", withTarget(R"(, "onDone": [{"target": "/A", "op": "SetActiv", "arg": true}])"),
         "t.scene.json:1:102: /A LoaderTarget.onDone[0].op: objects have no operation \"SetActiv\" (did you mean "
         "\"SetActive\"?); without \"component\" the operation is one of the object's own (SetActive, Destroy, SendMessage)"},
        {"target without the component", withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderPeer", "op": "Hit"}])"),
         "t.scene.json:1:109: /A LoaderTarget.onDone[0].component: object \"/A\" has no LoaderPeer component"},
        {"missing arg", withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderTarget", "op": "SetCount"}])"),
         "t.scene.json:1:79: /A LoaderTarget.onDone[0]: operation \"SetCount\" takes an argument (int): give a fixed "
         "\"arg\" or \"passArg\": true"},
        {"extra arg", withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderTarget", "op": "Ping", "arg": 3}])"),
         "t.scene.json:1:146: /A LoaderTarget.onDone[0].arg: operation \"Ping\" takes no argument, found number 3"},
        {"wrong arg type", withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderTarget", "op": "SetCount", "arg": "x"}])"),
         "t.scene.json:1:150: /A LoaderTarget.onDone[0].arg: expected integer, found string \"x\""},
        {"passArg on a list that passes nothing",
         withTarget(R"(, "onDone": [{"target": "/A", "component": "LoaderTarget", "op": "SetCount", "passArg": true}])"),
         "t.scene.json:1:154: /A LoaderTarget.onDone[0].passArg: this event list passes no argument; give a fixed \"arg\" instead"},
        {"passArg of another type",
         withTarget(R"(, "onText": [{"target": "/A", "component": "LoaderTarget", "op": "SetCount", "passArg": true}])"),
         "t.scene.json:1:154: /A LoaderTarget.onText[0].passArg: this event list passes string, but operation \"SetCount\" takes int"},
        {"arg and passArg", withTarget(R"(, "onCount": [{"target": "/A", "component": "LoaderTarget", "op": "SetCount", "arg": 1, "passArg": true}])"),
         "t.scene.json:1:151: /A LoaderTarget.onCount[0].arg: give either \"arg\" or \"passArg\": true, not both"},
        {"entry without target", withTarget(R"(, "onDone": [{"op": "Destroy"}])"),
         "t.scene.json:1:79: /A LoaderTarget.onDone[0]: missing \"target\" (the path of the object to call)"},
        {"array of wrong length", withTarget(R"(, "triple": [1, 2])"),
         "t.scene.json:1:78: /A LoaderTarget.triple: expected exactly 3 items, found 2"},
        {"bad colour string", withTarget(R"(, "tint": "#12345")"),
         "t.scene.json:1:76: /A LoaderTarget.tint: expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\" / "
         "\"#RRGGBBAA\", found string \"#12345\""},
        {"colour component above 1", withTarget(R"(, "tint": [1, 2, 0])"),
         "t.scene.json:1:80: /A LoaderTarget.tint[1]: colour components are 0..1, found number 2"},
        {"missing prefab file", R"({"objects": [{"prefab": "prefabs/none.prefab.json", "name": "E"}]})",
         "t.scene.json:1:25: /E: cannot open prefab \"prefabs/none.prefab.json\": no such file in the content directory <content>"},
        {"prefab path through a file", R"({"objects": [{"prefab": "prefabs/a.prefab.json/x.json", "name": "E"}]})",
         "t.scene.json:1:25: /E: cannot open prefab \"prefabs/a.prefab.json/x.json\": no such file in the content directory <content>"},
        {"prefab outside the content directory", R"({"objects": [{"prefab": "../x.prefab.json", "name": "E"}]})",
         "t.scene.json:1:25: /E: prefab \"../x.prefab.json\": expected a path relative to the content directory, inside it"},
        {"prefab cycle", R"({"objects": [{"prefab": "prefabs/a.prefab.json", "name": "E"}]})",
         "prefabs/b.prefab.json:2:24: /Loop: prefab cycle: prefabs/a.prefab.json -> prefabs/b.prefab.json -> prefabs/a.prefab.json"},
        {"bad override path",
         R"({"objects": [{"prefab": "prefabs/soldier.prefab.json", "name": "E", "overrides": [{"object": "Bdy", "component": "LoaderPeer", "fields": {"hits": 3}}]}]})",
         "t.scene.json:1:94: /E overrides[0]: no object \"Bdy\" in prefab \"prefabs/soldier.prefab.json\" (did you mean \"Body\"?)"},
        {"override of a missing component",
         R"({"objects": [{"prefab": "prefabs/soldier.prefab.json", "name": "E", "overrides": [{"object": "Body", "component": "LoaderTarget", "fields": {"count": 3}}]}]})",
         "t.scene.json:1:115: /E overrides[0]: object \"/E/Body\" has no LoaderTarget component"},
        {"override of an unknown field",
         R"({"objects": [{"prefab": "prefabs/soldier.prefab.json", "name": "E", "overrides": [{"object": "Body", "component": "LoaderPeer", "fields": {"hit": 3}}]}]})",
         "t.scene.json:1:140: /E/Body LoaderPeer: LoaderPeer has no field \"hit\" (did you mean \"hits\"?)"},
        {"override with a wrong value",
         R"({"objects": [{"prefab": "prefabs/soldier.prefab.json", "name": "E", "overrides": [{"object": "Body", "component": "LoaderPeer", "fields": {"hits": true}}]}]})",
         "t.scene.json:1:148: /E/Body LoaderPeer.hits: expected integer, found bool true"},
        {"missing data asset", withTarget(R"(, "rewards": "assets/none.json")"),
         "t.scene.json:1:79: /A LoaderTarget.rewards: cannot load asset \"assets/none.json\": no such file in the content directory <content>"},
    };
    for (const auto& c : cases) {
        // Adds the label to a failure, since all rows share the same check below.
        SCOPED_TRACE(c.what);
        // Comparing whole lists also catches extra errors that follow from the first one.
        EXPECT_EQ(errorsOf(c.text), std::vector<std::string>{c.error});
    }
}

TEST_F(SceneLoaderTest, ReportsEveryErrorTogetherInFileOrder) {
    const std::string text = R"({"objects": [
  {"name": "A", "layer": -1, "components": [
    {"type": "LoaderTarget", "count": "x", "other": "/Missing", "v2": [1]},
    {"type": "Nope"}
  ]},
  {"name": "B", "children": [{"name": "C", "active": 1}]}
]})";
    EXPECT_EQ(errorsOf(text), (std::vector<std::string>{
                                  "t.scene.json:2:26: /A: layer: expected an integer 0..31, found number -1",
                                  "t.scene.json:3:39: /A LoaderTarget.count: expected integer, found string \"x\"",
                                  "t.scene.json:3:71: /A LoaderTarget.v2: expected [x, y], found array of 1 items",
                                  "t.scene.json:4:14: /A components[1]: unknown component type \"Nope\"",
                                  "t.scene.json:6:54: /B/C: active: expected bool, found number 1",
                                  "t.scene.json:3:53: /A LoaderTarget.other: no object at \"/Missing\"",
                              }));
}

TEST_F(SceneLoaderTest, ProblemsInAPrefabAreReportedOnceInThePrefabFile) {
    // The value "many" starts at column 72 of this one-line file. The prefab root has no scene
    // path of its own here, so the message calls it "/".
    write("prefabs/broken.prefab.json", "{\"prefab\": {\"name\": \"X\", \"components\": [{\"type\": \"LoaderPeer\", \"hits\": \"many\"}]}}");
    // Two instances of the same broken prefab must yield one error, placed in the prefab file and
    // not at either use.
    EXPECT_EQ(errorsOf(R"({"objects": [{"prefab": "prefabs/broken.prefab.json"}, {"prefab": "prefabs/broken.prefab.json"}]})"),
              std::vector<std::string>{"prefabs/broken.prefab.json:1:72: / LoaderPeer.hits: expected integer, found string \"many\""});
}

TEST_F(SceneLoaderTest, GoodSceneReadsBackWithForwardReferencesPrefabsAndOverrides) {
    // One scene covers what should work together: references to objects further down, a null list
    // item, event lists, and prefabs used plain, overridden and nested. The text also holds a //
    // comment, which the parser has to accept.
    auto scene = load(R"({
  "scene": "Good",
  "objects": [
    {"name": "Manager", "tag": "GameController", "layer": 5, "position": [1, 2, 3], "rotation": [0, 90, 0],
     "scale": [2, 2, 2], "persistent": true,
     "components": [{
       "type": "LoaderTarget", "enabled": false,
       "flag": true, "count": 7, "speed": 1.5, "precise": 0.25, "label": "hi",
       "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "tint": "#FF000080", "turn": [0, 0, 0, 1],
       "mask": [0, 13], "mode": "Hide", "numbers": [3, 1, 2], "triple": [0.5, 1, 1.5],
       "other": "/Later/Deep",                           // forward: defined below
       "panels": ["/Later", null, "/Manager"],
       "peer": "/Later/Deep",
       "rewards": "assets/rewards.json",
       "inner": {"weight": 2, "anchor": "/Later"},
       "onDone": [
         {"target": "/Later/Deep", "component": "LoaderPeer", "op": "Hit"},
         {"target": "/Later", "op": "SetActive", "arg": false},
         {"target": "/Manager", "component": "LoaderTarget", "op": "SetLabel", "arg": "done"}
       ],
       "onCount": [{"target": "/Manager", "component": "LoaderTarget", "op": "SetCount", "passArg": true}]
     }]},
    {"name": "Later", "active": true, "children": [{"name": "Deep", "components": [{"type": "LoaderPeer"}]}]},
    {"prefab": "prefabs/soldier.prefab.json", "name": "Enemy1", "position": [3, 0, 10],
     "overrides": [{"object": "Body", "component": "LoaderPeer", "fields": {"hits": 50, "home": "/Later"}},
                   {"component": "LoaderTarget", "fields": {"count": 9}}],
     "children": [{"name": "Extra", "components": [{"type": "LoaderPeer", "home": "/Enemy1/Body"}]}]},
    {"prefab": "prefabs/soldier.prefab.json"},
    {"prefab": "prefabs/squad.prefab.json", "name": "Squad1"}
  ]
})");
    // The helper returns null after an error, and everything below follows this pointer.
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->name(), "Good");
    // Manager, Later, Enemy1, the unnamed soldier and Squad1; children are not counted.
    ASSERT_EQ(scene->roots().size(), 5u);

    SceneObject* m = scene->find("/Manager");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->tag, "GameController");
    EXPECT_EQ(m->layer, 5);
    EXPECT_TRUE(m->persistent);
    EXPECT_EQ(m->transform().localPosition(), Vec3(1, 2, 3));
    // The angle is read back through the transform's rotation, so it is compared with a tolerance.
    EXPECT_NEAR(m->transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(m->transform().localScale(), Vec3(2, 2, 2));
    EXPECT_FALSE(m->activeInHierarchy());  // detached: nothing runs before activation

    auto* t = m->getComponent<LoaderTarget>();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->enabled());
    EXPECT_TRUE(t->flag);
    EXPECT_EQ(t->count, 7);
    EXPECT_FLOAT_EQ(t->speed, 1.5f);
    EXPECT_DOUBLE_EQ(t->precise, 0.25);
    EXPECT_EQ(t->label, "hi");
    EXPECT_EQ(t->v4, Vec4(1, 2, 3, 4));
    // The last two digits of the colour are alpha: hex 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(t->tint.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(t->tint.r, 1.0f);
    // The list [0, 13] sets one bit for each layer named in it.
    EXPECT_EQ(t->mask, layerBit(0) | layerBit(13));
    EXPECT_EQ(t->mode, LoaderMode::Hide);
    EXPECT_EQ(t->numbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(t->triple[2], 1.5f);

    SceneObject* later = scene->find("/Later");
    SceneObject* deep = scene->find("/Later/Deep");
    EXPECT_EQ(t->other.get(), deep);
    ASSERT_EQ(t->panels.size(), 3u);
    EXPECT_EQ(t->panels[0].get(), later);
    // A null item keeps its place in the list, so "/Manager" stays at index 2.
    EXPECT_EQ(t->panels[1].get(), nullptr);
    EXPECT_EQ(t->panels[2].get(), m);
    // The JSON gives the path of an object, but the field refers to a component, so the loader
    // picks the LoaderPeer on that object.
    EXPECT_EQ(t->peer.get(), deep->getComponent<LoaderPeer>());
    EXPECT_EQ(t->inner.anchor.get(), later);
    EXPECT_EQ(t->inner.weight, 2.0f);
    ASSERT_TRUE(t->rewards);
    ASSERT_EQ(t->rewards->RewardsList.size(), 2u);
    EXPECT_EQ(t->rewards->RewardsList[1].BonusReward, 250);
    EXPECT_EQ(t->rewards->assetPath, "assets/rewards.json");

    // Event lists call what they name, in order.
    t->onDone.invoke();
    // Deep starts with the default of 0 hits, so 1 means the first entry ran exactly once.
    EXPECT_EQ(deep->getComponent<LoaderPeer>()->hits, 1);
    // Checks the object's own flag, because in a scene that is not yet activated nothing is active
    // in the hierarchy and that test would pass without the call.
    EXPECT_FALSE(later->activeSelf());
    EXPECT_EQ(t->label, "done");
    t->onCount.invoke(42);
    // With "passArg" the 42 given to invoke reaches SetCount and replaces the 7 from the file.
    EXPECT_EQ(t->count, 42);

    // Prefab instances: references inside the prefab resolve inside each instance.
    SceneObject* e1 = scene->find("/Enemy1");
    ASSERT_TRUE(e1);
    // The layer comes from the prefab, as the instance gives none, while the position below comes
    // from the scene.
    EXPECT_EQ(e1->layer, 13);
    EXPECT_EQ(e1->transform().localPosition(), Vec3(3, 0, 10));
    auto* e1t = e1->getComponent<LoaderTarget>();
    // This override has no "object", so it applies to the instance root and changes the count from
    // 1 to 9.
    EXPECT_EQ(e1t->count, 9);
    // The "/Body" written in the prefab became "/Enemy1/Body", not a root object called Body.
    EXPECT_EQ(e1t->other.get(), scene->find("/Enemy1/Body"));
    auto* e1body = scene->find("/Enemy1/Body")->getComponent<LoaderPeer>();
    EXPECT_EQ(e1t->peer.get(), e1body);
    EXPECT_EQ(e1body->hits, 50);
    EXPECT_EQ(e1body->home.get(), later);  // override paths are the scene's
    // A child added by the scene is not part of the prefab, so its path is read from the scene
    // root too.
    EXPECT_EQ(scene->find("/Enemy1/Extra")->getComponent<LoaderPeer>()->home.get(), scene->find("/Enemy1/Body"));

    // The fourth root is the instance without a name, which takes the name from its prefab.
    SceneObject* plain = scene->roots()[3].get();
    EXPECT_EQ(plain->name, "Soldier");
    auto* plainBody = plain->findChild("Body")->getComponent<LoaderPeer>();
    // Still the prefab's 10 and, below, its count of 1: the overrides on Enemy1 must not reach
    // another instance of the same prefab.
    EXPECT_EQ(plainBody->hits, 10);
    EXPECT_EQ(plainBody->home.get(), plain);  // "/" is the instance root
    EXPECT_EQ(plain->getComponent<LoaderTarget>()->count, 1);

    // A prefab instancing another, with the inner prefab's override.
    SceneObject* lead = scene->find("/Squad1/Lead");
    ASSERT_TRUE(lead);
    // The override sits in the squad prefab, so the scene gets 20 here without mentioning it.
    EXPECT_EQ(lead->findChild("Body")->getComponent<LoaderPeer>()->hits, 20);
    // With two prefabs nested, "/Body" belongs to the inner one and is looked up below Lead, not
    // below Squad1.
    EXPECT_EQ(lead->getComponent<LoaderTarget>()->other.get(), lead->findChild("Body"));
}

TEST_F(SceneLoaderTest, DuplicateNamesAreFineAndPathsFindTheFirst) {
    auto scene = load(R"({"objects": [
        {"name": "Twin", "components": [{"type": "LoaderPeer", "hits": 1}]},
        {"name": "Twin", "components": [{"type": "LoaderPeer", "hits": 2}]},
        {"name": "R", "components": [{"type": "LoaderTarget", "other": "/Twin"}]}]})");
    ASSERT_TRUE(scene);
    // Compares addresses, so the second Twin cannot pass for the first.
    EXPECT_EQ(scene->find("/R")->getComponent<LoaderTarget>()->other.get(), scene->roots()[0].get());
}

TEST_F(SceneLoaderTest, DataAssetsAreSharedThroughTheCache) {
    auto scene = load(R"({"objects": [
        {"name": "A", "components": [{"type": "LoaderTarget", "rewards": "assets/rewards.json"}]},
        {"name": "B", "components": [{"type": "LoaderTarget", "rewards": "assets/./rewards.json"}]}]})");
    ASSERT_TRUE(scene);
    // Both components must hold the same object, although one path contains "./": the two
    // spellings have to lead to one cache entry.
    EXPECT_EQ(scene->find("/A")->getComponent<LoaderTarget>()->rewards.get(),
              scene->find("/B")->getComponent<LoaderTarget>()->rewards.get());
}

TEST_F(SceneLoaderTest, BrokenDataAssetsSayWhatIsWrongInsideThem) {
    struct Case {
        const char* what;
        std::string asset;
        std::string error;
    };
    const Case cases[] = {
        {"unknown type", R"({"type": "LoaderReward", "fields": {}})",
         "assets/x.json:1:10: \"LoaderReward\" is not a data asset type (did you mean \"LoaderRewards\"?)"},
        {"bad field value", R"({"type": "LoaderRewards", "fields": {"RewardsList": [{"Xp": "a"}]}})",
         "assets/x.json:1:61: LoaderRewards.RewardsList[0].Xp: expected integer, found string \"a\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same file name, so an entry left from the first could hide the text
        // written for the second.
        AssetCache::instance().clear();
        write("assets/x.json", c.asset);
        // The message carries two positions: 1:79 is where the scene names the asset, and the one
        // after the colon lies inside the asset file.
        EXPECT_EQ(errorsOf(withTarget(R"(, "rewards": "assets/x.json")")),
                  std::vector<std::string>{"t.scene.json:1:79: /A LoaderTarget.rewards: cannot load asset \"assets/x.json\": " + c.error});
        // Checking the asset file directly, with no scene around it, must find the same single
        // problem.
        EXPECT_EQ(loader().validateFile(dir_ / "assets/x.json").size(), 1u);
    }
}

TEST_F(SceneLoaderTest, ValidatesPrefabFilesWithPathsFromTheirRoot) {
    // The reference is well formed but leads nowhere, so validating a prefab has to include
    // looking up its paths, not just reading its values.
    write("prefabs/bad.prefab.json", R"({"prefab": {"name": "P", "components": [{"type": "LoaderTarget", "other": "/Nope"}]}})");
    std::vector<std::string> got;
    for (auto& e : loader().validateFile(dir_ / "prefabs/bad.prefab.json")) got.push_back(e.format());
    EXPECT_EQ(got, std::vector<std::string>{"prefabs/bad.prefab.json:1:75: / LoaderTarget.other: no object at \"/Nope\""});
    EXPECT_TRUE(loader().validateFile(dir_ / "prefabs/soldier.prefab.json").empty());
    // The same call accepts a data asset, so the caller does not have to say which kind of file it
    // is.
    EXPECT_TRUE(loader().validateFile(dir_ / "assets/rewards.json").empty());
}

TEST_F(SceneLoaderTest, LoadsFilesAndNamesThemFromTheContentDirectory) {
    write("scenes/one.scene.json", R"({"objects": [{"name": "A", "layer": 99}]})");
    // The full path goes in, yet the error below starts with "scenes/", relative to the content
    // directory.
    SceneLoadResult r = loader().loadFile(dir_ / "scenes/one.scene.json");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].format(), "scenes/one.scene.json:1:37: /A: layer: expected an integer 0..31, found number 99");
    SceneLoadResult missing = loader().loadFile(dir_ / "scenes/none.scene.json");
    ASSERT_EQ(missing.errors.size(), 1u);
    // A file that cannot be opened has no line or column, so the message goes from the name
    // straight to the reason.
    EXPECT_EQ(missing.errors[0].format(), "scenes/none.scene.json: cannot open scene file: no such file");
}

TEST_F(SceneLoaderTest, ReportsProgressUpToOne) {
    std::string objects;
    // The comma goes before each object but the first, giving {"name": "O0"},{"name": "O1"} and so
    // on up to O19.
    for (int i = 0; i < 20; ++i) objects += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + R"("})";
    // Kept in a variable because the callback has to be set on the same loader that then does the
    // loading.
    SceneLoader l = loader();
    std::vector<float> seen;
    l.progress = [&](float p) { seen.push_back(p); };
    SceneLoadResult r = l.loadText(R"({"objects": [)" + objects + "]}", "p.scene.json");
    ASSERT_TRUE(r.scene);
    // More than two reports means at least one between the opening 0 and the closing 1.
    ASSERT_GT(seen.size(), 2u);
    // Equal neighbours are allowed; progress just must not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
}

// Activation of a loaded scene: creation then enabled in file order, and a scene with errors
// never runs anything.
class LoaderProbe : public Behaviour {
public:
    // A registered field of the component, separate from the name of the object that holds it; it
    // labels the events.
    std::string name;
    // Shared by all probes, so one list shows the order across objects. It outlives a test and has
    // to be cleared before use.
    inline static std::vector<std::string> events;

protected:
    void awake() override { events.push_back(name + ".awake"); }
    void onEnable() override { events.push_back(name + ".enable"); }
    void start() override { events.push_back(name + ".start"); }
};
LONGSHOT_REGISTER(LoaderProbeType) { registerComponent<LoaderProbe, Behaviour>("LoaderProbe").field("name", &LoaderProbe::name); }

TEST_F(SceneLoaderTest, ActivatedSceneRunsInFileOrderAndBrokenOnesNever) {
    LoaderProbe::events.clear();
    Engine e;
    e.loadSceneText(R"({"objects": [
        {"name": "A", "components": [{"type": "LoaderProbe", "name": "a"}]},
        {"name": "B", "active": false, "components": [{"type": "LoaderProbe", "name": "b"}]},
        {"name": "C", "children": [{"name": "D", "components": [{"type": "LoaderProbe", "name": "d", "enabled": false}]}]}]})");
    e.runFrames(1);
    // A is awake and enabled before D is touched. B is inactive and stays silent, while D's object
    // is active but its behaviour is disabled, so it awakes without being enabled or started. The
    // start of A comes last, after both awakes.
    EXPECT_EQ(LoaderProbe::events, (std::vector<std::string>{"a.awake", "a.enable", "d.awake", "a.start"}));

    LoaderProbe::events.clear();
    // A number for the string field makes the load fail, and loading text reports that by
    // throwing.
    EXPECT_THROW(e.loadSceneText(R"({"objects": [{"name": "X", "components": [{"type": "LoaderProbe", "name": 1}]}]})"),
                 std::runtime_error);
    // The extra frame would bring out callbacks left waiting by the failed load. Probes from the
    // first scene cannot disturb this check, as A has already started and the class has no update
    // hook.
    e.runFrames(1);
    EXPECT_TRUE(LoaderProbe::events.empty());
}

}  // namespace
}  // namespace longshot
