#pragma once
// Meshes: indexed triangles with positions, normals, texture coordinates, vertex colours and
// (for skinned meshes) up to four joint weights per vertex, split into sub-meshes that each use
// one material slot of the renderer. Meshes come from models or are the built-in primitives.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"

namespace longshot {

enum class PrimitiveMesh { Box, Sphere, Capsule, Cylinder, Plane, Quad };

struct Bounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 centre() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    // The box around this one moved by `m` (an affine transform).
    Bounds transformed(const Mat4& m) const;
};

struct SubMesh {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    int material = 0;  // the renderer's material slot
};

class Mesh : public Asset {
public:
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;    // empty: flat normals are made by recalculateNormals()
    std::vector<Vec2> uvs;        // empty: all (0, 0)
    std::vector<Color> colors;    // linear; empty: white
    std::vector<std::array<std::uint16_t, 4>> joints;  // skinned meshes: joint indices of the skin
    std::vector<Vec4> weights;                         // their weights, summing to 1
    std::vector<std::uint32_t> indices;                // triangles, counter-clockwise on screen when seen from the front
    std::vector<SubMesh> subMeshes;
    Bounds bounds;
    // Closed meshes hide their back faces; open ones (a plane, a leaf card) show both sides.
    bool doubleSided = false;

    bool skinned() const { return !joints.empty() && joints.size() == positions.size(); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    void recalculateBounds();
    // One normal per vertex from the faces around it.
    void recalculateNormals();
    // Bumped when the mesh changes after it was first drawn, so GPU copies upload again.
    std::uint64_t revision = 0;

    // A check of the arrays against each other; false with the reason.
    bool validate(std::string& error) const;

    // Levels of detail: simpler stand-ins drawn when the object is small on screen, with about
    // four fifths, a half and a quarter of the triangles. `error` is how far (in metres, in the mesh's
    // own space) a stand-in's surface may stray from this mesh's: the renderer takes the
    // simplest whose error covers less than its quality's share of a pixel. Models make them on
    // import; a mesh changed afterwards draws whole until buildLods() runs again.
    struct Lod {
        std::shared_ptr<Mesh> mesh;
        float error = 0;
    };
    std::vector<Lod> lods;
    std::uint64_t lodRevision = 0;  // the revision the stand-ins were made from
    // Makes the stand-ins; meshes under 48 triangles get none (they cost less to draw whole
    // than to switch).
    void buildLods();
    // The mesh to draw when one metre at the object's distance covers `pixelsPerMetre` pixels
    // (scaled by the object's own scale) and an error of `maxPixels` may show; null: the mesh
    // itself.
    const std::shared_ptr<Mesh>* levelOfDetail(float pixelsPerMetre, float maxPixels) const;
    // A copy of `source` with about `ratio` of its triangles, made by merging the vertices that
    // share a cell of a grid laid over it (sharp edges and colour borders kept apart, joint
    // weights blended); null when no grid reaches a useful step. `error` gets the farthest a
    // corner moved off the plane of a face it belonged to.
    static std::shared_ptr<Mesh> simplified(const Mesh& source, float ratio, float& error);

    // The built-in low-poly primitives, shared: Box (1 m cube), Sphere (1 m across), Capsule
    // (radius 0.5, height 2), Cylinder (radius 0.5, height 2), Plane (10 × 10 m facing up),
    // Quad (1 × 1 m facing -Z).
    static const std::shared_ptr<Mesh>& primitive(PrimitiveMesh kind);
};

}  // namespace longshot
