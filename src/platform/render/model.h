#pragma once
// Models: what a glTF 2.0 file (.gltf or .glb) holds, converted to our conventions — meshes,
// materials, the node tree, skins and animation clips. A `ModelInstance` builds the tree as
// scene objects. A model loads whole or not at all; errors name the file and the element.
//
// glTF is right-handed; our space is left-handed. Import mirrors X, so a model that faces +Z
// in its file faces forward (+Z) here, with its right side at +X.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/node_clip.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"

namespace longshot {

struct ModelNode {
    std::string name;  // unique among its siblings
    std::string path;  // from the model's root, e.g. "Hips/Spine/Chest"
    int parent = -1;
    std::vector<int> children;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    int mesh = -1;  // into Model::meshes
    int skin = -1;  // into Model::skins
};

struct ModelMesh {
    std::shared_ptr<Mesh> mesh;
    std::vector<int> materials;  // per sub-mesh, into Model::materials (-1: the default material)
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;           // nodes
    std::vector<Mat4> inverseBind;     // per joint
    int skeleton = -1;                 // the root joint's node, -1 when the file names none
};

class Model : public Asset {
public:
    std::vector<ModelNode> nodes;
    std::vector<int> roots;  // nodes without a parent, in the default scene's order
    std::vector<ModelMesh> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<ModelSkin> skins;
    std::vector<std::shared_ptr<const NodeClip>> clips;

    std::shared_ptr<const NodeClip> findClip(std::string_view name) const;
    int findNode(std::string_view name) const;  // by name, -1 when absent
    int triangleCount() const;

    // .glb or .gltf; `error` is "file: where: what" on failure.
    static std::shared_ptr<Model> loadFile(const std::filesystem::path& file, std::string& error);
    // A model from bytes in memory (a .glb, or .gltf text whose buffers are data URIs); files
    // it names are read from `baseDir` only, never from above it. Used by tools and the fuzzer.
    static std::shared_ptr<Model> loadMemory(const unsigned char* data, std::size_t size, const std::string& name,
                                             const std::filesystem::path& baseDir, std::string& error);
};

}  // namespace longshot
