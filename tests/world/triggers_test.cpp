// Trigger and solid volumes, delayed event runners, enabling events, the once-per-launch gate.
#include <gmock/gmock.h>

#include "platform/physics/volume.h"
#include "world/triggers.h"
#include "world_fixture.h"

namespace longshot {

// The flags belong to the class and not to a scene, so loading another scene leaves them set and a
// test has to clear them itself.
struct OneTimeEventTestAccess {
    // Stands in for closing the game and launching it again.
    static void newLaunch() { OneTimeEvent::flags_.fill(false); }
};

namespace testing {
namespace {

// Both lists write to one journal, so a test checks the order of entries and exits as well as
// their number. trigger points to the zone made last.
struct TriggerTest : WorldTest {
    QX_SimpleTrigger* trigger = nullptr;
    std::vector<std::string> journal;

    // Adding the trigger also supplies its BoxVolume, so the box can be sized straight away. A
    // size of 2 reaches 1 m to each side of the given point.
    QX_SimpleTrigger* zone(bool useFilter, LayerMask mask, Vec3 at = Vec3(0)) {
        SceneObject* o = make("Zone", nullptr, at);
        trigger = o->addComponent<QX_SimpleTrigger>();
        trigger->useFilter = useFilter;
        trigger->layerToDetect = mask;
        o->getComponent<BoxVolume>()->size = Vec3(2);
        // An entry can arrive without a body, when the event is fired by hand, and is then written
        // as "none".
        trigger->onTriggerEnter.addListener([this](Volume* v) { journal.push_back("enter " + (v ? v->object().name : "none")); });
        trigger->onTriggerExit.addListener([this](Volume* v) {
            // The record is still there while the exit list runs.
            const std::string rec = trigger->other ? trigger->other->object().name : "none";
            journal.push_back("exit " + v->object().name + " rec " + rec);
        });
        return trigger;
    }
    // Taking the journal also empties it, so each check sees just what happened since the one
    // before.
    std::vector<std::string> take() { return std::exchange(journal, {}); }
};

TEST_F(TriggerTest, FilterAcceptsByTagAndLayer) {
    struct Case {
        const char* what;
        bool useFilter;
        LayerMask mask;
        const char* tag;
        int layer;
        bool fires;
    } cases[] = {
        {"default empty mask", true, 0, "Player", 0, false},
        {"tag and layer listed", true, layerBit(13), "Player", 13, true},
        {"tag not listed", true, layerBit(13), "Enemy", 13, false},
        {"layer not in mask", true, layerBit(13), "Player", 12, false},
        {"layer 31 never passes", true, kAllLayers, "Player", 31, false},
        {"no filter: anything", false, 0, "Enemy", 31, true},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier zones and visitors stay in the scene, so each case moves 20 m along x to keep
        // clear of them.
        x += 20;
        zone(c.useFilter, c.mask, {x, 0, 0});
        frames(1);
        // The visitor starts at y = 5, above a box that ends at y = 1, so that moving it down is a
        // real entry and moving it back a real exit.
        SceneObject* v = visitor("V", {x, 5, 0}, c.tag, c.layer);
        frames(1);
        v->transform().setPosition({x, 0, 0});
        frames(2);
        v->transform().setPosition({x, 5, 0});
        frames(2);
        // A rejected body has to be silent on its way out as well as on its way in, hence the
        // empty journal.
        if (c.fires) EXPECT_THAT(take(), ::testing::ElementsAre("enter V", "exit V rec V"));
        else EXPECT_THAT(take(), ::testing::IsEmpty());
    }
}

TEST_F(TriggerTest, OneOccupantAtATimeAndUnrecordedBodiesStillLeave) {
    zone(true, layerBit(13));
    // Both visitors pass the filter, so what silences the second one is the place already taken by
    // the first.
    SceneObject* a = visitor("A", {0, 5, 0}, "Player", 13);
    SceneObject* b = visitor("B", {0, 9, 0}, "Player", 13);
    frames(1);
    a->transform().setPosition({0, 0, 0});
    frames(2);
    // At y = 0.2 B is inside the box together with A.
    b->transform().setPosition({0, 0.2f, 0});
    frames(2);
    EXPECT_THAT(take(), ::testing::ElementsAre("enter A")) << "the second body enters silently";
    EXPECT_TRUE(trigger->inCollision);
    b->transform().setPosition({0, 9, 0});
    frames(2);
    EXPECT_THAT(take(), ::testing::IsEmpty()) << "and leaves silently while A is recorded";
    // B comes back in before A leaves. Its entry is silent again, so the next check finds nothing
    // but A's exit.
    b->transform().setPosition({0, 0.2f, 0});
    frames(2);
    a->transform().setPosition({0, 5, 0});
    frames(2);
    EXPECT_THAT(take(), ::testing::ElementsAre("exit A rec A"));
    EXPECT_FALSE(trigger->inCollision);
    // B is still inside, yet the record is empty: the trigger does not promote a body that stayed
    // behind.
    EXPECT_FALSE(trigger->other);
    b->transform().setPosition({0, 9, 0});
    frames(2);
    EXPECT_THAT(take(), ::testing::ElementsAre("exit B rec none")) << "nothing recorded: B's exit counts";
}

TEST_F(TriggerTest, WithoutFilterEveryEntryReplacesTheRecord) {
    // The empty mask would reject every body if the filter were on. Here it has no say.
    zone(false, 0);
    SceneObject* a = visitor("A", {0, 0, 0});
    frames(2);
    SceneObject* b = visitor("B", {0, 0.2f, 0}, "Enemy", 5);
    frames(2);
    // B takes over the record although A has not left.
    EXPECT_EQ(trigger->other->object().name, "B");
    a->transform().setPosition({0, 9, 0});
    frames(2);
    // Without the filter A's exit fires even though the record names B, so a listener should go by
    // the volume it is given and not by the record.
    EXPECT_THAT(take(), ::testing::ElementsAre("enter A", "enter B", "exit A rec B"));
    (void)b;
}

TEST_F(TriggerTest, TriggerEventWithoutColliderFiresHalfASecondLaterWithNoBody) {
    // A filter with an empty mask lets no body through, so the event that follows shows that the
    // manual call does not pass the filter.
    zone(true, 0);
    frames(1);
    const double t0 = now();
    double firedAt = -1;
    trigger->onTriggerEnter.addListener([&](Volume*) { firedAt = now(); });
    trigger->TriggerEventWithoutCollider();
    // The waits bracket the half second: 0.46 s is too early, and 0.56 s is past it.
    seconds(0.46);
    EXPECT_THAT(take(), ::testing::IsEmpty());
    seconds(0.1);
    EXPECT_THAT(take(), ::testing::ElementsAre("enter none"));
    // The event runs on a frame, so it may come slightly after 0.5 s, and the tolerance covers
    // that.
    EXPECT_NEAR(firedAt - t0, 0.5, 0.021);
}

TEST_F(TriggerTest, AddsItsBoxAndSwitchesItToTrigger) {
    SceneObject* o = make("Bare");
    // This box exists beforehand and is explicitly solid, so the trigger has to convert it.
    o->addComponent<BoxVolume>()->isTrigger = false;
    o->addComponent<QX_SimpleTrigger>();
    // This object has no volume at all, so the collision component has to add one, and that one
    // must stay solid.
    SceneObject* s = make("Solid");
    s->addComponent<QX_SimpleCollision>();
    frames(1);
    EXPECT_TRUE(o->getComponent<BoxVolume>()->isTrigger);
    ASSERT_NE(s->getComponent<BoxVolume>(), nullptr);
    EXPECT_FALSE(s->getComponent<BoxVolume>()->isTrigger);
}

// A ball that falls onto a solid box and rests there: one contact start, and an end when the ball
// is switched off.
struct CollisionTest : WorldTest {
    QX_SimpleCollision* solid = nullptr;
    SceneObject* ball = nullptr;
    std::vector<std::string> journal;

    // The ground is 1 m thick and centred at y = -0.5, which puts its top at y = 0. The mask lists
    // layer 13, so an accepted ball needs that layer along with the Player tag.
    void SetUp() override {
        WorldTest::SetUp();
        SceneObject* g = make("Ground", nullptr, {0, -0.5f, 0});
        g->addComponent<BoxVolume>()->size = Vec3(10, 1, 10);
        solid = g->addComponent<QX_SimpleCollision>();
        solid->layerToDetect = layerBit(13);
        solid->onCollisionEnter.addListener([this](Contact c) { journal.push_back("enter " + c.object->name); });
        solid->onCollisionExit.addListener([this](Contact c) { journal.push_back("exit " + c.object->name); });
    }
    SceneObject* drop(std::string name, std::string tag, int layer, float x) {
        // With a radius of 0.5 the ball starts 0.1 m above the ground, so the contact comes from a
        // fall and not from an overlap at the start.
        SceneObject* o = make(std::move(name), nullptr, {x, 0.6f, 0});
        o->tag = std::move(tag);
        o->layer = layer;
        o->addComponent<SphereVolume>()->radius = 0.5f;
        o->addComponent<Body>();
        return o;
    }
    std::vector<std::string> take() { return std::exchange(journal, {}); }
};

TEST_F(CollisionTest, HitPointsCountAcceptedStartsAndEndsBeforeTheListsFire) {
    // The start and the end of an accepted contact each take one off, and the lists fire once the
    // count has reached 0. From 2, the start leaves 1 and is silent, and the end leaves 0 and
    // fires.
    solid->HitPoints = 2;
    SceneObject* a = drop("A", "Player", 13, 0);
    seconds(1);
    EXPECT_THAT(take(), ::testing::IsEmpty()) << "first start: count 1";
    EXPECT_EQ(solid->HitPoints, 1);
    EXPECT_TRUE(solid->inCollision);
    // Switching the ball off is what ends its contact, since it would otherwise rest on the
    // ground.
    a->setActive(false);
    frames(1);
    EXPECT_THAT(take(), ::testing::ElementsAre("exit A")) << "its end brings the count to 0 and fires";
    EXPECT_FALSE(solid->other.has_value());
    // Tag and layer would both be rejected. Once the count is at 0 the filter no longer holds
    // events back.
    SceneObject* stranger = drop("Stranger", "Enemy", 0, 3);
    seconds(1);
    stranger->setActive(false);
    frames(1);
    EXPECT_THAT(take(), ::testing::ElementsAre("enter Stranger", "exit Stranger")) << "from now on every contact fires";
    EXPECT_EQ(solid->HitPoints, 0) << "rejected contacts do not count";
}

TEST_F(CollisionTest, DefaultCountFiresTheFirstAcceptedStartAndDebugLogs) {
    solid->Debug = true;
    drop("A", "Player", 13, 0);
    seconds(1);
    // HitPoints keeps its default here, and the first accepted start is enough to fire.
    EXPECT_THAT(take(), ::testing::ElementsAre("enter A"));
    EXPECT_EQ(log::countLines("A Collision Enter"), 1);
}

// ---- delayed events, enabling events ------------------------------------------------------------

TEST_F(WorldTest, DoEventsCountsEveryDelayFromTheCall) {
    auto* runner = make("Runner")->addComponent<QX_EventWithDelay>();
    std::vector<std::pair<int, double>> fired;
    for (int i = 0; i < 3; ++i) {
        QX_EventWithDelayObject e;
        // The delays are out of order on purpose. Counted from the call they end at 1, 2 and 3 s,
        // in the order 1, 2, 0. Run one after another, they would end at 3, 4 and 6 s.
        e.delay = std::vector<float>{3, 1, 2}[static_cast<std::size_t>(i)];
        runner->events.push_back(e);
    }
    // The listeners are attached in a second loop, once the array has stopped growing, and go
    // straight onto the stored entries.
    for (int i = 0; i < 3; ++i) runner->events[static_cast<std::size_t>(i)].onDoEvent.addListener([&, i] { fired.push_back({i, now()}); });
    frames(1);
    const double t0 = now();
    runner->DoEvents();
    seconds(3.1);
    ASSERT_EQ(fired.size(), 3u);
    const int order[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fired[static_cast<std::size_t>(k)].first, order[k]);
        EXPECT_NEAR(fired[static_cast<std::size_t>(k)].second - t0, k + 1.0, 0.021);
    }
    // 3 is one past the last index and -1 lies below the first, so both ends of the range are
    // tried.
    runner->DoEvent(3);
    runner->DoEvent(-1);
    // Four seconds outlast the longest delay of 3 s, so an event started by mistake would have
    // fired.
    seconds(4);
    EXPECT_EQ(fired.size(), 3u) << "indices outside the array do nothing";
}

TEST_F(WorldTest, DelayedEventsWaitInScaledTimeAndEndWithTheirObject) {
    auto* runner = make("Runner")->addComponent<QX_EventWithDelay>();
    runner->events.resize(1);
    runner->events[0].delay = 1;
    int fired = 0;
    runner->events[0].onDoEvent.addListener([&] { ++fired; });
    frames(1);
    runner->DoEvent(0);
    // The delay is already running when time stops, so this checks a wait under way and not just a
    // new one.
    engine->clock().timeScale = 0;
    seconds(2);
    EXPECT_EQ(fired, 0) << "paused time does not count";
    engine->clock().timeScale = 1;
    // None of the 1 s delay was used up during the pause, so a full second still has to pass.
    seconds(1.1);
    EXPECT_EQ(fired, 1);
    runner->DoEvent(0);
    // Half the delay is gone when the object is switched off. The second after it would have
    // finished the rest, had the wait survived.
    seconds(0.5);
    runner->object().setActive(false);
    runner->object().setActive(true);
    seconds(1);
    EXPECT_EQ(fired, 1) << "deactivating the object ends its waiting sequences";
}

TEST_F(WorldTest, OnEnableEventRunsItsListsAndSwitchesItselfOff) {
    SceneObject* o = make("Panel");
    // The object is inactive while the listeners are added, so its first activation is already
    // counted.
    o->setActive(false);
    auto* ev = o->addComponent<OnEnableEvent>();
    int enabled = 0, disabled = 0;
    ev->Enable.addListener([&] { ++enabled; });
    ev->Disable.addListener([&] { ++disabled; });
    o->setActive(true);
    EXPECT_EQ(enabled, 1);
    // AfterEffect switches the object off after the given time. It is still on at 0.28 s and off
    // by 0.32 s, and the Disable list runs as a result.
    ev->AfterEffect(0.3f);
    seconds(0.28);
    EXPECT_TRUE(o->activeSelf());
    seconds(0.04);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(disabled, 1);
}

TEST_F(WorldTest, EnableHidesTheBarWhileActiveUnlessUpperOn) {
    SceneObject* bar = make("UpperBar");
    SceneObject* panel = make("Panel");
    panel->setActive(false);
    // UpperOn is left at its default, so the bar's state is the opposite of the panel's until the
    // flag is set below.
    auto* e = panel->addComponent<Enable>();
    e->UpperBar = bar;
    panel->setActive(true);
    EXPECT_FALSE(bar->activeSelf());
    panel->setActive(false);
    EXPECT_TRUE(bar->activeSelf());
    // With the flag set, activating the panel leaves the bar as it is.
    e->UpperOn = true;
    panel->setActive(true);
    EXPECT_TRUE(bar->activeSelf());
}

// ---- the once-per-launch gate, across scene loads ---------------------------------------------

TEST_F(WorldTest, OneTimeEventShowsOncePerLaunchAcrossScenes) {
    // The flags last as long as the process, so an earlier test could have left some set.
    OneTimeEventTestAccess::newLaunch();
    // Typename is given once as a name and once as a number, so both forms are read. Both hints
    // start inactive, and the gates have to switch them on.
    const std::string text = R"({"objects": [
        {"name": "Hint", "active": false},
        {"name": "Gate", "components": [{"type": "OneTimeEvent", "Typename": "Third", "Obj": "/Hint"}]},
        {"name": "OtherHint", "active": false},
        {"name": "OtherGate", "components": [{"type": "OneTimeEvent", "Typename": 0, "Obj": "/OtherHint"}]}
    ]})";
    load(text);
    EXPECT_TRUE(scene->find("/Hint")->activeSelf());
    EXPECT_TRUE(scene->find("/OtherHint")->activeSelf());
    EXPECT_TRUE(OneTimeEvent::shown(OneTimeEvent::Type::Third));
    // Each type has a flag of its own, so showing two of them leaves this one unset.
    EXPECT_FALSE(OneTimeEvent::shown(OneTimeEvent::Type::Second));
    // Hint is active in this scene, so finding it hidden shows that the gate switched it off and
    // did not merely leave it alone.
    load(R"({"objects": [
        {"name": "Hint"},
        {"name": "Gate", "components": [{"type": "OneTimeEvent", "Typename": "Third", "Obj": "/Hint"}]}
    ]})");
    EXPECT_FALSE(scene->find("/Hint")->activeSelf()) << "a later scene hides it";
    OneTimeEventTestAccess::newLaunch();
    load(text);
    EXPECT_TRUE(scene->find("/Hint")->activeSelf()) << "after a new launch it shows once again";
}

}  // namespace
}  // namespace testing
}  // namespace longshot
