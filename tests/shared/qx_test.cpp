/*
 * Pins down the edge behaviour of the shared QX helpers: layer masks, angles, collections,
 * scene-tree walks, seeded random ranges and attribute defaults. It then covers two ways of
 * keeping a single instance, one that looks the object up on demand and one where the object
 * claims the place as it wakes. The tests that need a scene build their own engine, but the
 * instance references are static and belong to the process, not to an engine.
 */
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "shared/qx_attributes.h"
#include "shared/qx_behaviour.h"
#include "shared/qx_extensions.h"
#include "shared/single_instance.h"

namespace longshot {
namespace {

TEST(QxExtensions, ContainsLayer) {
    for (int layer : {0, 13, 24, 31}) {
        EXPECT_FALSE(QX_Extensions::ContainsLayer(0u, layer)) << layer;
        EXPECT_TRUE(QX_Extensions::ContainsLayer(kAllLayers, layer)) << layer;
    }
    // 45 modulo 32 is 13, so the bit for layer 13 answers for layer 45 too.
    EXPECT_TRUE(QX_Extensions::ContainsLayer(layerBit(13), 45)) << "the layer counts modulo 32";
    EXPECT_FALSE(QX_Extensions::ContainsLayer(layerBit(13), 14));
}

TEST(QxExtensions, AnglesAndVectors) {
    // An angle beyond half a turn moves by 360: 270 becomes -90 and -270 becomes 90. Exactly 180
    // is left alone.
    const Vec3 n = QX_Extensions::NormalizeAngle({270, -270, 180});
    EXPECT_EQ(n, Vec3(-90, 90, 180));
    // -540 + 360 is -180; the input is shifted by a single turn, not looped into range.
    EXPECT_EQ(QX_Extensions::NormalizeAngle({-540, 0, 0}).x, -180) << "adjusted once only";
    struct Case { float angle, min, max, want; };
    // Whole turns come off before the limits apply: 725 - 720 leaves 5, inside 0 to 90, and -725
    // leaves -5. 120 and -30 are already within a turn and stop at the nearer limit.
    for (const Case& c : {Case{725, 0, 90, 5}, Case{-725, -90, 0, -5}, Case{120, 0, 90, 90}, Case{-30, 0, 90, 0}})
        EXPECT_FLOAT_EQ(QX_Extensions::ClampAngle(c.angle, c.min, c.max), c.want) << c.angle;
    // The result is the second argument minus the first, so swapping them flips the signs.
    EXPECT_EQ(QX_Extensions::Difference({1, 2, 3}, {4, 4, 4}), Vec3(3, 2, 1));
}

TEST(QxExtensions, Collections) {
    std::vector<int> a{1, 2}, b{3};
    EXPECT_EQ(QX_Extensions::Append(a, &b), (std::vector<int>{1, 2, 3}));
    // The try block is there to compare the message text; FAIL covers the case where nothing is
    // thrown.
    try {
        QX_Extensions::Append<int>(a, nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The appended object cannot be null");
    }
    auto empty = std::make_shared<std::vector<int>>();
    // An empty list comes back as the same shared pointer, so a caller that fills the "copy" fills
    // the original as well. A list with elements gets a new vector of equal content.
    EXPECT_EQ(QX_Extensions::vCopy(empty), empty);
    auto three = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
    auto copy = QX_Extensions::vCopy(three);
    EXPECT_NE(copy, three);
    EXPECT_EQ(*copy, *three);
    EXPECT_TRUE(QX_Extensions::vToList<int>(nullptr).empty());
}

TEST(QxExtensions, SceneTreeHelpers) {
    log::setQuiet(true);
    Engine e;
    Scene* s = e.newScene();
    SceneObject* me = s->createObject("Me");
    SceneObject* a = s->createObject("A", me);
    // The two objects named Twin sit under different parents, A before B. The search matches by
    // name and stops at the first one, so asking about the Twin under B finds the one under A and
    // answers false.
    SceneObject* twin = s->createObject("Twin", a);
    SceneObject* b = s->createObject("B", me);
    SceneObject* target = s->createObject("Twin", b);
    SceneObject* grand = s->createObject("G", b);
    EXPECT_TRUE(QX_Extensions::isChild(me->transform(), &me->transform()));
    EXPECT_TRUE(QX_Extensions::isChild(me->transform(), &twin->transform()));
    EXPECT_FALSE(QX_Extensions::isChild(me->transform(), &target->transform())) << "an earlier namesake wins";
    EXPECT_FALSE(QX_Extensions::isChild(me->transform(), nullptr));

    QX_Extensions::SetLayerRecursively(*me, 13);
    EXPECT_EQ(grand->layer, 13);
    // Only the direct children are switched. G keeps its own switch on, although its parent B is
    // now off.
    QX_Extensions::SetActiveChildren(*me, false);
    EXPECT_TRUE(me->activeSelf());
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(grand->activeSelf()) << "grandchildren keep their own switch";
}

TEST(QxMinMaxRange, DrawsWithinBothEndsAndRepeatsWithTheSeed) {
    EngineOptions o;
    o.seed = 42;
    Engine e(std::move(o));
    QX_MinMaxRange r{2.0f, 3.0f};
    std::vector<float> first;
    for (int i = 0; i < 100; ++i) {
        const float v = r.GetRandomValue();
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 3.0f);
        first.push_back(v);
    }
    // GetRandomValue takes no generator, yet reseeding the engine's one replays the sequence.
    // Exact equality is right here, because the same draws go through the same arithmetic.
    e.random().reseed(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(r.GetRandomValue(), first[static_cast<std::size_t>(i)]);
}

TEST(QxAttributes, ConstructionRules) {
    const QX_ClassHeaderAttribute full("Game Play Manager", false, "icon_x", true, "help");
    EXPECT_EQ(full.header, "GAME PLAY MANAGER");
    EXPECT_EQ(full.iconName, "icon_x");
    // The two-argument form fills in the rest: the header is upper-cased, the section can open and
    // close, the help box is on and the icon is icon_v2.
    const QX_ClassHeaderAttribute shortForm("Doors", "Opens doors");
    EXPECT_EQ(shortForm.header, "DOORS");
    EXPECT_TRUE(shortForm.openClose);
    EXPECT_TRUE(shortForm.useHelpBox);
    EXPECT_EQ(shortForm.iconName, "icon_v2");
    EXPECT_EQ(shortForm.helpBoxText, "Opens doors");
    const QX_EditorToolbarAttribute bar("Refs", true, "gear", false, true);
    EXPECT_EQ(bar.icon, "gear");
    EXPECT_TRUE(bar.overrideChildOrder);
    EXPECT_FALSE(bar.overrideIcon);
    const QX_ButtonAttribute button("Go", "Run", 3, true);
    EXPECT_EQ(button.id, 0) << "the type is not kept";
    const QX_HelpBoxAttribute help("t", MessageType::Warning);
    EXPECT_EQ(help.lineSpace, 0);
    EXPECT_EQ(help.messageType, MessageType::Warning);

    // These annotations are read from the type registry, so the checks cover what was registered
    // for the type and not just what a constructor produces.
    const TypeInfo* comment = Registry::instance().find("QX_Comment");
    ASSERT_NE(comment, nullptr);
    const auto* header = comment->annotation<QX_ClassHeaderAttribute>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->openClose);
    EXPECT_FALSE(header->useHelpBox);
    EXPECT_EQ(header->iconName, "icon_v2");
    const TypeInfo* base = Registry::instance().find("QX_Behaviour");
    ASSERT_NE(base, nullptr);
    for (const char* f : {"openCloseEvents", "openCloseWindow", "selectedToolbar"}) {
        const FieldInfo* fi = base->findField(f);
        ASSERT_NE(fi, nullptr) << f;
        EXPECT_TRUE(fi->hidden) << f;
    }
    EXPECT_TRUE(base->ops.empty());
}

// Nothing records this component when it wakes. Instance() passes the static reference to
// findInstance, which searches the scene when the record is empty or its object is gone.
class Manager : public Behaviour {
public:
    inline static Ref<Manager> GlobalRefrence;
    static Manager* Instance() { return findInstance(GlobalRefrence); }
};

// Claims the static reference on waking. The first claimant gets true and keeps its place across
// scene changes; a later one gets false and its object is destroyed.
class Survivor : public Behaviour {
public:
    inline static Ref<Survivor> Instance;
    bool survived = false;

protected:
    void awake() override { survived = claimSurvivor(Instance, *this); }
};

TEST(SingleInstance, RecordedOrFoundAndSurvivorsKeepTheFirst) {
    log::setQuiet(true);
    Engine e;
    Scene* s = e.newScene();
    Manager* m = s->createObject("M")->addComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m);
    m->object().destroy();
    e.runFrames(1);
    EXPECT_EQ(Manager::Instance(), nullptr);
    Manager* m2 = s->createObject("M2")->addComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), m2) << "a destroyed record is searched for again";

    Survivor* first = s->createObject("S1")->addComponent<Survivor>();
    Survivor* second = s->createObject("S2")->addComponent<Survivor>();
    // Both flags are read before the next frame, while the second object can still be reached
    // through its pointer.
    EXPECT_TRUE(first->survived);
    EXPECT_FALSE(second->survived);
    e.runFrames(1);
    EXPECT_EQ(e.findObject("/S2"), nullptr);
    e.newScene();
    EXPECT_EQ(Survivor::Instance.get(), first) << "the first survives scene changes";
    // The static reference would outlast this test's engine, so it is cleared while the engine
    // still exists.
    Survivor::Instance.reset();
}

}  // namespace
}  // namespace longshot
