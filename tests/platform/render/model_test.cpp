/*
 * Checks the path a model takes from a glTF file to the screen: primitive meshes first, then
 * import into a Model, then a ModelInstance that builds a tree of objects from it, and finally the
 * bone matrices a SkinnedMeshRenderer hands out. Most tests start from one generated figure, made
 * by testgltf::makeGltf, and either check its known values or change one piece of its JSON. Tests
 * that need files write them into a temporary folder named after the process. The scene test also
 * clears the shared AssetCache before and after its work, because the cache outlives the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <glm/gtc/quaternion.hpp>

#include "platform/animation/animator.h"
#include "platform/render/gltf_fixture.h"
#include "platform/render/model.h"
#include "platform/render/model_instance.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"

using namespace longshot;
namespace fs = std::filesystem;

namespace {

// Loads glTF text without a file on disk. The name passed here is what import errors start with,
// and `base` is the folder that relative buffer uris are resolved against, so it matters only when
// the JSON names an outside file.
std::shared_ptr<Model> load(const std::string& json, std::string& error, const fs::path& base = {}) {
    return Model::loadMemory(reinterpret_cast<const unsigned char*>(json.data()), json.size(), "figure.gltf", base, error);
}

// Valid only for a turn purely about Z, where z = sin(angle/2) and w = cos(angle/2). For a turn of
// -45°, z is -0.383 and w is 0.924, so twice the arctangent gives -45 again.
float angleAboutZ(const Quat& q) { return glm::degrees(2.0f * std::atan2(q.z, q.w)); }

}  // namespace

TEST(Primitives, AreLowPolyClosedAndFaceOutwards) {
    struct Case {
        PrimitiveMesh kind;
        int maxTriangles;
    } cases[] = {{PrimitiveMesh::Box, 12}, {PrimitiveMesh::Sphere, 200}, {PrimitiveMesh::Capsule, 220}, {PrimitiveMesh::Cylinder, 80}};
    // Plane stays out of the table because it is double-sided and the loop requires single-sided
    // shapes; it gets its own line at the end.
    for (const Case& c : cases) {
        const Mesh& m = *Mesh::primitive(c.kind);
        std::string error;
        EXPECT_TRUE(m.validate(error)) << error;
        EXPECT_LE(m.triangleCount(), c.maxTriangles) << m.name;
        EXPECT_FALSE(m.doubleSided) << m.name;
        // The winding check below takes the direction from the origin to a triangle's middle as
        // outwards, which holds only for a convex shape centred on the origin.
        EXPECT_LT(glm::length(m.bounds.centre()), 1e-5f) << m.name;
        // Front faces wind counter-clockwise on screen: in our left-handed space the edges'
        // cross product points inwards.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], d = m.positions[m.indices[t + 2]];
            // The sum over three is the triangle's middle point. A negative dot product means the
            // cross product points back towards the centre, as a front face's does here.
            ASSERT_LT(glm::dot(glm::cross(b - a, d - a), (a + b + d) / 3.0f), 0) << m.name << " triangle " << t / 3;
        }
    }
    EXPECT_TRUE(Mesh::primitive(PrimitiveMesh::Plane)->doubleSided);
}

TEST(GltfImport, ReadsTreeMeshesMaterialsSkinsAndClipsInOurAxes) {
    std::string error;
    auto m = load(testgltf::makeGltf(), error);
    ASSERT_TRUE(m) << error;

    // The indices below follow the file's node order, while `path` joins the names from the root
    // down to the node.
    ASSERT_EQ(m->nodes.size(), 6u);
    EXPECT_EQ(m->roots, std::vector<int>{0});
    EXPECT_EQ(m->nodes[4].path, "Figure/Hips/Spine/Muzzle");
    // X is mirrored: the file's +X (the model's left) is our -X.
    EXPECT_EQ(m->nodes[5].position, Vec3(-2, 0, 0));
    EXPECT_EQ(m->nodes[4].position, Vec3(-0.25f, 0.5f, 0));

    const Mesh& strip = *m->meshes[0].mesh;
    EXPECT_TRUE(strip.skinned());
    // The comparison is exact: mirroring X only flips a sign, so no rounding is expected.
    EXPECT_EQ(strip.positions[0], Vec3(0.1f, 0, 0));
    EXPECT_EQ(strip.colors[0], (Color{1, 0, 0, 1}));
    EXPECT_EQ(strip.bounds.max.y, 2);
    // The file's counter-clockwise front stays the front after the mirror.
    const Vec3 a = strip.positions[strip.indices[0]], b = strip.positions[strip.indices[1]], c = strip.positions[strip.indices[2]];
    // The same winding rule as for the primitives, but measured against the vertex normal, since a
    // flat strip has no inside. If the import mirrored X without also reversing the index order,
    // the sign would flip.
    EXPECT_LT(glm::dot(glm::cross(b - a, c - a), strip.normals[strip.indices[0]]), 0);

    // Linear 0.5 is sRGB 0.735; the cut-out leaf keeps its threshold and both faces.
    EXPECT_NEAR(m->materials[0]->color().r, 0.735f, 0.002f);
    EXPECT_EQ(m->materials[0]->shader, "Standard");
    EXPECT_EQ(m->materials[1]->shader, "Cutout");
    EXPECT_FLOAT_EQ(m->materials[1]->getFloat("_Cutoff"), 0.4f);
    EXPECT_EQ(m->materials[1]->getFloat("_DoubleSided"), 1);

    ASSERT_EQ(m->skins.size(), 1u);
    // Joints are node indices, and their order is the order of the bones: joint 1 of this skin is
    // node 2, the spine, which the instance test finds again as bones[1].
    EXPECT_EQ(m->skins[0].joints, (std::vector<int>{1, 2}));
    EXPECT_EQ(m->nodes[3].skin, 0);

    auto bend = m->findClip("bend");
    ASSERT_TRUE(bend);
    EXPECT_FLOAT_EQ(bend->length, 1);
    ASSERT_EQ(bend->tracks.size(), 1u);
    EXPECT_EQ(bend->tracks[0].target, "Figure/Hips/Spine");
    // 90° about the file's +Z turns the other way once X is mirrored.
    EXPECT_NEAR(angleAboutZ(sampleTrack(bend->tracks[0].rotation, 0.5f)), -45, 0.01f);
    auto hop = m->findClip("hop");
    ASSERT_TRUE(hop);
    EXPECT_EQ(sampleTrack(hop->tracks[0].translation, 0.75f), Vec3(0, 0.3f, 0));  // held, not blended
    // The two samples lie on either side of a key. With STEP interpolation each returns the last
    // key reached, so the earlier one is still exactly the starting value.
    EXPECT_EQ(sampleTrack(hop->tracks[0].translation, 0.25f), Vec3(0, 0, 0));
}

TEST(GltfImport, BadFilesLoadNotAtAllAndSayWhere) {
    // One edit of the good figure per case: the first occurrence of `from` becomes `to`, and the
    // load must fail with an error containing `expected`. An empty `expected` marks a case that
    // must load.
    struct Case {
        std::string from, to, expected;
    } cases[] = {
        {R"({"POSITION":0,)", R"({"POSITION":99,)", "meshes[0].primitives[0].attributes.POSITION: no accessor 99"},
        {R"("count":12,)", R"("count":13,)", "meshes[0].primitives[0].indices (accessor 2): runs past its buffer view"},
        {R"("children":[4])", R"("children":[4,0])", "lies on a cycle"},
        {R"("interpolation":"STEP")", R"("interpolation":"CUBIC")", "animations[1].channels[0]: unknown interpolation \"CUBIC\""},
        {R"("joints":[1,2])", R"("joints":[1])", "skins[0].inverseBindMatrices (accessor 6): needs one matrix per joint"},
        {R"("alphaMode":"MASK")", R"("alphaMode":"CLIP")", "materials[1]: alphaMode \"CLIP\""},
        {R"("uri":"BUFFER")", R"("uri":"../secret.bin")", "outside the model's folder"},
        {R"({"asset")", R"({"asset" )", ""},  // still valid: the control case
        {R"("nodes":[)", R"("nodes":)", "figure.gltf: "},
    };
    const fs::path dir = fs::temp_directory_path() / ("longshot-gltf-" + std::to_string(::getpid()));
    fs::create_directories(dir / "models");
    // The file really exists one level above the base folder, so the "../secret.bin" case fails
    // because of where the path leads and not because nothing is there.
    std::ofstream(dir / "secret.bin") << "secret";
    for (const Case& c : cases) {
        // The edit has to run while the buffer's uri still reads BUFFER, or the uri case would
        // find nothing to replace. The ASSERT guards against a fixture that has changed its
        // wording; inside a lambda it leaves only the lambda, not the test.
        const std::string json = testgltf::makeGltf([&](std::string& j) {
            const auto at = j.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            j.replace(at, c.from.size(), c.to);
        });
        std::string error;
        auto m = load(json, error, dir / "models");
        if (c.expected.empty()) {
            EXPECT_TRUE(m) << error;
            continue;
        }
        EXPECT_FALSE(m) << c.to;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // rfind with position 0 can match only at the start, so this is a prefix test: the file's
        // name must open the message.
        EXPECT_EQ(error.rfind("figure.gltf: ", 0), 0u) << error;
    }
    fs::remove_all(dir);
}

TEST(ModelInstance, BuildsTheTreeAndTheAnimatorPlaysAndBlendsItsClips) {
    log::setQuiet(true);
    std::string error;
    auto model = load(testgltf::makeGltf(), error);
    ASSERT_TRUE(model) << error;
    Engine engine;
    Scene* scene = engine.newScene();
    SceneObject* root = scene->createObject("Soldier");
    // The object stays inactive until the model and the controller are both set. Activation is
    // what builds the tree and starts the animator, and the children are looked up right after it,
    // before a frame has run.
    root->setActive(false);
    auto* instance = root->addComponent<ModelInstance>();
    instance->model.reset(model);
    auto controller = std::make_shared<AnimatorController>();
    AnimLayer layer;
    AnimState bend;
    bend.name = "bending";
    bend.clip = "bend";
    AnimState rest;
    rest.name = "rest";
    rest.clip = "bend";
    rest.speed = 0;  // held at its first key: the spine upright
    // Both states play the same clip, so the blend's end is known: `rest` has speed 0 and stays at
    // the first key. `bending` is listed first and is the state the layer is expected to start in.
    layer.states = {bend, rest};
    AnimTransition toRest;
    toRest.from = "bending";
    toRest.to = "rest";
    toRest.conditions = {AnimCondition{"Stop", AnimConditionMode::If, 0}};
    toRest.duration = 0.4f;
    layer.transitions = {toRest};
    controller->layers = {layer};
    auto* animator = root->addComponent<Animator>();
    animator->controller.reset(controller);
    root->setActive(true);

    SceneObject* spine = root->findChild("Figure/Hips/Spine");
    ASSERT_TRUE(spine);
    EXPECT_EQ(instance->findNode("Muzzle"), root->findChild("Figure/Hips/Spine/Muzzle"));
    auto* skinned = root->findChild("Figure/Body")->getComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(skinned);
    // The bones follow the skin's joint list, which holds the hips and then the spine.
    ASSERT_EQ(skinned->bones.size(), 2u);
    EXPECT_EQ(skinned->bones[1].get(), spine);
    EXPECT_TRUE(root->findChild("Figure/Prop")->getComponent<MeshRenderer>()->sharedMesh);
    // In the bind pose every bone matrix is the identity (the mesh stands as modelled).
    Mat4 palette[2];
    ASSERT_EQ(skinned->boneMatrices(palette, 2), 2);
    // glm indexes matrices by column, so this compares the spine's matrix with the identity one
    // column at a time.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(glm::length(palette[1][c] - Mat4(1.0f)[c]), 0, 1e-5f);

    // 25 frames for 0.5 s means 0.02 s a frame. The bend turns 90° in a second, thus 1.8° per
    // frame, and the tolerance of 2° below allows for being one frame off.
    engine.runFrames(25);  // 0.5 s of "bend"
    EXPECT_NEAR(angleAboutZ(spine->transform().localRotation()), -45, 2);
    // The strip's top follows the spine: the bone matrix turns it.
    ASSERT_EQ(skinned->boneMatrices(palette, 2), 2);
    EXPECT_NEAR(angleAboutZ(glm::quat_cast(glm::mat3(palette[1]))), -45, 2);

    animator->SetTrigger("Stop");
    // If the outgoing clip plays on, it stands near -63° at 0.7 s, and half of that is about -31°;
    // if it froze at -45° the blend would give about -22°. The bounds accept both, but neither a
    // finished blend nor one that has not begun.
    engine.runFrames(10);  // halfway through the 0.4 s blend back to the rest pose
    const float mid = angleAboutZ(spine->transform().localRotation());
    EXPECT_LT(mid, -10);
    EXPECT_GT(mid, -50);
    // Together with the ten frames before, 0.6 s have passed, which is more than the 0.4 s blend,
    // so only the rest pose is left.
    engine.runFrames(20);
    EXPECT_NEAR(angleAboutZ(spine->transform().localRotation()), 0, 0.5f);
}

// Bone matrices are each bone's world matrix times its bind pose, however the skeleton is
// listed and after it is re-parented or its list edited between frames.
TEST(SkinnedMeshRendererBones, PaletteFollowsTheHierarchyAsItChanges) {
    Engine engine;
    Scene* s = engine.newScene();
    SceneObject* root = s->createObject("Root");
    root->transform().setPosition({1, 2, 3});
    root->transform().setEulerAngles({0, 30, 0});
    SceneObject* hips = s->createObject("Hips", root);
    hips->transform().setLocalPosition({0, 1, 0});
    // An uneven scale above a rotated child shears the child's world matrix. A palette put
    // together from separate positions, rotations and scales would miss that, so the full matrices
    // have to be multiplied.
    hips->transform().setLocalScale({1, 2, 1});
    SceneObject* spine = s->createObject("Spine", hips);
    spine->transform().setLocalPosition({0, 0.5f, 0});
    spine->transform().setLocalEulerAngles({0, 0, 40});
    SceneObject* head = s->createObject("Head", spine);
    head->transform().setLocalPosition({0.2f, 0.3f, 0});
    SceneObject* other = s->createObject("Other");
    other->transform().setPosition({-4, 0, 0});
    auto* skin = s->createObject("Body", root)->addComponent<SkinnedMeshRenderer>();
    // A bind pose other than the identity makes the order of the product matter: world times bind
    // differs from bind times world once the bones are turned.
    const Mat4 bind = glm::translate(Mat4(1.0f), Vec3(0, -1, 0));

    // Recomputes every entry straight from the transforms and compares it with the palette. The
    // palette must have one entry per listed bone, and a bone that no longer exists must give the
    // identity rather than drop out and shift those after it.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Mat4 palette[SkinnedMeshRenderer::kMaxBones];
        const int n = skin->boneMatrices(palette, SkinnedMeshRenderer::kMaxBones);
        ASSERT_EQ(n, static_cast<int>(skin->bones.size()));
        for (int i = 0; i < n; ++i) {
            const SceneObject* b = skin->bones[static_cast<std::size_t>(i)].get();
            const Mat4 want = b ? b->transform().localToWorld() * skin->bindPoses[static_cast<std::size_t>(i)] : Mat4(1.0f);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(glm::length(palette[i][c] - want[c]), 0, 1e-4f) << "bone " << i;
        }
    };
    skin->bones = {Ref<SceneObject>(hips), Ref<SceneObject>(spine), Ref<SceneObject>(head)};
    skin->bindPoses = {bind, bind, bind};
    check("parents first");
    // Nothing has changed since the last call, so anything kept from it must give the same result.
    check("again, from what was linked");
    spine->transform().setLocalEulerAngles({10, 0, -20});
    root->transform().setPosition({0, 0, 5});
    check("posed and moved");
    // The bone list stays as it was and only the parent changes, so links worked out from the list
    // alone would be out of date here.
    head->setParent(hips, false);
    check("head moved under the hips");
    // A child now comes before its parent, so its matrix cannot rely on the parent's entry having
    // been filled in already.
    skin->bones = {Ref<SceneObject>(head), Ref<SceneObject>(spine), Ref<SceneObject>(hips)};
    check("children first");
    // The list is still three long, so a change of bones has to be noticed by which objects they
    // are and not by their number.
    skin->bones = {Ref<SceneObject>(hips), Ref<SceneObject>(other), Ref<SceneObject>(head)};
    check("a bone swapped for one elsewhere");
    head->setParent(other, false);
    check("parented to the swapped-in bone");
    // Both the second and the third reference are now null, while the palette still has three
    // entries.
    other->destroyNow();  // and the head under it
    check("a bone gone");
}

TEST(GltfImport, ShippedModelsLoad) {
    const fs::path dir = fs::path(LONGSHOT_SOURCE_DIR) / "content" / "models";
    // A checkout without models skips instead of failing; the count at the end does the same for a
    // folder that holds none of the two file types.
    if (!fs::exists(dir)) GTEST_SKIP() << "no models in content/";
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".glb" && e.path().extension() != ".gltf") continue;
        std::string error;
        auto m = Model::loadFile(e.path(), error);
        ASSERT_TRUE(m) << error;
        EXPECT_GT(m->triangleCount(), 0) << e.path();
        ++n;
    }
    if (n == 0) GTEST_SKIP() << "no models in content/models";
}

TEST(ModelInstance, ASceneFileInstancesAModelByPathWithOverrides) {
    log::setQuiet(true);
    const fs::path dir = fs::temp_directory_path() / ("longshot-model-scene-" + std::to_string(::getpid()));
    fs::create_directories(dir / "models");
    fs::create_directories(dir / "materials");
    std::ofstream(dir / "models/figure.gltf") << testgltf::makeGltf();
    // Only the index count is raised, from 12 to 99, so the file stays valid JSON and fails in the
    // import itself.
    std::ofstream(dir / "models/broken.gltf") << testgltf::makeGltf([](std::string& j) { j.replace(j.find("\"count\":12"), 10, "\"count\":99"); });
    std::ofstream(dir / "materials/snow.json") << R"({"shader": "Standard", "colors": {"_Color": [0.9, 0.9, 1, 1]}})";
    // The cache is shared by the whole process and may hold assets from earlier tests. It is
    // cleared again at the end, before the folder its entries came from is removed.
    AssetCache::instance().clear();
    EngineOptions options;
    options.contentDir = dir;
    Engine engine(std::move(options));
    engine.loadSceneText(R"({"objects": [{"name": "Soldier", "components": [{"type": "ModelInstance",
        "model": "models/figure.gltf", "tint": [1, 0, 0, 1],
        "materials": [{"name": "Leaf", "material": "materials/snow.json"}]}]}]})");
    engine.runFrames(1);
    SceneObject* soldier = engine.findObject("/Soldier");
    ASSERT_TRUE(soldier);
    auto* body = soldier->findChild("Figure/Body") ? soldier->findChild("Figure/Body")->getComponent<MeshRenderer>() : nullptr;
    ASSERT_TRUE(body);
    // Tinted: the instance's own copy, red times the file's grey.
    EXPECT_NEAR(body->sharedMaterial()->color().r, 0.735f, 0.01f);
    EXPECT_EQ(body->sharedMaterial()->color().g, 0);
    EXPECT_TRUE(body->sharedMaterial()->isInstance());
    auto* prop = soldier->findChild("Figure/Prop")->getComponent<MeshRenderer>();
    // The override replaces the file's leaf material, and the tint applies to it too.
    EXPECT_FLOAT_EQ(prop->sharedMaterial()->color().r, 0.9f);
    // The snow material's blue is 1, so a zero here can come only from the tint: (0.9, 0.9, 1)
    // times (1, 0, 0) is (0.9, 0, 0).
    EXPECT_EQ(prop->sharedMaterial()->color().b, 0);

    // A broken model is a load error naming the file and the element; nothing is half made.
    try {
        engine.loadSceneText(R"({"objects": [{"name": "Bad", "components": [{"type": "ModelInstance", "model": "models/broken.gltf"}]}]})");
        // Reached only if the load did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "the broken model loaded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("broken.gltf: meshes[0].primitives[0].indices"), std::string::npos) << e.what();
    }
    AssetCache::instance().clear();
    fs::remove_all(dir);
}
