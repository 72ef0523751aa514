/*
 * Builds Bullet collision shapes from designer fields and ties a volume's place in the physics
 * world to its being enabled. Enabling adds it to the PhysicsWorld; disabling or destroying it
 * takes it out again. makeShape bakes the world scale into the shape's dimensions, while shapeKey
 * lists the fields a shape depends on, so a field that alters the shape has to appear in both.
 */
#include "platform/physics/volume.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/physics/body.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {
btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 absScale(const Vec3& s) { return Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)); }
}  // namespace

Volume::Volume() = default;

Volume::~Volume() {
    // Covers a volume that is destroyed while still in the world, which would otherwise be left
    // holding a dangling reference.
    if (world_) world_->removeVolume(*this);
}

void Volume::onEnable() { PhysicsWorld::of(engine()).addVolume(*this); }

void Volume::onDisable() {
    if (world_) world_->removeVolume(*this);
}

void Volume::setTrigger(bool trigger) {
    isTrigger = trigger;
    // isTrigger is stored even outside a world; the switch itself runs only when the state differs
    // from the one last applied.
    if (world_ && appliedTrigger_ != trigger) world_->switchTrigger(*this);
}

Vec3 Volume::worldCenter() const { return object().transform().transformPoint(center); }

// ---- shapes ----------------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> BoxVolume::makeShape(const Vec3& scale, bool, std::unique_ptr<btStridingMeshInterface>&) const {
    // A mirrored (negative) scale must still give positive half extents.
    const Vec3 half = absScale(size * scale) * 0.5f;
    auto box = std::make_unique<btBoxShape>(bt(half));
    // The margin lies inside the box; a thin box needs a thinner one to keep its size.
    const float smallest = std::min({half.x, half.y, half.z});
    // Half extents of 1 give the 0.04 cap, 0.05 gives 0.01, and a flat box with 0 still gets
    // 0.0001.
    box->setMargin(std::min(0.04f, std::max(smallest * 0.2f, 1e-4f)));
    return box;
}

void BoxVolume::shapeKey(std::vector<float>& out) const {
    // The leading number differs per shape class, so two kinds with equal dimensions never share a
    // key.
    out.insert(out.end(), {1, size.x, size.y, size.z, center.x, center.y, center.z});
}

std::unique_ptr<btCollisionShape> SphereVolume::makeShape(const Vec3& scale, bool, std::unique_ptr<btStridingMeshInterface>&) const {
    const Vec3 s = absScale(scale);
    // A sphere cannot stretch, so the largest axis wins: radius 0.5 under scale (1, 2, 1) becomes
    // 1.
    return std::make_unique<btSphereShape>(std::fabs(radius) * std::max({s.x, s.y, s.z}));
}

void SphereVolume::shapeKey(std::vector<float>& out) const {
    out.insert(out.end(), {2, radius, center.x, center.y, center.z});
}

std::unique_ptr<btCollisionShape> CapsuleVolume::makeShape(const Vec3& scale, bool, std::unique_ptr<btStridingMeshInterface>&) const {
    const Vec3 s = absScale(scale);
    const int axis = std::clamp(direction, 0, 2);
    // The radius follows the larger of the two scales across the long axis, which keeps the caps
    // round.
    const float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    const float r = std::fabs(radius) * across;
    // Our height runs end to end; Bullet's counts only the part between the two caps.
    const float straight = std::max(0.0f, std::fabs(height) * s[axis] - 2 * r);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, straight);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, straight);
    return std::make_unique<btCapsuleShape>(r, straight);
}

void CapsuleVolume::shapeKey(std::vector<float>& out) const {
    out.insert(out.end(), {3, radius, height, static_cast<float>(direction), center.x, center.y, center.z});
}

// Returns null when there are no vertices or no usable triangle, so callers must expect a volume
// without a shape.
std::unique_ptr<btCollisionShape> MeshVolume::makeShape(const Vec3& scale, bool mustBeConvex,
                                                        std::unique_ptr<btStridingMeshInterface>& mesh) const {
    if (vertices.empty()) return nullptr;
    const bool surface = !convex && !mustBeConvex && triangles.size() >= 3;
    if (surface) {
        auto tri = std::make_unique<btTriangleMesh>();
        const int n = static_cast<int>(vertices.size());
        for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
            const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;  // a bad index drops its triangle
            tri->addTriangle(bt(vertices[a] * scale), bt(vertices[b] * scale), bt(vertices[c] * scale));
        }
        if (tri->getNumTriangles() == 0) return nullptr;
        auto shape = std::make_unique<btBvhTriangleMeshShape>(tri.get(), true);
        // The Bullet shape only points at the triangle data, so ownership goes to the caller, who
        // must keep it alive while the shape is in use.
        mesh = std::move(tri);
        return shape;
    }
    auto hull = std::make_unique<btConvexHullShape>();
    // Passing false puts off the bounding box update, which then runs once for all points below.
    for (const Vec3& v : vertices) hull->addPoint(bt(v * scale), false);
    hull->recalcLocalAabb();
    // The hull's margin grows it outwards; keep it small so casts meet the designed surface.
    hull->setMargin(0.005f);
    return hull;
}

void MeshVolume::shapeKey(std::vector<float>& out) const {
    // Both counts come before the data, so the boundary between vertices and indices is part of
    // the key.
    out.insert(out.end(), {4, convex ? 1.0f : 0.0f, static_cast<float>(vertices.size()),
                           static_cast<float>(triangles.size()), center.x, center.y, center.z});
    for (const Vec3& v : vertices) out.insert(out.end(), {v.x, v.y, v.z});
    for (int t : triangles) out.push_back(static_cast<float>(t));
}

// ---- registration ----------------------------------------------------------------------------

LONGSHOT_REGISTER(PhysicsVolumes) {
    registerComponent<Volume, Behaviour>("Volume")
        .field("isTrigger", &Volume::isTrigger)
        .field("center", &Volume::center)
        .op("SetTrigger", &Volume::setTrigger);
    registerComponent<BoxVolume, Volume>("BoxVolume").field("size", &BoxVolume::size);
    registerComponent<SphereVolume, Volume>("SphereVolume").field("radius", &SphereVolume::radius);
    registerComponent<CapsuleVolume, Volume>("CapsuleVolume")
        .field("radius", &CapsuleVolume::radius)
        .field("height", &CapsuleVolume::height)
        .field("direction", &CapsuleVolume::direction);
    registerComponent<MeshVolume, Volume>("MeshVolume")
        .field("vertices", &MeshVolume::vertices)
        .field("triangles", &MeshVolume::triangles)
        .field("convex", &MeshVolume::convex);
}

}  // namespace longshot
