#pragma once
// The look of the scene as a whole (fog, sky, ambient light) and the numbered quality presets.
#include <string>
#include <vector>

#include "platform/render/material.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

enum class FogMode { Linear, Exponential, ExponentialSquared };
// Flat: `ambientLight` from every side. Hemisphere: `ambientLight` from the sky above, fading
// to `ambientGroundColor` from below, so undersides read darker than tops.
enum class AmbientMode { Flat, Hemisphere };

struct RenderSettings {
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;
    AssetRef<Material> skybox;
    Color ambientLight{0.21f, 0.23f, 0.26f, 1};
    AmbientMode ambientMode = AmbientMode::Flat;
    Color ambientGroundColor{0.12f, 0.11f, 0.10f, 1};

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
    AmbientMode ambientMode = AmbientMode::Flat;
    Color ambientGroundColor{0.12f, 0.11f, 0.10f, 1};

    void Apply();

protected:
    void awake() override { Apply(); }
};

struct QualityPreset {
    std::string name;
    int particleCap = 1000;       // live particles per emitter
    bool shadows = true;          // the sun casts shadows
    bool softShadows = false;     // filtered shadow edges
    int shadowMapSize = 1024;     // texels along each side of the sun's shadow map
    float shadowDistance = 40;    // metres in front of the camera that receive shadows
    float drawDistance = 1;       // share of each camera's far clip that is drawn
    float renderScale = 1;        // the 3D view's resolution, as a share of the window's (the UI stays sharp)
    float lodPixels = 1;          // how far, in pixels of the 3D view, a simpler stand-in of a mesh may stray
};

// Numbered presets: 0 "Low" (no shadows, few particles, shorter view), 1 "Medium" (sun
// shadows), 2 "High" (soft shadows, more particles). The level applies to the running engine
// and lasts across scene loads.
struct QualitySettings {
    static const std::vector<QualityPreset>& presets();
    static std::vector<std::string> names();
    static int qualityLevel();
    // Out-of-range levels are clamped to the nearest preset (and logged).
    static void setQualityLevel(int level);
    static const QualityPreset& current();
};

}  // namespace longshot
