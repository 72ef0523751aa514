#pragma once
// GPU copies of meshes: positions in their own buffer (the shadow pass reads nothing else),
// the other attributes beside them, joints and weights for skinned meshes, and the indices.
// Each mesh has two vertex arrays, one for colour passes and one for depth; both take a model
// matrix per instance from the instance buffer the pass binds.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/render/mesh.h"

namespace longshot {

struct GlMesh {
    unsigned vao = 0, depthVao = 0;
    unsigned positions = 0, attributes = 0, skin = 0, indices = 0;
    int indexCount = 0;
    bool skinned = false;
    bool rigid = false;  // skinned with every vertex on one joint (stored first)
    int joints = 0;      // skinned: the highest joint index used, plus one
};

class GlMeshCache {
public:
    ~GlMeshCache();
    // The GPU copy of the mesh, uploaded on first use and again when its revision changes.
    const GlMesh& get(const std::shared_ptr<Mesh>& mesh);
    // Frees copies of meshes that no longer exist.
    void collect();
    void clear();
    // Points the per-instance model matrix of `vao` at `byteOffset` into `instanceBuffer`.
    static void bindInstances(unsigned vao, unsigned instanceBuffer, std::size_t byteOffset);

private:
    struct Entry {
        std::weak_ptr<const Mesh> owner;
        std::uint64_t revision = ~0ull;
        GlMesh gl;
    };
    void upload(const Mesh& m, GlMesh& g);
    static void release(GlMesh& g);
    std::map<const Mesh*, Entry> entries_;
};

}  // namespace longshot
