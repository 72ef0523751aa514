#pragma once
// The render service: what the GL back end draws (cameras by depth, renderers, lights, particles),
// the screen size, the scene's render settings and the quality level. No GPU work happens here.
#include <memory>
#include <vector>

#include "platform/render/render_settings.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Camera;
class Renderer;
class Light;
class ParticleEmitter;
class RenderWorld;

// Implemented by the window's GL renderer. Called in the render phase of each frame.
class RenderBackEnd {
public:
    virtual ~RenderBackEnd() = default;
    virtual void beginFrame(RenderWorld&) {}
    // Camera::current() is this camera during the call.
    virtual void drawCamera(RenderWorld&, Camera&) = 0;
    virtual void endFrame(RenderWorld&) {}
};

class RenderWorld : public EngineService {
public:
    static constexpr Vec2 kDefaultScreen{1280, 720};

    // The engine's render service, added on first use.
    static RenderWorld& of(Engine& engine);
    // The running engine's service, or null without an engine.
    static RenderWorld* current();

    Vec2 screenSize() const { return screen_; }
    void setScreenSize(Vec2 size);

    RenderSettings& settings() { return settings_; }
    int qualityLevel() const { return quality_; }
    void setQualityLevel(int level);
    // Whether a level was asked for (by the game, the player's settings or a tool); the window
    // picks a default for its GL renderer only when none was.
    bool qualityChosen() const { return qualityChosen_; }
    // The player's own choice: later requests of the game are refused (logged) while pinned.
    void pinQualityLevel(int level);
    bool qualityPinned() const { return qualityPinned_; }
    // A default that does not count as a choice (the window's pick for its GL renderer).
    void setDefaultQualityLevel(int level);
    const QualityPreset& quality() const;

    // Enabled cameras on active objects, lowest depth first (drawn first); equal depths keep
    // the order in which they were created.
    // The lists below are views into buffers the service reuses: valid until the next call.
    const std::vector<Camera*>& cameras() const;
    // The first enabled camera tagged "MainCamera".
    Camera* mainCamera() const;
    // The camera being drawn now; null outside the render phase.
    Camera* currentCamera() const { return current_.get(); }
    const std::vector<Renderer*>& renderers() const;
    const std::vector<Light*>& lights() const;
    const std::vector<ParticleEmitter*>& emitters() const;

    void setBackEnd(std::unique_ptr<RenderBackEnd> backEnd) { backEnd_ = std::move(backEnd); }
    RenderBackEnd* backEnd() const { return backEnd_.get(); }

    // Components announce themselves when created.
    void add(Camera& c);
    void add(Renderer& r);
    void add(Light& l);
    void add(ParticleEmitter& p);

    void afterUpdate(Engine& e) override;
    void render(Engine& e) override;
    void sceneUnloading(Engine& e, Scene& s) override;

private:
    template <class T>
    static void live(std::vector<Ref<T>>& list, bool onlyShown, std::vector<T*>& out);

    Vec2 screen_ = kDefaultScreen;
    RenderSettings settings_;
    int quality_ = 1;
    bool qualityChosen_ = false, qualityPinned_ = false;
    Ref<Camera> current_;
    std::unique_ptr<RenderBackEnd> backEnd_;
    mutable std::vector<Ref<Camera>> cameras_;
    mutable std::vector<Ref<Renderer>> renderers_;
    mutable std::vector<Ref<Light>> lights_;
    mutable std::vector<Ref<ParticleEmitter>> emitters_;
    mutable std::vector<Camera*> cameraView_;
    std::vector<Camera*> cameraOrder_;
    mutable std::vector<Renderer*> rendererView_;
    mutable std::vector<Light*> lightView_;
    mutable std::vector<ParticleEmitter*> emitterView_;
};

// The running engine's screen in pixels (the default size without one).
struct Screen {
    static Vec2 size();
    static float width() { return size().x; }
    static float height() { return size().y; }
};

}  // namespace longshot
