/*
 * Moves doors, a fly-through camera and the player's rig, and shows or hides target indicators.
 * Doors and the fly-through share one pattern: a tween to a middle point whose completion starts a
 * second tween to the end. The detector casts a ray along the camera's view each frame; a tag it
 * hits is made visible and set to fade, and a door it hits is told to open. The fly-through hides
 * the crosshair and indicators when it begins and brings them back when it completes.
 */
#include "world/doors_cameras.h"

#include "mission/gameplay_manager.h"
#include "mission/global_refrence_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/camera_mover.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/look_controller.h"
#include "platform/tween/tweens.h"
#include "platform/ui/canvas_group.h"
#include "platform/widgets/target_indicator.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"
#include "world/world_util.h"

namespace longshot {

namespace {

constexpr float kPlayerEyeHeight = 0.8f;

// A completion that calls `op` on the component if it is still there when the tween ends.
template <class T>
auto later(T* self, void (T::*op)()) {
    return [ref = Ref<T>(self), op] {
        if (T* t = ref.get()) (t->*op)();
    };
}

}  // namespace

// ---- DoorManager ----------------------------------------------------------------------------

void DoorManager::awake() { world::require<AudioSource>(object()).playOnAwake = false; }

// The layer lets a Detector ray whose mask includes it hit the door. Each enabling also jumps the
// door to StartValue, so that field has to hold the closed position.
void DoorManager::onEnable() {
    object().layer = kDetectableLayer;
    InitStart();
}

void DoorManager::InitStart() { transform().setPosition(StartValue); }

// First of two legs. MoveToEnd starts when the tween to MidValue completes, so a full opening
// takes twice kLegSeconds, while the sound is asked for at the start.
void DoorManager::open() {
    Tweens::of(engine()).moveTo(object(), MidValue, kLegSeconds).onComplete(later(this, &DoorManager::MoveToEnd));
    PlaySound();
}

void DoorManager::OpenDoor() {
    // Only a closed door opens, which is why the gaze may ask every frame.
    if (!IsClosed) return;
    // Cleared before the tween starts, so the next frame's call already returns at the check
    // above.
    IsClosed = false;
    open();
}

// Opens whatever IsClosed says and leaves the flag as it was. Action fires at once, while the door
// is still moving.
void DoorManager::OpenDoorManual() {
    open();
    Action.invoke();
}

// IsClosed is true from the start of the movement, so a gaze can ask for opening again before the
// door has reached StartValue.
void DoorManager::CloseDoor() {
    IsClosed = true;
    Tweens::of(engine()).moveTo(object(), MidValue, kLegSeconds).onComplete(later(this, &DoorManager::MoveToStart));
    PlaySound();
}

void DoorManager::MoveToEnd() { Tweens::of(engine()).moveTo(object(), EndValue, kLegSeconds); }
void DoorManager::MoveToStart() { Tweens::of(engine()).moveTo(object(), StartValue, kLegSeconds); }

void DoorManager::PlaySound() {
    // Without the shared clip the door moves silently; without the manager that is logged too.
    guarded([&] {
        GlobalRefrenceManager& refs = need(GlobalRefrenceManager::Instance(), "GlobalRefrenceManager");
        if (refs.DoorOpenClose) world::require<AudioSource>(object()).PlayOneShot(refs.DoorOpenClose);
    }, "PlaySound");
}

// The Fetch methods are the reverse of InitStart: put the door in place, call one, and its present
// position becomes that stop.
void DoorManager::FetchStartValue() { StartValue = transform().position(); }
void DoorManager::FetchMidValue() { MidValue = transform().position(); }
void DoorManager::FetchEndValue() { EndValue = transform().position(); }

// ---- CamTransition --------------------------------------------------------------------------

void CamTransition::onEnable() {
    // A missing CameraMover fails here, outside the guards, so Open is not reached. The camera is
    // handed over before the view is toggled to it.
    PlayerScript = engine().findFirst<CameraMover>();
    CameraMover& mover = need(PlayerScript, "the rig's CameraMover");
    mover.setCinemaCamera(&object());
    mover.toggleCinemaView();
    // Each step stands alone: a scene without a mission manager or indicators still flies.
    guarded([&] {
        GamePlayManager& gm = need(GamePlayManager::Instance(), "GamePlayManager");
        need(gm.CrossHair, "GamePlayManager.CrossHair").DeactiveGroup();
    }, "hiding the crosshair");
    Open();
    guarded([&] { need(IndicatorSetting::Instance(), "IndicatorSetting").DisableIndicators(); }, "hiding the indicators");
}

// Starts from wherever the object stands: its placed position the first time, StartValue once
// onDisable has put it back. Each leg takes Time, so the whole flight lasts twice that.
void CamTransition::Open() {
    Tweens::of(engine()).moveTo(object(), MidValue, Time).onComplete(later(this, &CamTransition::MoveToEnd));
}

void CamTransition::MoveToEnd() {
    Tweens::of(engine()).moveTo(object(), EndValue, Time).onComplete(later(this, &CamTransition::CompleteAction));
}

// Undoes onEnable, with a guard around each manager so that a missing one doesn't stop the rest.
// OnComplete comes last, after the view has been switched back.
void CamTransition::CompleteAction() {
    guarded([&] {
        GamePlayManager& gm = need(GamePlayManager::Instance(), "GamePlayManager");
        need(gm.CrossHair, "GamePlayManager.CrossHair").ActivateGroup();
    }, "showing the crosshair");
    guarded([&] { need(IndicatorSetting::Instance(), "IndicatorSetting").EnableIndicators(); }, "showing the indicators");
    // The call flips the view, so it is made only if the cinema view is still on; otherwise it
    // would switch back into it.
    if (CameraMover* mover = PlayerScript.get(); mover && mover->cinemaView) mover->toggleCinemaView();
    OnComplete.invoke();
}

void CamTransition::onDisable() { InitStart(); }
void CamTransition::InitStart() { transform().setPosition(StartValue); }
void CamTransition::FetchStartValue() { StartValue = transform().position(); }
void CamTransition::FetchMidValue() { MidValue = transform().position(); }
void CamTransition::FetchEndValue() { EndValue = transform().position(); }

// ---- indicators -----------------------------------------------------------------------------

IndicatorSetting* IndicatorSetting::Instance() { return findInstance(GlobalRefrence); }

void IndicatorSetting::start() {
    // The leading slash asks for the canvas by its path from the root. TargetIndicatorViewer has
    // to have made it before this start runs, or the lookup fails.
    SceneObject& canvas = need(engine().findObject(std::string("/") + TargetIndicatorViewer::kCanvasName),
                               "\"Indicator_Canvas\" (made by the TargetIndicatorViewer)");
    CanvasObject = &canvas;
    world::require<CanvasGroup>(canvas);
    world::require<CanvasGroupManager>(canvas).ActivateGroup();
}

void IndicatorSetting::EnableIndicators() {
    world::require<CanvasGroupManager>(need(CanvasObject, "CanvasObject")).ActivateGroup();
}

void IndicatorSetting::DisableIndicators() {
    world::require<CanvasGroupManager>(need(CanvasObject, "CanvasObject")).DeactiveGroup();
}

// Replaces any links set beforehand with the components on this object; one that is absent leaves
// its link null.
void IndicatorController::awake() {
    Color = object().getComponent<IndicatorColor>();
    Tracker = object().getComponent<IndicatorDistanceTracker>();
    Target = object().getComponent<IndicatorTarget>();
}

// Color is optional here, but Tracker and Target must exist. IndicatorOff is more lenient and
// passes over whichever of the three is missing.
void IndicatorController::IndicatorOn() {
    if (IndicatorColor* c = Color.get()) c->setEnabled(true);
    need(Tracker, "Tracker").setEnabled(true);
    need(Target, "Target").setEnabled(true);
}

void IndicatorController::IndicatorOff(bool state) {
    if (IndicatorColor* c = Color.get()) c->setEnabled(false);
    if (IndicatorDistanceTracker* t = Tracker.get()) t->setEnabled(false);
    if (IndicatorTarget* t = Target.get()) t->setEnabled(false);
    // state says whether the whole object stays active. It is stored because StateChange takes no
    // argument and runs later; after two calls in a row, the later state is the one applied.
    GlobalState = state;
    invoke(&IndicatorController::StateChange, kStateChangeDelay);
}

void IndicatorController::StateChange() { object().setActive(GlobalState); }

// ---- Detector -------------------------------------------------------------------------------

void Detector::awake() { resolve(); }

// Fills only what is still empty, so repeated calls leave the links already found as they are.
void Detector::resolve() {
    if (!mainCamTransform)
        if (Camera* c = Camera::main()) mainCamTransform = &c->object();
    if (!player) player = object().getComponent<FpsPlayer>();
}

void Detector::lateUpdate() {
    // The rig's camera may be enabled after this component's creation.
    resolve();
    SceneObject& cam = need(mainCamTransform, "main camera");
    FpsPlayer& p = need(player, "FpsPlayer on the detector's object");
    const Transform& camT = cam.transform();
    const Transform& playerT = p.object().transform();
    const Vec3 eye = playerT.position() + kPlayerEyeHeight * playerT.up();
    // d is how far the camera sits from the player's eye, and Range counts from there. With the
    // camera 3 units behind the eye and a Range of 10, the ray covers 3 to 13 units in front of
    // the camera.
    const float d = glm::length(eye - camT.position());
    // Starting at the player's distance keeps objects between the camera and the player out.
    auto hit = PhysicsWorld::of(engine()).raycast(camT.position() + d * camT.forward(), camT.forward(), Range, layerMask);
    if (!hit) return;
    SceneObject* o = hit->object.get();
    if (!o) return;
    // Keeps the name of the last object hit; a frame without a hit returns earlier and doesn't
    // clear it.
    CurrentHitObject = o->name;
    if (DetectorTag* tag = o->getComponent<DetectorTag>()) {
        tag->IsVisible = true;
        tag->Fade();
    }
    if (DoorManager* door = o->getComponent<DoorManager>()) door->OpenDoor();
}

void DetectorTag::onEnable() { object().layer = kDetectableLayer; }

void DetectorTag::lateUpdate() {
    // Detector only sets the flag; the object follows here, and setActive is called only when the
    // state really changes.
    if (SceneObject* a = ActionObject.get(); a && a->activeSelf() != IsVisible) a->setActive(IsVisible);
}

// A pending timer is left running instead of being restarted, so the delay counts from the first
// look. Under a steady gaze Deactivate still runs, and Detector's next hit raises the flag and
// arms the timer again.
void DetectorTag::Fade() {
    if (!isInvoking(&DetectorTag::Deactivate)) invoke(&DetectorTag::Deactivate, kFadeDelay);
}

void DetectorTag::Deactivate() { IsVisible = false; }

// ---- rig helpers ----------------------------------------------------------------------------

namespace {

bool inRange(std::size_t size, int index) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// Tries the player linked on the mover, then one among its parents, and without a player a
// LookController on the mover itself. The result may be null, and callers then leave the angles
// alone.
LookController* lookOf(CameraMover& mover) {
    FpsPlayer* p = mover.player.get();
    if (!p) p = mover.object().getComponentInParent<FpsPlayer>();
    if (!p) return mover.object().getComponent<LookController>();
    p->resolveParts();
    return p->look.get();
}

}  // namespace

// An index outside the list is ignored before PlayerScript is even needed. The two zeros stand
// where MoveToTransformWithLook passes its look angles.
void MovePlayerRigTo::MoveToTransform(int index) {
    if (!inRange(TargetLocations.size(), index)) return;
    SceneObject& place = at(TargetLocations, index);
    need(PlayerScript, "PlayerScript").moveTo(place.transform().position(), 0, 0);
}

void MovePlayerRigTo::MoveToTransformWithLook(int index) {
    // The index has to fit both lists: with three locations and two rotations, index 2 does
    // nothing at all, not even the move.
    if (!inRange(TargetLocations.size(), index) || !inRange(TargetRotation.size(), index)) return;
    SceneObject& place = at(TargetLocations, index);
    CameraMover& mover = need(PlayerScript, "PlayerScript");
    const Vec2 look = TargetRotation[static_cast<std::size_t>(index)];
    mover.moveTo(place.transform().position(), look.x, look.y);
    if (LookController* l = lookOf(mover)) l->setAngles(look.x, look.y);
}

void MovePlayerRigTo::MoveTo() { MoveToTransform(CurrentIndex); }
void MovePlayerRigTo::MoveToTransformWithLookEditor() { MoveToTransformWithLook(CurrentIndex); }

void MovePlayerRigTo::LookAt(int index) {
    if (!inRange(TargetRotation.size(), index)) return;
    const Vec2 look = TargetRotation[static_cast<std::size_t>(index)];
    if (LookController* l = lookOf(need(PlayerScript, "PlayerScript"))) l->setAngles(look.x, look.y);
}

void MovePlayerRigTo::LookAtTransform() { LookAt(CurrentIndex); }

void ToggleCustomCam::SwitchCam() {
    // A custom camera never runs in slow motion.
    engine().clock().timeScale = 1;
    // Each call flips the view, so the time scale becomes 1 on the way out as well as on the way
    // in, and the earlier scale isn't restored.
    CameraMover& mover = need(PlayerScript, "PlayerScript");
    mover.setCinemaCamera(CameraObject.get());
    mover.toggleCinemaView();
}

// ---- registration ---------------------------------------------------------------------------

LONGSHOT_REGISTER(WorldDoorsCameras) {
    registerComponent<DoorManager, QX_Behaviour>("DoorManager")
        .annotate(qxClassHeader("Door Manager"))
        .field("IsClosed", &DoorManager::IsClosed)
        .field("StartValue", &DoorManager::StartValue)
        .field("MidValue", &DoorManager::MidValue)
        .field("EndValue", &DoorManager::EndValue)
        .field("Action", &DoorManager::Action)
        .op("OpenDoor", &DoorManager::OpenDoor)
        .op("OpenDoorManual", &DoorManager::OpenDoorManual)
        .op("CloseDoor", &DoorManager::CloseDoor)
        .op("MoveToEnd", &DoorManager::MoveToEnd)
        .op("MoveToStart", &DoorManager::MoveToStart)
        .op("InitStart", &DoorManager::InitStart)
        .op("PlaySound", &DoorManager::PlaySound)
        .op("FetchStartValue", &DoorManager::FetchStartValue)
        .op("FetchMidValue", &DoorManager::FetchMidValue)
        .op("FetchEndValue", &DoorManager::FetchEndValue);

    registerComponent<CamTransition, QX_Behaviour>("CamTransition")
        .annotate(qxClassHeader("Cam Transition"))
        .field("Time", &CamTransition::Time)
        .field("StartValue", &CamTransition::StartValue)
        .field("MidValue", &CamTransition::MidValue)
        .field("EndValue", &CamTransition::EndValue)
        .field("OnComplete", &CamTransition::OnComplete)
        .op("Open", &CamTransition::Open)
        .op("MoveToEnd", &CamTransition::MoveToEnd)
        .op("CompleteAction", &CamTransition::CompleteAction)
        .op("InitStart", &CamTransition::InitStart)
        .op("FetchStartValue", &CamTransition::FetchStartValue)
        .op("FetchMidValue", &CamTransition::FetchMidValue)
        .op("FetchEndValue", &CamTransition::FetchEndValue);

    registerComponent<IndicatorSetting, Behaviour>("IndicatorSetting")
        .field("CanvasObject", &IndicatorSetting::CanvasObject)
        .op("EnableIndicators", &IndicatorSetting::EnableIndicators)
        .op("DisableIndicators", &IndicatorSetting::DisableIndicators);

    registerComponent<IndicatorController, Behaviour>("IndicatorController")
        .field("Color", &IndicatorController::Color)
        .field("Tracker", &IndicatorController::Tracker)
        .field("Target", &IndicatorController::Target)
        .op("IndicatorOn", &IndicatorController::IndicatorOn)
        .op("IndicatorOff", &IndicatorController::IndicatorOff)
        .op("StateChange", &IndicatorController::StateChange);

    registerRecord<ObjectsManager>("ObjectsManager")
        .field("Name", &ObjectsManager::Name)
        .field("Objects", &ObjectsManager::Objects);
    registerComponent<Detector, QX_Behaviour>("Detector")
        .annotate(qxClassHeader("Detector"))
        .field("Objects", &Detector::Objects)
        .field("Refrences", &Detector::Refrences)
        .field("Range", &Detector::Range)
        .field("layerMask", &Detector::layerMask)
        .field("CurrentHitObject", &Detector::CurrentHitObject);

    registerComponent<DetectorTag, Behaviour>("DetectorTag")
        .field("IsVisible", &DetectorTag::IsVisible)
        .field("ActionObject", &DetectorTag::ActionObject)
        .field("NumberTag", &DetectorTag::NumberTag)
        .op("Fade", &DetectorTag::Fade)
        .op("Deactivate", &DetectorTag::Deactivate);

    // Methods that take an index are registered beside the ones that read CurrentIndex, so both
    // forms can be reached by name.
    registerComponent<MovePlayerRigTo, Behaviour>("MovePlayerRigTo")
        .field("PlayerScript", &MovePlayerRigTo::PlayerScript)
        .field("TargetLocations", &MovePlayerRigTo::TargetLocations)
        .field("TargetRotation", &MovePlayerRigTo::TargetRotation)
        .field("CurrentIndex", &MovePlayerRigTo::CurrentIndex)
        .op("MoveToTransform", &MovePlayerRigTo::MoveToTransform)
        .op("MoveToTransformWithLook", &MovePlayerRigTo::MoveToTransformWithLook)
        .op("MoveTo", &MovePlayerRigTo::MoveTo)
        .op("MoveToTransformWithLookEditor", &MovePlayerRigTo::MoveToTransformWithLookEditor)
        .op("LookAt", &MovePlayerRigTo::LookAt)
        .op("LookAtTransform", &MovePlayerRigTo::LookAtTransform);

    registerComponent<ToggleCustomCam, Behaviour>("ToggleCustomCam")
        .field("PlayerScript", &ToggleCustomCam::PlayerScript)
        .field("CameraObject", &ToggleCustomCam::CameraObject)
        .op("SwitchCam", &ToggleCustomCam::SwitchCam);
}

}  // namespace longshot
