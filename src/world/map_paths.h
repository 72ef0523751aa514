#pragma once
// Checkpoint missions: the map manager leads the player along a chain of locations, with the
// current and next markers shown and the distance read-out; helpers hop objects along points,
// draw a guide line, and pan and zoom the overhead map camera.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/render/renderer.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class AudioSource;
class Camera;
class LineRenderer;
class UiText;

struct CheckpointData {
    std::string Name;  // set by the naming command
    Ref<SceneObject> Target;  // the marker, carrying a particle effect
    std::string ObjectiveText;
    std::int32_t CompletionDistance = 5;  // metres
    std::int32_t WaitTime = 0;            // seconds between arrival and the advance
    AssetRef<AudioClip> Clip;
    EventList Action;
};

class MapManager : public QX_Behaviour {
public:
    static MapManager* Instance();
    inline static Ref<MapManager> GlobalRefrence;

    Ref<SceneObject> _player;
    Ref<UiText> _DistanceShow;
    Ref<UiText> Objective;
    Ref<AudioSource> audioSource;
    Ref<UiText> CurrentTargetName;
    std::int32_t CurrentPath = 0;
    std::vector<CheckpointData> CheckPoints;
    EventList OnComplete;
    Color RadiusColor{0, 1, 0, 0.25f};
    std::int32_t DistanceLeft = 0;
    std::int32_t TotalPaths = 0;
    bool Done = false;
    bool drawWaypoints = true;
    std::string BatchObjectiveText;
    std::int32_t BatchCompletionDistance = 5;
    AssetRef<AudioClip> BatchClip;
    Color NormalColor{1, 1, 1, 1};
    Color HighlightedColor{1, 0.8f, 0, 1};

    void ReachedAtLocation();
    void PerformAction();
    void UpdateTargets();
    void UpdateNames();
    void ObjectiveBatch();
    void ObjectiveCompletion();
    void ObjectiveClip();

    // Whether the arrival at the current checkpoint waits for its advance.
    bool advancePending() const;

protected:
    void awake() override;
    void lateUpdate() override;

private:
    void showMarker(int index, const Color& startColor);
};

class UpdatePath : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Targets;
    std::int32_t CurrentIndex = 0;
    float WaitTime = 1;
    std::vector<float> Distances;

    void SetNewPath();
    void CalculateDistances();

protected:
    void awake() override;
};

class ManualPathSetter : public Behaviour {
public:
    std::vector<Ref<SceneObject>> Targets;
    std::int32_t CurrentIndex = 0;

    void SetNewPath(int index);
    void DebugSetNewPath();
};

class UpdateStartPoint : public Behaviour {
public:
    Ref<SceneObject> Target;
    Ref<LineRenderer> Line;
    Ref<SceneObject> Player;
    float Height = 0.2f;

    void NewTarget(SceneObject* newTarget);

protected:
    void lateUpdate() override;
};

class MapControl : public Behaviour {
public:
    float maxZoom = 60;
    float minZoom = 10;
    float panSpeed = -1;

    static constexpr float kZoomStep = 0.5f;

    Camera* mapCamera() const { return camera_.get(); }

protected:
    void start() override;
    void update() override;

private:
    Ref<Camera> camera_;
};

// A guide mesh drawn in the editor only.
class DrawInScene : public Behaviour {
public:
    PrimitiveMesh _mesh = PrimitiveMesh::Box;
};

}  // namespace longshot
