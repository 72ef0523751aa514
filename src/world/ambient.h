#pragma once
// One-job components for ambience and small effects: cycling and random objects, a countdown,
// random messages and sounds, picture loops, scrolling textures, a smoothing camera, billboards,
// a fixed world rotation, a screen-edge icon, a breaking tank and a button-press forwarder.
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/render/sprite.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "platform/runtime/sequence.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class Camera;
class Canvas;
class UiImage;
class UiRect;
class UiText;

class Randomizer : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Objects;
    static constexpr float kFirstDelay = 0.2f;
    static constexpr float kPeriod = 2.0f;
    void Generate();

protected:
    void awake() override;
};

class RandomizerLight : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Objects;
    std::int32_t Current = 0;  // the index shown last
    float Time = 1;
    void Generate();

protected:
    void awake() override;
};

class ShuffleText : public QX_Behaviour {
public:
    Ref<UiText> text;
    std::vector<Ref<SceneObject>> ObjectsToDisable;
    std::vector<std::string> Msgs;
    float ChangeTime = 3;
    void DoShuffle();

protected:
    void onEnable() override;
};

class Timer : public Behaviour {
public:
    float TimeLeft = 10;
    bool Done = false;
    EventList OnComplete;
    Ref<UiText> DisplayTime;

protected:
    void update() override;
};

class RandomClips : public Behaviour {
public:
    std::vector<AssetRef<AudioClip>> Clips;

protected:
    void awake() override;
    void onEnable() override;

private:
    void playOne();
};

class GifPlayer : public Behaviour {
public:
    std::vector<AssetRef<Sprite>> TargetImages;
    Ref<UiImage> _TargetScreen;
    float Delay = 0.5f;
    int shownIndex() const { return index; }

protected:
    void onEnable() override;

private:
    Sequence play();
    int index = 0;
};

class ScrollMat : public Behaviour {
public:
    float Speed = 0.01f;  // offset added per frame
    float value = 0;

protected:
    void lateUpdate() override;

private:
    bool ownMaterial_ = false;
};

class LerpCameraOnStart : public Behaviour {
public:
    Ref<SceneObject> Target;
    float Speed = 1;
    bool Lerp = false;

protected:
    void update() override;
};

class LookAtCameraBehaviour : public Behaviour {
protected:
    void lateUpdate() override;
};

class UniformRotation : public Behaviour {
public:
    // About 193.9 degrees about the vertical axis.
    static Quat rotation();

protected:
    void update() override;
};

class IgnoreListenerBehaviour : public Behaviour {
protected:
    void awake() override;
    void onEnable() override;
};

class Tank_Destroyer : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Part;
    std::vector<Ref<SceneObject>> Part2;
    static constexpr float kSecondStageDelay = 0.45f;
    void DestroyObject();
    void Normal();
};

class CustomButtonClickInvoker : public Behaviour {
public:
    void InvokeButtonClick();
};

class TargetIndicator : public Behaviour {
public:
    AssetRef<Sprite> m_targetIconOnScreen;
    AssetRef<Sprite> m_targetIconOffScreen;  // kept for designers; the icon shows the on-screen one
    float m_edgeBuffer = 40;
    Vec3 m_targetIconScale{1, 1, 1};
    bool ShowDebugLines = false;

    SceneObject* icon() const;
    // Where the icon goes for a viewport point (x, y across the screen, z the depth), in pixels.
    static Vec2 iconPosition(Vec3 viewport, Vec2 screen, float edgeBuffer);

protected:
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    Ref<Camera> mainCamera;
    Ref<Canvas> mainCanvas;
    Ref<UiRect> m_icon;
    Ref<UiImage> m_iconImage;
    Vec3 m_cameraOffsetUp{0, 0, 0}, m_cameraOffsetRight{0, 0, 0}, m_cameraOffsetForward{0, 0, 0};
};

}  // namespace longshot
