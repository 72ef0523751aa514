#pragma once
// Health bars: one that follows a world object on screen, and the player's in the heads-up
// display.
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class FpsPlayer;
class SceneObject;
class UiImage;
class UiRect;

class QX_HealthBar : public Behaviour {
public:
    Ref<UiRect> targetCanvas;  // the panel the bar lives in
    Ref<UiRect> healthBar;     // the bar's own rectangle
    Ref<SceneObject> objectToFollow;

    // Called by code before the bar's first frame.
    void SetHealthBarData(SceneObject* targetTransform, UiRect* healthBarPanel);
    void OnHealthChanged(float healthFill);

protected:
    void update() override;

private:
    void place();
};

class HealthBar : public Behaviour {
public:
    static constexpr float kFullHitPoints = 120;
    static constexpr float kFillOffset = 0.08f;

protected:
    void start() override;
    void update() override;

private:
    void show(float hitPoints);
    Ref<UiImage> healthBar;
    float oldHealth = -512;
    Ref<FpsPlayer> player;
};

}  // namespace longshot
