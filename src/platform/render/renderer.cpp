/*
 * Manages the material slots of renderers and works out where skinned and line meshes stand in the
 * world. A slot holds a shared material until own() swaps in a clone, and made_ remembers those
 * clones, so a second request returns the same one. For skinned meshes, boneMatrices() goes
 * through the bones in list order and keeps each world matrix in links_, where later bones pick it
 * up. The registration at the end exposes the component types and their fields by name.
 */
#include "platform/render/renderer.h"

#include <algorithm>

#include "platform/render/render_world.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void Renderer::awake() { RenderWorld::of(engine()).add(*this); }

// Slot 0 is created when there is none. made_ is left alone: if m is not a copy made here,
// ownsMaterial(0) turns false and the next material() call clones m.
void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (materials.empty()) materials.emplace_back();
    materials[0].reset(std::move(m));
}

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    // An empty slot gives a null entry, so indexes in the result match the slots.
    for (auto& m : materials) out.push_back(m.get());
    return out;
}

bool Renderer::ownsMaterial(std::size_t i) const {
    if (i >= materials.size() || !materials[i]) return false;
    const Material* m = materials[i].get();
    // An expired entry locks to null and cannot match, because m was found non-null above.
    return std::any_of(made_.begin(), made_.end(), [m](const std::weak_ptr<const Material>& w) { return w.lock().get() == m; });
}

// Needs i < materials.size(); both callers see to that. The slot itself is replaced, so
// sharedMaterial() returns the copy from then on.
Material* Renderer::own(std::size_t i) {
    if (ownsMaterial(i)) return materials[i].get();
    // A renderer without a material still gets one to change, as the default material's copy.
    auto copy = materials[i] ? materials[i]->clone() : std::make_shared<Material>()->clone();
    materials[i].reset(copy);
    // Done after the reset, which may have dropped the last reference to an earlier material; this
    // keeps made_ from growing with dead entries.
    std::erase_if(made_, [](const std::weak_ptr<const Material>& w) { return w.expired(); });
    made_.push_back(copy);
    return copy.get();
}

Material* Renderer::material() {
    if (materials.empty()) materials.emplace_back();
    return own(0);
}

// Unlike material(), this adds no slot: a renderer without slots gets an empty list.
std::vector<Material*> Renderer::ownMaterials() {
    std::vector<Material*> out;
    for (std::size_t i = 0; i < materials.size(); ++i) out.push_back(own(i));
    return out;
}

// Const, yet it rewrites links_, so calls on the same renderer must not overlap.
int SkinnedMeshRenderer::boneMatrices(Mat4* out, int capacity) const {
    const int n = std::min({static_cast<int>(bones.size()), capacity, kMaxBones});
    // A bone's world matrix is its parent's times its own, so a parent that came earlier in the
    // list is not walked up to the root again.
    links_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const Mat4 bind = u < bindPoses.size() ? bindPoses[u] : Mat4(1.0f);
        const SceneObject* bone = bones[u].get();
        if (!bone) {
            links_[u] = {};
            out[i] = Mat4(1.0f);
            continue;
        }
        const Transform& t = bone->transform();
        BoneLink& link = links_[u];
        // The search for the parent's slot runs only when the bone or its parent has changed since
        // the last call. Only slots before i count, since their world matrices are already up to
        // date in this pass.
        if (link.bone != bone || link.parent != t.parent()) {
            link = {bone, t.parent(), -1, Mat4(1.0f)};
            for (int j = 0; j < i && link.parent; ++j)
                if (bones[static_cast<std::size_t>(j)].get() == &link.parent->object()) link.parentBone = j;
        }
        const int j = link.parentBone;
        // The remembered slot is checked again because the list may have changed while this bone
        // and its parent did not. With hip, knee and ankle in slots 0, 1 and 2, only the hip calls
        // localToWorld(); the knee uses links_[0].world and the ankle links_[1].world.
        const bool viaParent = j >= 0 && link.parent && bones[static_cast<std::size_t>(j)].get() == &link.parent->object();
        link.world = viaParent ? links_[static_cast<std::size_t>(j)].world * t.localToParent() : t.localToWorld();
        // Applied right to left: bind takes the vertex into the bone's space, then world places
        // it.
        out[i] = link.world * bind;
    }
    return n;
}

Bounds SkinnedMeshRenderer::worldBounds() const {
    const Mesh& m = drawnMesh();
    SceneObject* root = rootBone ? rootBone.get() : (!bones.empty() && bones[0] ? bones[0].get() : nullptr);
    // Limbs swing out of the bind pose's box; half its size again covers a stride or a fall.
    Bounds b = m.bounds;
    // The floor of 0.25 gives even a flat mesh 0.125 of padding on each side along every axis.
    const Vec3 pad = glm::max(b.extents(), Vec3(0.25f)) * 0.5f;
    b.min -= pad, b.max += pad;
    if (!root) return b.transformed(object().transform().localToWorld());
    // The bind pose puts the mesh where the root's bind pose says; move that with the root.
    std::size_t ri = 0;
    for (; ri < bones.size(); ++ri)
        if (bones[ri].get() == root) break;
    // A root that is not in bones leaves ri at bones.size(); with one bind pose per bone that
    // selects the identity.
    const Mat4 bind = ri < bindPoses.size() ? bindPoses[ri] : Mat4(1.0f);
    return b.transformed(root->transform().localToWorld() * bind);
}

void LineRenderer::setPosition(int i, const Vec3& p) {
    if (i < 0 || i >= positionCount()) return;
    positions[static_cast<std::size_t>(i)] = p;
}

LONGSHOT_REGISTER(Renderer) {
    registerComponent<Renderer, Behaviour>("Renderer")
        .field("materials", &Renderer::materials)
        .field("castShadows", &Renderer::castShadows)
        .field("receiveShadows", &Renderer::receiveShadows);
    registerEnum<PrimitiveMesh>("PrimitiveMesh", {{"Box", 0}, {"Sphere", 1}, {"Capsule", 2}, {"Cylinder", 3}, {"Plane", 4}, {"Quad", 5}});
    registerComponent<MeshRenderer, Renderer>("MeshRenderer")
        .field("mesh", &MeshRenderer::mesh)
        .field("sharedMesh", &MeshRenderer::sharedMesh);
    // bindPoses is not registered here, so it must be set by code; a bone without one gets the
    // identity in boneMatrices().
    registerComponent<SkinnedMeshRenderer, MeshRenderer>("SkinnedMeshRenderer")
        .field("bones", &SkinnedMeshRenderer::bones)
        .field("rootBone", &SkinnedMeshRenderer::rootBone);
    registerComponent<LineRenderer, Renderer>("LineRenderer")
        .field("positions", &LineRenderer::positions)
        .field("useWorldSpace", &LineRenderer::useWorldSpace)
        .field("startWidth", &LineRenderer::startWidth)
        .field("endWidth", &LineRenderer::endWidth)
        .field("startColor", &LineRenderer::startColor)
        .field("endColor", &LineRenderer::endColor);
}

}  // namespace longshot
