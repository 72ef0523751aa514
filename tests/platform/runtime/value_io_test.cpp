/*
 * Checks how JSON text is converted to and from reflected C++ fields, and how those fields are
 * found by path. The test types are registered under string names, and the tests reach them
 * through those names, so the path goes from name to type descriptor and address, and from there
 * through fromJson or toJson. Problems come back as text, with the empty string meaning success,
 * so the error tables compare whole messages. The fixture builds a fresh scene for each test,
 * while the tests at the end need no scene and call the helper functions directly.
 */
#include "platform/runtime/value_io.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/runtime/registry.h"
#include "platform/runtime/scene.h"

namespace longshot {
namespace {

// The values start at 1, so 0 and 3 are numbers without a name. The error table below uses 3 for
// that reason.
enum class ValueIoSide { Left = 1, Right = 2 };

// A plain record used as a list item inside an asset. It lets a path go through an asset
// reference, an index and a field in one expression.
struct ValueIoRow {
    int BonusReward = 0;
    int Xp = 0;
};
// Being an Asset, it is written by its assetPath when a field refers to it, not by its contents.
struct ValueIoTable : Asset {
    std::vector<ValueIoRow> RewardsList;
};
// Mixes plain values with an object reference, so that a nested problem has a position to report,
// such as "[0].key" for the first item of a list.
struct ValueIoPair {
    std::string key;
    float weight = 0;
    Ref<SceneObject> where;
};

// The component that references and operations point at. Its starting value of 3 hits is what the
// path tests expect to read through "peer.hits" and "obj.ValueIoPeer.hits".
class ValueIoPeer : public Component {
public:
    int hits = 3;
    ValueIoPair pair;
    void Hit() {}
};

// Holds one field for each kind of value the conversion is tested with. A new kind needs a member
// here, a field line in the registration below and a row in the round trip table.
class ValueIoProbe : public Behaviour {
public:
    bool b = false;
    int i = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    Color c;
    Quat q{1, 0, 0, 0};
    LayerMask mask = 0;
    ValueIoSide side = ValueIoSide::Left;
    std::vector<int> ints;
    std::array<int, 2> two{};
    ValueIoPair pair;
    std::vector<ValueIoPair> pairs;
    Ref<SceneObject> obj;
    std::vector<Ref<SceneObject>> Panel_Refrences;
    Ref<ValueIoPeer> peer;
    AssetRef<ValueIoTable> RewardData;
    EventList done;
    EventListT<float> amount;

    // Take, Pick and Aim have empty bodies because only their parameter types matter: a number, an
    // enum and a component pointer each convert by a different rule.
    void Take(float) {}
    void Pick(ValueIoSide) {}
    void Aim(ValueIoPeer*) {}
};

// The strings given here are the names that JSON keys, field paths and error messages use.
// Renaming one breaks the expected texts in the tables below even if the C++ member keeps its
// name.
LONGSHOT_REGISTER(ValueIoTestTypes) {
    registerEnum<ValueIoSide>("ValueIoSide", {{"Left", 1}, {"Right", 2}});
    registerRecord<ValueIoRow>("ValueIoRow").field("BonusReward", &ValueIoRow::BonusReward).field("Xp", &ValueIoRow::Xp);
    registerRecord<ValueIoTable>("ValueIoTable").field("RewardsList", &ValueIoTable::RewardsList);
    registerRecord<ValueIoPair>("ValueIoPair")
        .field("key", &ValueIoPair::key)
        .field("weight", &ValueIoPair::weight)
        .field("where", &ValueIoPair::where);
    // Hit is registered without a parameter, so an event entry that calls it needs neither "arg"
    // nor "passArg".
    registerComponent<ValueIoPeer>("ValueIoPeer").field("hits", &ValueIoPeer::hits).field("pair", &ValueIoPeer::pair).op("Hit", &ValueIoPeer::Hit);
    registerComponent<ValueIoProbe, Behaviour>("ValueIoProbe")
        .field("b", &ValueIoProbe::b)
        .field("i", &ValueIoProbe::i)
        .field("f", &ValueIoProbe::f)
        .field("d", &ValueIoProbe::d)
        .field("s", &ValueIoProbe::s)
        .field("v2", &ValueIoProbe::v2)
        .field("v3", &ValueIoProbe::v3)
        .field("v4", &ValueIoProbe::v4)
        .field("c", &ValueIoProbe::c)
        .field("q", &ValueIoProbe::q)
        .field("mask", &ValueIoProbe::mask)
        .field("side", &ValueIoProbe::side)
        .field("ints", &ValueIoProbe::ints)
        .field("two", &ValueIoProbe::two)
        .field("pair", &ValueIoProbe::pair)
        .field("pairs", &ValueIoProbe::pairs)
        .field("obj", &ValueIoProbe::obj)
        .field("Panel_Refrences", &ValueIoProbe::Panel_Refrences)
        .field("peer", &ValueIoProbe::peer)
        .field("RewardData", &ValueIoProbe::RewardData)
        .field("done", &ValueIoProbe::done)
        .field("amount", &ValueIoProbe::amount)
        .op("Take", &ValueIoProbe::Take)
        .op("Pick", &ValueIoProbe::Pick)
        .op("Aim", &ValueIoProbe::Aim);
}

// A syntax error marks the test as failed but doesn't stop it. The caller then goes on with a
// default Value, which is why the offending text is added to the failure message.
json::Value parsed(std::string_view text) {
    json::ParseResult r = json::parse(text);
    EXPECT_TRUE(r) << text;
    return r ? *r.value : json::Value();
}

// A small scene: /Root with a probe, /Root/Child and /Other with a peer each.
class ValueIoTest : public ::testing::Test {
protected:
    // The probe sits on /Root and the peer on /Other, while /Root/Child gets no component. The
    // error cases need an object that exists but lacks the component asked for.
    ValueIoTest() {
        root = scene.createObject("Root");
        child = scene.createObject("Child", root);
        other = scene.createObject("Other");
        probe = root->addComponent<ValueIoProbe>();
        peer = other->addComponent<ValueIoPeer>();
        // Looks the path up when it is called, not when it is created, so objects that a test adds
        // later can be found as well.
        refs = [this](std::string_view p) { return scene.find(p); };
    }

    // Turns a field name into the type descriptor and address of the live member in the probe.
    // What set writes can therefore be checked either through get or directly on probe.
    FieldTarget field(const std::string& name) {
        std::string error;
        auto t = resolveFieldPath(*probe, name, error);
        EXPECT_TRUE(t) << error;
        return *t;
    }
    // Returns the problem text of the conversion, which is empty when the value was accepted.
    std::string set(const std::string& name, std::string_view text) {
        FieldTarget t = field(name);
        return fromJson(*t.type, t.addr, parsed(text), refs);
    }
    // Gives compact JSON without spaces after commas or colons, so expected texts have to be
    // written that way too.
    std::string get(const std::string& name) {
        FieldTarget t = field(name);
        return json::dump(toJson(*t.type, t.addr));
    }

    // Declared before refs, whose lambda searches it, so it is constructed earlier and destroyed
    // later than the resolver.
    Scene scene{"ValueIo"};
    SceneObject* root;
    SceneObject* child;
    SceneObject* other;
    ValueIoProbe* probe;
    ValueIoPeer* peer;
    RefResolver refs;
};

// In the round trip test, out is the JSON expected back. In the error test it is the expected
// problem text instead.
struct RoundTrip {
    std::string field, in, out;
};

TEST_F(ValueIoTest, EveryKindReadsAndWritesBack) {
    // The input may use a looser form than the output. Whole numbers in float fields come back as
    // "3.0", a colour without alpha gets 1, and hex 80 is 128 / 255 = 0.5019608. A mask list names
    // bit positions, so [0, 13] is 1 + 8192 = 8193, and 4294967295 shows that all 32 bits survive.
    // The quaternion of length 2 comes back with length 1. List items that leave fields out show
    // the record's defaults.
    const RoundTrip cases[] = {
        {"b", "true", "true"},
        {"i", "-7", "-7"},
        {"f", "0.1", "0.1"},
        {"f", "3", "3.0"},
        {"d", "0.125", "0.125"},
        {"s", R"("héllo")", R"("héllo")"},
        {"v2", "[1, 2]", "[1.0,2.0]"},
        {"v3", "[1, 2.5, -3]", "[1.0,2.5,-3.0]"},
        {"v4", "[1, 2, 3, 4]", "[1.0,2.0,3.0,4.0]"},
        {"c", "[1, 0.5, 0]", "[1.0,0.5,0.0,1.0]"},
        {"c", R"("#FF0000")", "[1.0,0.0,0.0,1.0]"},
        {"c", R"("#00ff0080")", "[0.0,1.0,0.0,0.5019608]"},
        {"q", "[0, 0, 0, 2]", "[0.0,0.0,0.0,1.0]"},
        {"mask", "5", "5"},
        {"mask", "[0, 13]", "8193"},
        {"mask", "4294967295", "4294967295"},
        {"side", R"("Right")", R"("Right")"},
        {"side", "1", R"("Left")"},
        {"ints", "[3, 2, 1]", "[3,2,1]"},
        {"ints", "[]", "[]"},
        {"two", "[4, 5]", "[4,5]"},
        {"pair", R"({"key": "k", "weight": 2, "where": "/Root/Child"})", R"({"key":"k","weight":2.0,"where":"/Root/Child"})"},
        {"pairs", R"([{"key": "a"}, {"where": "/Other"}])",
         R"([{"key":"a","weight":0.0,"where":null},{"key":"","weight":0.0,"where":"/Other"}])"},
        {"obj", R"("/Root/Child")", R"("/Root/Child")"},
        {"obj", "null", "null"},
        {"Panel_Refrences", R"(["/Other", null, "/Root"])", R"(["/Other",null,"/Root"])"},
        {"peer", R"("/Other")", R"("/Other")"},
        {"RewardData", "null", "null"},
        {"done", R"([{"target": "/Other", "component": "ValueIoPeer", "op": "Hit"}, {"target": "/Root/Child", "op": "SetActive", "arg": false}])",
         R"([{"target":"/Other","component":"ValueIoPeer","op":"Hit"},{"target":"/Root/Child","op":"SetActive","arg":false}])"},
        {"amount", R"([{"target": "/Root", "component": "ValueIoProbe", "op": "Take", "passArg": true}])",
         R"([{"target":"/Root","component":"ValueIoProbe","op":"Take","passArg":true}])"},
    };
    // The cases share one probe, so each starts from what the previous one left in the same field.
    // For example, the empty list must clear the three numbers set just before it.
    for (auto& c : cases) {
        SCOPED_TRACE(c.field + " = " + c.in);
        EXPECT_EQ(set(c.field, c.in), "");
        EXPECT_EQ(get(c.field), c.out);
        // What is written reads back to the same value.
        EXPECT_EQ(set(c.field, c.out), "");
        EXPECT_EQ(get(c.field), c.out);
    }
}

TEST_F(ValueIoTest, ARecordObjectSetsOnlyTheFieldsItNames) {
    ASSERT_EQ(set("pair", R"({"key": "k", "weight": 2})"), "");
    // Names only the weight. The key set by the first call has to survive, which it wouldn't if
    // the record were reset before reading.
    ASSERT_EQ(set("pair", R"({"weight": 5})"), "");
    EXPECT_EQ(probe->pair.key, "k");
    EXPECT_EQ(probe->pair.weight, 5.0f);
}

TEST_F(ValueIoTest, ProblemsSayWhereBelowTheValueAndWhatWasFound) {
    // Positions below the value come first, as in "[1]: ...", and a problem with the value itself
    // has no prefix. Several problems are joined by "; ", as the last case shows with its unknown
    // key and its unknown operation. 3000000000 is a valid JSON number but exceeds the int limit
    // of 2147483647.
    const RoundTrip cases[] = {
        {"i", "3000000000", "number 3000000000 is out of range -2147483648..2147483647"},
        {"f", "1e300", "number 1e+300 is out of range for float"},
        {"ints", "[1, true, 3]", "[1]: expected integer, found bool true"},
        {"two", "[1, 2, 3]", "expected exactly 2 items, found 3"},
        {"pairs", R"([{"key": 1}])", "[0].key: expected string, found number 1"},
        {"pair", R"({"keys": "x"})", "ValueIoPair has no field \"keys\" (did you mean \"key\"?)"},
        {"side", R"("Up")", "no value \"Up\" in ValueIoSide"},
        {"side", "3", "ValueIoSide has no value 3"},
        {"q", "[0, 0, 0, 0]", "a quaternion must not be zero"},
        {"c", R"("#GG0000")", "expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\" / \"#RRGGBBAA\", found string \"#GG0000\""},
        {"peer", R"("/Root/Child")", "object \"/Root/Child\" has no ValueIoPeer component (it has none)"},
        {"obj", "3", "expected an object path (string) or null, found number 3"},
        {"done", R"([{"target": "/Other", "op": "Hit", "extra": 1}])",
         "[0]: unknown entry key \"extra\"; [0].op: objects have no operation \"Hit\"; without \"component\" the operation is "
         "one of the object's own (SetActive, Destroy, SendMessage)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.field + " = " + c.in);
        EXPECT_EQ(set(c.field, c.in), c.out);
    }
}

TEST_F(ValueIoTest, ResolvesDottedPathsThroughReferencesRecordsAssetsAndLists) {
    auto table = std::make_shared<ValueIoTable>();
    table->assetPath = "assets/table.json";
    table->RewardsList = {{10, 1}, {20, 2}, {30, 3}};
    // The reference shares ownership with the local table pointer, so the write made through a
    // path further down can be checked on table itself.
    probe->RewardData.reset(table);
    probe->peer.reset(peer);
    probe->obj.reset(other);
    // The null in the middle serves two purposes: it must be written as null within the list, and
    // going on through it must be refused.
    probe->Panel_Refrences = {root, nullptr, child};
    probe->pairs = {{"a", 1, nullptr}, {"b", 2, child}};
    peer->pair.key = "inner";

    struct Case {
        std::string path, value;
    };
    // An index or a dot continues from whatever the part before it refers to.
    // "RewardData.RewardsList[2].BonusReward" goes through the asset to its third row, {30, 3},
    // and gives 30. From an object the next name is a component type, as in
    // "obj.ValueIoPeer.hits". A path that ends on a reference gives the reference itself, written
    // as a path.
    const Case found[] = {
        {"RewardData.RewardsList[2].BonusReward", "30"},
        {"RewardData", "\"assets/table.json\""},
        {"Panel_Refrences[2]", "\"/Root/Child\""},
        {"Panel_Refrences", R"(["/Root",null,"/Root/Child"])"},
        {"pairs[1].key", "\"b\""},
        {"pairs[1].where", "\"/Root/Child\""},
        {"peer.hits", "3"},
        {"peer.pair.key", "\"inner\""},
        {"obj.ValueIoPeer.hits", "3"},
    };
    for (auto& c : found) {
        SCOPED_TRACE(c.path);
        std::string error;
        auto t = resolveFieldPath(*probe, c.path, error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(json::dump(toJson(*t->type, t->addr)), c.value);
    }
    // Writing through a path changes the referenced storage.
    std::string error;
    // The first row held 10. Seeing 99 in table proves that the resolved address lies in the
    // shared asset and not in a copy.
    auto bonus = resolveFieldPath(*probe, "RewardData.RewardsList[0].BonusReward", error);
    ASSERT_TRUE(bonus);
    EXPECT_EQ(fromJson(*bonus->type, bonus->addr, parsed("99"), refs), "");
    EXPECT_EQ(table->RewardsList[0].BonusReward, 99);

    // Here value is the expected problem text. Index 3 is one past the end of a list of three, and
    // "obj.ValueIoPeer" stops at a component, which isn't a field that could be read or written.
    const Case refused[] = {
        {"Panel_Refrences[3]", "Panel_Refrences[3] is out of range (the list has 3 entries)"},
        {"Panel_Refrences[1].ValueIoPeer", "\"Panel_Refrences[1]\" refers to no object"},
        {"pairs[x]", "bad index after \"pairs\": expected [number]"},
        {"i[0]", "\"i\" is a int, not a list"},
        {"i.x", "\"i\" is a int and has no fields"},
        {"nope", "ValueIoProbe has no field \"nope\""},
        {"RewardData.RewardList", "ValueIoTable has no field \"RewardList\" (did you mean \"RewardsList\"?)"},
        {"obj.ValueIoProbe.i", "\"obj\" is object /Other, which has no ValueIoProbe component"},
        {"obj.ValueIoPeer", "\"obj.ValueIoPeer\" names a component, not a field"},
        {"", "empty field path"},
    };
    for (auto& c : refused) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(resolveFieldPath(*probe, c.path, why));
        EXPECT_EQ(why, c.value);
    }
}

TEST_F(ValueIoTest, OperationArgumentsConvertToTheParameterType) {
    // An operation's arg describes its parameter type. A null descriptor stands for an operation
    // without a parameter, which is what the nullptr case below passes.
    const OpInfo* take = typeOf<ValueIoProbe>()->findOp("Take");
    const OpInfo* pick = typeOf<ValueIoProbe>()->findOp("Pick");
    const OpInfo* aim = typeOf<ValueIoProbe>()->findOp("Aim");
    struct Case {
        const TypeDesc* type;
        std::string in, out, error;
    };
    // An enum argument is kept as its number, so "Right" comes out as 2, unlike an enum field,
    // which is written by name. A component parameter takes an object path and checks that the
    // object has the component, but null is accepted. Lists are refused even when their items are
    // valid.
    const Case cases[] = {
        {take->arg, "2", "2.0", ""},
        {take->arg, "\"x\"", "", "expected number, found string \"x\""},
        {pick->arg, "\"Right\"", "2", ""},
        {aim->arg, "\"/Other\"", "\"/Other\"", ""},
        {aim->arg, "\"/Root\"", "", "object \"/Root\" has no ValueIoPeer component (it has ValueIoProbe)"},
        {aim->arg, "null", "null", ""},
        {nullptr, "1", "", "this operation takes no argument, found number 1"},
        {&describe<Color>(), "\"#000000\"", "[0.0,0.0,0.0,1.0]", ""},
        {&describe<std::vector<int>>(), "[1]", "", "a list of int cannot be written as a fixed argument"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string error;
        auto a = argFromJson(c.type, parsed(c.in), refs, error);
        EXPECT_EQ(error, c.error);
        // A result and a problem text exclude each other: the argument exists exactly when the
        // error is empty.
        EXPECT_EQ(a.has_value(), c.error.empty());
        if (a) {
            EXPECT_EQ(json::dump(argToJson(*a)), c.out);
        }
    }
    std::string error;
    auto ref = argFromJson(aim->arg, parsed("\"/Other\""), refs, error);
    ASSERT_TRUE(ref);
    // The path must lead back to the very component on /Other, not just to text that looks the
    // same.
    EXPECT_EQ(fromArg<ValueIoPeer*>(*ref), peer);
}

TEST(ValueIo, PassedArgumentsFitByTheConversionsOperationsMake) {
    struct Case {
        // References to the type descriptors, so the table compares the descriptors themselves
        // without copying them.
        const TypeDesc& passed;
        const TypeDesc& param;
        bool fits;
    };
    // The direction matters: int to float fits, but float to int doesn't. A component reference
    // fits an object parameter and an object fits a component parameter, while vectors of
    // different sizes don't mix.
    const Case cases[] = {
        {describe<int>(), describe<float>(), true},
        {describe<float>(), describe<int>(), false},
        {describe<bool>(), describe<int>(), true},
        {describe<std::string>(), describe<int>(), false},
        {describe<Ref<ValueIoPeer>>(), describe<SceneObject*>(), true},
        {describe<SceneObject*>(), describe<ValueIoPeer*>(), true},
        {describe<ValueIoSide>(), describe<ValueIoSide>(), true},
        {describe<Vec3>(), describe<Vec2>(), false},
    };
    for (auto& c : cases) EXPECT_EQ(argFits(c.passed, c.param), c.fits) << c.passed.name() << " -> " << c.param.name();
}

TEST(ValueIo, JsonEqualityToleratesFloatNoiseOnly) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    // A difference of 0.00005 at 1 passes and one of 0.001 doesn't. The last pair is 2^53 + 1
    // against 2^53, which become equal once converted to double, so whole numbers have to be
    // compared exactly. Key order is ignored, but a missing key counts.
    const Case cases[] = {
        {"0.1", "0.10000001", true},  {"1", "1.00005", true},    {"1", "1.001", false},
        {"[1, 2]", "[1, 2.0]", true}, {"[1, 2]", "[1]", false},  {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": 2})", false},           {"\"x\"", "\"y\"", false},
        {"null", "false", false},     {"9007199254740993", "9007199254740992", false},
    };
    for (auto& c : cases) EXPECT_EQ(jsonEquals(parsed(c.a), parsed(c.b)), c.equal) << c.a << " vs " << c.b;
}

TEST(ValueIo, SuggestsOnlyCloseNames) {
    // The first query lacks one letter, the second differs only in case and the third has one
    // wrong letter. The result starts with a space so that it can be appended directly to a
    // message, and it is empty when nothing is close or there are no candidates.
    const std::vector<std::string> names = {"GamePlayManager", "MenuManager", "Info"};
    EXPECT_EQ(didYouMean("GamePlayManger", names), " (did you mean \"GamePlayManager\"?)");
    EXPECT_EQ(didYouMean("gameplaymanager", names), " (did you mean \"GamePlayManager\"?)");
    EXPECT_EQ(didYouMean("Infx", names), " (did you mean \"Info\"?)");
    EXPECT_EQ(didYouMean("Weapon", names), "");
    EXPECT_EQ(didYouMean("x", {}), "");
}

}  // namespace
}  // namespace longshot
