// The ammo counter's text for a magazine weapon and for one that draws on its reserve.
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"
#include "platform/shooter/ammo_display.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

TEST(AmmoDisplay, ShowsMagazineAndReserveOrTheReserveAlone) {
    struct Case {
        bool magazine;
        int bulletsLeft, ammo;
        const char* text;
    };
    const Case cases[] = {
        {true, 12, 96, "12 / 96"},
        {true, 0, 0, "0 / 0"},
        {false, 0, 24, "24"},  // a bow: every arrow comes from the reserve
        {false, 0, 0, "0"},
    };
    Engine engine;
    Scene* scene = engine.newScene();
    SceneObject* o = scene->createObject("Counter");
    auto* text = o->addComponent<UiText>();
    auto* display = o->addComponent<AmmoDisplay>();
    display->text = text;
    for (const Case& c : cases) {
        display->magazineDisplay = c.magazine;
        display->setCounts(c.bulletsLeft, c.ammo);
        EXPECT_EQ(text->text, c.text) << c.magazine << " " << c.bulletsLeft << " " << c.ammo;
    }
}

}  // namespace
}  // namespace longshot
