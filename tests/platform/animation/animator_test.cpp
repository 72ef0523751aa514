/*
 * Runs the animator's state machine and the simpler clip player frame by frame in a real engine
 * and compares states, times and transforms with values worked out by hand. Tests set parameters
 * or call Play, advance the engine and read the result: transitions are taken while a frame runs,
 * whereas Play takes effect at once. Time is given in seconds and turned into frames of 0.02 s.
 * Both components are also built from JSON text and driven through operations looked up by name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/animation/animation_player.h"
#include "platform/animation/animator.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

AnimCondition cond(std::string p, AnimConditionMode m = AnimConditionMode::If, float threshold = 0) {
    return AnimCondition{std::move(p), m, threshold};
}

// With no conditions and no exit time, as for Fire to Idle, the transition waits for the end of
// the state. exitTime is a fraction of the state's length, so 1 is the end of the first run.
AnimTransition link(std::string from, std::string to, std::vector<AnimCondition> conditions, bool exit = false,
                    float exitTime = 1) {
    AnimTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.conditions = std::move(conditions);
    t.hasExitTime = exit;
    t.exitTime = exitTime;
    return t;
}

// Idle (1 s loop) ⇄ Walk on "Speed"; any → Fire on the "Fire" trigger, Fire (0.5 s) back to Idle
// at its end; Idle → Crouch while "Crouch"; Idle → Rifle when "Weapon" is 2; Die never ends.
std::shared_ptr<AnimatorController> weaponController() {
    // Each call builds a new controller, so a test can edit its copy without touching the one the
    // fixture installed.
    auto c = std::make_shared<AnimatorController>();
    c->parameters = {{"Fire", AnimParameterType::Trigger}, {"Speed", AnimParameterType::Float},
                     {"Crouch", AnimParameterType::Bool}, {"Weapon", AnimParameterType::Int}};
    AnimLayer base;
    AnimState idle{"Idle", 1, true, 1, {}};
    // Head rises 2 units and turns 90 degrees over the 1 s loop. At 1.3 s it is 0.3 into the
    // second cycle, so y is 0.6.
    idle.curves.push_back(TransformCurve{"Head", {{0, Vec3(0)}, {1, Vec3(0, 2, 0)}}, {{0, Vec3(0)}, {1, Vec3(0, 90, 0)}}, {}});
    // The order matters: the animator starts in Idle without a default state being named, and the
    // blending test reaches Walk as states[1].
    base.states = {idle, {"Walk", 1, true, 1, {}}, {"Fire", 0.5f, false, 1, {}}, {"Crouch", 1, true, 1, {}},
                   {"Rifle", 1, true, 1, {}}, {"Die", 2, false, 1, {}}};
    base.transitions = {
        link("any", "Fire", {cond("Fire")}),
        link("Fire", "Idle", {}),
        link("Idle", "Walk", {cond("Speed", AnimConditionMode::Greater, 0.1f)}),
        link("Walk", "Idle", {cond("Speed", AnimConditionMode::Less, 0.1f)}),
        link("Idle", "Crouch", {cond("Crouch")}),
        link("Crouch", "Idle", {cond("Crouch", AnimConditionMode::IfNot)}),
        link("Idle", "Rifle", {cond("Weapon", AnimConditionMode::Equals, 2)}),
    };
    c->layers = {base};
    return c;
}

// Gives each test a new engine and a Body with a child called Head, the name that Idle's curve
// targets. The controller is set after the component is added, so the animator has to pick it up
// later than its own creation.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        Scene* s = engine.newScene();
        body = s->createObject("Body");
        head = s->createObject("Head");
        head->setParent(body);
        animator = body->addComponent<Animator>();
        animator->controller = weaponController();
    }
    // Adding 0.5 rounds to the nearest frame; truncation alone would lose one whenever the
    // quotient falls just below a whole number. The count ignores the clock's time scale: at scale
    // 0.5, a call for 0.4 s still runs 20 frames but advances the animation by 0.2 s.
    void seconds(float s) { engine.runFrames(static_cast<int>(s / 0.02f + 0.5f)); }

    Engine engine;
    SceneObject* body = nullptr;
    SceneObject* head = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, NormalizedTimeCountsTheStateOnAndGrowsPastOne) {
    struct Case {
        const char* state;
        float seconds, expected;
    };
    // Time is divided by the state's length: Die is 2 s long, so 1 s gives 0.5 and 5 s gives 2.5.
    // Die does not loop, yet its value goes on past 1 just as Idle's does.
    for (const Case c : {Case{"Idle", 0.5f, 0.5f}, Case{"Idle", 1.5f, 1.5f}, Case{"Die", 1.0f, 0.5f}, Case{"Die", 5.0f, 2.5f}}) {
        SCOPED_TRACE(std::string(c.state) + " for " + std::to_string(c.seconds) + " s");
        animator->Play(c.state);
        EXPECT_EQ(animator->normalizedTime(), 0.0f);
        seconds(c.seconds);
        EXPECT_TRUE(animator->isInState(c.state));
        EXPECT_NEAR(animator->normalizedTime(), c.expected, 1e-3f);
    }
}

TEST_F(AnimatorTest, StartsInTheDefaultState) {
    EXPECT_EQ(animator->currentStateName(), "Idle");
    Animator* bare = body->addComponent<Animator>();
    EXPECT_EQ(bare->currentStateName(), "");
    EXPECT_EQ(bare->normalizedTime(), 0.0f);
    bare->SetTrigger("Fire");  // harmless without a controller
    engine.frame();
}

TEST_F(AnimatorTest, ATriggerTakesItsTransitionOnce) {
    animator->SetTrigger("Fire");
    engine.frame();
    EXPECT_TRUE(animator->isInState("Fire"));
    seconds(0.6f);  // Fire ends after 0.5 s and leaves for Idle, with the trigger used up
    EXPECT_TRUE(animator->isInState("Idle"));
    // A trigger left set would take the transition from any state to Fire again during this
    // second.
    seconds(1.0f);
    EXPECT_TRUE(animator->isInState("Idle"));

    // A trigger reset before the animator sees it does nothing.
    animator->SetTrigger("Fire");
    animator->ResetTrigger("Fire");
    engine.frame();
    EXPECT_TRUE(animator->isInState("Idle"));
}

TEST_F(AnimatorTest, AnyTransitionDoesNotRestartItsOwnTargetUnlessAllowed) {
    animator->SetTrigger("Fire");
    engine.frame();
    seconds(0.2f);
    const float before = animator->normalizedTime();
    animator->SetTrigger("Fire");  // waits: the state it would enter is the one playing
    engine.frame();
    EXPECT_GT(animator->normalizedTime(), before);
    // GetBool reads triggers too; true here means that the blocked transition did not use the
    // trigger up.
    EXPECT_TRUE(animator->GetBool("Fire"));
}

// The cases share one animator, so each begins in Idle with the parameters back at 0 or false;
// otherwise Crouch left true by one case would decide the next. The setters are lambdas without
// captures, which convert to plain function pointers.
TEST_F(AnimatorTest, ParameterConditions) {
    struct Case {
        const char* name;
        void (*set)(Animator&);
        const char* expected;
    };
    const Case cases[] = {
        {"float above", [](Animator& a) { a.SetFloat("Speed", 0.5f); }, "Walk"},
        {"float below", [](Animator& a) { a.SetFloat("Speed", 0.05f); }, "Idle"},
        {"bool set", [](Animator& a) { a.SetBool("Crouch", true); }, "Crouch"},
        {"bool clear", [](Animator& a) { a.SetBool("Crouch", false); }, "Idle"},
        {"int equal", [](Animator& a) { a.SetInteger("Weapon", 2); }, "Rifle"},
        {"int other", [](Animator& a) { a.SetInteger("Weapon", 3); }, "Idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        animator->Play("Idle");
        animator->SetFloat("Speed", 0);
        animator->SetBool("Crouch", false);
        animator->SetInteger("Weapon", 0);
        c.set(*animator);
        engine.frame();
        EXPECT_EQ(animator->currentStateName(), c.expected);
    }
    // And back: the float falling below its threshold returns to Idle.
    animator->Play("Idle");
    // One frame takes Idle to Walk, as 1 is above 0.1, and the next takes Walk back, as 0 is below
    // it. Weapon is still 3, which meets no condition.
    animator->SetFloat("Speed", 1);
    engine.frame();
    animator->SetFloat("Speed", 0);
    engine.frame();
    EXPECT_TRUE(animator->isInState("Idle"));
    EXPECT_EQ(animator->GetInteger("Weapon"), 3);  // from the last case
    EXPECT_FALSE(animator->GetBool("Crouch"));
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheStateToRun) {
    animator->Play("Fire");
    // 0.4 s of a 0.5 s state is 0.8 of its length; another 0.12 s makes 1.04, past the end.
    seconds(0.4f);
    EXPECT_TRUE(animator->isInState("Fire"));
    seconds(0.12f);
    EXPECT_TRUE(animator->isInState("Idle"));

    // In a looping state an exit time is met once per cycle, not from then on.
    auto c = weaponController();
    // This replaces the whole transition list, so Idle can leave only for Walk, at normalized time
    // 0.5, 1.5, 2.5 and so on. A plain check for "at least 0.5" would leave as soon as Speed is
    // set at 0.8.
    c->layers[0].transitions = {link("Idle", "Walk", {cond("Speed", AnimConditionMode::Greater, 0.1f)}, true, 0.5f)};
    animator->controller = c;
    seconds(0.3f);
    EXPECT_TRUE(animator->isInState("Idle"));
    seconds(0.5f);  // normalized time 0.8: the exit time has passed without the condition
    animator->SetFloat("Speed", 1);
    seconds(0.5f);  // 1.3: not yet at 1.5
    EXPECT_TRUE(animator->isInState("Idle"));
    seconds(0.3f);  // 1.6
    EXPECT_TRUE(animator->isInState("Walk"));
}

// Expected values are 0.4 s times the animator's speed times the clock's scale, over Idle's length
// of 1 s: 0.4 * 2 = 0.8 and 0.4 * 0.5 = 0.2. In the frozen cases the waiting trigger must not be
// taken either.
TEST_F(AnimatorTest, SpeedScalesTimeAndZeroFreezesEverything) {
    struct Case {
        const char* name;
        float speed, timeScale, expected;
    };
    for (const Case c : {Case{"double speed", 2, 1, 0.8f}, Case{"speed 0", 0, 1, 0}, Case{"time scale 0", 1, 0, 0},
                         Case{"slow motion", 1, 0.5f, 0.2f}}) {
        SCOPED_TRACE(c.name);
        animator->Play("Idle");
        // Earlier cases move the head, so it goes back to 0 for the frozen cases to compare
        // against.
        head->transform().setLocalPosition(Vec3(0));
        animator->speed = c.speed;
        engine.clock().timeScale = c.timeScale;
        animator->SetTrigger("Fire");
        seconds(0.4f);
        if (c.expected == 0) {
            EXPECT_TRUE(animator->isInState("Idle"));
            EXPECT_EQ(animator->normalizedTime(), 0.0f);
            EXPECT_EQ(head->transform().localPosition(), Vec3(0));
            animator->ResetTrigger("Fire");
        } else {
            // Fire has played in the meantime, so Idle is started again and measured over a fresh
            // 0.4 s without the trigger.
            animator->Play("Idle");
            animator->ResetTrigger("Fire");
            seconds(0.4f);
            EXPECT_NEAR(animator->normalizedTime(), c.expected, 1e-3f);
        }
    }
}

TEST_F(AnimatorTest, StateCurvesMoveTheNamedChild) {
    seconds(0.5f);
    EXPECT_NEAR(head->transform().localPosition().y, 1.0f, 1e-3f);
    EXPECT_NEAR(head->transform().localEulerAngles().y, 45.0f, 1e-2f);
    EXPECT_EQ(body->transform().localPosition(), Vec3(0));  // only the named child moves
    seconds(0.8f);  // looping: 1.3 s is 0.3 s into the next cycle
    EXPECT_NEAR(head->transform().localPosition().y, 0.6f, 1e-3f);
}

TEST_F(AnimatorTest, BlendedTransitionsMoveBetweenPoses) {
    auto c = weaponController();
    // A single key makes Walk's pose x = 4 at whatever time it is sampled. Idle keeps x at 0, so x
    // shows how far the blend has gone.
    c->layers[0].states[1].curves.push_back(TransformCurve{"Head", {{0, Vec3(4, 0, 0)}}, {}, {}});
    AnimTransition t = link("Idle", "Walk", {cond("Speed", AnimConditionMode::Greater, 0.1f)});
    t.duration = 0.4f;
    c->layers[0].transitions = {t};
    animator->controller = c;
    animator->SetFloat("Speed", 1);
    engine.frame();
    // The target counts as the current state from the start of the blend, not from its end.
    EXPECT_TRUE(animator->isInState("Walk"));
    EXPECT_TRUE(animator->inTransition());
    seconds(0.2f);
    const float x = head->transform().localPosition().x;
    // With about 0.2 s of the 0.4 s blend gone, x is near 2; the bounds leave a wide margin around
    // that.
    EXPECT_GT(x, 1.0f);
    EXPECT_LT(x, 3.0f);
    seconds(0.3f);
    EXPECT_FALSE(animator->inTransition());
    EXPECT_NEAR(head->transform().localPosition().x, 4.0f, 1e-3f);
}

TEST_F(AnimatorTest, EventListOperationsSetParameters) {
    const TypeInfo* type = typeOf<Animator>();
    ASSERT_NE(type, nullptr);
    type->findOp("SetBoolTrue")->call(*animator, Arg{std::string("Crouch")});
    EXPECT_TRUE(animator->GetBool("Crouch"));
    type->findOp("SetBoolFalse")->call(*animator, Arg{std::string("Crouch")});
    EXPECT_FALSE(animator->GetBool("Crouch"));
    type->findOp("SetTrigger")->call(*animator, Arg{std::string("Fire")});
    engine.frame();
    EXPECT_TRUE(animator->isInState("Fire"));
    // No frame runs before the check: Play jumps at once through this route too, while the trigger
    // above needed a frame.
    type->findOp("Play")->call(*animator, Arg{std::string("Die")});
    EXPECT_TRUE(animator->isInState("Die"));
}

TEST(AnimatorAsset, ControllersLoadFromDataFiles) {
    log::setQuiet(true);
    // The cache is shared by the whole process, so it is cleared here and at the end to keep one
    // test's assets from being found by another.
    AssetCache::instance().clear();
    const fs::path dir = fs::temp_directory_path() / ("longshot-animator-" + std::to_string(::getpid()));
    fs::create_directories(dir / "anim");
    // Opening gives no length, so its last key at 2 s sets it. The condition of the transition to
    // Nowhere holds from the first frame, because Open starts false, so it would be taken at once
    // if it were kept.
    std::ofstream(dir / "anim" / "door.json") << R"({"type": "AnimatorController", "fields": {
        "parameters": [{"name": "Open", "type": "Bool"}],
        "layers": [{"name": "Base", "defaultState": "Closed", "states": [
            {"name": "Closed"},
            {"name": "Opening", "curves": [{"target": "Leaf", "rotation": [{"time": 0, "value": [0, 0, 0]}, {"time": 2, "value": [0, 90, 0]}]}]}
        ], "transitions": [
            {"from": "Closed", "to": "Opening", "conditions": [{"parameter": "Open", "mode": "If"}]},
            {"from": "Closed", "to": "Nowhere", "conditions": [{"parameter": "Open", "mode": "IfNot"}]}
        ]}]}})";
    EngineOptions options;
    options.contentDir = dir;
    {
        Engine engine(std::move(options));
        engine.loadSceneText(R"({"scene": "T", "objects": [{"name": "Door", "children": [{"name": "Leaf"}],
            "components": [{"type": "Animator", "controller": "anim/door.json", "speed": 2}]}]})");
        auto* animator = engine.findObject("/Door")->getComponent<Animator>();
        ASSERT_NE(animator->controller.get(), nullptr);
        EXPECT_EQ(animator->currentStateName(), "Closed");
        engine.runFrames(5);
        EXPECT_TRUE(animator->isInState("Closed"));  // the transition to a missing state is dropped
        animator->SetBool("Open", true);
        engine.runFrames(26);  // one frame to leave, then 0.5 s at speed 2
        EXPECT_TRUE(animator->isInState("Opening"));
        // 0.5 s at speed 2 is 1 s of a 2 s state, hence 0.5 here and half of the 90 degrees on the
        // leaf.
        EXPECT_NEAR(animator->normalizedTime(), 0.5f, 1e-3f);
        EXPECT_NEAR(engine.findObject("/Door/Leaf")->transform().localEulerAngles().y, 45.0f, 0.01f);
    }
    fs::remove_all(dir);
    AssetCache::instance().clear();
}

// ---- the animation player --------------------------------------------------------------------

class AnimationPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        Scene* s = engine.newScene();
        cam = s->createObject("Camera");
        player = cam->addComponent<AnimationPlayer>();
        // Length 0 lets the last key set it, 4 s here. Yaw moves at 45 degrees per second: -45 at
        // the start, 0 at 1 s, 45 at 2 s and 0 again at 3 s. The tests below check these points.
        AnimationClip sweep{"Sweep", 0, true, {}};
        sweep.curves.push_back(
            TransformCurve{"", {}, {{0, Vec3(0, -45, 0)}, {2, Vec3(0, 45, 0)}, {4, Vec3(0, -45, 0)}}, {}});
        AnimationClip nod{"Nod", 1, false, {}};
        nod.curves.push_back(TransformCurve{"", {{0, Vec3(0)}, {1, Vec3(0, 1, 0)}}, {}, {}});
        // Sweep is first, so it is the clip that starts by itself and that Play without a name
        // picks. Curves with an empty target move the camera object itself.
        player->clips = {sweep, nod};
    }
    // Angles above 180 come down by 360, so 337.5 reads as -22.5 and can be compared with the
    // curve's negative keys.
    float yaw() const {
        float y = cam->transform().localEulerAngles().y;
        return y > 180 ? y - 360 : y;
    }
    void seconds(float s) { engine.runFrames(static_cast<int>(s / 0.02f + 0.5f)); }

    Engine engine;
    SceneObject* cam = nullptr;
    AnimationPlayer* player = nullptr;
};

TEST_F(AnimationPlayerTest, PlaysAutomaticallyAndLoops) {
    seconds(1.0f);
    EXPECT_TRUE(player->isPlaying("Sweep"));
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
    seconds(2.0f);  // 3 s: on the way back
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
    seconds(2.0f);  // 5 s: a second lap
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
    // The time runs on across laps: it is 5 s, not 1 s into the second lap.
    EXPECT_NEAR(player->time(), 5.0f, 1e-3f);
}

TEST_F(AnimationPlayerTest, StopHoldsThePoseAndPlayStartsOver) {
    seconds(1.0f);
    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    seconds(1.0f);
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
    player->Play();
    seconds(0.5f);
    // Starting over, 0.5 s leads from -45 to -22.5; resuming from 1 s would give +22.5.
    EXPECT_NEAR(yaw(), -45.0f + 22.5f, 0.01f);
    player->Play();  // already playing: goes on
    seconds(0.5f);
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
}

TEST_F(AnimationPlayerTest, DisablingFreezesAndEnablingResumes) {
    seconds(0.5f);
    player->setEnabled(false);
    seconds(1.0f);
    EXPECT_NEAR(yaw(), -22.5f, 0.01f);
    EXPECT_TRUE(player->isPlaying());
    player->setEnabled(true);
    seconds(0.5f);
    // 0.5 s before and 0.5 s after make 1 s of the clip. Had time run on while disabled, the clip
    // would be at 2 s and 45 degrees.
    EXPECT_NEAR(yaw(), 0.0f, 0.01f);
}

TEST_F(AnimationPlayerTest, AClipThatDoesNotLoopEndsOnItsLastKey) {
    EXPECT_TRUE(player->Play("Nod"));
    // An unknown name returns false and leaves the playing clip alone.
    EXPECT_FALSE(player->Play("Shake"));
    EXPECT_TRUE(player->isPlaying("Nod"));
    seconds(1.5f);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(cam->transform().localPosition().y, 1.0f, 1e-4f);
}

TEST(AnimationPlayerScene, PlayAutomaticallyOffWaitsForPlay) {
    log::setQuiet(true);
    Engine engine;
    engine.loadSceneText(R"({"scene": "T", "objects": [{"name": "Cam", "components": [{"type": "AnimationPlayer",
        "playAutomatically": false,
        "clips": [{"name": "Up", "length": 1, "curves": [{"position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 1, 0]}]}]}]}]}]})");
    auto* player = engine.findObject("/Cam")->getComponent<AnimationPlayer>();
    engine.runFrames(10);
    EXPECT_FALSE(player->isPlaying());
    // The empty Arg names no clip, so the first one starts. The 25 frames that follow are 0.5 s,
    // half of the clip's 1 s and of its rise by 1 unit.
    typeOf<AnimationPlayer>()->findOp("Play")->call(*player, Arg{});
    engine.runFrames(25);
    EXPECT_NEAR(engine.findObject("/Cam")->transform().localPosition().y, 0.5f, 1e-3f);
}

}  // namespace
}  // namespace longshot
