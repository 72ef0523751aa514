/*
 * Runs small scenes through an engine and checks which lifecycle notifications components get, and
 * in what order. Recorder components append lines of the form "label.event" to a shared journal,
 * and the tests compare that journal, whole or in part, with an expected list. Because the order
 * is the thing under test, it matters whether a change is made before a scene is activated,
 * between frames or from inside a notification. The later tests cover failing notifications,
 * lookups by type and path, and reparenting of transforms. The block at the end registers the
 * recorder type with the component registry.
 */
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "recorder.h"

namespace longshot {
namespace {

using testing::journal;
using testing::Recorder;
using Strings = std::vector<std::string>;

struct LifecycleTest : ::testing::Test {
    void SetUp() override {
        // The journal is reached through a free function and not through the fixture, so lines
        // from an earlier test would otherwise end up in the exact comparisons below.
        journal().clear();
        log::setQuiet(true);
    }
    // GoogleTest builds a new fixture object for each test, so no scene carries over from one test
    // to the next.
    Engine engine;
};

// Labelled before it is added: adding to an active object notifies at once.
Recorder* rec(SceneObject* o, std::string label = "", bool frames = false) {
    auto r = std::make_unique<Recorder>();
    r->label = std::move(label);
    // Update and late lines are written only when this is set, which keeps the expected lists
    // short: over two frames below, A1 adds four such lines and A2 none.
    r->recordFrames = frames;
    // The object takes ownership, and the caller gets a plain pointer that is good only while the
    // component exists. The cast relies on addComponent returning the component it was given.
    return static_cast<Recorder*>(o->addComponent(std::move(r)));
}

TEST_F(LifecycleTest, SceneActivationCreatesAndEnablesInFileOrderBeforeAnyStart) {
    auto scene = std::make_unique<Scene>("S");
    auto a = std::make_unique<SceneObject>("A");
    rec(a.get(), "A1", true);
    rec(a.get(), "A2");
    auto b = std::make_unique<SceneObject>("B");
    rec(b.get(), "B");
    a->addChild(std::move(b));
    auto c = std::make_unique<SceneObject>("C");
    rec(c.get(), "C");
    scene->addRoot(std::move(a));
    scene->addRoot(std::move(c));
    EXPECT_TRUE(journal().empty()) << "a scene that does not run sends nothing";

    engine.activate(std::move(scene));
    // The walk is depth first: both components of A, then its child B, then the second root C.
    // Awake and enable are sent as a pair for each component, not in two passes over the scene.
    EXPECT_EQ(journal(), (Strings{"A1.awake", "A1.enable", "A2.awake", "A2.enable", "B.awake", "B.enable", "C.awake",
                                  "C.enable"}));
    journal().clear();
    // The starts wait for the first frame, and all four come before the first update. The second
    // frame adds only another update and late pair.
    engine.runFrames(2);
    EXPECT_EQ(journal(), (Strings{"A1.start", "A2.start", "B.start", "C.start", "A1.update", "A1.late", "A1.update",
                                  "A1.late"}));
}

TEST_F(LifecycleTest, InactiveObjectIsCreatedWhenFirstActivatedAndActivationNotifiesBeforeReturning) {
    Scene* s = engine.newScene();
    SceneObject* hidden = s->createObject("Hidden");
    // Switched off before the recorders are added, so adding them sends nothing. The child is not
    // switched off itself but counts as inactive through its parent.
    hidden->setActive(false);
    SceneObject* child = s->createObject("Child", hidden);
    rec(hidden, "H");
    rec(child, "K");
    EXPECT_TRUE(journal().empty());

    SceneObject* trigger = s->createObject("Trigger");
    Recorder* t = rec(trigger, "T");
    t->onStart = [&](Recorder& self) {
        self.note("activating");
        // The notes on both sides of this call show that it notifies synchronously: the awake and
        // enable lines of H and K must fall between them.
        hidden->setActive(true);
        self.note("activated");
    };
    engine.runFrames(1);
    // H and K join while the start phase is already running, yet their starts are expected within
    // the single frame that was run.
    EXPECT_EQ(journal(), (Strings{"T.awake", "T.enable", "T.start", "T.activating", "H.awake", "H.enable", "K.awake",
                                  "K.enable", "T.activated", "H.start", "K.start"}))
        << "behaviours enabled by a start start in the same phase";
}

TEST_F(LifecycleTest, ObjectActivatedDuringAnothersCreationIsCreatedInsideThatCall) {
    auto scene = std::make_unique<Scene>("S");
    auto first = std::make_unique<SceneObject>("First");
    auto later = std::make_unique<SceneObject>("Later");
    later->setActive(false);
    // Moving the unique_ptr into the scene does not move the object, so this pointer stays good
    // for the callback that runs during activation.
    SceneObject* laterRaw = later.get();
    rec(later.get(), "L");
    Recorder* f = rec(first.get(), "F");
    f->onAwake = [&](Recorder& self) {
        laterRaw->setActive(true);
        self.note("after");
    };
    scene->addRoot(std::move(first));
    scene->addRoot(std::move(later));
    engine.activate(std::move(scene));
    // L appears once although the activation reaches its object again after F. F.enable comes last
    // because F's own awake had not returned when L was created.
    EXPECT_EQ(journal(), (Strings{"F.awake", "L.awake", "L.enable", "F.after", "F.enable"}));
}

TEST_F(LifecycleTest, EnableAndActivityChangesNotifyOncePerChange) {
    Scene* s = engine.newScene();
    SceneObject* parent = s->createObject("P");
    SceneObject* child = s->createObject("C", parent);
    Recorder* r = rec(child, "R");
    engine.runFrames(1);
    journal().clear();

    r->setEnabled(false);
    r->setEnabled(false);
    parent->setActive(false);  // already disabled: nothing more
    r->setEnabled(true);       // enabled, but not active in the hierarchy
    EXPECT_FALSE(r->isActiveAndEnabled());
    parent->setActive(true);
    child->setActive(false);
    child->setActive(true);
    engine.runFrames(1);
    // Seven calls give four lines. The first setEnabled(false) disables, the parent coming back
    // enables, and switching the child off and on gives the last pair. The other three calls leave
    // the effective state as it was.
    EXPECT_EQ(journal(), (Strings{"R.disable", "R.enable", "R.disable", "R.enable"})) << "start runs only once";
    EXPECT_FALSE(child->activeSelf() && !parent->activeSelf());
}

TEST_F(LifecycleTest, StartWaitsUntilTheBehaviourIsFirstEnabledAndActive) {
    Scene* s = engine.newScene();
    SceneObject* o = s->createObject("O");
    o->setActive(false);
    Recorder* r = rec(o, "R");
    r->setEnabled(false);
    o->setActive(true);
    engine.runFrames(2);
    // Awake needs only an active object, while enable and start also need the component itself to
    // be enabled. Two frames therefore pass without a start.
    EXPECT_EQ(journal(), (Strings{"R.awake"}));
    r->setEnabled(true);
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Strings{"R.awake", "R.enable", "R.start"}));
}

TEST_F(LifecycleTest, DestructionHappensAtEndOfFrameDisablingFirst) {
    Scene* s = engine.newScene();
    SceneObject* parent = s->createObject("P");
    SceneObject* child = s->createObject("C", parent);
    rec(parent, "P");
    rec(child, "C");
    Ref<SceneObject> ref(child);
    SceneObject* killer = s->createObject("Killer");
    Recorder* k = rec(killer, "K");
    k->onUpdate = [&](Recorder& self) {
        if (!parent->destroyPending()) {
            // Destroying the parent only marks it here. The note written right afterwards still
            // finds the child through the reference.
            parent->destroy();
            self.note(ref ? "still-there" : "gone");
        }
    };
    engine.runFrames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(s->find("/P"), nullptr);
    const Strings& j = journal();
    // The awake, enable and start lines of the three recorders, nine in all, come before these
    // five. In the tail both disables precede both destroys, with the parent ahead of the child
    // each time.
    const Strings tail(j.end() - 5, j.end());
    EXPECT_EQ(tail, (Strings{"K.still-there", "P.disable", "C.disable", "P.destroy", "C.destroy"}));
}

TEST_F(LifecycleTest, DestroyedComponentLeavesItsObject) {
    Scene* s = engine.newScene();
    SceneObject* o = s->createObject("O");
    Recorder* r = rec(o, "R");
    Ref<Recorder> ref(r);
    engine.runFrames(1);
    r->destroy();
    EXPECT_TRUE(ref) << "destruction waits for the end of the frame";
    engine.runFrames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->getComponent<Recorder>(), nullptr);
    EXPECT_EQ(journal().back(), "R.destroy");
}

TEST_F(LifecycleTest, FailingNotificationIsLoggedWithTypeObjectAndOperationAndTheFrameGoesOn) {
    Scene* s = engine.newScene();
    SceneObject* o = s->createObject("Boom");
    Recorder* bad = rec(o, "Bad", true);
    bad->onUpdate = [](Recorder&) { throw std::runtime_error("kaput"); };
    SceneObject* other = s->createObject("Other");
    rec(other, "Good", true);
    // SetUp empties the recorder journal only. The log keeps its own lines, which have to go
    // before they are counted below.
    log::clearJournal();
    engine.runFrames(2);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Good.update"), 2);
    // One line for each of the two frames: a component that throws is not switched off but is
    // called again in the next frame.
    EXPECT_EQ(log::countLines("on /Boom failed in update: kaput"), 2);
}

TEST_F(LifecycleTest, ComponentLookups) {
    Scene* s = engine.newScene();
    SceneObject* root = s->createObject("Root");
    SceneObject* mid = s->createObject("Mid", root);
    SceneObject* leaf = s->createObject("Leaf", mid);
    Recorder* top = rec(root, "top");
    Recorder* deep = rec(leaf, "deep");
    EXPECT_EQ(root->getComponentInChildren<Recorder>(), top) << "itself first";
    EXPECT_EQ(mid->getComponentInChildren<Recorder>(), deep);
    // The upward search starts at the object itself, just as the downward one does, so the leaf
    // finds its own recorder and not the root's.
    EXPECT_EQ(leaf->getComponentInParent<Recorder>(), deep);
    EXPECT_EQ(mid->getComponentInParent<Recorder>(), top);
    EXPECT_EQ(engine.findObject("/Root/Mid/Leaf"), leaf);
    EXPECT_EQ(engine.findObject("Root/Mid"), mid);
    EXPECT_EQ(engine.findObject("/Root/Nope"), nullptr);
    EXPECT_EQ(leaf->path(), "/Root/Mid/Leaf");
    mid->setActive(false);
    EXPECT_EQ(engine.findFirst<Recorder>(), top);
    root->setActive(false);
    EXPECT_EQ(engine.findFirst<Recorder>(), nullptr);
    // With the root inactive both recorders are inactive in the hierarchy, and only the argument
    // true makes the searches include them.
    EXPECT_EQ(engine.findFirst<Recorder>(true), top);
    EXPECT_EQ(root->getComponentsInChildren<Recorder>(true).size(), 2u);
}

TEST_F(LifecycleTest, ReparentingKeepsWorldPoseOrLocalValues) {
    Scene* s = engine.newScene();
    SceneObject* a = s->createObject("A");
    a->transform().setLocalPosition({10, 0, 0});
    a->transform().setLocalEulerAngles({0, 90, 0});
    SceneObject* b = s->createObject("B");
    b->transform().setLocalPosition({10, 0, 5});
    // With true the local values are recomputed under the moved and turned parent, so that the
    // world position stays at (10, 0, 5).
    b->setParent(a, true);
    EXPECT_NEAR(glm::distance(b->transform().position(), Vec3(10, 0, 5)), 0, 1e-4);
    SceneObject* c = s->createObject("C");
    c->transform().setLocalPosition({0, 0, 1});
    // With false the local (0, 0, 1) is kept. A's turn makes it (1, 0, 0), and adding A's position
    // gives (11, 0, 0).
    c->setParent(a, false);
    EXPECT_NEAR(glm::distance(c->transform().position(), Vec3(11, 0, 0)), 0, 1e-4) << "+Z turned 90 about Y is +X";
    EXPECT_EQ(s->find("/A/C"), c);
    a->setParent(c);  // a cycle is refused
    EXPECT_EQ(a->parent(), nullptr);
}

}  // namespace
}  // namespace longshot

namespace longshot {
LONGSHOT_REGISTER(LifecycleRecorder) {
    registerComponent<testing::Recorder, Behaviour>("Recorder")
        .field("label", &testing::Recorder::label)
        .field("recordFrames", &testing::Recorder::recordFrames);
}
}  // namespace longshot
