/*
 * Keeps one navigation mesh for the engine's scenes and rebuilds it when it is out of date. A
 * rebuild collects enabled surfaces, obstacles and static volumes into a NavGeometry and passes it
 * to NavMesh::build. Queries go through mesh(), which builds on demand, while the scene callbacks
 * hold building back during an unload and restart it on activation.
 */
#include "platform/navigation/navigation_world.h"

#include <algorithm>

#include "platform/navigation/nav_obstacle.h"
#include "platform/navigation/nav_surface.h"
#include "platform/navigation/nav_agent.h"
#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// Creates the service on first use, so callers need not set it up.
NavigationWorld& NavigationWorld::of(Engine& engine) {
    if (auto* w = engine.service<NavigationWorld>()) return *w;
    return engine.addService(std::make_unique<NavigationWorld>(engine));
}

namespace {

// A static solid volume as geometry: walkable on top when it is the ground, else only blocking.
void addVolume(const Volume& v, bool asGround, NavGeometry& g) {
    const Transform& t = v.transform();
    const Vec3 scale = glm::abs(t.lossyScale());
    const Vec3 middle = t.transformPoint(v.center);
    if (auto* box = dynamic_cast<const BoxVolume*>(&v)) {
        g.addBox(NavBox{middle, glm::abs(box->size * scale) * 0.5f, t.rotation()}, asGround);
    } else if (auto* mesh = dynamic_cast<const MeshVolume*>(&v)) {
        if (!mesh->convex && !mesh->triangles.empty()) {
            // Indices left over after the last full triple are ignored: seven indices give two
            // triangles.
            for (std::size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
                const int ia = mesh->triangles[i], ib = mesh->triangles[i + 1], ic = mesh->triangles[i + 2];
                const int n = static_cast<int>(mesh->vertices.size());
                if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
                const Vec3 a = t.transformPoint(mesh->vertices[ia]), b = t.transformPoint(mesh->vertices[ib]),
                           c = t.transformPoint(mesh->vertices[ic]);
                Vec3 normal = glm::cross(b - a, c - a);
                // A triangle without area has no direction, and normalising its zero vector would
                // give NaN.
                if (glm::length(normal) < 1e-9f) continue;
                normal = glm::normalize(normal);
                // A loose triangle surface has no inside: its upper side is the one walked on.
                if (normal.y < 0) normal = -normal;
                g.addTriangle(a, b, c, normal, asGround);
            }
        } else if (!mesh->vertices.empty()) {
            // Convex meshes, and those without triangles, are replaced by the box around their
            // vertices. It is measured in local space and then turned with the object, so it can
            // be larger than the shape.
            Vec3 lo(mesh->vertices[0]), hi(mesh->vertices[0]);
            for (const Vec3& p : mesh->vertices) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            g.addBox(NavBox{t.transformPoint((lo + hi) * 0.5f), (hi - lo) * scale * 0.5f, t.rotation()}, asGround);
        }
    } else if (auto* sphere = dynamic_cast<const SphereVolume*>(&v)) {
        // The enclosing cube uses the largest scale: radius 1 under scale (1, 2, 1) gives half
        // extents of 2. Spheres and capsules only block, even when volumes serve as the ground.
        const float r = sphere->radius * std::max({scale.x, scale.y, scale.z});
        g.addBox(NavBox{middle, Vec3(r), Quat(1, 0, 0, 0)}, false);
    } else if (auto* capsule = dynamic_cast<const CapsuleVolume*>(&v)) {
        const float r = capsule->radius * std::max({scale.x, scale.y, scale.z});
        Vec3 half(r);
        const int axis = std::clamp(capsule->direction, 0, 2);
        // The half length never falls below the radius: radius 0.5 and height 2 along y at scale 1
        // give (0.5, 1, 0.5).
        half[axis] = std::max(r, capsule->height * 0.5f * scale[axis]);
        g.addBox(NavBox{middle, half, t.rotation()}, false);
    }
}

// Volumes that move with a body, or belong to an agent (its own hit boxes), must not block it.
bool isStaticSolid(const Volume& v) {
    if (!v.enabled() || v.isTrigger) return false;
    const SceneObject& o = v.object();
    return o.getComponentInParent<Body>() == nullptr && o.getComponentInParent<NavAgent>() == nullptr;
}

}  // namespace

void NavigationWorld::collect(NavGeometry& geometry) const {
    bool anySurface = false;
    // Held back until all scenes are walked, since a surface found late still decides whether
    // volumes are ground.
    std::vector<const Volume*> volumes;
    for (Scene* scene : engine_.scenes())
        scene->forEachObject([&](SceneObject& o) {
            if (o.destroyPending() || !o.activeInHierarchy()) return;
            for (NavSurface* s : o.getComponents<NavSurface>())
                if (s->enabled()) {
                    s->addTo(geometry);
                    anySurface = true;
                }
            for (NavObstacle* b : o.getComponents<NavObstacle>())
                if (b->enabled()) b->addTo(geometry);
            if (settings.useVolumes)
                for (Volume* v : o.getComponents<Volume>())
                    if (isStaticSolid(*v)) volumes.push_back(v);
        });
    // Without marked ground, the static scenery is the ground; with it, the scenery only blocks.
    for (const Volume* v : volumes) addVolume(*v, !anySurface, geometry);
}

bool NavigationWorld::rebuild() {
    // Cleared before building, so a failed build is not repeated by each query; it waits until
    // dirty_ is set again.
    dirty_ = false;
    // Rises even when the build fails, since the previous mesh is gone either way.
    ++generation_;
    mesh_.reset();
    lastError_.clear();
    NavGeometry geometry;
    collect(geometry);
    // A scene with no geometry just records the error, without the warning logged for a failed
    // build.
    if (geometry.triangleCount() == 0) {
        lastError_ = "no walkable surface";
        return false;
    }
    mesh_ = NavMesh::build(geometry, settings, lastError_);
    if (!mesh_) log::warn("navigation: no navigation mesh: {}", lastError_);
    return mesh_ != nullptr;
}

// The pointer lasts only until the next rebuild or scene unload, so callers should fetch it again
// rather than keep it. Null means no mesh could be built, or a scene is unloading.
const NavMesh* NavigationWorld::mesh() {
    if (dirty_ && !unloading_) rebuild();
    return mesh_.get();
}

NavPath NavigationWorld::findPath(const Vec3& from, const Vec3& to) {
    const NavMesh* m = mesh();
    // Without a mesh the default NavPath is returned, with status Invalid and no corners.
    return m ? m->findPath(from, to) : NavPath{};
}

std::optional<Vec3> NavigationWorld::samplePosition(const Vec3& position, float maxDistance) {
    const NavMesh* m = mesh();
    if (!m) return std::nullopt;
    return m->samplePosition(position, maxDistance);
}

void NavigationWorld::sceneActivated(Engine&, Scene&) {
    // Must be cleared before the next unload check in mesh(), or queries would never build again.
    unloading_ = false;
    rebuild();
}

void NavigationWorld::sceneUnloading(Engine&, Scene&) {
    // The scene's surfaces disable one by one as it goes; build once the next one is in.
    unloading_ = true;
    // Stays set so that a later query can build, but mesh() holds off while unloading_ is true.
    dirty_ = true;
    mesh_.reset();
    ++generation_;
}

}  // namespace longshot
