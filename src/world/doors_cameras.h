/*
 * Declares scene components as plain data plus commands: public fields hold what a scene sets up,
 * the public methods are commands, and the protected overrides are the hooks the engine calls.
 * DoorManager and CamTransition share one shape, three stored positions with a fetch method for
 * each and an event list beside them. The indicator classes split into one globally reachable
 * settings object and a controller that keeps its own on or off state.
 */
#pragma once
// Doors and camera flights along hand-placed key positions, the gaze detector that opens doors
// and reveals tagged objects, the switches of the objective indicators, and two small rig
// helpers (teleport, custom camera).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

// Those of these classes that are used below appear only inside Ref, so declarations are enough
// and their headers stay out of this one.
class AudioSource;
class CameraMover;
class FpsPlayer;
class IndicatorColor;
class IndicatorDistanceTracker;
class IndicatorTarget;

class DoorManager : public QX_Behaviour {
public:
    bool IsClosed = false;
    Vec3 StartValue{0, 0, 0};
    Vec3 MidValue{0, 0, 0};
    Vec3 EndValue{0, 0, 0};
    EventList Action;

    // A compile-time constant shared by all doors, whereas CamTransition::Time can differ from one
    // object to the next.
    static constexpr float kLegSeconds = 1.0f;

    void OpenDoor();
    void OpenDoorManual();
    void CloseDoor();
    void MoveToEnd();
    void MoveToStart();
    void InitStart();
    void PlaySound();
    void FetchStartValue();
    void FetchMidValue();
    void FetchEndValue();

protected:
    void awake() override;
    void onEnable() override;

private:
    void open();
};

class CamTransition : public QX_Behaviour {
public:
    Ref<CameraMover> PlayerScript;  // found at enabling
    float Time = 1;                 // seconds of each of the two legs
    Vec3 StartValue{0, 0, 0};
    Vec3 MidValue{0, 0, 0};
    Vec3 EndValue{0, 0, 0};
    EventList OnComplete;

    void Open();
    void MoveToEnd();
    void CompleteAction();
    void InitStart();
    void FetchStartValue();
    void FetchMidValue();
    void FetchEndValue();

protected:
    void onEnable() override;
    void onDisable() override;
};

class IndicatorSetting : public Behaviour {
public:
    static IndicatorSetting* Instance();
    // An inline static member is one slot for the whole program and needs no separate definition
    // in a source file.
    inline static Ref<IndicatorSetting> GlobalRefrence;

    Ref<SceneObject> CanvasObject;

    void EnableIndicators();
    void DisableIndicators();

protected:
    void start() override;
};

class IndicatorController : public Behaviour {
public:
    Ref<IndicatorColor> Color;
    Ref<IndicatorDistanceTracker> Tracker;
    Ref<IndicatorTarget> Target;

    static constexpr float kStateChangeDelay = 0.5f;

    void IndicatorOn();
    void IndicatorOff(bool state);
    void StateChange();
    bool globalState() const { return GlobalState; }

protected:
    void awake() override;

private:
    // Private with a read-only accessor, so outside code can change it only through this class's
    // own methods. It is false until one of them sets it.
    bool GlobalState = false;
};

// A designer's grouping of scene objects kept with the detector.
struct ObjectsManager {
    std::string Name;
    std::vector<Ref<SceneObject>> Objects;
};

class Detector : public QX_Behaviour {
public:
    std::vector<ObjectsManager> Objects;
    std::vector<Ref<SceneObject>> Refrences;
    float Range = 10;
    LayerMask layerMask = layerBit(kDetectableLayer);
    std::string CurrentHitObject;

protected:
    void awake() override;
    void lateUpdate() override;

private:
    void resolve();
    Ref<SceneObject> mainCamTransform;
    Ref<FpsPlayer> player;
};

class DetectorTag : public Behaviour {
public:
    bool IsVisible = false;
    Ref<SceneObject> ActionObject;
    std::int32_t NumberTag = 0;

    static constexpr float kFadeDelay = 0.8f;

    void Fade();
    void Deactivate();

protected:
    void onEnable() override;
    void lateUpdate() override;
};

class MovePlayerRigTo : public Behaviour {
public:
    Ref<CameraMover> PlayerScript;
    std::vector<Ref<SceneObject>> TargetLocations;
    // A separate list from TargetLocations, and nothing in the types keeps the two equally long,
    // so an index that is valid in one may lie past the end of the other.
    std::vector<Vec2> TargetRotation;  // x horizontal, y vertical look angle
    std::int32_t CurrentIndex = 0;

    void MoveToTransform(int index);
    void MoveToTransformWithLook(int index);
    void MoveTo();
    void MoveToTransformWithLookEditor();
    void LookAt(int index);
    void LookAtTransform();
};

class ToggleCustomCam : public Behaviour {
public:
    Ref<CameraMover> PlayerScript;
    Ref<SceneObject> CameraObject;

    void SwitchCam();
};

}  // namespace longshot
