#pragma once
// A navigation mesh built from walkable triangles and carved boxes, and the queries on it. The
// navigation world feeds it from the scene; benchmarks and tools can feed it directly.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/math.h"

namespace longshot {

// What the mesh is built for: one agent size, and the voxel resolution of the build.
struct NavBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;    // highest step an agent walks up
    float maxSlope = 45.0f;   // degrees
    float cellSize = 0.25f;   // horizontal voxel size
    float cellHeight = 0.1f;  // vertical voxel size
    // A scene larger than this many cells on a side is built with coarser cells instead of
    // allocating a grid that the machine cannot hold.
    int maxCellsPerSide = 4000;
    // Static solid volumes of the physics library take part: as the ground when the scene
    // marks none with NavSurface, else as blocking scenery.
    bool useVolumes = true;
};

// An oriented box in world space.
struct NavBox {
    Vec3 center{0, 0, 0};
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    Quat rotation{1, 0, 0, 0};

    std::vector<Vec3> corners() const;  // 8 corners
};

// World-space input of a build: triangles that may be walked on (where their slope allows) or
// only block, and boxes whose footprint is cut out of whatever lies under them.
struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;            // three vertex indices per triangle
    std::vector<Vec3> normals;             // one per triangle, pointing out of the solid
    std::vector<unsigned char> walkable;   // one per triangle: 0 only blocks
    std::vector<NavBox> carved;

    void addTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal, bool canWalk);
    // A rectangle of two triangles; its normal is the rectangle's up.
    void addPlane(const Vec3& center, const Vec2& halfSize, const Quat& rotation, bool canWalk);
    // A box's six faces; only faces that face up steeply enough can be walked on.
    void addBox(const NavBox& box, bool canWalk);
    // A solid box that is also cut out of the mesh (with the agent's radius around it).
    void addObstacle(const NavBox& box);
    std::size_t triangleCount() const { return walkable.size(); }
};

enum class NavPathStatus { Complete, Partial, Invalid };

struct NavPath {
    NavPathStatus status = NavPathStatus::Invalid;
    // The straight path: the start on the mesh, every turn, and the end on the mesh. A partial
    // path ends at the reachable point closest to the requested destination.
    std::vector<Vec3> corners;
    float length() const;
};

class NavMesh {
public:
    // Null with `error` set when nothing walkable came out of the geometry.
    static std::unique_ptr<NavMesh> build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                          std::string& error);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // From the mesh point nearest `from` to the one nearest `to`; Invalid when either has no
    // mesh within `snapDistance` horizontally.
    NavPath findPath(const Vec3& from, const Vec3& to, float snapDistance = 2.0f) const;
    // The nearest point of the mesh within `maxDistance`, if any.
    std::optional<Vec3> samplePosition(const Vec3& p, float maxDistance) const;
    int polygonCount() const;
    const NavBuildSettings& settings() const;

private:
    struct Impl;
    explicit NavMesh(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace longshot
