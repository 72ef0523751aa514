/*
 * Loads a scene from text, runs frames and checks the markers a LocationHud keeps for its list of
 * targets. Markers are matched to targets by index, so slot 2 is the inactive object and slot 3
 * the null entry. The first test follows markers as targets are activated and destroyed; the
 * second changes the hud's switches before its first frame.
 */
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/location_hud.h"

namespace longshot {
namespace {

// Configured in the scene alone: the hud, its targets and the camera come from a scene file.
constexpr const char* kScene = R"({"scene": "Hud", "objects": [
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Checkpoint", "position": [0, 0, 30]},
    {"name": "Exit", "position": [10, 0, -50]},
    {"name": "Hidden", "active": false, "position": [0, 0, 10]},
    {"name": "Hud", "components": [{"type": "LocationHud",
        "targets": ["/Checkpoint", "/Exit", "/Hidden", null],
        "labels": ["Checkpoint", "Exit"],
        "edgeMargin": 50}]}
]})";

Vec2 centreOf(const LocationHud::Marker& m) { return m.widgets.rect->screenRect().center(); }
// Null counts as hidden, which lets the check take a marker's root directly.
bool shown(const SceneObject* o) { return o && o->activeInHierarchy(); }

TEST(LocationHudTest, MarksEachTargetOnScreenOrAtTheEdgeWithLabelAndDistance) {
    Engine engine;
    engine.loadSceneText(kScene);
    engine.frame();
    auto* hud = engine.findFirst<LocationHud>();
    ASSERT_NE(hud, nullptr);
    // The scene text gives Hud no Canvas, so it has to come with the LocationHud component.
    EXPECT_NE(hud->object().getComponent<Canvas>(), nullptr);
    const auto& markers = hud->markers();
    // Empty and inactive targets keep their slots, so there are four markers. This has to be an
    // ASSERT because the indices below rely on it.
    ASSERT_EQ(markers.size(), 4u);

    const LocationHud::Marker& ahead = markers[0];
    EXPECT_TRUE(ahead.shown);
    EXPECT_TRUE(ahead.placement.onScreen);
    EXPECT_NEAR(centreOf(ahead).x, 640, 0.5f);
    EXPECT_NEAR(centreOf(ahead).y, 360, 0.5f);
    EXPECT_TRUE(shown(&ahead.widgets.icon->object()));
    EXPECT_FALSE(shown(&ahead.widgets.arrow->object()));
    EXPECT_EQ(ahead.widgets.label->text, "Checkpoint");
    EXPECT_EQ(ahead.widgets.distance->text, "30m");

    // Behind and to the right: on the right edge, the arrow pointing right.
    const LocationHud::Marker& behind = markers[1];
    EXPECT_TRUE(behind.shown);
    EXPECT_FALSE(behind.placement.onScreen);
    EXPECT_NEAR(centreOf(behind).x, 1280 - 50, 0.5f);
    EXPECT_TRUE(shown(&behind.widgets.arrow->object()));
    const Vec3 pointing = behind.widgets.arrow->transform().localRotation() * Vec3(1, 0, 0);
    EXPECT_NEAR(pointing.x, 1, 1e-3f);
    EXPECT_EQ(behind.widgets.label->text, "Exit");
    // Exit is at (10, 0, -50), so its distance is the root of 2600, about 50.99. The label rounds
    // to the nearest metre; cutting off the fraction would give 50.
    EXPECT_EQ(behind.widgets.distance->text, "51m");

    // An inactive target and an empty slot show nothing; activating the target shows it, without
    // a label (it has none).
    EXPECT_FALSE(markers[2].shown);
    EXPECT_FALSE(shown(markers[2].widgets.root.get()));
    EXPECT_FALSE(markers[3].shown);
    // Hidden sits at (0, 0, 10), in plain view, so its active state was the one thing keeping it
    // unmarked. Its index lies past the end of the two labels.
    engine.findObject("/Hidden")->setActive(true);
    engine.frame();
    EXPECT_TRUE(hud->markers()[2].shown);
    EXPECT_FALSE(shown(&hud->markers()[2].widgets.label->object()));

    // A target that is destroyed stops being marked.
    engine.findObject("/Exit")->destroy();
    engine.runFrames(2);
    EXPECT_FALSE(hud->markers()[1].shown);
}

TEST(LocationHudTest, EdgeMarkersCanBeSwitchedOffAndDistanceHidden) {
    Engine engine;
    engine.loadSceneText(kScene);
    auto* hud = engine.findFirst<LocationHud>();
    hud->showOffScreen = false;
    hud->showDistance = false;
    engine.frame();
    EXPECT_TRUE(hud->markers()[0].shown);
    EXPECT_FALSE(shown(&hud->markers()[0].widgets.distance->object()));
    // Exit is behind the camera, so with edge markers off it has no place to be shown.
    EXPECT_FALSE(hud->markers()[1].shown);
}

}  // namespace
}  // namespace longshot
