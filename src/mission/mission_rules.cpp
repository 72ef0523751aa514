#include "mission/mission_rules.h"

#include <cmath>
#include <exception>

#include "mission/gameplay_manager.h"
#include "mission/stats_controller.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "weapons/mission_hooks.h"

namespace longshot::mission_rules {

namespace {

constexpr float kFailingHitPoints = 10;  // a hit below this fails the run instead of hurting

bool inChallenge(const Component& c, int challenge) {
    const PrefsStore& p = c.engine().prefs();
    return p.getInt(keys::Mode, 0) == keys::ChallengeMode && p.getInt(keys::CurrentChallenge, 0) == challenge;
}

// A rule that meets a missing piece ends there; the platform's own handling of the hit goes on.
template <class F>
void rule(const Component& c, const char* what, F&& fn) {
    try {
        fn();
    } catch (...) {
        log::warn("{} rule on {} stopped: {}", what, c.object().path(), exceptionReason(std::current_exception()));
    }
}

}  // namespace

void playerHit(FpsPlayer& player, float /*damage*/) {
    rule(player, "player hit", [&] {
        if (!inChallenge(player, 7) && !inChallenge(player, 9)) return;
        StatsController& stats = need(StatsController::Instance(), "StatsController");
        need(stats.Display, "Display").text = statText(static_cast<std::int32_t>(player.TotalHealthLost));
    });
}

void playerLosesHitPoints(FpsPlayer& player, float damage) {
    GamePlayManager* run = GamePlayManager::Instance();
    // Outside a mission the rig keeps its own rule.
    if (!run) {
        player.hitPoints -= damage;
        return;
    }
    if (run->GameDone) return;
    if (player.hitPoints < kFailingHitPoints) {
        run->GameFailed();
        return;
    }
    player.hitPoints -= damage;
    // A hit that takes a healthy player down to nothing loses the run too: once downed, no later
    // hit could fail it, and the run would never end.
    if (player.hitPoints < 1) run->GameFailed();
}

void enemyDied(EnemyHealth& enemy) {
    rule(enemy, "enemy death", [&] {
        StatsController* stats = StatsController::Instance();
        if (!stats) return;
        SceneObject* player = nullptr;
        if (EnemyBrain* b = enemy.brain()) player = b->playerObject();
        if (!player)
            if (FpsPlayer* p = enemy.engine().findFirst<FpsPlayer>()) player = &p->object();
        if (player) {
            const float d = glm::distance(enemy.object().transform().position(), player->transform().position());
            if (d >= StatsController::kLongRangeDistance) ++stats->_50mKills;
        }
        if (inChallenge(enemy, 1)) {
            need(stats->Display, "Display").text = statText(stats->_50mKills);
            if (stats->_50mKills >= 3) need(GamePlayManager::Instance(), "GamePlayManager").GameComplete();
        }
    });
}

void headHit(EnemyHitBox& box, float /*damage*/) {
    rule(box, "headshot", [&] {
        if (StatsController* stats = StatsController::Instance()) stats->HeadShotEvent();
    });
}

bool headHitBulletTime(EnemyHitBox& box) {
    // A still mission's slow motion belongs to the kill camera.
    return box.engine().prefs().getInt(keys::Mode, 0) != keys::StillMode;
}

void reserveAmmunitionOut(Engine& /*engine*/) {
    if (GamePlayManager* run = GamePlayManager::Instance()) run->GameFailed();
}

void infoText(Engine& /*engine*/, std::string_view text) {
    if (GamePlayManager* run = GamePlayManager::Instance())
        if (UiText* info = run->info.get()) info->text = std::string(text);
}

void install() {
    weaponMissionHooks().gameFailed = reserveAmmunitionOut;
    weaponMissionHooks().infoText = infoText;
    FpsPlayer::hooks().hit = playerHit;
    FpsPlayer::hooks().loseHitPoints = playerLosesHitPoints;
    EnemyHealth::hooks().death = enemyDied;
    EnemyHealth::hooks().headHit = headHit;
    EnemyHealth::hooks().headHitBulletTime = headHitBulletTime;
}

}  // namespace longshot::mission_rules

namespace longshot {
LONGSHOT_REGISTER(MissionRules) { mission_rules::install(); }
}  // namespace longshot
