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

void RenderWorld::setQualityLevel(int level) {
    const int last = static_cast<int>(QualitySettings::presets().size()) - 1;
    const int clamped = std::clamp(level, 0, last);
    if (clamped != level) log::warn("quality level {} does not exist; using {}", level, clamped);
    quality_ = clamped;
}

const QualityPreset& RenderWorld::quality() const {
    return QualitySettings::presets()[static_cast<std::size_t>(quality_)];
}

template <class T>
std::vector<T*> RenderWorld::live(std::vector<Ref<T>>& list, bool onlyShown) {
    std::erase_if(list, [](const Ref<T>& r) { return !r || r->destroyed(); });
    std::vector<T*> out;
    out.reserve(list.size());
    for (auto& r : list)
        if (!onlyShown || r->isActiveAndEnabled()) out.push_back(r.get());
    return out;
}

std::vector<Camera*> RenderWorld::cameras() const {
    auto out = live(cameras_, true);
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* RenderWorld::mainCamera() const {
    for (Camera* c : live(cameras_, true))
        if (c->object().compareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Renderer*> RenderWorld::renderers() const { return live(renderers_, true); }
std::vector<Light*> RenderWorld::lights() const { return live(lights_, true); }
std::vector<ParticleEmitter*> RenderWorld::emitters() const { return live(emitters_, false); }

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
    for (Camera* c : cameras()) {
        current_.reset(c);
        backEnd_->drawCamera(*this, *c);
    }
    current_.reset();
    backEnd_->endFrame(*this);
}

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
            if (span <= 0) return distance >= fogEndDistance ? 0.0f : 1.0f;
            return clamp01((fogEndDistance - distance) / span);
        }
        case FogMode::Exponential: return clamp01(std::exp(-fogDensity * distance));
        case FogMode::ExponentialSquared: {
            const float d = fogDensity * distance;
            return clamp01(std::exp(-d * d));
        }
    }
    return 1.0f;
}

RenderSettings& RenderSettings::current() {
    if (RenderWorld* w = RenderWorld::current()) return w->settings();
    static RenderSettings detached;
    return detached;
}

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
}

const std::vector<QualityPreset>& QualitySettings::presets() {
    static const std::vector<QualityPreset> p = {
        {"Low", 64, false},
        {"High", 1000, true},
    };
    return p;
}

std::vector<std::string> QualitySettings::names() {
    std::vector<std::string> out;
    for (auto& p : presets()) out.push_back(p.name);
    return out;
}

int QualitySettings::qualityLevel() {
    RenderWorld* w = RenderWorld::current();
    return w ? w->qualityLevel() : static_cast<int>(presets().size()) - 1;
}

void QualitySettings::setQualityLevel(int level) {
    if (RenderWorld* w = RenderWorld::current()) w->setQualityLevel(level);
}

const QualityPreset& QualitySettings::current() {
    return presets()[static_cast<std::size_t>(qualityLevel())];
}

LONGSHOT_REGISTER(SceneRenderSettings) {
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
        .op("Apply", &SceneRenderSettings::Apply);
}

}  // namespace longshot
