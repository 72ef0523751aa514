/*
 * Holds one engine's cameras, renderers, lights and emitters together with the scene's look, the
 * quality level and the screen size. Components are added to the lists once, and dead entries are
 * dropped when a list is next read. Each frame, particles are stepped after the updates, and
 * rendering then hands the cameras to the back end in depth order. The static settings functions
 * reach the same state through the current engine and have fallbacks for when there is none.
 */
#include "platform/render/render_world.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// Created on first request, so a component can register itself without any earlier setup.
RenderWorld& RenderWorld::of(Engine& engine) {
    if (auto* s = engine.service<RenderWorld>()) return *s;
    return engine.addService(std::make_unique<RenderWorld>());
}

RenderWorld* RenderWorld::current() {
    Engine* e = Engine::current();
    return e ? &of(*e) : nullptr;
}

void RenderWorld::add(Camera& c) { cameras_.emplace_back(&c); }
void RenderWorld::add(Renderer& r) { renderers_.emplace_back(&r); }
void RenderWorld::add(Light& l) { lights_.emplace_back(&l); }
void RenderWorld::add(ParticleEmitter& p) { emitters_.emplace_back(&p); }

void RenderWorld::setScreenSize(Vec2 size) {
    // A minimised window reports 0; projections divide by the size.
    screen_ = {std::max(1.0f, size.x), std::max(1.0f, size.y)};
}

namespace {
// The result is a valid index into the presets, which `quality()` relies on when it indexes
// without a check. With three presets, level 7 becomes 2.
int clampedQuality(int level) {
    const int last = static_cast<int>(QualitySettings::presets().size()) - 1;
    const int clamped = std::clamp(level, 0, last);
    if (clamped != level) log::warn("quality level {} does not exist; using {}", level, clamped);
    return clamped;
}
}  // namespace

// Precedence runs from pinned, through chosen here, down to the default. Once a level is pinned,
// requests through this method change nothing.
void RenderWorld::setQualityLevel(int level) {
    if (qualityPinned_) {
        if (level != quality_) log::info("quality level {} asked for; the player's settings keep {}", level, quality_);
        return;
    }
    quality_ = clampedQuality(level);
    qualityChosen_ = true;
}

// Replaces an earlier pin too, and also blocks later defaults by marking the level as chosen.
void RenderWorld::pinQualityLevel(int level) {
    quality_ = clampedQuality(level);
    qualityChosen_ = qualityPinned_ = true;
}

// Takes effect only until a level has been set or pinned; it does not mark the level as chosen, so
// a later default can still replace it.
void RenderWorld::setDefaultQualityLevel(int level) {
    if (!qualityChosen_) quality_ = clampedQuality(level);
}

const QualityPreset& RenderWorld::quality() const {
    return QualitySettings::presets()[static_cast<std::size_t>(quality_)];
}

// Prunes `list` for good but filters by visibility only into `out`, so a disabled component
// returns to the view once it is enabled again. `out` is a reused buffer: the next call for the
// same kind overwrites what an earlier caller still refers to.
template <class T>
void RenderWorld::live(std::vector<Ref<T>>& list, bool onlyShown, std::vector<T*>& out) {
    std::erase_if(list, [](const Ref<T>& r) { return !r || r->destroyed(); });
    out.clear();
    for (auto& r : list)
        if (!onlyShown || r->isActiveAndEnabled()) out.push_back(r.get());
}

const std::vector<Camera*>& RenderWorld::cameras() const {
    live(cameras_, true, cameraView_);
    // The stable sort keeps cameras of equal depth in the order they were added, so their drawing
    // order does not change between frames.
    std::stable_sort(cameraView_.begin(), cameraView_.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cameraView_;
}

// Reads the list directly and leaves `cameraView_` alone, so it can be called while a result of
// `cameras()` is being walked. Among several tagged cameras, the first one added wins.
Camera* RenderWorld::mainCamera() const {
    std::erase_if(cameras_, [](const Ref<Camera>& r) { return !r || r->destroyed(); });
    for (auto& c : cameras_)
        if (c->isActiveAndEnabled() && c->object().compareTag("MainCamera")) return c.get();
    return nullptr;
}

const std::vector<Renderer*>& RenderWorld::renderers() const { return live(renderers_, true, rendererView_), rendererView_; }
const std::vector<Light*>& RenderWorld::lights() const { return live(lights_, true, lightView_), lightView_; }
// Unlike the other lists, this one includes hidden emitters, so callers must check for themselves.
const std::vector<ParticleEmitter*>& RenderWorld::emitters() const { return live(emitters_, false, emitterView_), emitterView_; }

void RenderWorld::afterUpdate(Engine& e) {
    const float dt = e.clock().deltaTime();
    for (ParticleEmitter* p : emitters()) {
        // Particles of a hidden emitter stop where they are, as a hidden object does.
        if (!p->isActiveAndEnabled()) continue;
        p->simulate(dt);
    }
}

void RenderWorld::render(Engine&) {
    if (!backEnd_) return;
    backEnd_->beginFrame(*this);
    // A copy: drawing a camera may ask for the lists again.
    cameraOrder_ = cameras();
    // `current_` names the camera being drawn for the length of its call and is cleared after the
    // loop, so it does not linger past the frame's drawing.
    for (Camera* c : cameraOrder_) {
        current_.reset(c);
        backEnd_->drawCamera(*this, *c);
    }
    current_.reset();
    backEnd_->endFrame(*this);
}

// Unloading a scene other than the active one leaves the current look untouched.
void RenderWorld::sceneUnloading(Engine& e, Scene& s) {
    // Fog, sky and ambient light belong to the scene; the quality level outlives it.
    if (&s == e.activeScene()) settings_ = RenderSettings{};
}

Vec2 Screen::size() {
    RenderWorld* w = RenderWorld::current();
    return w ? w->screenSize() : RenderWorld::kDefaultScreen;
}

// ---- render settings -------------------------------------------------------------------------

float RenderSettings::fogFactor(float distance) const {
    if (!fog) return 1.0f;
    distance = std::max(0.0f, distance);
    switch (fogMode) {
        case FogMode::Linear: {
            const float span = fogEndDistance - fogStartDistance;
            // A zero or reversed range would divide by zero or flip the fade, so it becomes a hard
            // edge at the end distance.
            if (span <= 0) return distance >= fogEndDistance ? 0.0f : 1.0f;
            // With a start of 0 and an end of 300, a distance of 75 gives 225 / 300 = 0.75.
            return clamp01((fogEndDistance - distance) / span);
        }
        case FogMode::Exponential: return clamp01(std::exp(-fogDensity * distance));
        case FogMode::ExponentialSquared: {
            const float d = fogDensity * distance;
            // Squaring keeps near surfaces clearer: at density 0.01 and distance 50, d is 0.5 and
            // the result about 0.78, against about 0.61 for plain exponential. Both modes meet at
            // about 0.37 at distance 100.
            return clamp01(std::exp(-d * d));
        }
    }
    return 1.0f;
}

// Without an engine, all callers share one static object, so changes made to it persist between
// calls.
RenderSettings& RenderSettings::current() {
    if (RenderWorld* w = RenderWorld::current()) return w->settings();
    static RenderSettings detached;
    return detached;
}

// Copies every field at the moment of the call; later edits to the component show only after
// another call.
void SceneRenderSettings::Apply() {
    RenderSettings& s = RenderWorld::of(engine()).settings();
    s.fog = fog;
    s.fogMode = fogMode;
    s.fogColor = fogColor;
    s.fogDensity = fogDensity;
    s.fogStartDistance = fogStartDistance;
    s.fogEndDistance = fogEndDistance;
    s.skybox = skybox;
    s.ambientLight = ambientLight;
    s.ambientMode = ambientMode;
    s.ambientGroundColor = ambientGroundColor;
}

// Values follow the field order of `QualityPreset`, and an entry's position is its level number,
// so reordering either changes the meaning. The table is static, which keeps references to its
// entries valid.
const std::vector<QualityPreset>& QualitySettings::presets() {
    static const std::vector<QualityPreset> p = {
        {"Low", 64, false, false, 1024, 0, 0.6f, 0.75f, 2},
        {"Medium", 256, true, false, 1024, 30, 1, 1, 2},
        {"High", 1000, true, true, 2048, 60, 1, 1, 1},
    };
    return p;
}

std::vector<std::string> QualitySettings::names() {
    std::vector<std::string> out;
    for (auto& p : presets()) out.push_back(p.name);
    return out;
}

// Reports the highest preset, 2, when no engine is running.
int QualitySettings::qualityLevel() {
    RenderWorld* w = RenderWorld::current();
    return w ? w->qualityLevel() : static_cast<int>(presets().size()) - 1;
}

// Without an engine the request is dropped, not remembered.
void QualitySettings::setQualityLevel(int level) {
    if (RenderWorld* w = RenderWorld::current()) w->setQualityLevel(level);
}

const QualityPreset& QualitySettings::current() {
    return presets()[static_cast<std::size_t>(qualityLevel())];
}

LONGSHOT_REGISTER(SceneRenderSettings) {
    // The numbers match the enumerators' declaration order in the header, so the two must change
    // together.
    registerEnum<AmbientMode>("AmbientMode", {{"Flat", 0}, {"Hemisphere", 1}});
    registerEnum<FogMode>("FogMode", {{"Linear", 0}, {"Exponential", 1}, {"ExponentialSquared", 2}});
    registerComponent<SceneRenderSettings, Behaviour>("SceneRenderSettings")
        .field("fog", &SceneRenderSettings::fog)
        .field("fogMode", &SceneRenderSettings::fogMode)
        .field("fogColor", &SceneRenderSettings::fogColor)
        .field("fogDensity", &SceneRenderSettings::fogDensity)
        .field("fogStartDistance", &SceneRenderSettings::fogStartDistance)
        .field("fogEndDistance", &SceneRenderSettings::fogEndDistance)
        .field("skybox", &SceneRenderSettings::skybox)
        .field("ambientLight", &SceneRenderSettings::ambientLight)
        .field("ambientMode", &SceneRenderSettings::ambientMode)
        .field("ambientGroundColor", &SceneRenderSettings::ambientGroundColor)
        .op("Apply", &SceneRenderSettings::Apply);
}

}  // namespace longshot
