// The kill camera in the still scenes as the player sees it: while the bullet flies, the rig's
// HUD and the scene's crosshair are hidden and the letterbox covers the scene's counter and pause
// button, on any screen shape.
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_rect.h"
#include "shared/scene_table.h"
#include "weapons/kill_camera.h"

namespace longshot {
namespace {

// Uses the real scene content, so the object paths below must exist in both still scenes. Renaming
// one of them there fails this test.
TEST(KillCameraScenes, TheShotLeavesNoneOfThePlayersInterfaceOnScreen) {
    EngineOptions o;
    o.contentDir = LONGSHOT_SOURCE_DIR "/content";
    Engine e(std::move(o));
    for (int index : {scenes::StillEven, scenes::StillOdd}) {
        SCOPED_TRACE(index);
        e.loadScene(index);
        e.runFrames(2);
        FreezeScene* freeze = FreezeScene::Instance();
        ASSERT_NE(freeze, nullptr);
        SceneObject* letterbox = freeze->Cam.get();
        ASSERT_NE(letterbox, nullptr);
        // The freeze and the hiding of the interface run as one call, with no frame checked
        // between them.
        e.runCall([&] {
            freeze->Freeze();
            freeze->DisableUIForActionCam();
        });
        for (const char* hidden : {"/Player/Hud", "/Player/Hud/Controls", "/Canvas/CrossHair/Dot"}) {
            SceneObject* h = e.findObject(hidden);
            ASSERT_NE(h, nullptr) << hidden;
            EXPECT_EQ(CanvasGroup::alphaAt(*h), 0.0f) << hidden;
        }

        const Canvas* sceneCanvas = e.findObject("/Canvas")->getComponent<Canvas>();
        const Canvas* barsCanvas = letterbox->getComponent<Canvas>();
        ASSERT_TRUE(sceneCanvas && barsCanvas);
        // Covering the right area is not enough: with a lower sorting order the counter and button
        // would be drawn on top of the bars.
        EXPECT_GT(barsCanvas->sortingOrder, sceneCanvas->sortingOrder) << "the bars are drawn over the scene's interface";
        const UiRect* top = letterbox->findChild("TopBar")->getComponent<UiRect>();
        // Wide, 4:3, ultra-wide and portrait shapes, because anchored rectangles move differently
        // with each; a bar that fits at 1280x720 may miss the button at 1080x2340.
        for (Vec2 screen : {Vec2(1280, 720), Vec2(800, 600), Vec2(2560, 1080), Vec2(1080, 2340)}) {
            const ScreenRect bar = top->screenRect(screen);
            for (const char* covered : {"/Canvas/EnemyCounter", "/Canvas/PauseButton"}) {
                SCOPED_TRACE(covered);
                const ScreenRect r = e.findObject(covered)->getComponent<UiRect>()->screenRect(screen);
                // The four checks together require the whole rectangle to lie inside the top bar,
                // with half a pixel allowed for rounding. Mere overlap would leave an edge
                // visible.
                EXPECT_GE(r.x, bar.x - 0.5f);
                EXPECT_GE(r.y, bar.y - 0.5f) << screen.x << "x" << screen.y;
                EXPECT_LE(r.x + r.width, bar.x + bar.width + 0.5f);
                EXPECT_LE(r.y + r.height, bar.y + bar.height + 0.5f);
            }
        }
    }
}

}  // namespace
}  // namespace longshot
