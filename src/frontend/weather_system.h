#pragma once
// Level scenes: the stored weather's ground texture, decorations, fog, sky and camera
// background, applied once when the scene is created. Low detail keeps the scene's own fog, sky
// and camera and changes only the ground.
#include <cstdint>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Camera;
class Renderer;

class WeatherSystem : public Behaviour {
public:
    static WeatherSystem* Instance();

    AssetRef<Material> Skybox;  // the forest sky
    Ref<Camera> MainRenderCamera;
    Ref<Renderer> Ground;       // its shared material is retextured
    AssetRef<Texture> Forest, Snow, Zombie;
    Color FogForest{0.6f, 0.7f, 0.6f, 1}, FogSnow{0.85f, 0.88f, 0.92f, 1}, FogZombie{0.25f, 0.3f, 0.25f, 1};
    std::vector<Ref<SceneObject>> SnowObjects, ForestObjects, ZombieObjects;
    std::int32_t CurrentActiveQuality = 0;

    // Sets the scene's sky material.
    void CustomSkybox(AssetRef<Material> Mat);

protected:
    void awake() override;

private:
    inline static Ref<WeatherSystem> GlobalRefrence;
    void retexture(const AssetRef<Texture>& texture, float scale);
    void solidBackground(Color c);
};

}  // namespace longshot
