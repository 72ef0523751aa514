#include "frontend/menu_fixture.h"
#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/ui/canvas.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

// Whatever the window's shape, the menu's 1280 x 720 layout stays whole on screen: the canvas
// scales by the smaller of the width and height ratios, a click still finds its button, and the
// 3D weapon display stays where the widgets expect it.
TEST_F(MenuFixture, TheMenuCanvasKeepsItsWholeLayoutOnScreen) {
    engine->loadScene(scenes::Menu);
    Canvas& canvas = *object("/Canvas").getComponent<Canvas>();
    Camera& camera = *object("/MenuCamera").getComponent<Camera>();
    const Vec3 display = object("/WeaponDisplay").transform().position();
    // Where the 3D weapon display sits in the canvas' reference units, from the screen's centre.
    auto displayInCanvas = [&](Vec2 screen) {
        const Vec3 p = camera.worldToScreenPoint(display, screen);
        const float s = canvas.scaleFor(screen);
        return Vec2{(p.x - screen.x / 2) / s, (p.y - screen.y / 2) / s};
    };
    const Vec2 reference = displayInCanvas({1280, 720});
    struct Case {
        float w, h;
    } cases[] = {{1280, 720}, {1024, 768}, {1440, 900}, {1680, 720}, {3440, 1440}, {800, 1280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        RenderWorld::of(*engine).setScreenSize({c.w, c.h});
        engine->runFrames(1);
        const float want = std::min(c.w / 1280.0f, c.h / 720.0f);
        EXPECT_NEAR(canvas.scaleFor({c.w, c.h}), want, want * 1e-4f);
        // The 3D display keeps its place beside the widgets.
        const Vec2 at = displayInCanvas({c.w, c.h});
        EXPECT_NEAR(at.x, reference.x, 0.5f);
        EXPECT_NEAR(at.y, reference.y, 0.5f);
        click("/Canvas/Panels/Home/Play");
        EXPECT_TRUE(shown("Modes"));
        click("/Canvas/Panels/Modes/Back");  // the corner button too
        EXPECT_TRUE(shown("Home"));
    }
}

}  // namespace
}  // namespace longshot
