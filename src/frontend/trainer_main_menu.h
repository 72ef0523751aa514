#pragma once
// The menu's first-run guide: hint groups shown from the guide keys, which can also steer the
// player into the mode choice, the shop or the story list.
#include <vector>

#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class UiButton;
class UiImage;

class TrainerMainMenu : public QX_Behaviour {
public:
    static TrainerMainMenu* Instance();
    inline static Ref<TrainerMainMenu> GlobalRefrence;

    std::vector<Ref<SceneObject>> ObjectsToEnable_01;  // "01 Mission"
    std::vector<Ref<SceneObject>> ObjectsToEnable_02;  // "02 Assault"
    std::vector<Ref<SceneObject>> ObjectsToEnable_03;  // "03 Challenge"
    Ref<UiButton> MissionButton;
    Ref<UiImage> BgImage;
    Color DisbaleColor{0.5f, 0.5f, 0.5f, 1};
    std::vector<Ref<SceneObject>> ObjectsToEnable_04;  // "04 Sniper"
    std::vector<Ref<UiButton>> Guns;
    Ref<SceneObject> WeaponModels;
    std::vector<Ref<SceneObject>> Generic_Missions_05;  // "05 Generic Missions"
    bool Show_01 = false;
    bool Show_02 = false;

    void CheckStatus();
    void GunBought();

protected:
    void start() override;
};

}  // namespace longshot
