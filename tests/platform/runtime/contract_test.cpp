// Re-entrant and large-scene cases of the runtime contract: notifications that change the tree
// they are delivered through, loads requested from inside loads, and scenes of many objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/runtime/engine.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "recorder.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;
using testing::journal;
using Strings = std::vector<std::string>;

// Journals every notification under its label and runs an optional hook for each.
class Probe : public Behaviour {
public:
    // Off while a fixture tears down, so no hook outlives the locals of its test.
    static inline bool hooksOn = true;
    std::string label;
    // Each hook runs inside the notification it is named after, so a test can change the tree
    // while the runtime is still walking it.
    std::function<void(Probe&)> onAwake, onEnabled, onDisabled, onStart, onDestroyed, onUpdated;

    void note(const std::string& what) { journal().push_back(label + "." + what); }
    void Act() { note("act"); }
    // Goes to the top of the tree first, so calling it on a child takes its parents along. The
    // destroy cases that use it on C rely on that to remove P too.
    void Vanish() { object().root()->destroy(); }

    // Runs one step per frame, with step 0 in the first run of the body. `step` is taken by value
    // so that it lives in the coroutine's own frame; a reference to the caller's temporary lambda
    // would dangle after the first wait.
    Sequence steps(std::function<void(Probe&, int)> step, int n) {
        for (int i = 0; i < n; ++i) {
            step(*this, i);
            co_await nextFrame();
        }
    }

protected:
    void awake() override { run("awake", onAwake); }
    void onEnable() override { run("enable", onEnabled); }
    void onDisable() override { run("disable", onDisabled); }
    void start() override { run("start", onStart); }
    // Updates are not journaled, so tests can compare the whole journal with a short list however
    // many frames they run.
    void update() override {
        if (onUpdated && hooksOn) onUpdated(*this);
    }
    void onDestroy() override { run("destroy", onDestroyed); }

private:
    // Writes the note before the hook runs, so whatever the hook sets off appears after its cause
    // in the journal. Turning the hooks off does not stop the notes.
    void run(const char* what, const std::function<void(Probe&)>& hook) {
        note(what);
        if (hook && hooksOn) hook(*this);
    }
};

// Asks for a scene load from its creation notification, as a splash screen does.
class SceneHopper : public Behaviour {
public:
    // Any negative value means that no load is asked for.
    int next = -1;

protected:
    void awake() override {
        journal().push_back("hop." + std::to_string(next));
        if (next >= 0) engine().loadScene(next);
    }
};

// Scene files refer to these types by the names given here, and the label has to be a field so
// that JSON can set it.
LONGSHOT_REGISTER(ContractProbe) {
    registerComponent<Probe, Behaviour>("ContractProbe").field("label", &Probe::label).op("Act", &Probe::Act).op("Vanish", &Probe::Vanish);
    registerComponent<SceneHopper, Behaviour>("SceneHopper").field("next", &SceneHopper::next);
}

// The label is set before the component is added, because adding it to an active object can run
// awake at once, and awake already journals under that label. The object owns the component; the
// returned pointer is only for the test's use.
Probe* probe(SceneObject* o, std::string label) {
    auto p = std::make_unique<Probe>();
    p->label = std::move(label);
    return static_cast<Probe*>(o->addComponent(std::move(p)));
}

// Compares whole entries, label included, so "C.destroy" does not count "C2.destroy".
std::size_t count(const std::string& what) { return std::count(journal().begin(), journal().end(), what); }

// Every enabled behaviour below `o` is told so exactly when its object is active in the hierarchy.
void expectConsistent(SceneObject& o) {
    for (auto& c : o.components())
        if (c->isBehaviour()) {
            auto& b = static_cast<Behaviour&>(*c);
            // What a behaviour reports about itself must agree with its own switch and its
            // object's place in the tree. A walk that was cut short or doubled would leave the two
            // apart.
            EXPECT_EQ(b.isActiveAndEnabled(), b.enabled() && o.activeInHierarchy()) << o.path();
        }
    for (auto& ch : o.children()) {
        EXPECT_FALSE(ch->activeInHierarchy() && !o.activeInHierarchy()) << ch->path() << " active under inactive";
        expectConsistent(*ch);
    }
}

// The engine is a member, so it is destroyed after TearDown, when the test's local variables are
// already gone. Ending the scene still sends disable and destroy, and for that reason TearDown
// turns the hooks off first.
struct ContractTest : ::testing::Test {
    void SetUp() override {
        journal().clear();
        log::setQuiet(true);
        Probe::hooksOn = true;
        scene = engine.newScene();
    }
    void TearDown() override { Probe::hooksOn = false; }
    void expectSceneConsistent() {
        for (auto& r : scene->roots()) expectConsistent(*r);
    }
    Engine engine;
    Scene* scene = nullptr;
};

// ---- the tree changes while a notification walk goes through it ------------------------------

// P has children A, B, C; A's hook moves A to the scene root while P's walk is going on.
struct ReparentCase {
    const char* name;
    bool startInactive;  // P starts inactive and is activated; otherwise deactivated
};

class ReparentDuringWalk : public ContractTest, public ::testing::WithParamInterface<ReparentCase> {};

TEST_P(ReparentDuringWalk, SiblingsOfAMovedChildAreStillNotified) {
    const ReparentCase& k = GetParam();
    SceneObject* p = scene->createObject("P");
    // Done before the children exist, so their probes are added under an inactive parent and hear
    // nothing until P is activated.
    if (k.startInactive) p->setActive(false);
    SceneObject* a = scene->createObject("A", p);
    SceneObject* b = scene->createObject("B", p);
    SceneObject* c = scene->createObject("C", p);
    Probe* pa = probe(a, "A");
    probe(b, "B");
    probe(c, "C");
    // Taking A out shifts B and C forward in P's list. A walk by plain index would go on to
    // position 1, which is now C, and never reach B.
    auto moveOut = [&](Probe&) { a->setParent(nullptr); };
    if (k.startInactive) pa->onAwake = moveOut;
    else pa->onDisabled = moveOut;
    journal().clear();

    // Switches P to the opposite of how it began: activated if it started inactive, deactivated
    // otherwise.
    p->setActive(k.startInactive);

    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(a->activeInHierarchy()) << "at the root it is active";
    EXPECT_EQ(b->activeInHierarchy(), k.startInactive);
    EXPECT_EQ(c->activeInHierarchy(), k.startInactive);
    // Exactly one: zero would mean B was skipped when the list shifted, two that the walk came
    // past it twice.
    EXPECT_EQ(count(k.startInactive ? "B.enable" : "B.disable"), 1u);
    EXPECT_EQ(count(k.startInactive ? "C.enable" : "C.disable"), 1u);
    expectSceneConsistent();
}

INSTANTIATE_TEST_SUITE_P(Walks, ReparentDuringWalk,
                         ::testing::Values(ReparentCase{"Activation", true}, ReparentCase{"Deactivation", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContractTest, ReactivatingAParentFromAChildsDisableLeavesEveryBehaviourConsistent) {
    SceneObject* p = scene->createObject("P");
    SceneObject* c = scene->createObject("C", p);
    probe(p, "P");
    Probe* first = probe(c, "C1");
    probe(c, "C2");
    probe(scene->createObject("D", p), "D");
    bool once = true;
    first->onDisabled = [&](Probe&) {
        // exchange returns the old value and clears the flag in one step, so the parent is
        // reactivated only once, even if this behaviour is disabled again.
        if (std::exchange(once, false)) p->setActive(true);
    };
    journal().clear();

    p->setActive(false);

    EXPECT_TRUE(p->activeInHierarchy());
    EXPECT_TRUE(c->activeInHierarchy());
    expectSceneConsistent();
    // C1 comes before C2 on the same object, and P is active again by the time C1's disable
    // returns. Going on to disable C2 would leave it off under an active parent.
    EXPECT_EQ(count("C2.disable"), 0u) << "the walk stops once the parent is active again";
    engine.runFrames(1);
    expectSceneConsistent();
}

TEST_F(ContractTest, AwakeThatDeactivatesItsOwnParentStopsTheWalkAndResumesOnReactivation) {
    SceneObject* p = scene->createObject("P");
    p->setActive(false);
    SceneObject* a = scene->createObject("A", p);
    SceneObject* b = scene->createObject("B", p);
    Probe* pa = probe(a, "A");
    probe(a, "A2");
    probe(b, "B");
    pa->onAwake = [&](Probe&) { p->setActive(false); };
    p->setActive(true);
    // The parent goes inactive while A is still in awake, so not even A's own enable follows, and
    // neither A2 nor B is created.
    EXPECT_EQ(journal(), (Strings{"A.awake"}));
    expectSceneConsistent();
    pa->onAwake = nullptr;
    p->setActive(true);
    // The journal was not cleared, so the first entry is from the earlier attempt. A is not
    // awakened a second time and continues with its enable. Each behaviour gets awake and enable
    // together before the next one starts.
    EXPECT_EQ(journal(), (Strings{"A.awake", "A.enable", "A2.awake", "A2.enable", "B.awake", "B.enable"}));
    expectSceneConsistent();
}

TEST_F(ContractTest, ComponentAddedDuringDestructionIsFreedSafely) {
    SceneObject* o = scene->createObject("O");
    probe(o, "First")->onDestroyed = [&](Probe&) {
        // Eight additions are likely to make the component list reallocate, so the walk through it
        // must not hold on to iterators or references into the list.
        for (int i = 0; i < 8; ++i) probe(o, "Late");  // grows the list being walked
    };
    probe(o, "Second");
    // One frame lets the object come fully to life, so that its destruction sends notifications.
    engine.runFrames(1);
    o->destroy();
    engine.runFrames(1);
    EXPECT_EQ(scene->find("/O"), nullptr);
    EXPECT_EQ(count("Second.destroy"), 1u);
    EXPECT_EQ(count("Late.awake"), 0u) << "an object that is going creates nothing";
}

TEST_F(ContractTest, ChildMovedOutOfADyingParentIsDestroyedWithItAndEverySiblingDisabledFirst) {
    SceneObject* p = scene->createObject("P");
    SceneObject* a = scene->createObject("A", p);
    SceneObject* b = scene->createObject("B", p);
    // These references turn null when their object is destroyed, so they can be tested afterwards,
    // unlike the raw pointers.
    Ref<SceneObject> ra(a), rb(b);
    Probe* pa = probe(a, "A");
    probe(b, "B");
    pa->onDisabled = [&](Probe&) { a->setParent(nullptr); };
    // A tries to escape twice, once when disabled and once when destroyed, and both attempts must
    // fail.
    pa->onDestroyed = [&](Probe&) { a->setParent(nullptr); };
    engine.runFrames(1);
    journal().clear();
    p->destroy();
    engine.runFrames(1);
    EXPECT_FALSE(ra) << "a subtree that is being destroyed cannot be left";
    EXPECT_FALSE(rb);
    // The whole subtree is disabled before the first destroy is sent, so no behaviour sees a
    // sibling destroyed while it is itself still enabled.
    EXPECT_EQ(journal(), (Strings{"A.disable", "B.disable", "A.destroy", "B.destroy"}));
    EXPECT_TRUE(scene->roots().empty());
}

// ---- destruction ------------------------------------------------------------------------------

struct DestroyCase {
    const char* name;
    // Runs in the child's update, in the middle of a frame, and has to lead to the end of both the
    // parent and the child, by whatever route.
    std::function<void(SceneObject& parent, SceneObject& child, Probe& childProbe)> act;
};

class DestroyOrder : public ContractTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyOrder, EachBehaviourIsDisabledThenDestroyedExactlyOnce) {
    SceneObject* p = scene->createObject("P");
    SceneObject* c = scene->createObject("C", p);
    SceneObject* keep = scene->createObject("Keep");
    probe(p, "P");
    Probe* pc = probe(c, "C");
    probe(keep, "K");
    engine.runFrames(1);
    journal().clear();
    pc->onUpdated = [&](Probe& self) {
        // The frame count picks a single frame, so the action is not repeated if the child gets
        // another update.
        if (engine.clock().frameCount() == 2) GetParam().act(*p, *c, self);
    };
    // The second frame leaves time for the cases that act through a delayed call or a sequence
    // instead of at once.
    engine.runFrames(2);
    for (const char* who : {"P", "C"}) {
        const std::string s(who);
        EXPECT_EQ(count(s + ".disable"), 1u) << s;
        EXPECT_EQ(count(s + ".destroy"), 1u) << s;
        const auto d = std::find(journal().begin(), journal().end(), s + ".disable");
        const auto x = std::find(journal().begin(), journal().end(), s + ".destroy");
        EXPECT_LT(d, x) << s << " disabled first";
    }
    EXPECT_EQ(scene->find("/P"), nullptr);
    // An object outside the tree must still be there, at the same address and without a destroy
    // notification.
    EXPECT_EQ(scene->find("/Keep"), keep);
    EXPECT_EQ(count("K.destroy"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestroyOrder,
    ::testing::Values(DestroyCase{"Twice", [](SceneObject& p, SceneObject&, Probe&) { p.destroy(); p.destroy(); }},
                      DestroyCase{"ParentThenChild", [](SceneObject& p, SceneObject& c, Probe&) { p.destroy(); c.destroy(); }},
                      DestroyCase{"ChildThenParent", [](SceneObject& p, SceneObject& c, Probe&) { c.destroy(); p.destroy(); }},
                      DestroyCase{"ComponentThenObject",
                                  [](SceneObject& p, SceneObject&, Probe& cp) { cp.destroy(); p.destroy(); }},
                      DestroyCase{"DestroyFromOnDisable",
                                  [](SceneObject& p, SceneObject& c, Probe& cp) {
                                      // `c` is itself a reference, so the capture refers to the
                                      // object and stays valid after this function has returned.
                                      // The hook then asks for the destruction of an object that
                                      // is already on its way out.
                                      cp.onDisabled = [&c](Probe&) { c.destroy(); };
                                      p.destroy();
                                  }},
                      DestroyCase{"DelayedCallDestroysItsObject",
                                  [](SceneObject&, SceneObject&, Probe& cp) { cp.invoke(&Probe::Vanish, 0.0f); }},
                      DestroyCase{"SequenceDestroysItsObject",
                                  [](SceneObject&, SceneObject&, Probe& cp) {
                                      // The first step already removes the whole tree, together
                                      // with the behaviour whose sequence is running, so the other
                                      // two steps must not run.
                                      cp.startSequence("v", cp.steps([](Probe& s, int) { s.Vanish(); }, 3));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContractTest, SequenceThatStopsItselfRunsNoFurtherStep) {
    Probe* p = probe(scene->createObject("O"), "O");
    int steps = 0;
    p->startSequence("self", p->steps([&](Probe& self, int i) {
        ++steps;
        if (i == 1) self.stopSequence("self");
    }, 10));
    engine.runFrames(5);
    // Step 0 and step 1 are counted. The stop comes from inside step 1, which still runs to its
    // next wait but is never resumed, although ten steps were planned and five frames are run.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(engine.runningSequenceCount(), 0u);
}

TEST_F(ContractTest, ComponentDestroyedOutsideARunningSceneGoesAtOnce) {
    // This scene is built directly and not by the engine, so no frame will ever come to carry out
    // a postponed destruction; it has to happen within the call.
    Scene detached("Detached");
    SceneObject* o = detached.createObject("O");
    Probe* p = probe(o, "P");
    Ref<Probe> ref(p);
    p->destroy();
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->getComponent<Probe>(), nullptr);
    EXPECT_TRUE(journal().empty()) << "it was never created, so it hears nothing";
}

// ---- scenes ---------------------------------------------------------------------------------

TEST_F(ContractTest, ActivatingASceneFromInsideAFrameUpdatesEveryOtherBehaviourOnce) {
    // Persistent, so both outlive the switch; the old scene's behaviours lie between them.
    Probe* switcher = probe(engine.persistentScene().createObject("Switch"), "switch");
    // These disappear when the scene is switched, which removes entries between the switcher and
    // the watcher while the frame's updates are still being gone through.
    for (int i = 0; i < 8; ++i) probe(scene->createObject("O" + std::to_string(i)), "old");
    Probe* watcher = probe(engine.persistentScene().createObject("Watch"), "watch");
    engine.runFrames(1);
    int updates = 0;
    watcher->onUpdated = [&](Probe&) { ++updates; };
    bool switched = false;
    switcher->onUpdated = [&](Probe&) {
        if (std::exchange(switched, true)) return;
        // Making a new scene replaces the active one, here in the middle of the updates, and the
        // probe added next joins while they are still running.
        Scene* next = engine.newScene("Next");
        probe(next->createObject("N"), "new");
    };
    engine.runFrames(1);
    ASSERT_EQ(engine.activeScene()->name(), "Next");
    // Zero would mean the watcher was skipped when the old entries went, two that it was visited
    // again.
    EXPECT_EQ(updates, 1);
    engine.runFrames(1);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(count("new.start"), 1u);
}

TEST_F(ContractTest, ObjectMovedOutOfASubtreeAskedToBeDestroyedStillGoes) {
    SceneObject* p = scene->createObject("P");
    SceneObject* c = scene->createObject("C", p);
    probe(c, "C");
    Ref<SceneObject> rc(c);
    engine.runFrames(1);
    // The order is the point: the request comes first and the move second, with no frame between
    // them, so C is no longer below P when the destruction is carried out.
    p->destroy();
    c->setParent(nullptr);
    engine.runFrames(1);
    EXPECT_FALSE(rc) << "destruction takes the subtree as it was when asked for";
    EXPECT_EQ(count("C.destroy"), 1u);
    EXPECT_TRUE(scene->roots().empty());
}

TEST_F(ContractTest, EventListWithArgumentKeepsGoingWhenAListenerThrows) {
    EventListT<int> list;
    std::vector<int> heard;
    list.addListener([](int) { throw std::runtime_error("listener broke"); });
    list.addListener([&](int v) { heard.push_back(v); });
    // The count below must cover only this one invoke.
    log::clearJournal();
    EXPECT_NO_THROW(list.invoke(7));
    // The failing listener was added first, so the second is heard only if the exception is caught
    // for each listener separately.
    EXPECT_EQ(heard, (std::vector<int>{7}));
    EXPECT_EQ(log::countLines("listener broke"), 1);
}

// A content directory with a splash that hops on by itself.
struct SceneLoadContractTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        log::setQuiet(true);
        journal().clear();
        Probe::hooksOn = true;
        dir = fs::temp_directory_path() / ("longshot-contract-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        // The order gives the build indices the tests use: 0 is the splash, 1 the menu and 2 the
        // level.
        write("scenes/build.json", R"(["splash.json", "menu.json", "level.json"])");
        // Loading the splash asks for scene 1 from its first object's awake, while its second
        // object has not been created yet.
        write("scenes/splash.json", R"({"scene": "Splash", "objects": [
            {"name": "Hop", "components": [{"type": "SceneHopper", "next": 1}]},
            {"name": "After", "components": [{"type": "ContractProbe", "label": "splash"}]}]})");
        write("scenes/menu.json", R"({"scene": "Menu", "objects": [
            {"name": "M", "components": [{"type": "ContractProbe", "label": "menu"}]}]})");
        write("scenes/level.json", R"({"scene": "Level", "objects": [
            {"name": "L", "components": [{"type": "ContractProbe", "label": "level"}]}]})");
        EngineOptions o;
        o.contentDir = dir;
        engine = std::make_unique<Engine>(std::move(o));
    }
    void TearDown() override {
        // Hooks go off before the engine is destroyed, because the test's local variables no
        // longer exist. The folder goes last, once no engine can read from it.
        Probe::hooksOn = false;
        engine.reset();
        fs::remove_all(dir);
    }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    std::string active() const { return engine->activeScene()->name(); }
};

TEST_F(SceneLoadContractTest, LoadAskedForByASceneBeingActivatedFollowsItsActivation) {
    // Returns only after both loads are through: the splash is activated, and the menu it asked
    // for takes its place without a frame being run.
    engine->loadScene(0);
    EXPECT_EQ(active(), "Menu");
    EXPECT_EQ(journal(), (Strings{"hop.1", "splash.awake", "splash.enable", "splash.disable", "splash.destroy",
                                  "menu.awake", "menu.enable"}))
        << "the splash finishes its activation before it is replaced";
}

TEST_F(SceneLoadContractTest, OnlyTheLastSceneAskedForInAFrameIsActivated) {
    engine->loadScene(1);
    journal().clear();
    auto* m = engine->findObject("/M")->getComponent<Probe>();
    m->onUpdated = [&](Probe&) {
        engine->loadScene(0);
        engine->loadScene(2);
    };
    engine->runFrames(1);
    EXPECT_EQ(active(), "Level");
    // The splash journals this as soon as it is created, so zero entries show that it was never
    // activated at all, rather than activated and replaced.
    EXPECT_EQ(count("hop.1"), 0u);
}

TEST_F(SceneLoadContractTest, ReleasedBackgroundLoadAndImmediateLoadInOneFrameActivateOneScene) {
    engine->loadScene(1);
    // With hold set, the scene may load in the background, but it waits for release before it is
    // activated.
    auto load = engine->loadSceneAsync(2, /*hold=*/true);
    journal().clear();
    auto* m = engine->findObject("/M")->getComponent<Probe>();
    bool asked = false;
    m->onUpdated = [&](Probe&) {
        if (std::exchange(asked, true)) return;
        // The release comes before the immediate load in the same update, so both are ready at the
        // end of this frame and only one may be activated.
        load->release();
        engine->loadScene(1);
    };
    engine->runFrames(1);
    EXPECT_EQ(active(), "Menu") << "the immediate load, asked for last, wins this frame";
    EXPECT_EQ(count("level.awake"), 0u);
    engine->runFrames(1);
    EXPECT_EQ(active(), "Level") << "the released load follows at the end of the next frame";
    EXPECT_TRUE(load->isDone());
}

TEST_F(SceneLoadContractTest, EngineEndingWhileLoadsAreAskedForFromTeardown) {
    engine->loadScene(1);
    std::shared_ptr<SceneLoad> late;
    auto* m = engine->findObject("/M")->getComponent<Probe>();
    m->onDestroyed = [&](Probe& self) {
        // Uses self.engine() because the local `engine` pointer is already null here:
        // unique_ptr::reset clears the pointer before it deletes the object.
        late = self.engine().loadSceneAsync(2, false);
        self.engine().loadScene(2);
    };
    auto held = engine->loadSceneAsync(2, /*hold=*/true);
    // Ends the engine inside the test, with the hooks still on, so the requests really are made
    // during its destruction.
    engine.reset();
    EXPECT_FALSE(held->isDone());
    // Either answer is accepted for a load asked of an engine that is ending, no handle or a
    // handle that never completes.
    if (late) {
        EXPECT_FALSE(late->isDone());
    }
    // Letting go of the handles after the engine has gone is part of the test, since they must not
    // reach back into it.
    late.reset();
    held.reset();
}

TEST_F(SceneLoadContractTest, PersistentChildOfADestroyedParentGoesWithIt) {
    engine->loadScene(1);
    SceneObject* parent = engine->activeScene()->createObject("Parent");
    SceneObject* child = engine->activeScene()->createObject("Child", parent);
    // The flag would normally carry an object over to the next scene, as it does for Kept below.
    // The destruction of its parent must take precedence.
    child->persistent = true;
    SceneObject* kept = engine->activeScene()->createObject("Kept");
    kept->persistent = true;
    Ref<SceneObject> rc(child), rk(kept);
    parent->destroy();
    // No frame runs after destroy, so the request is still open when the scene is replaced.
    engine->loadScene(2);
    EXPECT_FALSE(rc);
    EXPECT_TRUE(rk);
    EXPECT_EQ(engine->findObject("/Kept"), kept);
}

// ---- many objects -----------------------------------------------------------------------------

TEST_F(ContractTest, ManyObjectsDestroyedInOneFrameAllGoAndTheRestKeepTheirOrder) {
    constexpr int kCount = 10000;
    // Created first, so it stays at position 0 of the roots, with R0 right behind it.
    SceneObject* holder = scene->createObject("Holder");
    std::vector<SceneObject*> roots, children;
    for (int i = 0; i < kCount; ++i) {
        roots.push_back(scene->createObject("R" + std::to_string(i)));
        children.push_back(scene->createObject("C" + std::to_string(i), holder));
        // Puts a probe on 100 of the 10000 roots, enough to count the notifications without a huge
        // journal.
        if (i % 100 == 0) probe(roots.back(), "r");
    }
    engine.runFrames(1);
    journal().clear();
    for (int i = 0; i < kCount; ++i)
        if (i % 3 != 0) {
            roots[i]->destroy();
            children[i]->destroy();
        }
    engine.runFrames(1);
    // Multiples of three survive: 0, 3, up to 9999, which is (10000 + 2) / 3 = 3334 of them. The
    // k-th survivor must therefore be C followed by 3k, and any reordering shows at once.
    ASSERT_EQ(holder->children().size(), static_cast<std::size_t>((kCount + 2) / 3));
    for (std::size_t k = 0; k < holder->children().size(); ++k)
        EXPECT_EQ(holder->children()[k]->name, "C" + std::to_string(3 * k));
    // The same 3334 survivors, plus Holder itself.
    ASSERT_EQ(scene->roots().size(), 1u + (kCount + 2) / 3);
    EXPECT_EQ(scene->roots()[1]->name, "R0");
    EXPECT_EQ(scene->roots().back()->name, "R9999");
    EXPECT_EQ(engine.findObject("/Holder/C9999"), holder->children().back().get());
    EXPECT_EQ(engine.findObject("/R9998"), nullptr);
    // The probes sit on R0, R100, up to R9900. Of these 100, the 34 whose number divides by three
    // stay, which leaves 66 to be destroyed.
    EXPECT_EQ(count("r.destroy"), 66u);
}

TEST_F(ContractTest, ScenesOfManyObjectsWithSequencesUnloadCleanly) {
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i) {
        Probe* p = probe(scene->createObject("O" + std::to_string(i)), "o");
        // Neither this loop nor the call due in 100 s can finish within the frames run here, so
        // both counts reach zero only if unloading the scene cancels them.
        p->startSequence("loop", p->steps([](Probe&, int) {}, 1000000));
        p->invoke(&Probe::Act, 100.0f);
    }
    engine.runFrames(1);
    EXPECT_EQ(engine.runningSequenceCount(), static_cast<std::size_t>(kCount));
    // Replaces the scene while all 10000 sequences are waiting for their next frame.
    engine.newScene("Next");
    engine.runFrames(1);
    EXPECT_EQ(engine.runningSequenceCount(), 0u);
    EXPECT_EQ(engine.pendingCallCount(), 0u);
    EXPECT_EQ(count("o.destroy"), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace longshot
