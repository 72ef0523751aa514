#pragma once
// The look of the scene as a whole (fog, sky, ambient light) and the numbered quality presets.
#include <string>
#include <vector>

#include "platform/render/material.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    AssetRef<Material> skybox;
    Color ambientLight{0.21f, 0.23f, 0.26f, 1};

    // How much of the surface colour survives at this distance (1: no fog, 0: all fog).
    float fogFactor(float distance) const;

    // The settings of the running engine's scene (an empty default without an engine).
    static RenderSettings& current();
};

// A scene file's own fog, sky and ambient light, applied when the scene is created.
class SceneRenderSettings : public Behaviour {
public:
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    AssetRef<Material> skybox;
    Color ambientLight{0.21f, 0.23f, 0.26f, 1};

    void Apply();

protected:
    void awake() override { Apply(); }
};

struct QualityPreset {
    std::string name;
    int particleCap = 1000;  // live particles per emitter
    bool shadows = true;
};

// Numbered presets; the level applies to the running engine and lasts across scene loads.
struct QualitySettings {
    static const std::vector<QualityPreset>& presets();
    static std::vector<std::string> names();
    static int qualityLevel();
    // Out-of-range levels are clamped to the nearest preset (and logged).
    static void setQualityLevel(int level);
    static const QualityPreset& current();
};

}  // namespace longshot
