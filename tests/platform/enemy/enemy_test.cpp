// Enemies built from the shipped prefabs, in small scenes with a player.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/enemy/enemy_animation.h"
#include "platform/enemy/enemy_brain.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/enemy/location_damage.h"
#include "platform/enemy/noise_emitter.h"
#include "platform/navigation/nav_agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/shooter/damage_receivers.h"
#include "platform/shooter/fps_player.h"

using namespace longshot;

namespace {

// Gives each test its own engine on the repository's content directory. Tests describe their scene
// as JSON through load(), then step frames and look objects up by path. Cases in a loop load again
// and expect fresh hit points each time.
class EnemyScene : public ::testing::Test {
protected:
    void SetUp() override {
        EngineOptions o;
        o.contentDir = std::string(LONGSHOT_SOURCE_DIR) + "/content";
        engine = std::make_unique<Engine>(std::move(o));
    }
    void TearDown() override {
        // The hooks are static and hold lambdas that refer to a test's local variables. Clearing
        // them here, before the fixture destroys the engine, keeps later tests and the engine's
        // own teardown from calling into variables that are gone.
        EnemyHealth::hooks() = {};
        FpsPlayer::hooks() = {};
    }

    // The player at the origin, plus `objects` (JSON object entries).
    void load(const std::string& objects) {
        std::string text = R"({"scene": "T", "objects": [
            {"name": "Player", "tag": "Player", "layer": 13, "components": [
                {"type": "FpsPlayer", "hitPoints": 100},
                {"type": "CapsuleVolume", "center": [0, 1, 0]}]})";
        // The comma is added only when something follows, because JSON allows none before the
        // closing bracket.
        if (!objects.empty()) text += "," + objects;
        text += "]}";
        engine->loadSceneText(text);
        engine->frame();
    }
    // Places the enemy on the z axis, with the player at the origin. With yaw 0 it faces away from
    // the player; 180 turns it towards the player.
    static std::string enemy(const std::string& prefab, const std::string& name, float z, float yaw = 0) {
        return R"({"prefab": "prefabs/)" + prefab + R"(.prefab.json", "name": ")" + name +
               R"(", "position": [0, 0, )" + std::to_string(z) + R"(], "rotation": [0, )" + std::to_string(yaw) +
               R"(, 0]})";
    }
    SceneObject* find(const std::string& path) { return engine->findObject(path); }
    // These accessors dereference without a check, so the named object and component must exist. A
    // test that expects an object to be gone uses find() and compares with null.
    FpsPlayer& player() { return *find("/Player")->getComponent<FpsPlayer>(); }
    EnemyHealth& health(const std::string& name) { return *find("/" + name)->getComponent<EnemyHealth>(); }
    EnemyBrain& brain(const std::string& name) { return *find("/" + name)->getComponent<EnemyBrain>(); }
    Animator& animator(const std::string& name) { return *find("/" + name + "/Model")->getComponent<Animator>(); }
    // Runs frames until the animator is in `state`; false if it never got there.
    bool reaches(const std::string& name, const std::string& state, float seconds) {
        // Counts 60 frames for each second asked, so 2.0 allows at most 120. The state is tested
        // after every frame, so one that lasts only a single frame is still noticed.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            engine->frame();
            if (animator(name).isInState(state)) return true;
        }
        return false;
    }
    static std::string ground() {
        return R"({"name": "Ground", "components": [{"type": "NavSurface", "size": [160, 0, 160]}]})";
    }

    std::unique_ptr<Engine> engine;
};

TEST_F(EnemyScene, HitBoxesScaleDamageAndOnlyTheHeadReportsAHeadHit) {
    // Starting from 100 hit points, a hit of 10 on the head counts double and leaves 80, while the
    // body takes it as it is and keeps 90.
    struct Case {
        const char* box;
        float expectedHitPoints;
        int headHits;
    } cases[] = {{"Head", 80, 1}, {"Body", 90, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        load(enemy("rifleman", "E", 10, 180));
        int headHits = 0;
        float reported = 0;
        EnemyHealth::hooks().headHit = [&](EnemyHitBox&, float d) {
            ++headHits;
            reported = d;
        };
        find(std::string("/E/") + c.box)->getComponent<EnemyHitBox>()->Damage(10);
        EXPECT_FLOAT_EQ(health("E").hitPoints, c.expectedHitPoints);
        EXPECT_EQ(headHits, c.headHits);
        if (c.headHits) {
            // The hook receives the damage after scaling: 10 doubled, not the 10 that was passed
            // in.
            EXPECT_FLOAT_EQ(reported, 20);
        }
        // A head hit gives the player bullet time unless the game says otherwise.
        EXPECT_EQ(player().bulletTime, c.headHits == 1);
    }
}

TEST_F(EnemyScene, GameCanWithholdHeadHitBulletTimeAndDeadEnemiesReportNoHeadHits) {
    load(enemy("rifleman", "E", 10, 180));
    int headHits = 0;
    EnemyHealth::hooks().headHit = [&](EnemyHitBox&, float) { ++headHits; };
    EnemyHealth::hooks().headHitBulletTime = [](EnemyHitBox&) { return false; };
    auto* head = find("/E/Head")->getComponent<EnemyHitBox>();
    head->Damage(60);  // 120: dead
    EXPECT_FALSE(player().bulletTime);
    // This hit reaches an enemy that is already dead, so the count must stay at the 1 from the
    // killing hit.
    head->Damage(60);
    EXPECT_EQ(headHits, 1);
}

TEST_F(EnemyScene, DeathListRunsOnceBeforeTheDeathHookAndTheBodyGoesAfterTheDelay) {
    load(enemy("rifleman", "E", 10, 180));
    std::vector<std::string> order;
    // The list and the hook write to the same vector, so its contents prove both the order and
    // that each ran once.
    health("E").onDeath.addListener([&] { order.push_back("list"); });
    EnemyHealth::hooks().death = [&](EnemyHealth&) { order.push_back("hook"); };
    find("/E")->getComponent<EnemyAgent>()->removalDelay = 1.0f;

    auto* body = find("/E/Body")->getComponent<EnemyHitBox>();
    // From 100 hit points the first hit leaves 30, the second kills, and the third strikes a body
    // that is already dead and must not report another death.
    body->Damage(70);
    body->Damage(70);
    body->Damage(70);
    EXPECT_EQ(order, (std::vector<std::string>{"list", "hook"}));
    EXPECT_EQ(brain("E").currentState(), BrainState::Dead);
    EXPECT_FALSE(brain("E").enabled());

    // The removal delay is 1 second: at 0.9 the body must still be there, and at 1.1 in total it
    // must be gone.
    engine->runSeconds(0.9);
    EXPECT_NE(find("/E"), nullptr);
    engine->runSeconds(0.2);
    EXPECT_EQ(find("/E"), nullptr);
}

TEST_F(EnemyScene, NoiseAlertsEnemiesInRangeWhichFindAndShootThePlayer) {
    // Both face away from the player, so neither sees it until alerted.
    load(enemy("rifleman", "Near", 15) + "," + enemy("rifleman", "Far", 40));
    // A quiet second shows that nothing but the noise sets off what follows.
    engine->runSeconds(1.0);
    EXPECT_EQ(brain("Near").currentState(), BrainState::Idle);
    EXPECT_FLOAT_EQ(player().hitPoints, 100);

    std::vector<float> seen;
    // Records the player's hit points at each hit. Two entries are needed, as a single one could
    // not show a loss.
    FpsPlayer::hooks().hit = [&](FpsPlayer& p, float) { seen.push_back(p.hitPoints); };
    auto* noise = find("/Player")->addComponent<NoiseEmitter>();
    // With a radius of 25, Near at 15 is in range and Far at 40 is not, so one listener is counted
    // below.
    noise->radius = 25;
    noise->MakeNoise();
    EXPECT_EQ(noise->lastHeard(), 1);
    EXPECT_EQ(brain("Near").currentState(), BrainState::Alert);
    EXPECT_EQ(brain("Far").currentState(), BrainState::Idle);

    // Ends at the second hit or after 500 frames. The assertion after it guards the reads of
    // seen[0] and seen[1].
    for (int i = 0; i < 500 && seen.size() < 2; ++i) engine->frame();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen[1], seen[0]);  // the hook of the second hit sees the first one's loss
    EXPECT_EQ(brain("Near").currentState(), BrainState::Attack);
    EXPECT_EQ(brain("Far").shotsFired(), 0);
}

TEST_F(EnemyScene, AWallKeepsAnAlertedEnemyFromShooting) {
    // The wall is 3 high and centred at 1.5, so it stands from the ground to 3, between the player
    // at 0 and the enemy at 15.
    load(enemy("rifleman", "E", 15) + R"(, {"name": "Wall", "position": [0, 1.5, 7],
        "components": [{"type": "BoxVolume", "size": [6, 3, 0.5]}]})");
    // Alerted directly, so the enemy knows of the player without seeing it. Staying in Alert, and
    // not going on to Attack, shows that the wall blocks its sight.
    brain("E").Alert();
    engine->runSeconds(3.0);
    EXPECT_EQ(brain("E").currentState(), BrainState::Alert);
    EXPECT_EQ(brain("E").shotsFired(), 0);
    EXPECT_FLOAT_EQ(player().hitPoints, 100);
}

TEST_F(EnemyScene, ZombieStrikesOnlyWithinReach) {
    // The zombie is in Attack at both distances, so the state alone does not tell a strike that
    // lands; only the player's hit points do.
    struct Case {
        float distance;
        bool hurts;
    } cases[] = {{1.5f, true}, {6.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        load(enemy("zombie_walker", "Z", c.distance, 180));
        engine->runSeconds(3.0);
        EXPECT_EQ(brain("Z").currentState(), BrainState::Attack);
        EXPECT_EQ(player().hitPoints < 100, c.hurts);
    }
}

TEST_F(EnemyScene, LocationAndCharacterReceiversShareTheEnemysHitPoints) {
    load(enemy("rifleman", "E", 10, 180));
    SceneObject* e = find("/E");
    auto* arm = e->findChild("Body")->addComponent<LocationDamage>();
    // Half of 20 takes 10 through the arm, from 100 to 90. The character receiver then passes on
    // the full 20, which leaves 70.
    arm->damageMultiplier = 0.5f;
    auto* character = e->addComponent<CharacterDamage>();
    engine->frame();

    CharacterHit hit;
    hit.damage = 20;
    hit.fromPlayer = true;
    arm->ApplyDamage(hit);
    EXPECT_FLOAT_EQ(health("E").hitPoints, 90);
    character->ApplyDamage(hit);
    EXPECT_FLOAT_EQ(health("E").hitPoints, 70);
    EXPECT_FLOAT_EQ(character->hitPoints, 100);  // its own points are not used

    // With the brain switched off the location receiver passes nothing on.
    brain("E").setEnabled(false);
    arm->ApplyDamage(hit);
    EXPECT_FLOAT_EQ(health("E").hitPoints, 70);
}

TEST_F(EnemyScene, BeingShotTurnsAnEnemyOnThePlayer) {
    load(enemy("sniper", "S", 30));  // facing away
    // The reaction is checked before another frame runs, so the hit itself has to change the
    // state.
    find("/S/Body")->getComponent<EnemyHitBox>()->Damage(5);
    EXPECT_EQ(brain("S").currentState(), BrainState::Alert);
    engine->runSeconds(1.0);
    EXPECT_EQ(brain("S").currentState(), BrainState::Attack);
}

TEST_F(EnemyScene, SoldiersAimAtASeenPlayerAndEveryShotRecoils) {
    load(enemy("rifleman", "E", 12, 180));
    ASSERT_TRUE(reaches("E", "aim", 2.0f)) << animator("E").currentStateName();
    EXPECT_TRUE(animator("E").GetBool("Aim"));
    // Each shot plays the recoil and comes back to the aim.
    const int before = brain("E").shotsFired();
    ASSERT_TRUE(reaches("E", "fire", 2.0f));
    EXPECT_GT(brain("E").shotsFired(), before);
    ASSERT_TRUE(reaches("E", "aim", 1.0f));

    // Dead: the fall, and it stays down.
    health("E").Kill();
    // Long enough for the animator to have gone back to another state if the fall did not hold.
    // Either fall is accepted here; the shot in the back is tested separately for "death2".
    engine->runSeconds(2.0);
    const std::string fall = animator("E").currentStateName();
    EXPECT_TRUE(fall == "death" || fall == "death2") << fall;
}

TEST_F(EnemyScene, MovingCharactersWalkOrRunAtTheirSpeed) {
    struct Case {
        const char* prefab;
        bool alerted;  // runs to where it heard something, else patrols at a walk
        const char* state;
        float minSpeed, maxSpeed;
    } cases[] = {{"rifleman", false, "walk", 1.2f, 2.0f},
                 {"rifleman", true, "run", 3.0f, 4.5f},
                 {"zombie_walker", false, "walk", 0.5f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefab) + " " + c.state);
        // Facing away and short-sighted, so nothing stops it to fight.
        const std::string brainFields = c.alerted ? R"({"sightRange": 1})"
                                                  : R"({"sightRange": 1, "state": "Patrol", "patrolPoints": ["/P1", "/P2"]})";
        // The enemy starts at z 55 with no rotation, so it looks along +z with the player far
        // behind it. The patrol points lie a little ahead at z 60, ten to either side.
        load(ground() + "," + R"({"name": "P1", "position": [10, 0, 60]}, {"name": "P2", "position": [-10, 0, 60]},)" +
             R"({"prefab": "prefabs/)" + c.prefab + R"(.prefab.json", "name": "E", "position": [0, 0, 55],
                 "overrides": [{"component": "EnemyBrain", "fields": )" + brainFields + "}]}");
        // The heard spot is 35 units away. At no more than 4.5 per second the enemy covers under 7
        // in the 1.5 seconds below, so it is still running when measured.
        if (c.alerted) brain("E").alertAt(Vec3(0, 0, 20));
        engine->runSeconds(1.5);
        EXPECT_TRUE(animator("E").isInState(c.state)) << animator("E").currentStateName();
        const float speed = animator("E").GetFloat("Speed");
        EXPECT_GT(speed, c.minSpeed);
        EXPECT_LT(speed, c.maxSpeed);
        // At its agent's pace the clip plays as made; held to half a walking pace, it slows down
        // so that the feet do not skate.
        EXPECT_NEAR(animator("E").speed, 1.0f, 0.15f);
        // Only the walking cases go on to the slowed pace.
        if (c.alerted) continue;
        // Scales whatever speed the agent has at this point. The clip is then expected to play at
        // 0.5 to 0.7 of its normal rate while the state remains "walk".
        find("/E")->getComponent<NavAgent>()->speed *= 0.5f;
        engine->runSeconds(1.0);
        EXPECT_TRUE(animator("E").isInState("walk"));
        EXPECT_NEAR(animator("E").speed, 0.6f, 0.1f) << animator("E").GetFloat("Speed");
    }
}

TEST_F(EnemyScene, AZombieClawsAsItStrikes) {
    // Uses the distance at which ZombieStrikesOnlyWithinReach sees the player hurt. The brain's
    // shot count includes these strikes.
    load(enemy("zombie_walker", "Z", 1.5f, 180));
    ASSERT_TRUE(reaches("Z", "attack", 3.0f)) << animator("Z").currentStateName();
    EXPECT_GE(brain("Z").shotsFired(), 1);
}

TEST_F(EnemyScene, AShotInTheBackDropsTheEnemyOnItsFace) {
    load(enemy("rifleman", "E", 10));  // facing away from the player
    auto* body = find("/E/Body")->getComponent<EnemyHitBox>();
    CharacterHit hit;
    // Far more than the enemy's 100 hit points, so this single hit kills and its direction decides
    // the fall.
    hit.damage = 500;
    hit.fromPlayer = true;
    // Points from the player outwards, the same way the enemy is facing, so the shot arrives from
    // behind.
    hit.direction = Vec3(0, 0, 1);
    body->applyDamage(hit);
    engine->runSeconds(0.3);
    EXPECT_TRUE(animator("E").isInState("death2")) << animator("E").currentStateName();
}

TEST_F(EnemyScene, AShotTheAnimatorCannotShowIsDropped) {
    // Crouched there is no recoil to play: the shot's trigger must not wait and play much later.
    load(enemy("rifleman", "E", 12, 180));
    Animator& a = animator("E");
    a.SetBool("Crouch", true);
    ASSERT_TRUE(reaches("E", "crouch", 2.0f));
    const int before = brain("E").shotsFired();
    // Stops right after the frame in which the shot was fired, so the trigger can be read while it
    // is still set. One frame later it must be cleared with the state unchanged.
    for (int i = 0; i < 200 && brain("E").shotsFired() == before; ++i) engine->frame();
    ASSERT_GT(brain("E").shotsFired(), before);
    EXPECT_TRUE(a.GetBool("Fire"));  // set by the shot, offered to the animator for one frame
    engine->frame();
    EXPECT_TRUE(a.isInState("crouch"));
    EXPECT_FALSE(a.GetBool("Fire"));
}

TEST_F(EnemyScene, HeadBoxFollowsTheHeadSoAHeadshotLandsOnACrouchedEnemy) {
    load(enemy("rifleman", "E", 12, 180));
    // With the brain off, the pose depends on the Crouch flag alone and the enemy does not fight
    // while it is measured.
    brain("E").setEnabled(false);
    animator("E").SetBool("Crouch", true);
    engine->runSeconds(1.0);
    SceneObject* head = find("/E/Model")->findChild("rifleman/Hips/Spine/Chest/Neck/Head/HeadCentre");
    ASSERT_TRUE(head);
    const Vec3 aim = head->transform().position();
    EXPECT_LT(aim.y, 1.35f);
    float before = health("E").hitPoints;
    // Starts at the player's z and runs along +z at the height of the crouched head; 30 units are
    // enough to reach the enemy at 12. The mask admits layer 0 only, which leaves out the player
    // on layer 13.
    auto hit = PhysicsWorld::of(*engine).raycast(Vec3(aim.x, aim.y, 0), Vec3(0, 0, 1), 30.0f, layerBit(0));
    ASSERT_TRUE(hit);
    // If the box had stayed at standing height, the ray at this lowered height would not be sure
    // to meet it first.
    EXPECT_EQ(hit->object->name, "Head");
    hit->object->getComponent<EnemyHitBox>()->Damage(10);
    // The head doubles the 10, so exactly 20 are lost.
    EXPECT_FLOAT_EQ(health("E").hitPoints, before - 20);
}

}  // namespace
