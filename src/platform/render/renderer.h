#pragma once
// Renderers draw a mesh with materials. Materials are shared between renderers until one
// renderer asks for its own copy.
#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class Renderer : public Behaviour {
public:
    // The materials as the scene names them, one per sub-mesh; shared with other renderers.
    std::vector<AssetRef<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;

    // The first material as shared: a change shows on every renderer that uses it.
    Material* sharedMaterial() const { return materials.empty() ? nullptr : materials[0].get(); }
    void setSharedMaterial(std::shared_ptr<Material> m);
    std::vector<Material*> sharedMaterials() const;

    // This renderer's own copy of the first material, made on first use; changes show here only.
    Material* material();
    // Own copies of every material.
    std::vector<Material*> ownMaterials();
    // Whether slot i holds a copy made by this renderer.
    bool ownsMaterial(std::size_t i) const;

protected:
    void awake() override;

private:
    Material* own(std::size_t i);
    // Weak, so that a freed copy's address reused by another material never reads as ours.
    std::vector<std::weak_ptr<const Material>> made_;
};

// Draws `sharedMesh` when set (a model's mesh), else the primitive `mesh`; sub-mesh i uses
// material slot i (the last slot when there are fewer).
class MeshRenderer : public Renderer {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    AssetRef<Mesh> sharedMesh;

    const Mesh& drawnMesh() const { return sharedMesh ? *sharedMesh : *Mesh::primitive(mesh); }
    const std::shared_ptr<Mesh>& drawnMeshShared() const { return sharedMesh ? sharedMesh.shared() : Mesh::primitive(mesh); }
};

// A mesh bent by a skeleton: each vertex follows up to four of `bones` (scene objects, usually
// a model's joints), weighted. The mesh's own object does not move it; the bones do.
class SkinnedMeshRenderer : public MeshRenderer {
public:
    static constexpr int kMaxBones = 64;

    std::vector<Ref<SceneObject>> bones;
    // Per bone: from the mesh's space to the bone's space in the bind pose (set with the skin).
    std::vector<Mat4> bindPoses;
    // The bone whose movement carries the bounds (the skeleton's root); empty: the first bone.
    Ref<SceneObject> rootBone;

    // World matrices that take bind-pose vertices to where the bones hold them now; a bone that
    // is gone keeps its bind pose. Writes at most kMaxBones; returns how many.
    int boneMatrices(Mat4* out, int capacity) const;
    // World-space box around the skinned mesh (the bind-pose bounds, padded, around the root).
    Bounds worldBounds() const;

private:
    // Per bone, as last seen: the bone, its parent's transform, the index of the bone that is
    // that parent (-1: none before it) and the bone's world matrix, so that a bone's world
    // matrix builds on its parent's.
    struct BoneLink {
        const SceneObject* bone = nullptr;
        const Transform* parent = nullptr;
        int parentBone = -1;
        Mat4 world{1.0f};
    };
    mutable std::vector<BoneLink> links_;
};

// A polyline through points, e.g. a path drawn on the ground.
class LineRenderer : public Renderer {
public:
    std::vector<Vec3> positions;
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor{};
    Color endColor{};

    int positionCount() const { return static_cast<int>(positions.size()); }
    void setPositionCount(int n) { positions.resize(static_cast<std::size_t>(n < 0 ? 0 : n)); }
    // Ignored outside 0..positionCount()-1.
    void setPosition(int i, const Vec3& p);
};

}  // namespace longshot
