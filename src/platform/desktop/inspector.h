#pragma once
// The developer inspector (F1): the scene tree with activity switches, the selected object's
// transform and the reflected fields of its components (editable), operations called by name,
// the time scale, frame timings and the preferences store. Drawn with Dear ImGui.
#include <deque>
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/runtime/handle.h"

namespace longshot {

class Inspector {
public:
    explicit Inspector(InspectorHooks hooks) : hooks_(std::move(hooks)) {}

    // Between ImGui::NewFrame and ImGui::Render.
    void draw(Engine& engine, const FrameStats& stats);
    void select(SceneObject* o) { selected_.reset(o); }
    SceneObject* selected() const { return selected_.get(); }

private:
    void drawTree(SceneObject& o);
    void drawObject(Engine& engine, SceneObject& o);
    void drawComponent(Component& c, int index);
    bool drawValue(const std::string& label, const TypeDesc& type, void* addr, const std::string& id);
    void drawPrefs(Engine& engine);

    InspectorHooks hooks_;
    Ref<SceneObject> selected_;
    std::deque<float> frameMs_;
    std::string status_;
    std::string editBuffer_;
    std::string editingId_;
    std::string opArg_;
    std::string newPrefKey_, newPrefValue_;
};

// The on-screen frame counter (settings: show_frame_time): the last frame's milliseconds, the
// mean over the last second and the frames per second, in the top-right corner. Between
// ImGui::NewFrame and ImGui::Render.
void drawFrameCounter(const FrameStats& stats);

// Applies the player's quality setting to the render service: -1 leaves the choice to the
// window's GL renderer (software rasterisers start at 0), 0..2 pins that level.
void applyQualitySetting(Engine& engine, int quality);

// The readable name of an annotation's type ("ClassHeader"), for generic presentation.
std::string annotationName(const Annotation& a);

}  // namespace longshot
