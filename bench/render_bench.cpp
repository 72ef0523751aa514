// Frame time of the desktop player at 1280×720: a scene of 500 lit primitives with fog, sky and
// particles, and a full UI canvas, drawn through SDL's offscreen EGL driver (or the X server of
// DISPLAY, e.g. Xvfb). The label names the GL renderer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/desktop/desktop.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/runtime/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

using namespace longshot;

namespace {

void buildWorld(Engine& engine, int primitives) {
    Scene* s = engine.newScene("Bench");
    SceneObject* cam = s->createObject("Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0, 6, -12});
    cam->transform().setEulerAngles({20, 0, 0});
    cam->addComponent<Camera>()->clearFlags = CameraClear::Sky;
    RenderSettings& rs = RenderWorld::of(engine).settings();
    auto sky = std::make_shared<Material>();
    sky->setColor("_TopColor", {0.3f, 0.5f, 0.9f, 1});
    sky->setColor("_BottomColor", {0.8f, 0.85f, 0.9f, 1});
    rs.skybox.reset(sky);
    rs.fog = true;
    rs.fogMode = FogMode::Exponential;
    rs.fogDensity = 0.02f;

    SceneObject* sun = s->createObject("Sun");
    sun->transform().setEulerAngles({50, 30, 0});
    auto* l = sun->addComponent<Light>();
    l->type = LightType::Directional;
    l->shadows = true;
    for (int i = 0; i < 3; ++i) {
        SceneObject* p = s->createObject("Lamp");
        p->transform().setPosition({-10.0f + 10.0f * static_cast<float>(i), 2, 10});
        auto* pl = p->addComponent<Light>();
        pl->type = LightType::Point;
        pl->range = 12;
        pl->color = {1, 0.8f, 0.5f, 1};
    }
    auto tex = Texture::checker(64, 64, 8, {1, 1, 1, 1}, {0.6f, 0.6f, 0.6f, 1});
    std::vector<std::shared_ptr<Material>> mats;
    for (int i = 0; i < 8; ++i) {
        auto m = std::make_shared<Material>();
        m->setMainColor({0.3f + 0.08f * static_cast<float>(i), 0.5f, 0.9f - 0.08f * static_cast<float>(i), 1});
        if (i % 2) m->mainTexture.reset(tex);
        mats.push_back(m);
    }
    const PrimitiveMesh meshes[] = {PrimitiveMesh::Box, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule, PrimitiveMesh::Cylinder};
    for (int i = 0; i < primitives; ++i) {
        SceneObject* o = s->createObject("P");
        o->transform().setPosition({static_cast<float>(i % 25) * 2.0f - 24.0f, 0.5f, static_cast<float>(i / 25) * 2.0f});
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = meshes[i % 4];
        r->setSharedMaterial(mats[static_cast<std::size_t>(i) % mats.size()]);
    }
    SceneObject* fx = s->createObject("Smoke");
    fx->transform().setPosition({0, 1, 5});
    auto* e = fx->addComponent<ParticleEmitter>();
    e->emissionRate = 100;
    e->startLifetime = 2;
}

void buildCanvas(Engine& engine) {
    Scene* s = engine.activeScene();
    SceneObject* c = s->createObject("Canvas");
    auto* canvas = c->addComponent<Canvas>();
    canvas->referenceResolution = {1280, 720};
    auto sprite = Sprite::ofTexture(Texture::gradient(64, 64, {1, 1, 1, 1}, {0.4f, 0.4f, 0.5f, 1}, true));
    for (int i = 0; i < 60; ++i) {
        SceneObject* o = s->createObject("Item", c);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = {80.0f + static_cast<float>(i % 10) * 120.0f, 80.0f + static_cast<float>(i / 10) * 100.0f};
        r->sizeDelta = {110, 80};
        auto* img = o->addComponent<UiImage>();
        img->setSprite(sprite);
        if (i % 3 == 0) {
            img->type = ImageType::Filled;
            img->fillMethod = FillMethod::Radial360;
            img->fillAmount = 0.7f;
        }
        if (i % 2 == 0) o->addComponent<UiButton>();
        SceneObject* t = s->createObject("Label", o);
        auto* tr = t->addComponent<UiRect>();
        tr->anchorMin = {0, 0};
        tr->anchorMax = {1, 1};
        tr->sizeDelta = {0, 0};
        auto* text = t->addComponent<UiText>();
        text->text = "Level <color=#FFCC00>" + std::to_string(i + 1) + "</color> locked";
        text->fontSize = 18;
        text->alignment = TextAnchor::MiddleCenter;
        text->color = {0, 0, 0, 1};
    }
}

void runFrames(benchmark::State& state, bool ui) {
    const int quality = static_cast<int>(state.range(0));
    log::setQuiet(true);
    Engine engine;
    buildWorld(engine, 500);
    if (ui) buildCanvas(engine);
    RenderWorld::of(engine).setQualityLevel(quality);
    DesktopOptions o;
    o.showWindow = false;
    o.vsync = false;
    o.frameCap = 0;
    o.settingsPath = "/dev/null";
    o.dataDir = "/tmp";
    if (!std::getenv("DISPLAY")) o.videoDriver = "offscreen";
    DesktopPlayer player(engine, o);
    std::string error;
    if (!player.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 5; ++i) player.step(1 / 60.0f);  // warm up shaders and textures
    for (auto _ : state) player.step(1 / 60.0f);
    state.SetLabel(player.glRenderer() + " via " + player.videoDriver() + (quality ? ", High" : ", Low"));
}

void BM_Scene500Primitives(benchmark::State& state) { runFrames(state, false); }
void BM_Scene500PrimitivesWithFullCanvas(benchmark::State& state) { runFrames(state, true); }

}  // namespace

// Argument: the quality level (0 Low: no shadows, 1 High: shadow map).
BENCHMARK(BM_Scene500Primitives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene500PrimitivesWithFullCanvas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
