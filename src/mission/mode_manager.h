#pragma once
// The mode set-up of a mission scene: at creation it switches on the content the stored mode and
// level need (the story content and kill counter, one challenge, one zombie level, or the in-level
// tutorial's set-up); when a challenge or zombie run begins it activates that run's content.
#include <string>
#include <vector>

#include "platform/render/sprite.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class CanvasGroupManager;
class StatsController;
class UiImage;
class UiText;

class ModeManager : public QX_Behaviour {
public:
    Ref<SceneObject> LevelMode;  // story content root
    Ref<SceneObject> Challenge;  // challenge content root
    Ref<SceneObject> Survival;   // zombie content root
    Ref<SceneObject> EnemyCounter;
    Ref<CanvasGroupManager> UICanvas;
    Ref<CanvasGroupManager> FPSUI;
    Ref<SceneObject> ChallengeHelperUI;
    std::vector<Ref<SceneObject>> Challenges;  // by challenge index
    std::vector<std::string> Objectives;       // by challenge index
    Ref<UiText> Objective;                     // on the briefing overlay
    Ref<UiText> ObjectiveInGame;
    Ref<SceneObject> ObjectivePanel;
    Ref<UiImage> IconDisplay;
    std::vector<AssetRef<Sprite>> Icons;       // by zombie level index
    std::vector<Ref<SceneObject>> Container;   // by zombie level index
    std::vector<std::string> ObjectivesZombie; // by zombie level index
    Ref<StatsController> Stats;
    Ref<CanvasGroupManager> UI_1;  // shown for the in-level tutorial
    Ref<CanvasGroupManager> UI_2;
    Ref<SceneObject> MovePlayer;   // the in-level tutorial's starting set-up

    void ChallengeHandler();
    void GetResultFromStats();

protected:
    void awake() override;
    void start() override;
};

}  // namespace longshot
