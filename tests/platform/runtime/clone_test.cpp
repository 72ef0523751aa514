/*
 * Checks how instantiate copies an object with its children and components. The types registered
 * here hold references in several shapes: single, in lists, in nested records and in event lists.
 * A small scene points them both into and out of the copied tree, and the tests check that inner
 * references move to the copy while outer ones keep their target. ClonePart::awakes counts
 * creations across all instances, so the fixture sets it to zero after the scene has loaded.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {
namespace {

// A plain record with a reference in it: remapping has to look inside records, and inside lists of
// records, not just at a component's direct fields.
struct CloneLink {
    int weight = 0;
    Ref<SceneObject> to;
};

// `hits` belongs to one instance and shows which part an event reached, whereas `awakes` is shared
// by all parts and shows when copies are created.
class ClonePart : public Behaviour {
public:
    int hits = 0;
    inline static int awakes = 0;
    void Hit() { ++hits; }

protected:
    void awake() override { ++awakes; }
};

// Has one field for each kind of value a copy must carry over. `inside` and `part` point into the
// copied tree, `outside` and `farPart` beyond it, and `list` mixes both with a null.
class CloneProbe : public Behaviour {
public:
    int value = 0;
    std::string text;
    std::array<float, 2> pair{};
    Ref<SceneObject> inside;
    Ref<SceneObject> outside;
    Ref<ClonePart> part;
    Ref<ClonePart> farPart;
    std::vector<Ref<SceneObject>> list;
    CloneLink link;
    std::vector<CloneLink> links;
    EventList onHit;
};

// The strings are the names kScene uses for types and fields, so the two must change together. Hit
// is registered as an op because the event list in the scene names it.
LONGSHOT_REGISTER(CloneTestTypes) {
    registerRecord<CloneLink>("CloneLink").field("weight", &CloneLink::weight).field("to", &CloneLink::to);
    registerComponent<ClonePart, Behaviour>("ClonePart").field("hits", &ClonePart::hits).op("Hit", &ClonePart::Hit);
    registerComponent<CloneProbe, Behaviour>("CloneProbe")
        .field("value", &CloneProbe::value)
        .field("text", &CloneProbe::text)
        .field("pair", &CloneProbe::pair)
        .field("inside", &CloneProbe::inside)
        .field("outside", &CloneProbe::outside)
        .field("part", &CloneProbe::part)
        .field("farPart", &CloneProbe::farPart)
        .field("list", &CloneProbe::list)
        .field("link", &CloneProbe::link)
        .field("links", &CloneProbe::links)
        .field("onHit", &CloneProbe::onHit);
}

// /Template (probe) with /Template/Gun (part, inactive), and /World (part) outside it.
const char* kScene = R"({"objects": [
  {"name": "Template", "tag": "Enemy", "layer": 13, "position": [1, 2, 3], "scale": [2, 2, 2],
   "components": [{"type": "CloneProbe", "enabled": false, "value": 5, "text": "t", "pair": [1, 2],
                   "inside": "/Template/Gun", "outside": "/World", "part": "/Template/Gun", "farPart": "/World",
                   "list": ["/Template", "/World", null], "link": {"weight": 3, "to": "/Template/Gun"},
                   "links": [{"to": "/World"}, {"to": "/Template"}],
                   "onHit": [{"target": "/Template/Gun", "component": "ClonePart", "op": "Hit"},
                             {"target": "/World", "component": "ClonePart", "op": "Hit"}]}],
   "children": [{"name": "Gun", "active": false, "components": [{"type": "ClonePart", "hits": 4}]}]},
  {"name": "World", "components": [{"type": "ClonePart"}]}
]})";

class CloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine.loadSceneText(kScene);
        original = scene->find("/Template");
        world = scene->find("/World");
        // Loading has already created the active part on World. Starting again from zero leaves
        // only the creations made by the test.
        ClonePart::awakes = 0;
    }
    Engine engine;
    Scene* scene = nullptr;
    SceneObject* original = nullptr;
    SceneObject* world = nullptr;
};

TEST_F(CloneTest, CopiesObjectsAndEveryFieldRemappingReferencesInsideTheTree) {
    SceneObject* copy = instantiate(*original);
    ASSERT_NE(copy, original);
    // A copy made without a parent goes to the end of the scene's roots.
    EXPECT_EQ(scene->roots().back().get(), copy);  // at the scene root
    EXPECT_EQ(copy->name, "Template");
    EXPECT_EQ(copy->tag, "Enemy");
    EXPECT_EQ(copy->layer, 13);
    EXPECT_EQ(copy->transform().localPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(copy->transform().localScale(), Vec3(2, 2, 2));
    SceneObject* gun = copy->findChild("Gun");
    ASSERT_TRUE(gun);
    EXPECT_FALSE(gun->activeSelf());

    auto* p = copy->getComponent<CloneProbe>();
    auto* gunPart = gun->getComponent<ClonePart>();
    auto* worldPart = world->getComponent<ClonePart>();
    ASSERT_TRUE(p && gunPart);
    EXPECT_FALSE(p->enabled());
    EXPECT_EQ(p->value, 5);
    EXPECT_EQ(p->text, "t");
    EXPECT_EQ(p->pair[1], 2.0f);
    EXPECT_EQ(gunPart->hits, 4);
    // Inside the tree: the copy's own parts; outside: the same targets as the original's.
    EXPECT_EQ(p->inside.get(), gun);
    EXPECT_EQ(p->part.get(), gunPart);
    EXPECT_EQ(p->outside.get(), world);
    EXPECT_EQ(p->farPart.get(), worldPart);
    // Covers the three outcomes in one list: the template itself becomes the copy, World stays
    // World, and null stays null.
    EXPECT_EQ(p->list, (std::vector<Ref<SceneObject>>{copy, world, nullptr}));
    EXPECT_EQ(p->link.weight, 3);
    EXPECT_EQ(p->link.to.get(), gun);
    ASSERT_EQ(p->links.size(), 2u);
    EXPECT_EQ(p->links[0].to.get(), world);
    EXPECT_EQ(p->links[1].to.get(), copy);

    // The original keeps its own references.
    auto* o = original->getComponent<CloneProbe>();
    EXPECT_EQ(o->inside.get(), original->findChild("Gun"));

    // Event-list entries follow the same rule.
    p->onHit.invoke();
    // The copied Gun began with the 4 hits of its original, so one call makes 5. World had none
    // and now has 1, and the original's Gun must still have 4, or the copy's list would be calling
    // into the template.
    EXPECT_EQ(gunPart->hits, 5);
    EXPECT_EQ(worldPart->hits, 1);
    EXPECT_EQ(original->findChild("Gun")->getComponent<ClonePart>()->hits, 4);
}

TEST_F(CloneTest, CopyInARunningSceneIsCreatedAtOnceWherePlaced) {
    // The copy's active part is created inside instantiate; its inactive gun waits for activation.
    SceneObject* copy = instantiate(*world, Vec3(5, 0, 0), euler(0, 90, 0), original);
    EXPECT_EQ(ClonePart::awakes, 1);
    EXPECT_EQ(copy->parent(), original);
    // Position and rotation are meant in world space, although the new parent sits at (1, 2, 3)
    // with scale 2. To stand at (5, 0, 0) the copy needs the local position (2, -1, -1.5).
    EXPECT_NEAR(glm::length(copy->transform().position() - Vec3(5, 0, 0)), 0, 1e-4);
    EXPECT_NEAR(angleBetween(copy->transform().rotation(), euler(0, 90, 0)), 0, 1e-2);

    SceneObject* second = instantiate(*original);
    EXPECT_EQ(ClonePart::awakes, 2);  // the nested copy of World under it; Gun stays inactive
    second->findChild("Gun")->setActive(true);
    EXPECT_EQ(ClonePart::awakes, 3);
}

// An object built directly belongs to no scene, and with no parent given either there is nowhere
// to put the copy.
TEST(Clone, ADetachedTreeWithoutParentIsRefused) {
    SceneObject lone("Lone");
    EXPECT_THROW(instantiate(lone), std::logic_error);
}

}  // namespace
}  // namespace longshot
