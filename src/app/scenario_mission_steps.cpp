// Scenario steps of the mission rules: shooting enemies as the player's weapon would (through
// their hit boxes, so headshots, long-range kills, the death lists and the kill counter all
// count) and printing the run's statistics.
//
//   {"shoot": {"object": "/LevelMode/Level1/Enemy2", "head": true}}
//   {"shoot": {"object": "/LevelMode/Level1/Enemy2", "damage": 30}}
//   {"shoot_all": {"object": "/LevelMode/Level1", "head": false}}
//   {"shoot_all": {"object": "/Missions/Still1", "spare": 1}}     all but the last one standing
//   {"print_stats": true}
#include <string>
#include <vector>

#include "app/scenario_runner.h"
#include "mission/enemy_count_manager.h"
#include "mission/stats_controller.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {
namespace {

using json::Kind;
using json::Value;

// Enough for any enemy: a killing shot.
constexpr float kKillingDamage = 100000;

EnemyHitBox* hitBoxOf(SceneObject& enemy, bool head) {
    EnemyHitBox* fallback = nullptr;
    for (EnemyHitBox* box : enemy.getComponentsInChildren<EnemyHitBox>()) {
        if (box->isHead == head) return box;
        if (!fallback) fallback = box;
    }
    // An enemy with no head box takes a head shot on its body (and no headshot is counted).
    return head ? nullptr : fallback;
}

bool headOf(const Value& body) {
    const Value* h = body.find("head");
    return h && h->asBool();
}

float damageOf(const Value& body) {
    const Value* d = body.find("damage");
    return d ? static_cast<float>(d->asNumber()) : kKillingDamage;
}

void checkShot(const Value& body, const char* step, bool all = false) {
    if (all)
        ScenarioRunner::checkMembers(body, {"object"}, {"head", "damage", "spare"});
    else
        ScenarioRunner::checkMembers(body, {"object"}, {"head", "damage"});
    if (const Value* n = body.find("spare"); n && (!n->isInteger() || n->asInt() < 0 || n->asInt() > 100000))
        throw ScenarioError(std::string("\"") + step + ".spare\" must be a whole number from 0 to 100000");
    ScenarioRunner::checkObjectForm(ScenarioRunner::member(body, "object", Kind::String));
    if (const Value* h = body.find("head"); h && !h->isBool()) throw ScenarioError(std::string("\"") + step + ".head\" must be true or false");
    if (const Value* d = body.find("damage")) {
        if (!d->isNumber() || !(d->asNumber() > 0) || d->asNumber() > 1e9)
            throw ScenarioError(std::string("\"") + step + ".damage\" must be a number above 0 and at most 1e9");
    }
}

// Shoots the hit box; the expected text names what the step wanted.
void shoot(ScenarioRunner& r, const Value& at, SceneObject& enemy, bool head, float damage) {
    EnemyHitBox* box = hitBoxOf(enemy, head);
    const std::string expected = std::string("a shot at the ") + (head ? "head" : "body") + " of " + enemy.path();
    if (!box) {
        r.recordFailure(at, expected, "it has no such hit box");
        return;
    }
    EnemyHealth* health = box->enemyHealth();
    if (!health || health->dead()) {
        r.recordFailure(at, expected, health ? "it is already dead" : "its hit box reaches no enemy health");
        return;
    }
    r.engine().runCall([&] { box->Damage(damage); });
}

void installMissionSteps(ScenarioRunner& runner) {
    runner.registerStep(
        "shoot",
        [](ScenarioRunner& r, const Value& body) {
            std::string why;
            SceneObject* enemy = r.findObject(body.find("object")->asString(), why);
            if (!enemy) {
                r.recordFailure(body, "a shot at " + body.find("object")->asString(), why);
                return;
            }
            shoot(r, body, *enemy, headOf(body), damageOf(body));
        },
        [](ScenarioRunner&, const Value& body) { checkShot(body, "shoot"); });

    runner.registerStep(
        "shoot_all",
        [](ScenarioRunner& r, const Value& body) {
            std::string why;
            SceneObject* root = r.findObject(body.find("object")->asString(), why);
            if (!root) {
                r.recordFailure(body, "shots at the enemies under " + body.find("object")->asString(), why);
                return;
            }
            // The living enemies in view when the step begins, in scene order.
            std::vector<Ref<SceneObject>> targets;
            for (EnemyHealth* h : root->getComponentsInChildren<EnemyHealth>())
                if (!h->dead()) targets.emplace_back(&h->object());
            // The last ones in scene order stay standing.
            const Value* spareValue = body.find("spare");
            const std::size_t spare = spareValue ? static_cast<std::size_t>(spareValue->asInt()) : 0;
            if (targets.size() <= spare) {
                const std::string wanted = spare ? " beyond the " + std::to_string(spare) + " spared" : "";
                r.recordFailure(body, "living enemies under " + root->path() + wanted,
                                targets.empty() ? "none" : std::to_string(targets.size()));
                return;
            }
            targets.resize(targets.size() - spare);
            for (auto& t : targets)
                if (SceneObject* e = t.get()) shoot(r, body, *e, headOf(body), damageOf(body));
        },
        [](ScenarioRunner&, const Value& body) { checkShot(body, "shoot_all", true); });

    runner.registerStep(
        "print_stats",
        [](ScenarioRunner& r, const Value&) {
            StatsController* s = nullptr;
            r.engine().runCall([&] { s = StatsController::Instance(); });
            if (!s) throw ScenarioError("no StatsController is active in the loaded scenes");
            std::string line = "{\"TotalKills\":" + statText(s->TotalKills) + ",\"TotalHeadShots\":" + statText(s->TotalHeadShots) +
                               ",\"_50mKills\":" + statText(s->_50mKills);
            if (EnemyCountManager* c = s->object().getComponent<EnemyCountManager>())
                line += ",\"CurrentlyKilled\":" + statText(c->CurrentlyKilled) + ",\"TotalEnemyToKill\":" + statText(c->TotalEnemyToKill);
            r.print(line + "}");
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isBool() || !body.asBool()) throw ScenarioError("\"print_stats\" takes true");
        });
}

}  // namespace

LONGSHOT_REGISTER(ScenarioMissionSteps) { ScenarioRunner::addExtension(installMissionSteps); }

}  // namespace longshot
