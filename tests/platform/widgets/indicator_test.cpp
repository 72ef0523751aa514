/*
 * Runs real engine frames and reads back the widgets that mark world objects on the screen. A test
 * places objects through target(), runs a frame so that the viewer on the camera's object builds
 * or updates their panels, then fetches a panel with panelOf(). Each change to a target, the
 * viewer or the camera is followed by another frame before the panels are read again. Positions
 * and sizes are compared in screen pixels, so projection, edge inset and canvas scale are all part
 * of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/target_indicator.h"

namespace longshot {
namespace {

// A 1280×720 screen, the camera at the origin looking along +Z, the viewer on the camera.
class IndicatorTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order and lean on the ones above them: the scene
    // comes from the engine, and camera and viewer are both added to eye. Reordering them would
    // use a reference before it is bound.
    Engine engine;
    Scene& scene = *engine.newScene();
    SceneObject& eye = *scene.createObject("Eye");
    Camera& camera = [this]() -> Camera& {
        eye.tag = "MainCamera";
        return *eye.addComponent<Camera>();
    }();
    TargetIndicatorViewer& viewer = *eye.addComponent<TargetIndicatorViewer>();

    SceneObject& target(const std::string& name, Vec3 at) {
        SceneObject* o = scene.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<IndicatorTarget>();
        return *o;
    }
    // Needs a frame to have run since the target was created, because the viewer builds the panel
    // during a frame. A missing panel is reported with the object's name.
    IndicatorPanel& panelOf(const SceneObject& o) {
        IndicatorPanel* p = viewer.panelFor(o);
        EXPECT_NE(p, nullptr) << o.name;
        return *p;
    }
    // A null widget counts as hidden, and so does an active widget under an inactive parent.
    static bool shown(const Ref<UiImage>& g) { return g && g->object().activeInHierarchy(); }
    static bool shown(const Ref<UiText>& g) { return g && g->object().activeInHierarchy(); }
    static Vec2 centreOf(const IndicatorPanel& p) { return p.widgets.rect->screenRect().center(); }
    // Where the arrow's +x (the way its sprite points) ends up on screen.
    static Vec2 arrowPointing(const IndicatorPanel& p) {
        // A quarter turn about z, for example, takes (1, 0, 0) to (0, 1, 0), which reads as
        // pointing up.
        const Vec3 d = p.widgets.arrow->transform().localRotation() * Vec3(1, 0, 0);
        return {d.x, d.y};
    }
};

TEST_F(IndicatorTest, MarksWhatIsInViewAndPointsAtTheEdgeTowardsTheRest) {
    // AheadRight is projected by hand: 5 / 20 is the slope, dividing by tan 30° gives its share of
    // the half height, and 360 pixels turn that into about 156, so x is near 796. Off-screen rows
    // use an inset of 40 pixels. BehindRight must still point right, although dividing by its
    // negative depth would mirror it to the left.
    const struct {
        const char* name;
        Vec3 at;
        bool onScreen;
        Vec2 position;   // expected centre of the panel, pixels
        Vec2 pointing;   // expected arrow direction when off screen
    } cases[] = {
        {"Ahead", {0, 0, 20}, true, {640, 360}, {}},
        {"AheadRight", {5, 0, 20}, true, {640 + 5.0f / 20 / std::tan(30 * kDeg2Rad) * 360, 360}, {}},
        {"BehindRight", {5, 0, -20}, false, {1280 - 40, 360}, {1, 0}},
        {"BehindLeftHigh", {-5, 5, -20}, false, {}, {-0.70710678f, 0.70710678f}},
        {"FarLeftAhead", {-100, 0, 10}, false, {40, 360}, {-1, 0}},
        {"StraightBehind", {0, 0, -20}, false, {640, 40}, {0, -1}},
    };
    for (const auto& c : cases) target(c.name, c.at);
    engine.frame();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndicatorPanel& p = panelOf(*scene.find(c.name));
        EXPECT_EQ(p.placement.onScreen, c.onScreen);
        EXPECT_EQ(shown(p.widgets.icon), c.onScreen);
        EXPECT_EQ(shown(p.widgets.arrow), !c.onScreen);
        const Vec2 at = centreOf(p);
        // A position of (0, 0) means the row gives no exact place. BehindLeftHigh is such a row,
        // and the edge check below still covers it.
        if (c.onScreen || c.position != Vec2(0, 0)) {
            EXPECT_NEAR(at.x, c.position.x, 0.5f);
            EXPECT_NEAR(at.y, c.position.y, 0.5f);
        }
        if (!c.onScreen) {
            const Vec2 d = arrowPointing(p);
            EXPECT_NEAR(d.x, c.pointing.x, 1e-3f);
            EXPECT_NEAR(d.y, c.pointing.y, 1e-3f);
            // On the inset edge, never inside the view or off it.
            const bool onEdge = std::fabs(at.x - 40) < 0.5f || std::fabs(at.x - 1240) < 0.5f ||
                                std::fabs(at.y - 40) < 0.5f || std::fabs(at.y - 680) < 0.5f;
            EXPECT_TRUE(onEdge) << at.x << ", " << at.y;
        }
    }
}

TEST_F(IndicatorTest, FollowsTheCameraAsItTurns) {
    SceneObject& t = target("Objective", {0, 0, 20});
    engine.frame();
    EXPECT_TRUE(panelOf(t).placement.onScreen);
    // Half a turn about y puts the target straight behind, the same case as StraightBehind above,
    // so the arrow has to point down.
    eye.transform().setEulerAngles({0, 180, 0});  // now facing away
    engine.frame();
    const IndicatorPanel& p = panelOf(t);
    EXPECT_FALSE(p.placement.onScreen);
    EXPECT_NEAR(arrowPointing(p).y, -1, 1e-3f);
}

TEST_F(IndicatorTest, DistanceLabelAndColourFollowTheSwitchableComponents) {
    SceneObject& t = target("Tank", {0, 0, 25.4f});
    t.getComponent<IndicatorTarget>()->label = "Tank";
    auto* tracker = t.addComponent<IndicatorDistanceTracker>();
    auto* colour = t.addComponent<IndicatorColor>();
    colour->color = {1, 0, 0, 1};
    engine.frame();
    const IndicatorPanel& p = panelOf(t);
    ASSERT_TRUE(shown(p.widgets.distance));
    EXPECT_EQ(p.widgets.distance->text, "25m");
    EXPECT_EQ(p.widgets.label->text, "Tank");
    EXPECT_EQ(p.widgets.icon->color, (Color{1, 0, 0, 1}));

    // The components are disabled, not removed: the distance has to vanish and the icon has to
    // fall back to the viewer's default colour. The reference p is kept across these frames, so
    // the same panel must be updated in place.
    tracker->setEnabled(false);
    colour->setEnabled(false);
    engine.frame();
    EXPECT_FALSE(shown(p.widgets.distance));
    EXPECT_EQ(p.widgets.icon->color, viewer.defaultColor);

    // Behind the camera the distance stays with the edge arrow.
    tracker->setEnabled(true);
    t.transform().setPosition({0, 0, -40});
    engine.frame();
    EXPECT_TRUE(shown(p.widgets.arrow));
    EXPECT_EQ(p.widgets.distance->text, "40m");

    // A disabled target hides its panel without discarding it, since p is read again and becomes
    // active once the target is enabled.
    t.getComponent<IndicatorTarget>()->setEnabled(false);
    engine.frame();
    EXPECT_FALSE(p.object().activeSelf());
    t.getComponent<IndicatorTarget>()->setEnabled(true);
    engine.frame();
    EXPECT_TRUE(p.object().activeSelf());

    // Destroying the object, unlike disabling the target, has to remove the panel from the canvas.
    // Two frames are allowed for that, and p must not be used from here on.
    t.destroy();
    engine.frame();
    engine.frame();
    EXPECT_TRUE(viewer.canvasObject()->children().empty());
}

TEST_F(IndicatorTest, MarkersShrinkWithDistanceButNotBelowMinScaleSize) {
    viewer.fullScaleDistance = 10;
    viewer.zeroScaleDistance = 110;
    SceneObject& t = target("Enemy", {0, 0, 5});
    const Vec2 fullSize = t.getComponent<IndicatorTarget>()->size;
    const struct {
        float minScale, distance, scale;
    } cases[] = {
        {0.5f, 5, 1}, {0.5f, 10, 1}, {0.5f, 35, 0.75f}, {0.5f, 60, 0.5f}, {0.5f, 100, 0.5f}, {0.5f, 500, 0.5f},
        {0.2f, 90, 0.2f}, {0.2f, 500, 0.2f},
        {1, 500, 1},  // 1: markers keep their size at any distance
    };
    // The scale falls in a straight line from 1 at 10 to 0 at 110 and is then held at the minimum.
    // At 35 it is 1 - 25 / 100 = 0.75; at 100 the line gives 0.1, so a minimum of 0.5 wins; at 500
    // the line is far below zero and the minimum applies again.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MinScaleSize " << c.minScale << " at " << c.distance);
        viewer.MinScaleSize = c.minScale;
        t.transform().setPosition({0, 0, c.distance});
        engine.frame();
        const IndicatorPanel& p = panelOf(t);
        EXPECT_NEAR(p.scale, c.scale, 1e-4f);
        // What the player sees: the icon's size on screen.
        const float canvasScale = viewer.canvasObject()->getComponent<Canvas>()->scaleFor({1280, 720});
        EXPECT_NEAR(p.widgets.icon->object().getComponent<UiRect>()->screenRect().width,
                    fullSize.x * c.scale * canvasScale, 0.01f);
    }
}

TEST_F(IndicatorTest, OneCanvasNamedIndicatorCanvasHoldsThePanelsAndSwitchesAsAGroup) {
    SceneObject& t = target("Objective", {0, 0, 20});
    // A second viewer (say on the player) shares the canvas instead of making another.
    SceneObject& player = *scene.createObject("Player");
    player.addComponent<TargetIndicatorViewer>();
    engine.runFrames(3);

    int canvases = 0;
    for (auto& r : scene.roots()) canvases += r->name == "Indicator_Canvas";
    EXPECT_EQ(canvases, 1);
    SceneObject* canvas = scene.find("/Indicator_Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas, viewer.canvasObject());
    EXPECT_NE(canvas->getComponent<Canvas>(), nullptr);

    // The game hides all indicators by deactivating the parent of the first panel.
    IndicatorPanel& p = panelOf(t);
    EXPECT_EQ(p.object().parent(), canvas);
    EXPECT_EQ(engine.findFirst<IndicatorPanel>()->object().parent(), canvas);

    auto* group = canvas->getComponent<CanvasGroupManager>();
    ASSERT_NE(group, nullptr);
    const UiImage& icon = *p.widgets.icon;
    group->DeactiveGroup();
    // drawnColor() is read because hiding through the group has to reach what is drawn, and a
    // frame runs after each switch before the alpha is checked.
    engine.frame();
    EXPECT_EQ(icon.drawnColor().a, 0);
    group->ActivateGroup();
    engine.frame();
    EXPECT_EQ(icon.drawnColor().a, 1);
    // Markers never catch presses meant for the controls below them.
    EXPECT_FALSE(icon.raycastTarget);
}

TEST_F(IndicatorTest, HidesMarkersWithoutACameraOrWhenTheTargetAsksNotToShowThere) {
    SceneObject& t = target("Objective", {0, 0, 20});
    engine.frame();
    camera.setEnabled(false);
    engine.frame();
    EXPECT_FALSE(panelOf(t).object().activeSelf());
    // The camera comes back before the next frame so that showOnScreen alone accounts for the
    // second hidden panel. The target is straight ahead and would otherwise be marked.
    camera.setEnabled(true);
    t.getComponent<IndicatorTarget>()->showOnScreen = false;
    engine.frame();
    EXPECT_FALSE(panelOf(t).object().activeSelf());
}

}  // namespace
}  // namespace longshot
