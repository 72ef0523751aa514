// Damage receivers of characters and props, blasts and grenades.
#include <gtest/gtest.h>

#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/shooter/damage_receivers.h"
#include "platform/shooter/object_pool.h"
#include "platform/shooter/projectiles.h"

using namespace longshot;

namespace {

// Each test gets its own engine and an empty scene. The helpers only build objects, so the tests
// set the fields they need and then run a frame before they deal damage.
struct DamageFixture : ::testing::Test {
    Engine engine;
    Scene* scene = nullptr;
    void SetUp() override { scene = engine.newScene(); }

    // Adds the collision volume before the damage receiver. The receiver starts with 100 hit
    // points, which the tests below count on.
    CharacterDamage* character(const std::string& name, Vec3 at) {
        SceneObject* o = scene->createObject(name);
        o->layer = 13;
        o->transform().setPosition(at);
        o->addComponent<CapsuleVolume>();
        return o->addComponent<CharacterDamage>();
    }
    // The receiver type appears only in the return type, so callers have to name it, as in
    // prop<MineProp>.
    template <class P>
    P* prop(const std::string& name, Vec3 at) {
        SceneObject* o = scene->createObject(name);
        o->transform().setPosition(at);
        o->addComponent<BoxVolume>();
        return o->addComponent<P>();
    }
};

TEST_F(DamageFixture, CharacterDiesOnceAndShotsStillPushItsBody) {
    auto* c = character("C", Vec3(0));
    auto* body = c->object().addComponent<Body>();
    body->useGravity = false;
    int deaths = 0;
    c->onDie.addListener([&] { ++deaths; });
    engine.frame();
    CharacterHit hit;
    hit.damage = 60;
    hit.direction = Vec3(1, 0, 0);
    // The first hit leaves 100 - 60 = 40 hit points and the second uses them up.
    c->ApplyDamage(hit);
    c->ApplyDamage(hit);
    // Only this third hit carries a force, and it lands after the death. Any speed along x
    // therefore comes from a hit on a dead character, and the death count must still be 1.
    hit.bodyHit = true;
    hit.bodyForce = 5;
    c->ApplyDamage(hit);
    engine.frame();
    EXPECT_EQ(deaths, 1);
    EXPECT_GT(body->velocity().x, 0);
}

TEST_F(DamageFixture, ExplosiveHurtsLessWithDistanceAndSetsOffItsNeighbours) {
    auto* barrel = prop<ExplosiveProp>("Barrel", Vec3(0));
    barrel->hitPoints = 10;
    barrel->blastRadius = 6;
    barrel->blastDamage = 100;
    // At 3 m it gets half of the barrel's blast, 100 * (1 - 3 / 6) = 50, far more than its 10 hit
    // points, so it must go off too.
    auto* second = prop<ExplosiveProp>("Second", Vec3(3, 0, 0));
    second->hitPoints = 10;
    second->blastDamage = 30;
    auto* near = character("Near", Vec3(0, 0, 2));
    auto* far = character("Far", Vec3(0, 0, 10));
    int deaths = 0;
    barrel->onDie.addListener([&] { ++deaths; });
    engine.frame();

    // Leaves 5 of 10 hit points, so nothing happens yet. The next call brings them to 0, and the
    // one after that reaches a prop that has already exploded and must not report a second death.
    barrel->ApplyDamage(5);
    EXPECT_FALSE(barrel->exploded());
    barrel->ApplyDamage(5);
    barrel->ApplyDamage(5);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(barrel->exploded());
    // No frame has run since the damage, so the chain reaction has to finish within the
    // ApplyDamage call.
    EXPECT_TRUE(second->exploded());
    EXPECT_FALSE(barrel->object().activeSelf());
    EXPECT_LT(near->hitPoints, 100);
    // Both blasts together take about 79, which leaves the character roughly 21 hit points.
    EXPECT_GT(near->hitPoints, 0);  // 2 m from a 6 m blast of 100 (67), 3.6 m from one of 30 (12)
    EXPECT_FLOAT_EQ(far->hitPoints, 100);
}

TEST_F(DamageFixture, BreakableSwapsForItsBrokenVersion) {
    auto* crate = prop<BreakableProp>("Crate", Vec3(2, 0, 0));
    // Created at the origin and inactive. The crate stands at x = 2, so the last check shows that
    // the replacement is moved to the crate's place as well as switched on.
    SceneObject* broken = scene->createObject("Broken");
    broken->setActive(false);
    crate->brokenVersion = broken;
    crate->hitPoints = 1;
    engine.frame();
    crate->ApplyDamage(1);
    EXPECT_FALSE(crate->object().activeSelf());
    EXPECT_TRUE(broken->activeSelf());
    EXPECT_NEAR(broken->transform().position().x, 2, 1e-5f);
}

TEST_F(DamageFixture, MineGoesOffForCharactersOnly) {
    auto* mine = prop<MineProp>("Mine", Vec3(0));
    mine->object().getComponent<BoxVolume>()->isTrigger = true;
    // Reaches 1 m from the centre along x and z. Both visitors start 8 m away, well outside it.
    mine->object().getComponent<BoxVolume>()->size = Vec3(2, 1, 2);
    auto* victim = character("Victim", Vec3(0, 0, 8));
    auto* victimBody = victim->object().addComponent<Body>();
    // Kinematic, so that gravity doesn't move it and only setPosition brings it to the mine. The
    // crate's body is set up the same way.
    victimBody->isKinematic = true;
    SceneObject* crate = scene->createObject("Crate");
    crate->transform().setPosition(Vec3(8, 0, 0));
    crate->addComponent<BoxVolume>()->size = Vec3(0.5f, 0.5f, 0.5f);
    auto* crateBody = crate->addComponent<Body>();
    crateBody->isKinematic = true;
    engine.frame();

    // The crate goes first, while the mine is still intact. If the victim came first, the mine
    // would be gone and the crate would prove nothing.
    crate->transform().setPosition(Vec3(0));
    engine.runFrames(3);
    EXPECT_FALSE(mine->exploded());
    victim->object().transform().setPosition(Vec3(0, 0, 0.5f));
    engine.runFrames(3);
    EXPECT_TRUE(mine->exploded());
    EXPECT_LT(victim->hitPoints, 100);
}

TEST_F(DamageFixture, FallingPropDropsWhenShotDown) {
    auto* lamp = prop<FallingProp>("Lamp", Vec3(0, 5, 0));
    auto* body = lamp->object().addComponent<Body>();
    // Kinematic keeps the lamp hanging, which the five frames before the shot confirm. The damage
    // of 25 exceeds its 20 hit points and has to release it. Falling freely for half a second at
    // 9.81 m/s² covers about 1.2 m, well below the 4.5 limit.
    body->isKinematic = true;
    lamp->hitPoints = 20;
    engine.runFrames(5);
    EXPECT_NEAR(lamp->transform().position().y, 5, 1e-4f);
    lamp->ApplyDamage(25);
    engine.runSeconds(0.5);
    EXPECT_LT(lamp->transform().position().y, 4.5f);
}

TEST_F(DamageFixture, GrenadeBlastsWhenItsFuseHasBurntAndGoesBackToThePool) {
    SceneObject* tmpl = scene->createObject("Grenade");
    tmpl->addComponent<SphereVolume>()->radius = 0.1f;
    // Without gravity the grenade stays at the origin, so the victim remains 3 m from the blast.
    tmpl->addComponent<Body>()->useGravity = false;
    tmpl->addComponent<GrenadeBody>();
    tmpl->setActive(false);
    auto* pool = scene->createObject("Pool")->addComponent<ObjectPool>();
    // One copy and no growth, so the pool has a single grenade to count.
    pool->entries.push_back({tmpl, 1, false});
    auto* victim = character("Victim", Vec3(0, 0, 3));
    engine.frame();

    SceneObject* g = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
    g->getComponent<GrenadeBody>()->fuse = 1.0f;  // set right after the spawn, as a weapon does
    // Stops just before the fuse of 1 second ends. The next 0.2 seconds take the total to 1.1,
    // past the blast.
    engine.runSeconds(0.9);
    EXPECT_FLOAT_EQ(victim->hitPoints, 100);
    engine.runSeconds(0.2);
    EXPECT_LT(victim->hitPoints, 100);
    EXPECT_FALSE(g->activeSelf());
    EXPECT_EQ(pool->activeCount(0), 0);
}

}  // namespace
