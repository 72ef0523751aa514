/*
 * Fills a scene from one call to build(), which makes the camera and render settings first, then
 * lights, terrain, props, characters, smoke and HUD. All random choices come from one generator
 * with a fixed seed, so repeated runs with the same options and content give the same scene. The
 * order of the draws therefore matters: one more or one fewer shifts everything placed after it.
 * Triangles are added up as meshes are placed.
 */
#pragma once
// A level-like scene built in code, shared by the render screenshots and the render benchmark:
// rolling terrain, about 600 props of a level's variety (crates, barrels, walls, houses, trees,
// rocks, fences), skinned characters walking on the spot, a sky with a sun disc, fog matching the
// horizon, a shadow-casting sun, point lights, a smoke emitter and, on request, a full HUD.
// Characters and props come from content/models when those files exist, else from the built-in
// primitives and the mannequin, so the scene never depends on content.
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mannequin.h"
#include "platform/render/material.h"
#include "platform/render/model_instance.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

namespace longshot::levelscene {

struct Options {
    int props = 600;        // objects besides the terrain and the characters
    int characters = 40;    // in front of the camera
    bool hud = false;
    int particles = 200;    // live smoke particles, about
    std::filesystem::path modelsDir;  // take props and characters from these .glb files when present
};

// The pointers do not own anything: the camera and characters belong to the scene and are valid
// only as long as they stay in it. The triangle count leaves out smoke and HUD.
struct Built {
    Camera* camera = nullptr;
    std::vector<SceneObject*> characters;
    int triangles = 0;  // of the whole scene (not only what is seen)
};

inline std::shared_ptr<Material> material(Color c, const char* shader = "Standard") {
    auto m = std::make_shared<Material>();
    m->shader = shader;
    m->setMainColor(c);
    return m;
}

// A rolling 200 × 200 m ground of 48 × 48 cells with vertex colours.
inline std::shared_ptr<Mesh> terrain() {
    auto m = std::make_shared<Mesh>();
    m->name = m->assetPath = "bench terrain";
    const int n = 48;
    const float size = 200;
    // The two waves together stay within 0.9 m of zero, so the ground is close to flat for things
    // placed at height 0.
    auto height = [](float x, float z) { return 0.6f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 0.3f * std::sin(z * 0.13f + 1.0f); };
    // Corners, not cells, hence the inclusive bounds: 49 × 49 = 2401 vertices about 4.17 m apart.
    // The uvs grow by 1 per cell.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -size / 2 + size * static_cast<float>(i) / n, z = -size / 2 + size * static_cast<float>(j) / n;
            m->positions.emplace_back(x, height(x, z), z);
            m->uvs.emplace_back(static_cast<float>(i), static_cast<float>(j));
            // Runs from 0 to 1 and varies the green a little across the ground.
            const float g = 0.5f + 0.5f * std::sin(x * 0.3f + z * 0.2f);
            m->colors.push_back({0.18f + 0.05f * g, 0.26f + 0.06f * g, 0.1f, 1});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The corners of one cell: a and b lie on row j, c and d on the next. Each row holds n
            // + 1 vertices, so c is a + 49. Two triangles a cell give 4608 in all.
            const auto a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1, c = a + static_cast<std::uint32_t>(n + 1), d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, d, a, d, b});
        }
    m->recalculateNormals();
    // Face the top up, counter-clockwise on screen from above.
    if (m->normals[0].y < 0) {
        // Every cell is wound the same way and the ground has no overhangs, so the sign at one
        // vertex decides for the whole mesh. Swapping two indices reverses a triangle, and the
        // normals must then be computed again.
        for (std::size_t t = 0; t < m->indices.size(); t += 3) std::swap(m->indices[t + 1], m->indices[t + 2]);
        m->recalculateNormals();
    }
    m->subMeshes = {SubMesh{0, static_cast<std::uint32_t>(m->indices.size()), 0}};
    m->recalculateBounds();
    return m;
}

// Two looping states with no transition set between them. The clips are given by name, so build()
// can share one controller among all figures.
inline std::shared_ptr<AnimatorController> walker() {
    auto c = std::make_shared<AnimatorController>();
    AnimLayer layer;
    AnimState walk;
    walk.name = "walk";
    walk.clip = "walk";
    walk.loop = true;
    AnimState idle;
    idle.name = "idle";
    idle.clip = "idle";
    idle.loop = true;
    layer.states = {walk, idle};
    c->layers = {layer};
    return c;
}

// Null means "use the built-in shape" to the callers. The empty check comes first because an empty
// directory joined with a name would be looked up in the working directory. The error text is
// dropped.
inline std::shared_ptr<Model> contentModel(const std::filesystem::path& dir, const std::string& name) {
    std::string error;
    return !dir.empty() && std::filesystem::exists(dir / name) ? Model::loadFile(dir / name, error) : nullptr;
}

inline SceneObject* character(Scene& s, const std::shared_ptr<Model>& model, const std::shared_ptr<AnimatorController>& controller,
                              Vec3 at, float yaw, float speed) {
    SceneObject* o = s.createObject("Character");
    // Kept inactive until the model, controller and speed are set, so the components are not
    // enabled half configured.
    o->setActive(false);
    o->transform().setPosition(at);
    o->transform().setEulerAngles({0, yaw, 0});
    o->addComponent<ModelInstance>()->model.reset(model);
    auto* a = o->addComponent<Animator>();
    a->controller.reset(controller);
    a->speed = speed;
    o->setActive(true);
    return o;
}

inline void hud(Scene& s) {
    SceneObject* c = s.createObject("Canvas");
    auto* canvas = c->addComponent<Canvas>();
    canvas->referenceResolution = {1280, 720};
    // One sprite is shared by all 60 items.
    auto sprite = Sprite::ofTexture(Texture::gradient(64, 64, {1, 1, 1, 1}, {0.4f, 0.4f, 0.5f, 1}, true));
    for (int i = 0; i < 60; ++i) {
        SceneObject* o = s.createObject("Item", c);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        // Ten columns and six rows: x runs from 80 to 1160 and y from 80 to 580, within the 1280 ×
        // 720 reference. The steps of 120 and 100 leave gaps of 10 and 20 between items of 110 ×
        // 80.
        r->anchoredPosition = {80.0f + static_cast<float>(i % 10) * 120.0f, 80.0f + static_cast<float>(i / 10) * 100.0f};
        r->sizeDelta = {110, 80};
        auto* img = o->addComponent<UiImage>();
        img->setSprite(sprite);
        img->color = {1, 1, 1, 0.35f};
        // A third of the items use the radial fill and half are buttons, so every sixth is both.
        if (i % 3 == 0) {
            img->type = ImageType::Filled;
            img->fillMethod = FillMethod::Radial360;
            img->fillAmount = 0.7f;
        }
        if (i % 2 == 0) o->addComponent<UiButton>();
        SceneObject* t = s.createObject("Label", o);
        auto* tr = t->addComponent<UiRect>();
        // Anchors at opposite corners with no size of its own make the label exactly as large as
        // its item.
        tr->anchorMin = {0, 0};
        tr->anchorMax = {1, 1};
        tr->sizeDelta = {0, 0};
        auto* text = t->addComponent<UiText>();
        // Counts down from 30 to 1 and starts again, giving 30 different strings with a colour
        // change inside each.
        text->text = "Ammo <color=#FFCC00>" + std::to_string(30 - i % 30) + "</color> / 90";
        text->fontSize = 18;
        text->alignment = TextAnchor::MiddleCenter;
        text->color = {1, 1, 1, 1};
    }
}

inline Built build(Engine& engine, const Options& o) {
    Built out;
    // Builds into the active scene if there is one, so what it already holds stays beside the new
    // objects.
    Scene* s = engine.activeScene() ? engine.activeScene() : engine.newScene("Level");
    std::minstd_rand rng(7);
    // Maps the generator's whole range onto a to b, both ends included. Written out because the
    // results of the standard distributions may differ between library implementations, while
    // minstd_rand's sequence is fixed.
    auto uni = [&](float a, float b) { return a + (b - a) * static_cast<float>(rng() - rng.min()) / static_cast<float>(rng.max() - rng.min()); };

    SceneObject* cam = s->createObject("Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0, 1.7f, -8});
    cam->transform().setEulerAngles({6, 0, 0});
    out.camera = cam->addComponent<Camera>();
    out.camera->farClip = 250;

    RenderSettings& rs = RenderWorld::of(engine).settings();
    auto sky = std::make_shared<Material>();
    sky->setColor("_TopColor", {0.28f, 0.48f, 0.82f, 1});
    sky->setColor("_HorizonColor", {0.72f, 0.8f, 0.88f, 1});
    sky->setColor("_BottomColor", {0.35f, 0.36f, 0.3f, 1});
    rs.skybox.reset(sky);
    rs.fog = true;
    rs.fogMode = FogMode::Exponential;
    rs.fogDensity = 0.009f;
    // The same values as _HorizonColor above; change both together, or distant objects will stand
    // out against the sky.
    rs.fogColor = {0.72f, 0.8f, 0.88f, 1};
    rs.ambientMode = AmbientMode::Hemisphere;
    rs.ambientLight = {0.55f, 0.62f, 0.72f, 1};
    rs.ambientGroundColor = {0.3f, 0.27f, 0.22f, 1};

    SceneObject* sun = s->createObject("Sun");
    sun->transform().setEulerAngles({42, -35, 0});
    auto* l = sun->addComponent<Light>();
    l->type = LightType::Directional;
    l->color = {1, 0.95f, 0.85f, 1};
    l->intensity = 1.1f;
    l->shadows = true;
    for (int i = 0; i < 3; ++i) {
        SceneObject* p = s->createObject("Lamp");
        // The lamps recede to the right: (-8, 6), (0, 10) and (8, 14) in x and z, all 2.5 m up.
        p->transform().setPosition({-8.0f + 8.0f * static_cast<float>(i), 2.5f, 6.0f + 4.0f * static_cast<float>(i)});
        auto* pl = p->addComponent<Light>();
        pl->type = LightType::Point;
        pl->range = 10;
        pl->intensity = 1.5f;
        pl->color = {1, 0.75f, 0.45f, 1};
    }

    SceneObject* ground = s->createObject("Terrain");
    auto* gr = ground->addComponent<MeshRenderer>();
    gr->sharedMesh.reset(terrain());
    gr->setSharedMaterial(material({1, 1, 1, 1}));
    gr->castShadows = false;
    out.triangles += gr->drawnMesh().triangleCount();

    // Props: a level's mix, scattered around the camera's side of the map.
    const auto wood = material({0.55f, 0.38f, 0.22f, 1}), metal = material({0.35f, 0.4f, 0.45f, 1}), stone = material({0.5f, 0.5f, 0.48f, 1});
    const auto plaster = material({0.82f, 0.76f, 0.64f, 1}), leaves = material({0.2f, 0.42f, 0.16f, 1}), bark = material({0.32f, 0.22f, 0.14f, 1});
    const auto red = material({0.6f, 0.12f, 0.1f, 1});
    std::shared_ptr<Model> crate, barrel, tree, rock, house, sandbags, fence;
    crate = contentModel(o.modelsDir, "crate.glb"), barrel = contentModel(o.modelsDir, "barrel.glb");
    tree = contentModel(o.modelsDir, "tree_pine.glb"), rock = contentModel(o.modelsDir, "rock_large.glb");
    house = contentModel(o.modelsDir, "house_cabin.glb"), sandbags = contentModel(o.modelsDir, "sandbags.glb");
    fence = contentModel(o.modelsDir, "fence_wood.glb");
    // Places one primitive and counts its triangles. Position, scale and yaw are local, so without
    // a parent they are world values, and with one they are multiplied by the parent's scale.
    auto prop = [&](const char* name, PrimitiveMesh mesh, const std::shared_ptr<Material>& m, Vec3 at, Vec3 scale, float yaw,
                    SceneObject* parent = nullptr) {
        SceneObject* p = s->createObject(name, parent);
        p->transform().setLocalPosition(at);
        p->transform().setLocalScale(scale);
        p->transform().setLocalEulerAngles({0, yaw, 0});
        auto* r = p->addComponent<MeshRenderer>();
        r->mesh = mesh;
        r->setSharedMaterial(m);
        out.triangles += r->drawnMesh().triangleCount();
        return p;
    };
    // Needs a loaded model, as it reads the triangle count through the pointer. The object is
    // activated only once the model is set, as in character().
    auto modelProp = [&](const std::shared_ptr<Model>& m, Vec3 at, float yaw, float scale) {
        SceneObject* p = s->createObject("Prop");
        p->setActive(false);
        p->transform().setPosition(at);
        p->transform().setEulerAngles({0, yaw, 0});
        p->transform().setLocalScale(Vec3(scale));
        p->addComponent<ModelInstance>()->model.reset(m);
        p->setActive(true);
        out.triangles += m->triangleCount();
    };
    int made = 0;
    while (made < o.props) {
        const Vec3 at{uni(-70, 70), 0, uni(-20, 120)};
        // Nothing is counted for a rejected position, so another is drawn in its place. The strip
        // is 8 × 50 m of 140 × 140 m, about 2% of the draws.
        if (std::abs(at.x) < 4 && at.z < 30) continue;  // keep the view down the middle open
        const float yaw = uni(0, 360);
        switch (made % 8) {
            case 0:
            case 1:
                if (crate) modelProp(crate, at, yaw, 1);
                else prop("Crate", PrimitiveMesh::Box, wood, at + Vec3(0, 0.5f, 0), Vec3(1), yaw);
                break;
            case 2:
                if (barrel) modelProp(barrel, at, yaw, 1);
                else prop("Barrel", PrimitiveMesh::Cylinder, made % 16 == 2 ? red : metal, at + Vec3(0, 0.45f, 0), {0.6f, 0.45f, 0.6f}, yaw);
                break;
            case 3:
                if (sandbags) modelProp(sandbags, at, yaw, 1);
                else prop("Wall", PrimitiveMesh::Box, stone, at + Vec3(0, 1, 0), {6, 2, 0.4f}, yaw);
                break;
            case 4:
                if (house) {
                    modelProp(house, at, yaw, 1);
                } else {
                    SceneObject* h = prop("House", PrimitiveMesh::Box, plaster, at + Vec3(0, 1.5f, 0), {6, 3, 5}, yaw);
                    // Measured in the house's scale of (6, 3, 5): the roof centre is 0.6 × 3 = 1.8
                    // m above the house's centre at 1.5 m, and its 0.6 m thickness begins at the
                    // top of the walls. It overhangs them slightly at 6.3 × 5.5 m.
                    prop("Roof", PrimitiveMesh::Box, red, {0, 0.6f, 0}, {1.05f, 0.2f, 1.1f}, 0, h);
                    ++made;
                }
                break;
            case 5:
                if (tree) {
                    modelProp(tree, at, yaw, uni(0.8f, 1.3f));
                } else {
                    SceneObject* t = prop("Tree", PrimitiveMesh::Cylinder, bark, at + Vec3(0, 1.5f, 0), {0.35f, 1.5f, 0.35f}, yaw);
                    // The large x and z undo the trunk's thin 0.35 scale: 7 × 0.35 = 2.45 m
                    // across. The crown's centre ends up at 1.5 + 1.6 × 1.5 = 3.9 m.
                    prop("Crown", PrimitiveMesh::Sphere, leaves, {0, 1.6f, 0}, {7, 2.2f, 7}, 0, t);
                    ++made;
                }
                break;
            case 6:
                // The model takes one random number and the primitive three, so which content
                // files exist also changes where later objects land.
                if (rock) modelProp(rock, at, yaw, uni(0.5f, 1.2f));
                else prop("Rock", PrimitiveMesh::Sphere, stone, at + Vec3(0, 0.3f, 0), {uni(0.8f, 2), uni(0.5f, 1.2f), uni(0.8f, 2)}, yaw);
                break;
            default:
                if (fence) modelProp(fence, at, yaw, 1);
                else prop("Fence", PrimitiveMesh::Box, wood, at + Vec3(0, 0.6f, 0), {3, 1.2f, 0.1f}, yaw);
                break;
        }
        ++made;
    }

    // Characters in view, 6 to 40 m ahead, walking on the spot at different paces.
    // The art's four figures in turn, else the mannequin.
    std::vector<std::shared_ptr<Model>> figures;
    for (const char* name : {"rifleman.glb", "heavy.glb", "officer.glb", "civilian.glb"})
        if (auto m = contentModel(o.modelsDir, name)) figures.push_back(m);
    // Files that are missing are left out of the rotation. The list must not stay empty, since the
    // loop below takes an index modulo its size.
    if (figures.empty()) figures.push_back(makeMannequin());
    const auto controller = walker();
    for (int i = 0; i < o.characters; ++i) {
        const int row = i / 8, col = i % 8;
        // Rows of eight, 2 m apart, with odd rows shifted by 1 m to show between those in front.
        // Character 13 is in row 1, column 5, at x = -7 + 10 + 1 = 4 and z = 8. Forty characters
        // fill five rows, from z = 2 to 26.
        const Vec3 at{-7.0f + 2.0f * static_cast<float>(col) + (row % 2 ? 1.0f : 0.0f), 0, 2.0f + 6.0f * static_cast<float>(row)};
        const std::shared_ptr<Model>& figure = figures[static_cast<std::size_t>(i) % figures.size()];
        // A yaw near 180 turns them towards the camera, which looks along +Z.
        out.characters.push_back(character(*s, figure, controller, at, 180.0f + uni(-30, 30), uni(0.8f, 1.2f)));
        // Counted for each character, though figures share their models.
        out.triangles += figure->triangleCount();
    }

    if (o.particles > 0) {
        SceneObject* fx = s->createObject("Smoke");
        fx->transform().setPosition({3, 0.5f, 10});
        fx->transform().setEulerAngles({-90, 0, 0});
        auto* e = fx->addComponent<ParticleEmitter>();
        e->startLifetime = 2;
        // The number alive settles at rate × lifetime: 200 particles over 2 s need 100 a second.
        // The lifetime has to be set before this line reads it.
        e->emissionRate = static_cast<float>(o.particles) / e->startLifetime;
        e->startSpeed = 1.2f;
        e->startSize = 0.8f;
        e->startColor = {0.6f, 0.6f, 0.62f, 0.35f};
        e->maxParticles = o.particles;
    }
    if (o.hud) hud(*s);
    return out;
}

}  // namespace longshot::levelscene
