/*
 * Connects the button on its own object, which must have one, to the menu's click sound.
 */
#include "frontend/click_sound.h"

#include "frontend/menu_manager.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_button.h"

namespace longshot {

void ClickSound::awake() {
    UiButton& button = need(object().getComponent<UiButton>(), "button on this object");
    // Captures nothing and looks the manager up on each press, so no pointer to an earlier one is
    // kept.
    button.onClick.addListener([] {
        if (MenuManager* menu = MenuManager::Instance()) menu->playClick();
    });
}

LONGSHOT_REGISTER(ClickSound) { registerComponent<ClickSound, Behaviour>("ClickSound"); }

}  // namespace longshot
