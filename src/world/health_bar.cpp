/*
 * Drives two independent bars. QX_HealthBar projects a followed object into the camera's viewport
 * each frame and scales the result to a panel, once SetHealthBarData has supplied both; its fill
 * changes only when OnHealthChanged is called. HealthBar instead polls the player's hit points and
 * rewrites its fill when the number differs from the last one drawn.
 */
#include "world/health_bar.h"

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"

namespace longshot {

void QX_HealthBar::SetHealthBarData(SceneObject* targetTransform, UiRect* healthBarPanel) {
    targetCanvas = healthBarPanel;
    healthBar = object().getComponent<UiRect>();
    objectToFollow = targetTransform;
    // Placed before activation, so the bar does not first appear at a stale position.
    place();
    object().setActive(true);
}

void QX_HealthBar::OnHealthChanged(float healthFill) {
    need(need(healthBar, "healthBar").object().getComponent<UiImage>(), "UiImage on the bar").fillAmount = healthFill;
}

void QX_HealthBar::update() {
    // Until SetHealthBarData has run there is nothing to follow.
    if (!objectToFollow || !targetCanvas || !healthBar) return;
    place();
}

void QX_HealthBar::place() {
    const Camera& cam = need(Camera::main(), "main camera");
    const Vec3 v = cam.worldToViewportPoint(need(objectToFollow, "objectToFollow").transform().position());
    const Vec2 size = need(targetCanvas, "targetCanvas").rectSize();
    // Viewport fractions become offsets from the panel's centre: on a panel 800 wide, v.x of 0.75
    // gives 600 - 400 = 200, and 0.5 gives 0.
    need(healthBar, "healthBar").anchoredPosition = {v.x * size.x - size.x * 0.5f, v.y * size.y - size.y * 0.5f};
}

void HealthBar::show(float hitPoints) {
    // The offset shifts the whole scale down: 120 points give 1 - 0.08 = 0.92, and 60 give 0.42.
    need(healthBar, "UiImage on the health bar").fillAmount = hitPoints / kFullHitPoints - kFillOffset;
}

void HealthBar::start() {
    player = engine().findFirst<FpsPlayer>();
    healthBar = object().getComponent<UiImage>();
    FpsPlayer& p = need(player, "the rig's FpsPlayer");
    // The bar owns the starting health: whatever the rig was set up with becomes 120.
    p.hitPoints = kFullHitPoints;
    show(p.hitPoints);
}

void HealthBar::update() {
    FpsPlayer* p = player.get();
    // oldHealth starts at -512, a value full health never equals, so the first update after start
    // draws once more and records the real number.
    if (!p || p->hitPoints == oldHealth) return;
    show(p->hitPoints);
    oldHealth = p->hitPoints;
}

LONGSHOT_REGISTER(WorldHealthBar) {
    registerComponent<QX_HealthBar, Behaviour>("QX_HealthBar")
        .field("targetCanvas", &QX_HealthBar::targetCanvas)
        .field("healthBar", &QX_HealthBar::healthBar)
        .field("objectToFollow", &QX_HealthBar::objectToFollow)
        .op("OnHealthChanged", &QX_HealthBar::OnHealthChanged);
    registerComponent<HealthBar, Behaviour>("HealthBar");
}

}  // namespace longshot
