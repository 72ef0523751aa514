/*
 * Runs the checkpoint chain and the small path, line and map camera helpers. MapManager measures
 * the player's distance to the current marker every frame; on arrival it hides the marker and
 * schedules PerformAction, which fires the checkpoint's events, steps CurrentPath and lights the
 * next markers. The last checkpoint ends the chain through Done and OnComplete instead.
 * CurrentPath is the shared position in the chain, and it stays on the reached checkpoint until
 * the scheduled advance runs. The other components keep their own state and do not depend on the
 * manager.
 */
#include "world/map_paths.h"

#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/particle_emitter.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_text.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"
#include "world/world_util.h"

namespace longshot {

MapManager* MapManager::Instance() { return findInstance(GlobalRefrence); }

// ---- MapManager -----------------------------------------------------------------------------

void MapManager::showMarker(int index, const Color& startColor) {
    // The marker is switched on before its particle effect is looked up and tinted; a marker
    // without an emitter is still shown, just untinted.
    SceneObject& marker = need(at(CheckPoints, index).Target, "checkpoint marker");
    marker.setActive(true);
    if (auto* particles = marker.getComponentInChildren<ParticleEmitter>(true)) particles->startColor = startColor;
}

void MapManager::awake() {
    Done = false;
    TotalPaths = static_cast<std::int32_t>(CheckPoints.size());
    // Only the current and next markers are touched; with three checkpoints and CurrentPath 0,
    // marker 2 stays as the scene left it. On an empty list this lookup is what reports the
    // problem, so lateUpdate can return quietly.
    showMarker(CurrentPath, HighlightedColor);
    if (static_cast<std::size_t>(CurrentPath) + 1 < CheckPoints.size()) showMarker(CurrentPath + 1, NormalColor);
}

void MapManager::lateUpdate() {
    if (CheckPoints.empty()) return;  // reported once, at creation
    const CheckpointData& current = at(CheckPoints, CurrentPath);
    const Vec3 player = need(_player, "_player").transform().position();
    const Vec3 marker = need(current.Target, "checkpoint marker").transform().position();
    // The cast drops the fraction, which suits whole-metre limits: with a limit of 5, 5.9 m
    // becomes 5 and is not an arrival, while 4.9 m becomes 4 and is. A limit of 0 can never be met
    // by distance.
    DistanceLeft = static_cast<std::int32_t>(glm::length(marker - player));
    // Done is read before this frame's arrival check, so the frame that finishes the chain still
    // shows a distance and the text is cleared on the next one.
    if (UiText* t = _DistanceShow.get()) t->text = Done ? std::string() : std::to_string(DistanceLeft) + "m";
    if (DistanceLeft < current.CompletionDistance) ReachedAtLocation();
}

// The pending timer itself is the state, so there is no separate flag to keep in step with it.
bool MapManager::advancePending() const { return isInvoking(&MapManager::PerformAction); }

// Called by lateUpdate on every frame in range, and also registered as an operation, so it must
// tolerate repeats: the pending timer absorbs them in mid-chain and Done absorbs them at the end.
void MapManager::ReachedAtLocation() {
    CheckpointData& current = at(CheckPoints, CurrentPath);
    const bool last = static_cast<std::size_t>(CurrentPath) + 1 >= CheckPoints.size();
    if (!last) {
        // Frames in range while the advance waits change nothing.
        if (advancePending()) return;
        world::setActive(current.Target, false);
        // A missing source silences the arrival; the chain still moves on.
        if (current.Clip) guarded([&] { need(audioSource, "audioSource").PlayOneShot(current.Clip); }, "the arrival clip");
        // CurrentPath does not move yet, so during the wait the read-out keeps measuring to the
        // marker just hidden.
        invoke(&MapManager::PerformAction, static_cast<float>(current.WaitTime));
        return;
    }
    if (Done) return;
    // Set before the listeners run, so one that calls back into this method returns at the check
    // above instead of completing twice. This branch uses neither the checkpoint's Clip and
    // WaitTime nor its Action; only OnComplete fires.
    Done = true;
    world::setActive(current.Target, false);
    OnComplete.invoke();
}

// Needs a checkpoint after the current one; ReachedAtLocation schedules it only in that case. From
// 0 in a chain of three, it fires the events of 0, moves to 1, turns marker 1 from the normal to
// the highlighted colour and shows marker 2.
void MapManager::PerformAction() {
    // Fired before the increment, so listeners still see the index of the checkpoint that was
    // reached.
    at(CheckPoints, CurrentPath).Action.invoke();
    ++CurrentPath;
    showMarker(CurrentPath, HighlightedColor);
    if (static_cast<std::size_t>(CurrentPath) + 1 < CheckPoints.size()) showMarker(CurrentPath + 1, NormalColor);
}

// Pairs checkpoint i with child i of this object, so the order of the children decides the route.
// Where there is no such child, the entry keeps its former Target.
void MapManager::UpdateTargets() {
    for (std::size_t i = 0; i < CheckPoints.size(); ++i)
        if (SceneObject* c = object().child(i)) CheckPoints[i].Target = c;
}

void MapManager::UpdateNames() {
    for (std::size_t i = 0; i < CheckPoints.size(); ++i) {
        CheckPoints[i].Name = "CheckPoint " + std::to_string(i);
        // The scene object gets the bare number, such as 3, while the entry is called CheckPoint
        // 3.
        if (SceneObject* t = CheckPoints[i].Target.get()) t->name = std::to_string(i);
    }
}

// This and the two commands below overwrite one field in every checkpoint, including values set
// individually.
void MapManager::ObjectiveBatch() {
    for (auto& c : CheckPoints) c.ObjectiveText = BatchObjectiveText;
}
void MapManager::ObjectiveCompletion() {
    for (auto& c : CheckPoints) c.CompletionDistance = BatchCompletionDistance;
}
void MapManager::ObjectiveClip() {
    for (auto& c : CheckPoints) c.Clip = BatchClip;
}

// ---- paths ----------------------------------------------------------------------------------

void UpdatePath::awake() { invoke(&UpdatePath::SetNewPath, WaitTime); }

// Each run schedules the next, which makes the loop. An empty list ends it, and filling the list
// later does not restart it without a new call.
void UpdatePath::SetNewPath() {
    if (Targets.empty()) return;
    // Stepping comes before moving, so with three targets and CurrentIndex 0 the visits go 1, 2,
    // 0, 1.
    ++CurrentIndex;
    if (CurrentIndex < 0 || static_cast<std::size_t>(CurrentIndex) >= Targets.size()) CurrentIndex = 0;
    // A missing target keeps the object where it is; the loop goes on.
    if (SceneObject* t = Targets[static_cast<std::size_t>(CurrentIndex)].get()) transform().setPosition(t->transform().position());
    invoke(&UpdatePath::SetNewPath, WaitTime);
}

// Entry i is the straight length from target i to i + 1, so four targets need three entries; the
// hop from the last back to the first is not measured. A leg with a missing end counts as 0.
void UpdatePath::CalculateDistances() {
    if (Targets.size() < 2) return;
    if (Distances.size() < Targets.size() - 1) Distances.resize(Targets.size() - 1);
    for (std::size_t i = 0; i + 1 < Targets.size(); ++i) {
        SceneObject* a = Targets[i].get();
        SceneObject* b = Targets[i + 1].get();
        Distances[i] = a && b ? glm::length(b->transform().position() - a->transform().position()) : 0.0f;
    }
}

void ManualPathSetter::SetNewPath(int index) {
    // An index outside the list leaves the object where it is. CurrentIndex is not updated by a
    // move; it only supplies the index for DebugSetNewPath.
    if (index < 0 || static_cast<std::size_t>(index) >= Targets.size()) return;
    transform().setPosition(at(Targets, index).transform().position());
}

void ManualPathSetter::DebugSetNewPath() { SetNewPath(CurrentIndex); }

void UpdateStartPoint::NewTarget(SceneObject* newTarget) { Target = newTarget; }

// Both ends are read afresh every frame, so the line follows moving objects and a target given to
// NewTarget shows at the next call.
void UpdateStartPoint::lateUpdate() {
    LineRenderer& line = need(Line, "Line");
    const Vec3 t = need(Target, "Target").transform().position();
    const Vec3 p = need(Player, "Player").transform().position();
    // Points 0 and 1 must exist before they are written; the count is set only when it differs.
    if (line.positionCount() != 2) line.setPositionCount(2);
    // Flat at a fixed height, whatever the ground does in between.
    line.setPosition(0, {t.x, Height, t.z});
    line.setPosition(1, {p.x, Height, p.z});
}

// ---- MapControl -----------------------------------------------------------------------------

void MapControl::start() { camera_ = object().getComponent<Camera>(); }

void MapControl::update() {
    Input& in = Input::of(engine());
    // With the default panSpeed of -1 the camera moves against the pointer, so the map seems to be
    // dragged along with it: an axis value of 3 shifts the camera by -3.
    if (in.pointerHeld())
        transform().translate({in.getAxis("Mouse X") * panSpeed, in.getAxis("Mouse Y") * panSpeed, 0});
    Camera& cam = need(camera_, "the map's Camera");
    const float scroll = in.getAxis("Mouse Scroll Wheel");
    // A smaller orthographic size shows less of the map, so scrolling up zooms in. Each frame with
    // scroll moves one fixed step, however large the scroll value. The limit is tested before the
    // step, so 10.2 still drops to 9.7 and then stops.
    if (scroll > 0 && cam.orthographicSize > minZoom) cam.orthographicSize -= kZoomStep;
    else if (scroll < 0 && cam.orthographicSize < maxZoom) cam.orthographicSize += kZoomStep;
}

// ---- registration ---------------------------------------------------------------------------

LONGSHOT_REGISTER(WorldMapPaths) {
    // A record rather than a component, because checkpoints live inside MapManager's list and not
    // on scene objects of their own.
    registerRecord<CheckpointData>("CheckpointData")
        .field("Name", &CheckpointData::Name).hidden()
        .field("Target", &CheckpointData::Target)
        .field("ObjectiveText", &CheckpointData::ObjectiveText)
        .field("CompletionDistance", &CheckpointData::CompletionDistance)
        .field("WaitTime", &CheckpointData::WaitTime)
        .field("Clip", &CheckpointData::Clip)
        .field("Action", &CheckpointData::Action);

    registerComponent<MapManager, QX_Behaviour>("MapManager")
        .annotate(qxClassHeader("Map Manager"))
        .field("_player", &MapManager::_player).annotateField(qxToolbar("References"))
        .field("_DistanceShow", &MapManager::_DistanceShow)
        .field("Objective", &MapManager::Objective)
        .field("audioSource", &MapManager::audioSource)
        .field("CurrentTargetName", &MapManager::CurrentTargetName)
        .field("CurrentPath", &MapManager::CurrentPath).annotateField(qxToolbar("Checkpoints"))
        .field("CheckPoints", &MapManager::CheckPoints)
        .field("OnComplete", &MapManager::OnComplete)
        .field("RadiusColor", &MapManager::RadiusColor)
        .field("DistanceLeft", &MapManager::DistanceLeft)
        .field("TotalPaths", &MapManager::TotalPaths)
        .field("Done", &MapManager::Done)
        .field("drawWaypoints", &MapManager::drawWaypoints)
        .field("BatchObjectiveText", &MapManager::BatchObjectiveText).annotateField(qxToolbar("Batch"))
        .field("BatchCompletionDistance", &MapManager::BatchCompletionDistance)
        .field("BatchClip", &MapManager::BatchClip)
        .field("NormalColor", &MapManager::NormalColor).annotateField(qxToolbar("Markers"))
        .field("HighlightedColor", &MapManager::HighlightedColor)
        .op("ReachedAtLocation", &MapManager::ReachedAtLocation)
        .op("PerformAction", &MapManager::PerformAction)
        .op("UpdateTargets", &MapManager::UpdateTargets)
        .op("UpdateNames", &MapManager::UpdateNames)
        .op("ObjectiveBatch", &MapManager::ObjectiveBatch)
        .op("ObjectiveCompletion", &MapManager::ObjectiveCompletion)
        .op("ObjectiveClip", &MapManager::ObjectiveClip);

    registerComponent<UpdatePath, Behaviour>("UpdatePath")
        .field("Targets", &UpdatePath::Targets)
        .field("CurrentIndex", &UpdatePath::CurrentIndex)
        .field("WaitTime", &UpdatePath::WaitTime)
        .field("Distances", &UpdatePath::Distances)
        .op("SetNewPath", &UpdatePath::SetNewPath)
        .op("CalculateDistances", &UpdatePath::CalculateDistances);

    registerComponent<ManualPathSetter, Behaviour>("ManualPathSetter")
        .field("Targets", &ManualPathSetter::Targets)
        .field("CurrentIndex", &ManualPathSetter::CurrentIndex)
        .op("SetNewPath", &ManualPathSetter::SetNewPath)
        .op("DebugSetNewPath", &ManualPathSetter::DebugSetNewPath);

    registerComponent<UpdateStartPoint, Behaviour>("UpdateStartPoint")
        .field("Target", &UpdateStartPoint::Target)
        .field("Line", &UpdateStartPoint::Line)
        .field("Player", &UpdateStartPoint::Player)
        .field("Height", &UpdateStartPoint::Height)
        .op("NewTarget", &UpdateStartPoint::NewTarget);

    // Only the limits and the pan speed are registered; the zoom step is a compile-time constant.
    registerComponent<MapControl, Behaviour>("MapControl")
        .field("maxZoom", &MapControl::maxZoom)
        .field("minZoom", &MapControl::minZoom)
        .field("panSpeed", &MapControl::panSpeed);

    registerComponent<DrawInScene, Behaviour>("DrawInScene").field("_mesh", &DrawInScene::_mesh);
}

}  // namespace longshot
