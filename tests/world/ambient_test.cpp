// Health bars and the small ambient behaviours.
#include <gmock/gmock.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/body.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/shooter/fps_player.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "world/ambient.h"
#include "world/health_bar.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

constexpr const char* kHudScene = R"({"objects": [
    {"prefab": "prefabs/player_rig.prefab.json", "components": [], "overrides": [
        {"component": "FpsPlayer", "fields": {"hitPoints": 80}}]},
    {"name": "Screen", "components": [{"type": "Canvas"}, {"type": "UiRect"}], "children": [
        {"name": "Health", "components": [{"type": "UiRect"}, {"type": "UiImage", "fields": {"type": "Filled"}}, {"type": "HealthBar"}]},
        {"name": "EnemyBar", "active": false, "components": [{"type": "UiRect"}, {"type": "UiImage", "fields": {"type": "Filled"}}, {"type": "QX_HealthBar"}]}]},
    {"name": "Enemy", "position": [0, 0.8, 10]}
]})";

// Both expected fills fit hitPoints / 120 - 0.08: 120 gives 1 - 0.08 = 0.92, and 60 gives 0.5 -
// 0.08 = 0.42. A change to the starting health or to the offset has to be carried into both
// numbers.
TEST_F(WorldTest, HealthBarOwnsTheStartingHealthAndFollowsIt) {
    load(kHudScene);
    frames(1);
    auto* player = scene->find("/Player")->getComponent<FpsPlayer>();
    auto* fill = scene->find("/Screen/Health")->getComponent<UiImage>();
    EXPECT_EQ(player->hitPoints, 120) << "set up with 80, reset to 120";
    EXPECT_NEAR(fill->fillAmount, 0.92f, 1e-5);
    // The field is written directly, with no call to the bar, so the next frame has to pick the
    // new value up by itself.
    player->hitPoints = 60;
    frames(1);
    EXPECT_NEAR(fill->fillAmount, 0.42f, 1e-5);
}

TEST_F(WorldTest, QX_HealthBarSitsOverItsObject) {
    load(kHudScene);
    frames(1);
    SceneObject* barObject = scene->find("/Screen/EnemyBar");
    auto* bar = barObject->getComponent<QX_HealthBar>();
    auto* panel = scene->find("/Screen")->getComponent<UiRect>();
    // Binding the bar activates its object and places it before the call returns; the checks below
    // run without a frame in between.
    bar->SetHealthBarData(scene->find("/Enemy"), panel);
    EXPECT_TRUE(barObject->activeSelf());
    auto* rect = barObject->getComponent<UiRect>();
    EXPECT_NEAR(rect->anchoredPosition.x, 0, 1e-3) << "straight ahead: the panel's centre";
    EXPECT_NEAR(rect->anchoredPosition.y, 0, 1e-3);
    scene->find("/Enemy")->transform().setPosition({3, 0.8f, 10});
    frames(1);
    EXPECT_GT(rect->anchoredPosition.x, 10) << "it follows the object every frame";
    // The argument is the fill fraction itself, not hit points, and it reaches the image without
    // waiting for a frame.
    bar->OnHealthChanged(0.3f);
    EXPECT_FLOAT_EQ(barObject->getComponent<UiImage>()->fillAmount, 0.3f);
}

// Runs one countdown per case and records the distinct texts the label goes through, the number of
// completions and how many frames pass before the first one.
TEST_F(WorldTest, TimerCountsDownInWholeSecondsAndCompletesOnce) {
    // From 3.5 the label reads 3, 2, 1, since fractions are cut off rather than rounded. A start
    // of 1.0 completes at once, so its list of texts is empty.
    struct Case {
        float start;
        std::vector<std::string> shown;
    } cases[] = {{3.5f, {"3", "2", "1"}}, {1.0f, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        SceneObject* o = make("Countdown");
        auto* label = o->addComponent<UiText>();
        // The dash marks a label that was never written; the loop skips it, and the short case
        // expects it to be still there.
        label->text = "-";
        auto* timer = o->addComponent<Timer>();
        timer->TimeLeft = c.start;
        timer->DisplayTime = label;
        int done = 0;
        int framesToDone = 0;
        timer->OnComplete.addListener([&] { ++done; });
        std::vector<std::string> shown;
        // A frame is 0.02 s, so 300 frames make 6 s. That outlasts the 3.5 s countdown and leaves
        // time for a second completion to show up as done == 2.
        for (int f = 0; f < 300; ++f) {
            frames(1);
            // Counts only frames that end with the timer still running, so 0 means that completion
            // came during the very first frame.
            if (!done) ++framesToDone;
            // Only changes are stored: a label that reads 3 for many frames adds a single entry.
            if (label->text != "-" && (shown.empty() || shown.back() != label->text)) shown.push_back(label->text);
        }
        EXPECT_EQ(done, 1);
        if (!shown.empty() && shown.back() == "0") shown.pop_back();  // the last frame may read 0
        EXPECT_EQ(shown, c.shown);
        if (c.start <= 1) {
            EXPECT_EQ(framesToDone, 0) << "fires in its first frame";
            EXPECT_EQ(label->text, "-") << "and never writes the read-out";
        }
        // The listener refers to this iteration's locals, so the timer has to be gone before they
        // go out of scope.
        o->destroy();
        frames(1);
    }
}

// The checks fall at 0.22, 1.22 and 3.22 s. With Time at 1 that keeps them clear of the moments
// when the lights switch, so a frame more or less does not matter.
TEST_F(WorldTest, RandomizerLightStartsAfterCurrentAndCycles) {
    std::vector<Ref<SceneObject>> lights;
    for (int i = 0; i < 3; ++i) lights.emplace_back(make("L" + std::to_string(i)));
    SceneObject* o = make("Lights");
    // The object stays inactive until its fields are filled in, so that enabling it sees the list,
    // Current and Time.
    o->setActive(false);
    auto* r = o->addComponent<RandomizerLight>();
    r->Objects = lights;
    r->Current = 2;
    r->Time = 1;
    o->setActive(true);
    // One digit per light lets a single comparison prove both that the right one is on and that
    // the others are off.
    auto shown = [&] {
        std::string s;
        for (auto& l : lights) s += l->activeSelf() ? "1" : "0";
        return s;
    };
    seconds(0.22);
    EXPECT_EQ(shown(), "100") << "the one after Current 2 is object 0";
    seconds(1);
    EXPECT_EQ(shown(), "010");
    // Two steps on from object 1: first object 2, then back round to object 0.
    seconds(2);
    EXPECT_EQ(shown(), "100");
}

// With a single entry the next object is also the present one, so switching the old one off must
// not leave the lamp dark.
TEST_F(WorldTest, RandomizerWithOneObjectKeepsItShown) {
    SceneObject* lamp = make("Lamp");
    SceneObject* o = make("Random");
    o->setActive(false);
    o->addComponent<Randomizer>()->Objects = {lamp};
    o->setActive(true);
    seconds(0.3);
    EXPECT_TRUE(lamp->activeSelf());
    // Hidden by hand, so that only a further round of the randomizer can bring it back.
    lamp->setActive(false);
    seconds(2);
    EXPECT_TRUE(lamp->activeSelf()) << "re-activated every 2 s";
}

TEST_F(WorldTest, IgnoreListenerBehaviourOnlyWhenAudioIsOn) {
    // A missing key counts as on, and the comparison is case-sensitive: "On" sets the flag while
    // "on" does not.
    struct Case {
        const char* audio;  // null: no key
        bool ignores;
    } cases[] = {{nullptr, true}, {"On", true}, {"Off", false}, {"on", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio ? c.audio : "(none)");
        if (c.audio) engine->prefs().setString(keys::Audio, c.audio);
        else engine->prefs().deleteKey(keys::Audio);
        SceneObject* o = make("Music");
        // The preference is already written when the behaviour is enabled, and its result is read
        // without running a frame.
        o->setActive(false);
        o->addComponent<IgnoreListenerBehaviour>();
        o->setActive(true);
        // The test adds no AudioSource; the behaviour brings its own. The assertion stops the test
        // before the next line would follow a null pointer.
        ASSERT_NE(o->getComponent<AudioSource>(), nullptr);
        EXPECT_EQ(o->getComponent<AudioSource>()->ignoreListenerPause, c.ignores);
    }
}

TEST_F(WorldTest, LerpCameraOnStartGlidesOnlyWithLerpAndATarget) {
    SceneObject* target = make("Target", nullptr, {10, 0, 0});
    // Only the last row has both the switch and a target; the other two drop one of them each and
    // must leave the camera where it is.
    struct Case {
        bool lerp, withTarget, moves;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SceneObject* o = make("Cam");
        auto* l = o->addComponent<LerpCameraOnStart>();
        l->Lerp = c.lerp;
        l->Speed = 5;
        if (c.withTarget) l->Target = target;
        // Ten frames are 0.2 s, long enough to pass the halfway point at 5 but too short to arrive
        // at 10.
        frames(10);
        const float x = o->transform().position().x;
        if (c.moves) {
            EXPECT_GT(x, 5);
            EXPECT_LT(x, 10);
        } else {
            // Exact equality is intended: a camera that must not glide has to keep its position
            // untouched, not merely stay close to it.
            EXPECT_EQ(x, 0);
        }
        o->destroy();
    }
}

// The pieces are set up together and then share one timeline, so the order of the waits matters:
// an extra frame anywhere shifts the picture loop and the timing of all later checks.
TEST_F(WorldTest, SmallBehaviours) {
    // A fixed world rotation, whatever the parent does.
    SceneObject* parent = make("Parent");
    // The turned parent makes a flag that merely inherited its rotation fail the comparison below.
    parent->transform().setEulerAngles({0, 45, 0});
    SceneObject* flag = make("Flag", parent);
    flag->addComponent<UniformRotation>();
    // Picture loops.
    SceneObject* screen = make("Screen");
    auto* image = screen->addComponent<UiImage>();
    auto* gif = screen->addComponent<GifPlayer>();
    gif->Delay = 0.5f;
    // Two separately created sprites, so that comparing pointers tells which picture is on the
    // screen.
    gif->TargetImages = {AssetRef<Sprite>(std::make_shared<Sprite>()), AssetRef<Sprite>(std::make_shared<Sprite>())};
    gif->_TargetScreen = image;
    // Turning the object off and on enables the player again now that its delay, pictures and
    // target are set.
    screen->setActive(false);
    screen->setActive(true);
    // Scrolling on a copy of the shared material.
    auto shared = std::make_shared<Material>();
    SceneObject* belt = make("Belt");
    auto* beltImage = belt->addComponent<UiImage>();
    beltImage->material.reset(shared);
    belt->addComponent<ScrollMat>()->Speed = 0.1f;
    // A button pressed by an event list.
    SceneObject* button = make("Button");
    int clicks = 0;
    button->addComponent<UiButton>()->onClick.addListener([&] { ++clicks; });
    auto* invoker = button->addComponent<CustomButtonClickInvoker>();
    // Pieces that fall when the tank breaks.
    SceneObject* tank = make("Tank");
    auto* part = make("Turret")->addComponent<Body>();
    part->isKinematic = true;
    part->drag = 3;
    auto* part2 = make("Hull")->addComponent<Body>();
    part2->isKinematic = true;
    auto* breaker = tank->addComponent<Tank_Destroyer>();
    breaker->Part = {&part->object()};
    breaker->Part2 = {&part2->object()};

    frames(3);
    const Quat q = flag->transform().rotation();
    // q and -q describe the same rotation, so the absolute value of the dot product is what must
    // be 1.
    EXPECT_NEAR(std::abs(glm::dot(q, UniformRotation::rotation())), 1, 1e-5);
    EXPECT_EQ(image->sprite.get(), gif->TargetImages[0].get());
    // This makes 0.56 s in all: past the first Delay of 0.5 s, but short of 1 s, when two pictures
    // would have wrapped to the first again.
    seconds(0.5);
    EXPECT_EQ(image->sprite.get(), gif->TargetImages[1].get());
    EXPECT_NE(beltImage->material.get(), shared.get()) << "the shared material is left alone";
    EXPECT_EQ(shared->mainTextureOffset, Vec2(0, 0));
    EXPECT_GT(beltImage->material->mainTextureOffset.x, 0.1f);
    invoker->InvokeButtonClick();
    EXPECT_EQ(clicks, 1);
    // The first list is released inside the call, though it keeps its drag for now; the second
    // list is still held.
    breaker->DestroyObject();
    EXPECT_FALSE(part->isKinematic);
    EXPECT_TRUE(part2->isKinematic);
    // The waits bracket the delayed step: at 0.44 s the drag is still 3, and by 0.48 s it is 0 and
    // the second list has been let go. Retuning that delay means moving both waits.
    seconds(0.44);
    EXPECT_EQ(part->drag, 3);
    seconds(0.04);
    EXPECT_EQ(part->drag, 0);
    EXPECT_FALSE(part2->isKinematic);
}

TEST_F(WorldTest, GifPlayerResumesFromThePictureItWasShowing) {
    SceneObject* o = make("Screen");
    o->setActive(false);
    auto* image = o->addComponent<UiImage>();
    auto* gif = o->addComponent<GifPlayer>();
    for (int i = 0; i < 3; ++i) gif->TargetImages.emplace_back(std::make_shared<Sprite>());
    gif->_TargetScreen = image;
    gif->Delay = 0.5f;
    o->setActive(true);
    // Just over one Delay, so the loop has moved exactly once, from picture 0 to picture 1.
    seconds(0.52);
    EXPECT_EQ(gif->shownIndex(), 1);
    o->setActive(false);
    seconds(3);
    // The picture is compared right after enabling, before any frame, so showing the object must
    // not reset the loop to picture 0.
    o->setActive(true);
    EXPECT_EQ(image->sprite.get(), gif->TargetImages[1].get()) << "the loop stood still while hidden";
    // Two Delays and a frame: picture 1 gives way to 2, then the index wraps to 0.
    seconds(1.02);
    EXPECT_EQ(image->sprite.get(), gif->TargetImages[0].get()) << "and wraps past the end";
}

// The camera is 10 along x and 8 up. Aiming straight at it would give a forward of about (0.78,
// 0.62, 0); dropping the height difference gives (1, 0, 0).
TEST_F(WorldTest, LookAtCameraBehaviourFacesTheCameraUpright) {
    SceneObject* camObject = make("MainCamera", nullptr, {10, 8, 0});
    camObject->tag = "MainCamera";
    camObject->addComponent<Camera>();
    SceneObject* sign = make("Sign");
    sign->addComponent<LookAtCameraBehaviour>();
    frames(1);
    const Vec3 f = sign->transform().forward();
    EXPECT_NEAR(f.x, 1, 1e-4);
    EXPECT_NEAR(f.y, 0, 1e-4) << "it stays upright";
}

TEST_F(WorldTest, RandomClipsPlaysOneClipEachTimeItIsShown) {
    SceneObject* o = make("Birds");
    o->setActive(false);
    auto* clips = o->addComponent<RandomClips>();
    // Five seconds of sound per clip, far longer than the few frames run here, so a voice count of
    // 0 can only come from the object being hidden.
    for (int i = 0; i < 3; ++i) clips->Clips.emplace_back(AudioClip::fromSamples(48000, 1, std::vector<float>(48000 * 5, 0.1f)));
    o->setActive(true);
    frames(1);
    EXPECT_EQ(AudioSystem::of(*engine).mixer().voiceCount(), 1u);
    o->setActive(false);
    frames(1);
    EXPECT_EQ(AudioSystem::of(*engine).mixer().voiceCount(), 0u) << "hiding the object stops its source";
    o->setActive(true);
    frames(2);
    EXPECT_EQ(AudioSystem::of(*engine).mixer().voiceCount(), 1u) << "each showing plays one clip";
}

// All the checks run straight after activation with no frame in between, so the text, the hiding
// and the timer must be set up while the object is being enabled.
TEST_F(WorldTest, ShuffleTextShowsOneOfItsMessagesAndHidesItsObjects) {
    SceneObject* o = make("Tips");
    SceneObject* other = make("Other");
    o->setActive(false);
    auto* label = o->addComponent<UiText>();
    auto* shuffle = o->addComponent<ShuffleText>();
    shuffle->text = label;
    shuffle->Msgs = {"Aim for the head", "Stay low"};
    shuffle->ObjectsToDisable = {other};
    shuffle->ChangeTime = 1;
    o->setActive(true);
    // The choice is random, so the test accepts either message instead of naming one.
    EXPECT_THAT(shuffle->Msgs, ::testing::Contains(label->text));
    EXPECT_FALSE(other->activeSelf());
    // A pending call to DoShuffle shows that the message is due to change again.
    EXPECT_TRUE(shuffle->isInvoking(&ShuffleText::DoShuffle));
}

TEST(TargetIndicatorPlacement, OnScreenBehindAndClampedToTheEdge) {
    const Vec2 screen{1000, 500};
    // A viewport point is scaled by the screen, so (0.5, 0.5) becomes (500, 250). Behind the
    // camera it is mirrored first: 0.25 turns into 0.75, and dividing by that largest part gives
    // (1, 0.667), hence x = 1000 - 40 and y = 333.3. For (2, 2) the mirrored parts are both -1,
    // which leaves no positive part to divide by.
    struct Case {
        Vec3 viewport;
        Vec2 want;
    } cases[] = {
        {{0.5f, 0.5f, 10}, {500, 250}},        // in view
        {{1.5f, 0.5f, 10}, {960, 250}},        // off to the right: on the edge, less the buffer
        {{0.25f, 0.5f, -10}, {1000 * 0.75f / 0.75f - 40, 0.5f / 0.75f * 500}},  // behind: mirrored, pushed out
        {{2.0f, 2.0f, -10}, {500, 40}},        // behind with nothing to divide by: bottom edge
    };
    for (const Case& c : cases) {
        const Vec2 p = TargetIndicator::iconPosition(c.viewport, screen, 40);
        // The viewport x differs in each row, so printing it names the case that failed.
        EXPECT_NEAR(p.x, c.want.x, 1e-3) << c.viewport.x;
        EXPECT_NEAR(p.y, c.want.y, 1e-3) << c.viewport.x;
    }
}

TEST_F(WorldTest, TargetIndicatorPutsItsIconOnTheFirstCanvas) {
    SceneObject* camObject = make("MainCamera");
    camObject->tag = "MainCamera";
    camObject->addComponent<Camera>();
    make("Hud")->addComponent<Canvas>();
    SceneObject* crate = make("Crate", nullptr, {0, 0, 10});
    auto* ti = crate->addComponent<TargetIndicator>();
    ti->m_targetIconScale = {2, 2, 1};
    frames(2);
    // The icon hangs under the canvas and takes its name from the object it marks.
    SceneObject* icon = scene->find("/Hud/Crate: OTI icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->transform().localScale(), Vec3(2, 2, 1));
    EXPECT_NE(icon->getComponent<UiImage>(), nullptr);
    // The icon is not a child of the crate, so destroying the crate does not take it along by
    // hierarchy; the indicator has to remove it.
    crate->destroy();
    frames(1);
    EXPECT_EQ(scene->find("/Hud/Crate: OTI icon"), nullptr) << "the icon goes with its object";
}

}  // namespace
}  // namespace longshot::testing
