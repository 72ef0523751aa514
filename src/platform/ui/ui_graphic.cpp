/*
 * Combines a graphic's own colour with the opacity of its groups at each call, and enters the
 * graphic in the UI system's list on awake.
 */
#include "platform/ui/ui_graphic.h"

#include "platform/runtime/registry.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_system.h"

namespace longshot {

Color UiGraphic::drawnColor() const {
    // Works on a copy, so group opacity does not accumulate in the stored colour.
    Color c = color;
    c.a *= CanvasGroup::alphaAt(object());
    return c;
}

void UiGraphic::awake() { UiSystem::of(engine()).add(*this); }

LONGSHOT_REGISTER(UiGraphic) {
    registerComponent<UiGraphic, Behaviour>("UiGraphic")
        .field("color", &UiGraphic::color)
        .field("raycastTarget", &UiGraphic::raycastTarget);
}

}  // namespace longshot
