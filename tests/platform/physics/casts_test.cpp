// Ray, sphere and line casts, overlaps and hit records against layer masks and triggers.
#include <algorithm>

#include "physics_fixture.h"

namespace longshot::testing {
namespace {

using ::testing::ElementsAre;

// Casts rays, segments and spheres at three unit boxes in a row along +Z and checks what the world
// reports. SetUp puts a trigger on layer 2 at z = 3 and solid boxes on layers 0 and 31 at z = 5
// and z = 10, so the near faces lie at 2.5, 4.5 and 9.5, and the expected distances derive from
// these. The CastScene tests query without running a frame. The PhysicsTest cases build their own
// objects, and two of them change an object between queries.
struct CastScene : PhysicsTest {
    void SetUp() override {
        box("Trigger", {0, 0, 3}, Vec3(1), 2, true);
        box("Near", {0, 0, 5}, Vec3(1), 0);
        box("Far", {0, 0, 10}, Vec3(1), 31)->tag = "Flesh";
    }
    // A miss becomes the empty string, so hits and misses fit one table of expected names.
    std::string hitName(LayerMask mask, QueryTriggers t, float maxDistance = PhysicsWorld::kUnlimited) {
        auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, maxDistance, mask, t);
        return hit ? hit->object->name : "";
    }
};

TEST_F(CastScene, RaycastFollowsMaskAndTriggerChoice) {
    // The boxes stand in line, so each row expects the nearest one that passes both filters. With
    // layers 0 and 31, Trigger drops out and Near at 4.5 beats Far at 9.5.
    struct Case {
        LayerMask mask;
        QueryTriggers triggers;
        float maxDistance;
        const char* expect;
    } cases[] = {
        {kAllLayers, QueryTriggers::Hit, PhysicsWorld::kUnlimited, "Trigger"},
        {kAllLayers, QueryTriggers::Ignore, PhysicsWorld::kUnlimited, "Near"},
        {layerBit(31), QueryTriggers::Hit, PhysicsWorld::kUnlimited, "Far"},
        {layerBit(0) | layerBit(31), QueryTriggers::Hit, PhysicsWorld::kUnlimited, "Near"},
        {layerBit(5), QueryTriggers::Hit, PhysicsWorld::kUnlimited, ""},
        {0, QueryTriggers::Hit, PhysicsWorld::kUnlimited, ""},  // an empty mask hits nothing
        {layerBit(0), QueryTriggers::Hit, 4.4f, ""},            // Near's face is at 4.5
        {layerBit(0), QueryTriggers::Hit, 4.6f, "Near"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitName(c.mask, c.triggers, c.maxDistance), c.expect) << "mask " << c.mask << " max " << c.maxDistance;
}

TEST_F(CastScene, HitRecordDescribesTheSurfaceAndItsObject) {
    auto hit = world.raycast({0, 0, 0}, {0, 0, 2}, 100, layerBit(31));  // direction need not be unit length
    ASSERT_TRUE(hit);
    // Distance is in world units, not multiples of the direction: 10 - 0.5 = 9.5, where a multiple
    // of the length 2 direction would give 4.75.
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit->tag, "Flesh");
    EXPECT_EQ(hit->layer, 31);
    EXPECT_EQ(hit->volume.get(), hit->object->getComponent<BoxVolume>());
    // box() adds no Body, so the handle is empty.
    EXPECT_FALSE(hit->body);
}

TEST_F(CastScene, RaycastAllListsEveryVolumeNearestFirst) {
    std::vector<std::string> names;
    std::vector<float> distances;
    for (auto& h : world.raycastAll({0, 0, 0}, {0, 0, 1})) {
        names.push_back(h.object->name);
        distances.push_back(h.distance);
    }
    // The names stay unsorted because their order is under test.
    EXPECT_THAT(names, ElementsAre("Trigger", "Near", "Far"));
    EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
    EXPECT_EQ(world.raycastAll({0, 0, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Ignore).size(), 2u);
}

TEST_F(CastScene, RayStartingInsideAVolumePassesThroughIt) {
    // A watcher casts from inside its own view volume and must still see what lies beyond.
    auto hit = world.raycast({0, 0, 3}, {0, 0, 1});
    // The origin is the centre of Trigger, which spans 2.5 to 3.5. Triggers are hit by default, so
    // it is the start inside, not a filter, that skips it.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, "Near");
}

TEST_F(CastScene, LinecastStopsAtItsEnd) {
    // The segment ends 0.1 short of Near's face at 4.5.
    EXPECT_FALSE(world.linecast({0, 0, 0}, {0, 0, 4.4f}, layerBit(0)));
    auto hit = world.linecast({0, 0, 0}, {0, 0, 7}, layerBit(0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, "Near");
    // Measured from the start in world units, not as a fraction of the segment.
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
}

TEST_F(CastScene, SphereCastHitsWhatTheThinRayMisses) {
    // Passing 0.8 beside Near's edge: a ray misses, a sphere of radius 1 touches.
    const Vec3 origin{1.3f, 0, 0};
    EXPECT_FALSE(world.raycast(origin, {0, 0, 1}, 20, layerBit(0)));
    auto hit = world.sphereCast(origin, 1.0f, {0, 0, 1}, 20, layerBit(0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name, "Near");
    // The sphere touches the front edge when its centre is sqrt(1 - 0.8²) = 0.6 before it, at
    // about z = 3.9. A head-on touch would come at 3.5, and 4.5 is the face itself.
    EXPECT_GT(hit->distance, 3.5f);
    EXPECT_LT(hit->distance, 4.5f);
    EXPECT_FALSE(world.sphereCast(origin, 1.0f, {0, 0, 1}, 20, 0));
}

TEST_F(CastScene, OverlapSphereFindsEachVolumeInReachOnce) {
    // Sorting removes any dependence on the order of the overlap results but keeps duplicates, so
    // a volume listed twice would fail the match.
    auto names = [&](Vec3 c, float r, LayerMask m, QueryTriggers t) {
        std::vector<std::string> out;
        for (Volume* v : world.overlapSphere(c, r, m, t)) out.push_back(v->object().name);
        std::sort(out.begin(), out.end());
        return out;
    };
    // Reaches z = 3 to 5, past Trigger's back face at 3.5 and Near's front face at 4.5.
    EXPECT_THAT(names({0, 0, 4}, 1.0f, kAllLayers, QueryTriggers::Hit), ElementsAre("Near", "Trigger"));
    EXPECT_THAT(names({0, 0, 4}, 1.0f, kAllLayers, QueryTriggers::Ignore), ElementsAre("Near"));
    // Reaches only 3.7 to 4.3, inside the gap between the two boxes.
    EXPECT_THAT(names({0, 0, 4}, 0.3f, kAllLayers, QueryTriggers::Hit), ElementsAre());
    EXPECT_THAT(names({0, 0, 10}, 0.1f, layerBit(31), QueryTriggers::Hit), ElementsAre("Far"));  // centre inside
}

TEST_F(PhysicsTest, HitOnAChildVolumeReportsTheChildAndItsBody) {
    // An enemy: a body on the characters' layer with a hit box child on the default layer.
    SceneObject* enemy = make("Enemy", {0, 0, 5}, 13, [](SceneObject& o) {
        o.addComponent<CapsuleVolume>();
        o.addComponent<Body>()->isKinematic = true;
    });
    // make() sets a world position even for a child, so the head's centre is at z = 5 and not 5
    // beyond its parent.
    SceneObject* head = make("Head", {0, 1.2f, 5}, 0, [](SceneObject& o) { o.addComponent<SphereVolume>()->radius = 0.2f; }, enemy);
    auto onHead = world.raycast({0, 1.2f, 0}, {0, 0, 1}, 20, layerBit(0));
    ASSERT_TRUE(onHead);
    EXPECT_EQ(onHead->object.get(), head);
    // Head has no Body of its own; the hit reports the one on its parent.
    EXPECT_EQ(onHead->body.get(), enemy->getComponent<Body>());
    EXPECT_NEAR(onHead->distance, 4.8f, 1e-3f);
    auto onTrunk = world.raycast({0, 0, 0}, {0, 0, 1}, 20, layerBit(13));
    ASSERT_TRUE(onTrunk);
    EXPECT_EQ(onTrunk->object.get(), enemy);
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 20, layerBit(0)));  // the trunk is not on layer 0
    // The object's scale is part of the shape.
    head->transform().setLocalScale(Vec3(2));
    // Carries the new scale into the world without running a frame.
    world.syncTransforms();
    // The radius doubles from 0.2 to 0.4, so the surface moves from 4.8 to 5 - 0.4 = 4.6.
    EXPECT_NEAR(world.raycast({0, 1.2f, 0}, {0, 0, 1}, 20, layerBit(0))->distance, 4.6f, 1e-3f);
}

TEST_F(PhysicsTest, DisabledVolumesAndMovedVolumesAreSeenWhereTheyAre) {
    SceneObject* door = box("Door", {0, 0, 5});
    door->getComponent<BoxVolume>()->setEnabled(false);
    // Enabling and disabling show in the next query, with no frame between.
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}));
    door->getComponent<BoxVolume>()->setEnabled(true);
    EXPECT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}));
    door->transform().setPosition({4, 0, 5});  // a tween slides the door away
    // The frame brings the moved transform to the world before the next queries.
    engine.runFrames(1);
    EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(world.raycast({4, 0, 0}, {0, 0, 1}));
    door->layer = 24;  // a layer change counts at once
    EXPECT_FALSE(world.raycast({4, 0, 0}, {0, 0, 1}, 100, layerBit(0)));
}

TEST_F(PhysicsTest, MeshVolumeIsTheHullOfItsVertices) {
    // A view cone: apex at the origin, opening along +Z to a square at z = 10.
    make("Cone", {0, 0, 0}, 0, [](SceneObject& o) {
        auto* m = o.addComponent<MeshVolume>();
        m->vertices = {{0, 0, 0}, {-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}};
        m->isTrigger = true;
    });
    // At z = 8 the cone is 2 * 8 / 10 = 1.6 wide to each side, so this small sphere lies wholly
    // inside.
    EXPECT_EQ(world.overlapSphere({0, 0, 8}, 0.1f).size(), 1u);
    EXPECT_EQ(world.overlapSphere({0, 5, 2}, 0.1f).size(), 0u);
    auto hit = world.raycast({0, 0, 20}, {0, 0, -1});
    ASSERT_TRUE(hit);
    // The ray comes back from z = 20 and meets the square base at z = 10.
    EXPECT_NEAR(hit->distance, 10.0f, 0.02f);
}

}  // namespace
}  // namespace longshot::testing
