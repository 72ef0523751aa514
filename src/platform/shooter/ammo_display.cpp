/*
 * Builds the ammo counter's text from two stored counts: setCounts stores new ones and redraws at
 * once, and waking draws whatever counts are held by then.
 */
#include "platform/shooter/ammo_display.h"

#include <string>

#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"

namespace longshot {

void AmmoDisplay::awake() {
    // A text set beforehand wins over the one on this object.
    if (!text) text = object().getComponent<UiText>();
    refresh();
}

void AmmoDisplay::setCounts(int magazine, int reserve) {
    bulletsLeft = magazine;
    ammo = reserve;
    refresh();
}

void AmmoDisplay::setTextShown(bool shown) {
    if (UiText* t = text.get()) t->setEnabled(shown);
}

// With 7 in the magazine and 90 in reserve this draws "7 / 90", or "90" with magazineDisplay off.
// Without a text the counts stay stored for a later refresh.
void AmmoDisplay::refresh() {
    UiText* t = text.get();
    if (!t) return;
    // A weapon without a magazine draws every shot from its reserve, so the reserve is its count.
    t->text = magazineDisplay ? std::to_string(bulletsLeft) + " / " + std::to_string(ammo) : std::to_string(ammo);
}

LONGSHOT_REGISTER(AmmoDisplay) {
    registerComponent<AmmoDisplay, Behaviour>("AmmoDisplay")
        .field("text", &AmmoDisplay::text)
        .field("magazineDisplay", &AmmoDisplay::magazineDisplay)
        .field("bulletsLeft", &AmmoDisplay::bulletsLeft).hidden()
        .field("ammo", &AmmoDisplay::ammo).hidden()
        .op("SetTextShown", &AmmoDisplay::setTextShown);
}

}  // namespace longshot
