/*
 * Turns a loaded model into live scene objects beneath the instance's own object. The work happens
 * on awake in three stages: materials are resolved, objects are created for the node tree, and
 * renderers are attached, which need the results of both earlier stages. The list of built objects
 * uses the model's own node indices, so parents, joints and name lookups all go through it without
 * a separate map.
 */
#include "platform/render/model_instance.h"

#include "platform/render/renderer.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void ModelInstance::awake() { build(); }

// The bounds check also covers calls made before the build, when `built_` is still empty.
SceneObject* ModelInstance::findNode(std::string_view name) const {
    if (!model) return nullptr;
    const int i = model->findNode(name);
    return i >= 0 && static_cast<std::size_t>(i) < built_.size() ? built_[static_cast<std::size_t>(i)] : nullptr;
}

std::shared_ptr<const NodeClip> ModelInstance::findClip(std::string_view name) const {
    return model ? model->findClip(name) : nullptr;
}

// The model's root nodes become children of this object, so a node path such as "Hips/Spine"
// starts beneath it.
SceneObject* ModelInstance::clipRoot() const { return &object(); }

void ModelInstance::build() {
    if (!built_.empty()) return;
    if (!model) {
        log::warn("{}: no model to show", describe());
        return;
    }
    const Model& m = *model;
    Scene* scene = object().scene();
    if (!scene) return;

    // Materials as this instance shows them: overridden by name, tinted into own copies.
    std::vector<std::shared_ptr<Material>> mats;
    // `mats` gets one entry per model material, null ones included, because sub-meshes look
    // materials up by that index.
    for (const auto& mat : m.materials) {
        std::shared_ptr<Material> use = mat;
        // The loop runs to the end, so the last matching override wins; one without a material is
        // passed over.
        for (const ModelMaterialOverride& o : materials)
            if (o.material && mat && o.name == mat->assetPath) use = o.material.shared();
        // Tinting the shared material would recolour every other user of it, hence the clone. A
        // red of 0.5 under a tint of 0.5 becomes 0.25, and alpha is scaled likewise.
        if (tint != Color{1, 1, 1, 1} && use) {
            use = use->clone();
            const Color c = use->color();
            use->setMainColor({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
        }
        mats.push_back(use);
    }
    for (const ModelMaterialOverride& o : materials)
        if (m.findNode(o.name) < 0 && std::none_of(m.materials.begin(), m.materials.end(), [&](const auto& x) { return x && x->assetPath == o.name; }))
            log::warn("{}: the model has no material \"{}\" to override", describe(), o.name);

    // Objects first (parents before children), so that skins can name any of them.
    built_.assign(m.nodes.size(), nullptr);
    // Pushing in reverse makes the stack pop in file order: roots 0 and 5 go on as 5, 0 and come
    // off as 0, 5. Children are pushed only after their parent is built, so the parent lookup
    // below finds an object.
    std::vector<int> stack(m.roots.rbegin(), m.roots.rend());
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const ModelNode& n = m.nodes[static_cast<std::size_t>(i)];
        SceneObject* parent = n.parent < 0 ? &object() : built_[static_cast<std::size_t>(n.parent)];
        SceneObject* o = scene->createObject(n.name, parent);
        o->layer = object().layer;
        o->transform().setLocalPosition(n.position);
        o->transform().setLocalRotation(n.rotation);
        o->transform().setLocalScale(n.scale);
        built_[static_cast<std::size_t>(i)] = o;
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.push_back(*c);
    }
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& n = m.nodes[i];
        // A node that no root leads to was never built and stays null.
        if (n.mesh < 0 || !built_[i]) continue;
        const ModelMesh& mm = m.meshes[static_cast<std::size_t>(n.mesh)];
        MeshRenderer* r = nullptr;
        if (n.skin >= 0 && mm.mesh->skinned()) {
            auto* s = built_[i]->addComponent<SkinnedMeshRenderer>();
            const ModelSkin& skin = m.skins[static_cast<std::size_t>(n.skin)];
            // Bones and bind poses are matched by position, so both keep the skin's joint order.
            for (int j : skin.joints) s->bones.emplace_back(built_[static_cast<std::size_t>(j)]);
            s->bindPoses = skin.inverseBind;
            // Falling back to the first joint requires a skin with at least one joint.
            const int root = skin.skeleton >= 0 ? skin.skeleton : skin.joints.front();
            s->rootBone.reset(built_[static_cast<std::size_t>(root)]);
            r = s;
        } else {
            r = built_[i]->addComponent<MeshRenderer>();
        }
        r->sharedMesh.reset(mm.mesh);
        r->castShadows = castShadows;
        r->receiveShadows = receiveShadows;
        // An index of -1 still adds a null entry, which keeps later materials lined up with their
        // sub-meshes.
        for (int mi : mm.materials)
            r->materials.emplace_back(mi >= 0 && static_cast<std::size_t>(mi) < mats.size() ? mats[static_cast<std::size_t>(mi)] : nullptr);
    }
}

LONGSHOT_REGISTER(ModelInstance) {
    registerRecord<ModelMaterialOverride>("ModelMaterialOverride")
        .field("name", &ModelMaterialOverride::name)
        .field("material", &ModelMaterialOverride::material);
    registerComponent<ModelInstance, Behaviour>("ModelInstance")
        .field("model", &ModelInstance::model)
        .field("materials", &ModelInstance::materials)
        .field("castShadows", &ModelInstance::castShadows)
        .field("receiveShadows", &ModelInstance::receiveShadows)
        .field("tint", &ModelInstance::tint);
}

}  // namespace longshot
