// The object pool: copies by index, handed out active and taken back.
#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/shooter/object_pool.h"

using namespace longshot;

namespace {

// Counts its creations, to see that pooled copies stay asleep until spawned.
class PoolProbe : public Behaviour {
public:
    // Counts calls of onEnable. A copy that slept until its first spawn therefore shows exactly 1.
    int enables = 0;

protected:
    void onEnable() override { ++enables; }
};

LONGSHOT_REGISTER(PoolProbe) { registerComponent<PoolProbe, Behaviour>("PoolProbe"); }

struct PoolFixture : ::testing::Test {
    Engine engine;
    ObjectPool* pool = nullptr;

    // Builds a new scene on each call and points pool at the new one, so a test can call it again
    // for another setup. Objects from an earlier call shouldn't be used afterwards.
    void make(int count, bool grow, float lifetime = 0) {
        Scene* s = engine.newScene();
        SceneObject* tmpl = s->createObject("Bullet");
        tmpl->addComponent<PoolProbe>();
        // Without a lifetime the template has no PooledObject, yet the tests find one on spawned
        // copies, so the pool has to supply it.
        if (lifetime > 0) tmpl->addComponent<PooledObject>()->lifetime = lifetime;
        // The template is switched off so that it doesn't act as a bullet in the scene itself.
        tmpl->setActive(false);
        SceneObject* holder = s->createObject("Pool");
        holder->setActive(false);  // so that the pool is created with its entries, as from a scene file
        pool = holder->addComponent<ObjectPool>();
        pool->entries.push_back({tmpl, count, grow});
        holder->setActive(true);
        engine.frame();
    }
};

TEST_F(PoolFixture, SpawnedObjectComesBackActiveAtThePoseAndCopiesSleepUntilThen) {
    make(3, true);
    EXPECT_EQ(pool->copyCount(0), 3);
    EXPECT_EQ(pool->activeCount(0), 0);
    Quat rot = euler(0, 90, 0);
    SceneObject* b = pool->Spawn(0, Vec3(1, 2, 3), rot);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_NEAR(glm::distance(b->transform().position(), Vec3(1, 2, 3)), 0, 1e-5f);
    EXPECT_NEAR(angleBetween(b->transform().rotation(), rot), 0, 0.01f);
    // A value above 1 would mean that the copy had been awake before this spawn.
    EXPECT_EQ(b->getComponent<PoolProbe>()->enables, 1);
    EXPECT_EQ(b->getComponent<PooledObject>()->poolIndex, 0);
    EXPECT_EQ(pool->activeCount(0), 1);
}

TEST_F(PoolFixture, ReturnedObjectsAreHandedOutAgain) {
    // With one copy and no growth, the second spawn can succeed only by handing out the returned
    // object.
    make(1, false);
    SceneObject* first = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
    first->getComponent<PooledObject>()->ReturnToPool();
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0)), first);
}

TEST_F(PoolFixture, WhenEveryCopyIsOutThePoolGrowsOrReusesTheOldest) {
    // Two copies are made and three are requested, with none given back. A growing pool makes a
    // third, so the count becomes 3. A fixed pool stays at 2 and takes back the copy that has been
    // out longest, which is a.
    struct Case {
        bool grow;
        int copiesAfter;
        bool thirdIsFirst;
    } cases[] = {{true, 3, false}, {false, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grow);
        make(2, c.grow);
        SceneObject* a = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
        SceneObject* b = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
        SceneObject* third = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
        EXPECT_NE(a, b);
        EXPECT_EQ(pool->copyCount(0), c.copiesAfter);
        EXPECT_EQ(third == a, c.thirdIsFirst);
        EXPECT_TRUE(third->activeSelf());
    }
}

TEST_F(PoolFixture, ObjectsWithALifetimeReturnThemselves) {
    make(1, false, 0.5f);
    SceneObject* b = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
    // After 0.4 of 0.5 seconds the object must still be out. The next step brings the total to
    // 0.6, and the copy must have gone back without a call to ReturnToPool here.
    engine.runSeconds(0.4);
    EXPECT_TRUE(b->activeSelf());
    engine.runSeconds(0.2);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(pool->activeCount(0), 0);
}

TEST_F(PoolFixture, UnknownIndexGivesNothing) {
    // Index 0 is the only entry, so 1 is just past the end. Growth is on, but it adds copies to an
    // entry and no new entries.
    make(1, true);
    EXPECT_EQ(pool->Spawn(1, Vec3(0), Quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(pool->Spawn(-1, Vec3(0), Quat(1, 0, 0, 0)), nullptr);
}

TEST_F(PoolFixture, CopiesDestroyedWithWhatTheyStuckToAreReplaced) {
    make(1, false);
    Scene* s = engine.activeScene();
    SceneObject* target = s->createObject("Target");
    SceneObject* b = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
    // Ties the only copy to the target, as when a projectile sticks to something. Destroying the
    // target takes the copy with it, so b must not be used after the frame below.
    b->setParent(target);
    target->destroy();
    engine.frame();
    // The pool can't grow, but it must notice that its copy is gone and make a replacement instead
    // of handing out the destroyed one.
    SceneObject* again = pool->Spawn(0, Vec3(0), Quat(1, 0, 0, 0));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->activeInHierarchy());
}

}  // namespace
