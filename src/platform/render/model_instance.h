#pragma once
// Places a model in the scene: at creation it builds the model's node tree as child objects
// (named as in the file), with a mesh renderer on every node that has a mesh (skinned ones bound
// to the joint objects), and serves the model's clips to an Animator on the same object.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/node_clip.h"
#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/runtime/component.h"

namespace longshot {

// Replaces every use of the model's material `name` with `material`.
struct ModelMaterialOverride {
    std::string name;
    AssetRef<Material> material;
};

class ModelInstance : public Behaviour, public ClipSource {
public:
    AssetRef<Model> model;
    std::vector<ModelMaterialOverride> materials;
    bool castShadows = true;
    bool receiveShadows = true;
    // Every material's main colour multiplied by this (white: as the file has it). Tinted
    // materials are this instance's own copies.
    Color tint{1, 1, 1, 1};

    // The objects made for the model's nodes, by node index (empty before creation).
    const std::vector<SceneObject*>& nodeObjects() const { return built_; }
    // The object made for the node of that name ("Muzzle"), or null.
    SceneObject* findNode(std::string_view name) const;

    std::shared_ptr<const NodeClip> findClip(std::string_view name) const override;
    SceneObject* clipRoot() const override;

protected:
    void awake() override;

private:
    void build();
    std::vector<SceneObject*> built_;
};

}  // namespace longshot
