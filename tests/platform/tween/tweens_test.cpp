/*
 * Drives tweens in a real engine frame by frame and checks where values land and on which frame
 * completions run. The fixture gives each test a new engine with one scene; a test starts tweens,
 * runs whole frames and then compares transforms, images or captured floats. Completions made by
 * note() write to the shared list done, so a single comparison covers order, timing and unwanted
 * extra calls. Expected numbers follow from the 0.02 s frame, and a different step would shift
 * them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_image.h"

namespace longshot {
namespace {

// Frames of 0.02 s: 50 frames are one second.
class TweensTest : public ::testing::Test {
protected:
    // Must stay above scene and tweens: members are initialised in declaration order, and both of
    // those initialisers use the engine.
    Engine engine;
    Scene* scene = engine.newScene();
    Tweens& tweens = Tweens::of(engine);
    std::vector<std::string> done;

    SceneObject& make(const std::string& name, Vec3 at = Vec3(0)) {
        SceneObject* o = scene->createObject(name);
        o->transform().setPosition(at);
        return *o;
    }
    // The frame number is read when the callback runs, not when it is made, so a completion in
    // frame 50 adds "door@50". The callback holds this, so it must not outlive the fixture.
    std::function<void()> note(std::string what) {
        return [this, what] { done.push_back(what + "@" + std::to_string(engine.clock().frameCount())); };
    }
};

TEST_F(TweensTest, MovesOverItsDurationAndCompletesOnceAtTheTarget) {
    SceneObject& o = make("Door", Vec3(1, 2, 3));
    // Linear easing makes the halfway value easy to compute: 25 frames are 0.5 s, so x = 1 + 10 *
    // 0.5 = 6.
    tweens.moveTo(o, Vec3(11, 2, 3), 1).setEase(Ease::Linear).onComplete(note("door"));

    engine.runFrames(25);
    EXPECT_NEAR(o.transform().position().x, 6, 1e-4);
    // Frame 49 is 0.98 s, just short of the end, so a completion that comes one frame early fails
    // here.
    engine.runFrames(24);
    EXPECT_TRUE(done.empty());
    engine.runFrames(1);
    EXPECT_EQ(done, std::vector<std::string>{"door@50"});
    // Compared exactly, unlike the halfway point: the last write has to be the target itself, not
    // an interpolated value close to it.
    EXPECT_EQ(o.transform().position(), Vec3(11, 2, 3));
    engine.runFrames(10);
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweensTest, TransformTweensWriteTheirOwnPartOfTheTransform) {
    enum class Kind { World, Local, Scale };
    struct Case {
        const char* name;
        Kind kind;
        Vec3 localPosition, localScale;
    };
    // The child sits under a parent at x = 100, so world and local targets differ.
    const Case cases[] = {
        {"world position", Kind::World, Vec3(-95, 0, 0), Vec3(1)},
        {"local position", Kind::Local, Vec3(5, 0, 0), Vec3(1)},
        {"local scale", Kind::Scale, Vec3(0), Vec3(5, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& parent = make("Parent", Vec3(100, 0, 0));
        SceneObject& child = *scene->createObject("Child", &parent);
        // The three calls get the same numbers. As a world position under the parent at 100 they
        // give local x = 5 - 100 = -95; as a local position x stays 5; as a scale they leave the
        // position at 0.
        const Vec3 target(5, 0, 0);
        if (c.kind == Kind::World) tweens.moveTo(child, target, 0.5f);
        if (c.kind == Kind::Local) tweens.moveLocalTo(child, target, 0.5f);
        if (c.kind == Kind::Scale) tweens.scaleTo(child, target, 0.5f);
        engine.runFrames(25);
        EXPECT_EQ(child.transform().localPosition(), c.localPosition);
        EXPECT_EQ(child.transform().localScale(), c.localScale);
        parent.destroy();
        engine.runFrames(1);
    }
}

TEST_F(TweensTest, TweensStartedAfterTheDefaultChangesTakeTheNewEasing) {
    // -1 lies outside the 0 to 1 range of the tweens, so a setter that was not called cannot pass
    // for a low value.
    float before = -1, after = -1;
    tweens.valueTo(0, 1, 1, [&](float v) { before = v; });
    const Ease firstDefault = tweens.defaultEase();
    tweens.setDefaultEase(Ease::InOutExpo);
    tweens.valueTo(0, 1, 1, [&](float v) { after = v; });
    Tween& explicitEase = tweens.valueTo(0, 1, 1, [](float) {}).setEase(Ease::Linear);

    // Ten frames are 0.2 s of a 1 s tween, hence the 0.2 given to ease(). A tween that looked up
    // the default at each step, not at its start, would show InOutExpo in before as well.
    engine.runFrames(10);
    EXPECT_NEAR(before, ease(firstDefault, 0.2f), 1e-4);
    EXPECT_NEAR(after, ease(Ease::InOutExpo, 0.2f), 1e-4);
    // If both easings were the same, the two checks above would prove nothing.
    EXPECT_NE(firstDefault, Ease::InOutExpo);
    EXPECT_EQ(explicitEase.easing(), Ease::Linear);
}

TEST_F(TweensTest, TwoPositionTweensOnOneObjectBothRun) {
    SceneObject& o = make("Camera");
    tweens.moveTo(o, Vec3(10, 0, 0), 1).setEase(Ease::Linear).onComplete(note("first"));
    tweens.moveTo(o, Vec3(0, 0, 10), 2).setEase(Ease::Linear).onComplete(note("second"));

    engine.runFrames(25);
    // Both wrote this frame; the one started later wrote last.
    EXPECT_EQ(o.transform().position().x, 0.0f);
    // 0.5 s is a quarter of the second tween's 2 s, so z = 10 / 4 = 2.5. The first tween alone
    // would have put x at 5.
    EXPECT_NEAR(o.transform().position().z, 2.5f, 1e-4);
    EXPECT_TRUE(tweens.isTweening(&o));
    engine.runFrames(75);
    EXPECT_EQ(done, (std::vector<std::string>{"first@50", "second@100"}));
    EXPECT_EQ(o.transform().position(), Vec3(0, 0, 10));
    EXPECT_FALSE(tweens.isTweening(&o));
}

TEST_F(TweensTest, ChainedTweensStartInTurnAndCompleteInOrder) {
    SceneObject& o = make("Door");
    auto& a = tweens.moveTo(o, Vec3(1, 0, 0), 1).setEase(Ease::Linear).onComplete(note("a"));
    auto& b = tweens.moveTo(o, Vec3(2, 0, 0), 1).setEase(Ease::Linear).onComplete(note("b"));
    auto& c = tweens.moveTo(o, Vec3(2, 4, 0), 0.5f).setEase(Ease::Linear).onComplete(note("c"));
    // The second then() acts on what the first returns. The expected frames show that this is b: c
    // ends at 125, its 25 frames after b's end at 100.
    a.then(b).then(c);

    engine.runFrames(25);
    EXPECT_NEAR(o.transform().position().x, 0.5f, 1e-4);  // only a moves
    // Frame 75 is halfway through b. Had b read its start when it was created, at x = 0, the
    // result would be 1 and not 1.5.
    engine.runFrames(50);
    // b read its start when a completed, so it runs from 1 to 2.
    EXPECT_NEAR(o.transform().position().x, 1.5f, 1e-4);
    engine.runFrames(50);
    EXPECT_EQ(done, (std::vector<std::string>{"a@50", "b@100", "c@125"}));
    EXPECT_EQ(o.transform().position(), Vec3(2, 4, 0));
}

TEST_F(TweensTest, ADestroyedTargetEndsItsTweenAndChainSilently) {
    SceneObject& gone = make("Gone");
    SceneObject& stays = make("Stays");
    // The chained tween moves an object that stays alive, so if "next" is missing it is because
    // the chain ended, not because its own target went away.
    tweens.moveTo(gone, Vec3(1, 0, 0), 1).onComplete(note("gone")).then(tweens.moveTo(stays, Vec3(1, 0, 0), 1).onComplete(note("next")));
    tweens.moveTo(stays, Vec3(0, 5, 0), 1).onComplete(note("other"));

    engine.runFrames(10);
    gone.destroy();
    // 150 frames are 3 s, longer than both 1 s legs together, so a chain that survived would have
    // had time to report.
    engine.runFrames(150);
    EXPECT_EQ(done, std::vector<std::string>{"other@50"});
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweensTest, KillEndsTheTweensOfAnObjectAndItsWidgets) {
    SceneObject& tick = make("Tick");
    auto* image = tick.addComponent<UiImage>();
    image->fillAmount = 0;
    SceneObject& other = make("Other");
    tweens.moveTo(tick, Vec3(1, 0, 0), 1).onComplete(note("move"));
    // The target here is the image component, not the object. kill(tick) still has to find it
    // through its owner, which is why the count below is 2.
    tweens.fillTo(*image, 1, 1).onComplete(note("fill"));
    tweens.moveTo(other, Vec3(1, 0, 0), 1).onComplete(note("other"));

    engine.runFrames(10);
    const float fillAtKill = image->fillAmount;
    EXPECT_EQ(tweens.kill(tick), 2);
    engine.runFrames(50);
    EXPECT_EQ(done, std::vector<std::string>{"other@50"});
    // Exact equality shows that no write followed the kill. A plain kill also leaves "move" and
    // "fill" out of done.
    EXPECT_EQ(image->fillAmount, fillAtKill);
}

TEST_F(TweensTest, KillWithCompleteJumpsToTheEndAndCompletes) {
    SceneObject& o = make("Door");
    auto* image = o.addComponent<UiImage>();
    tweens.colorTo(*image, Color{0, 1, 0, 1}, 3).onComplete(note("colour"));
    tweens.moveTo(o, Vec3(3, 0, 0), 1).onComplete(note("move")).then(tweens.moveTo(o, Vec3(6, 0, 0), 1).onComplete(note("next")));

    engine.runFrames(5);
    // killTarget() matches the image alone, so the object's own move is still there for the kill
    // below. That one counts 2 because the chained tween is included although it has not started.
    EXPECT_EQ(tweens.killTarget(image, true), 1);
    EXPECT_EQ(image->color, (Color{0, 1, 0, 1}));
    // The tween chained after the first completes too, in chain order.
    EXPECT_EQ(tweens.kill(o, true), 2);
    EXPECT_EQ(o.transform().position(), Vec3(6, 0, 0));
    // The completions ran inside the kill calls, so they carry frame 5. These extra frames would
    // expose a second run of them.
    engine.runFrames(50);
    EXPECT_EQ(done, (std::vector<std::string>{"colour@5", "move@5", "next@5"}));
}

TEST_F(TweensTest, ScaledTweensFreezeAtTimeScaleZeroRealTimeOnesGoOn) {
    float scaled = 0, real = 0;
    tweens.valueTo(0, 1, 1, [&](float v) { scaled = v; }).setEase(Ease::Linear);
    tweens.valueTo(0, 1, 1, [&](float v) { real = v; }).setEase(Ease::Linear).setRealTime();

    engine.runFrames(10);
    engine.clock().timeScale = 0;
    // The real-time tween has now seen 30 frames, 30 * 0.02 = 0.6, while the scaled one keeps the
    // 0.2 from its first ten.
    engine.runFrames(20);
    EXPECT_NEAR(scaled, 0.2f, 1e-4);
    EXPECT_NEAR(real, 0.6f, 1e-4);
    engine.clock().timeScale = 1;
    // The scaled tween goes on from 0.2 to 0.4. Catching up on the frozen time would bring it to
    // 0.8.
    engine.runFrames(10);
    EXPECT_NEAR(scaled, 0.4f, 1e-4);
}

TEST_F(TweensTest, ADelayedTweenReadsItsStartWhenTheDelayEnds) {
    SceneObject& o = make("Panel");
    tweens.moveTo(o, Vec3(10, 0, 0), 1).setDelay(0.5f).setEase(Ease::Linear).onComplete(note("panel"));
    engine.runFrames(20);
    o.transform().setPosition(Vec3(4, 0, 0));  // moved by someone else during the delay
    engine.runFrames(5);
    EXPECT_EQ(o.transform().position(), Vec3(4, 0, 0));
    // The delay took 25 frames, so this is halfway through the move: 4 + (10 - 4) * 0.5 = 7. A
    // start read at creation would give 5.
    engine.runFrames(25);
    EXPECT_NEAR(o.transform().position().x, 7, 1e-4);
    engine.runFrames(25);
    EXPECT_EQ(done, std::vector<std::string>{"panel@75"});
}

TEST_F(TweensTest, ColourAndFillReachTheirEndValuesExactly) {
    SceneObject& o = make("Tick");
    auto* image = o.addComponent<UiImage>();
    image->color = Color{1, 1, 1, 1};
    image->fillAmount = 0.3f;
    tweens.colorTo(*image, Color{0.1f, 0.7f, 0.3f, 0.9f}, 0.5f).setEase(Ease::Linear);
    tweens.fillTo(*image, 0.8f, 0.5f).setEase(Ease::Linear);
    // 0.1 s is a fifth of the duration: fill 0.3 + 0.5 * 0.2 = 0.4, green 1 - 0.3 * 0.2 = 0.94.
    engine.runFrames(5);
    EXPECT_NEAR(image->fillAmount, 0.4f, 1e-5);
    EXPECT_NEAR(image->color.g, 0.94f, 1e-5);
    engine.runFrames(20);
    EXPECT_EQ(image->color, (Color{0.1f, 0.7f, 0.3f, 0.9f}));
    EXPECT_EQ(image->fillAmount, 0.8f);
}

TEST_F(TweensTest, AThrowingCompletionIsLoggedAndTheOthersStillComplete) {
    SceneObject& o = make("Door");
    // Emptied first so that the line counts below cover this test alone.
    log::clearJournal();
    tweens.moveTo(o, Vec3(1, 0, 0), 1).onComplete([] { throw std::runtime_error("door jammed"); });
    tweens.moveTo(o, Vec3(1, 0, 0), 1).onComplete(note("after"));
    // The setter throws from the first value above 0.5. One logged line means the tween ended
    // there, since a tween that kept running would throw again on later frames.
    tweens.valueTo(0, 1, 1, [](float v) {
        if (v > 0.5f) throw std::runtime_error("bad setter");
    });
    engine.runFrames(60);
    EXPECT_EQ(done, std::vector<std::string>{"after@50"});
    EXPECT_EQ(log::countLines("door jammed"), 1);
    EXPECT_EQ(log::countLines("bad setter"), 1);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweensTest, ACompletionCanStartTheNextLeg) {
    SceneObject& o = make("Door");
    tweens.moveTo(o, Vec3(1, 0, 0), 1).onComplete([&] {
        done.push_back("mid");
        // Started from inside a completion, while tweens are being advanced. The new leg begins at
        // frame 50 and needs 50 frames, so "end@100" means that no frame was lost or counted twice
        // between them.
        tweens.moveTo(o, Vec3(2, 0, 0), 1).onComplete(note("end"));
    });
    engine.runFrames(100);
    EXPECT_EQ(done, (std::vector<std::string>{"mid", "end@100"}));
    EXPECT_EQ(o.transform().position(), Vec3(2, 0, 0));
}

}  // namespace
}  // namespace longshot
