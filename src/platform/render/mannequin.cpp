/*
 * Builds a skinned, animated figure entirely in code. One table of joints, kBones, drives the node
 * hierarchy, the vertex weights and the inverse bind matrices, so its order is shared by all
 * three. makeMannequin creates the nodes first, then the box limbs and the skin, and last the idle
 * and walk clips, whose tracks look up node paths and so need the finished hierarchy.
 */
#include "platform/render/mannequin.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace longshot {

namespace {

// The parent is an index into kBones, or -1 for the top joint. A parent must come before its
// children, because their nodes are built from its finished path.
struct Bone {
    const char* name;
    int parent;
    Vec3 at;  // joint position in the figure's space (metres, standing at the origin)
};

// Joints of a 1.8 m figure facing +Z.
const Bone kBones[] = {
    {"Hips", -1, {0, 1.0f, 0}},       {"Spine", 0, {0, 1.15f, 0}},     {"Chest", 1, {0, 1.35f, 0}},
    {"Head", 2, {0, 1.58f, 0}},       {"ArmL", 2, {-0.22f, 1.5f, 0}},  {"ForearmL", 4, {-0.24f, 1.22f, 0}},
    {"ArmR", 2, {0.22f, 1.5f, 0}},    {"ForearmR", 6, {0.24f, 1.22f, 0}}, {"LegL", 0, {-0.1f, 0.95f, 0}},
    {"ShinL", 8, {-0.1f, 0.5f, 0}},   {"LegR", 0, {0.1f, 0.95f, 0}},   {"ShinR", 10, {0.1f, 0.5f, 0}},
};
constexpr int kBoneCount = static_cast<int>(std::size(kBones));

// A box from `a` to `b` (centre line) with a cross-section of w × d, on one bone.
void limb(Mesh& m, Vec3 a, Vec3 b, float w, float d, int bone, const Color& c) {
    const Vec3 centre = (a + b) * 0.5f;
    // Length comes from y alone, so limbs are expected to be vertical. The extra 0.02 at each end
    // makes neighbours overlap: the hips box, given 0.92 to 1.12, covers 0.90 to 1.14.
    const Vec3 half{w * 0.5f, std::abs(b.y - a.y) * 0.5f + 0.02f, d * 0.5f};
    const Mesh& box = *Mesh::primitive(PrimitiveMesh::Box);
    // Taken before any vertex is added, so the box's own indices can be shifted past the limbs
    // already in the mesh.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (std::size_t i = 0; i < box.positions.size(); ++i) {
        m.positions.push_back(centre + box.positions[i] * half * 2.0f);
        m.normals.push_back(box.normals[i]);
        m.uvs.push_back(box.uvs[i]);
        // The 2.2 power converts the display colour to approximately linear values; alpha is fixed
        // at 1.
        m.colors.push_back({std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f), 1});
        m.joints.push_back({static_cast<std::uint16_t>(bone), 0, 0, 0});
        // Full weight on one joint makes each box move rigidly with its bone.
        m.weights.emplace_back(1, 0, 0, 0);
    }
    for (std::uint32_t i : box.indices) m.indices.push_back(base + i);
}

// Samples one full sine period, so the first and last keys match and the clip can loop. The phase
// is in radians, and keys must be at least 2 to avoid dividing by zero. With length 1, 28 degrees
// and phase 0, key 2 of the default 9 falls at 0.25 with the full 28 degrees.
KeyTrack<Quat> swing(float length, float degrees, Vec3 axis, float phase, int keys = 9) {
    KeyTrack<Quat> t;
    for (int k = 0; k < keys; ++k) {
        const float time = length * static_cast<float>(k) / static_cast<float>(keys - 1);
        const float a = degrees * std::sin(6.2831853f * (static_cast<float>(k) / static_cast<float>(keys - 1)) + phase);
        t.times.push_back(time);
        t.values.push_back(glm::angleAxis(a * kDeg2Rad, axis));
    }
    return t;
}

}  // namespace

std::shared_ptr<Model> makeMannequin(const Color& body, const Color& skin) {
    auto model = std::make_shared<Model>();
    Model& m = *model;
    m.assetPath = "mannequin";
    // Nodes: the figure's root, the bones under it, the mesh beside them.
    ModelNode root;
    root.name = root.path = "Mannequin";
    m.nodes.push_back(root);
    for (int i = 0; i < kBoneCount; ++i) {
        ModelNode n;
        n.name = kBones[i].name;
        // Node 0 is the root, so bone i becomes node i + 1: Hips goes under node 0 and Spine, with
        // parent 0, under node 1.
        n.parent = kBones[i].parent < 0 ? 0 : kBones[i].parent + 1;
        const Vec3 parentAt = kBones[i].parent < 0 ? Vec3(0) : kBones[kBones[i].parent].at;
        // Table positions are in figure space, but nodes need offsets from their parent: Spine
        // gets 1.15 - 1.0 = 0.15 in y.
        n.position = kBones[i].at - parentAt;
        n.path = m.nodes[static_cast<std::size_t>(n.parent)].path + "/" + n.name;
        m.nodes[static_cast<std::size_t>(n.parent)].children.push_back(static_cast<int>(m.nodes.size()));
        m.nodes.push_back(n);
    }
    ModelNode meshNode;
    meshNode.name = "Body";
    meshNode.path = "Mannequin/Body";
    meshNode.parent = 0;
    meshNode.mesh = 0;
    meshNode.skin = 0;
    m.nodes[0].children.push_back(static_cast<int>(m.nodes.size()));
    m.nodes.push_back(meshNode);
    m.roots = {0};

    auto mesh = std::make_shared<Mesh>();
    mesh->name = mesh->assetPath = "mannequin body";
    limb(*mesh, {0, 0.92f, 0}, {0, 1.12f, 0}, 0.34f, 0.2f, 0, body);          // hips
    limb(*mesh, {0, 1.12f, 0}, {0, 1.32f, 0}, 0.36f, 0.22f, 1, body);         // belly
    limb(*mesh, {0, 1.32f, 0}, {0, 1.52f, 0}, 0.42f, 0.24f, 2, body);         // chest
    limb(*mesh, {0, 1.56f, 0}, {0, 1.78f, 0}, 0.2f, 0.22f, 3, skin);          // head
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1.0f : 1.0f;
        // Left bones precede right ones by two in kBones, so side * 2 picks ArmL (4) or ArmR (6),
        // and s mirrors x to match.
        limb(*mesh, {0.24f * s, 1.5f, 0}, {0.24f * s, 1.24f, 0}, 0.1f, 0.1f, 4 + side * 2, body);
        limb(*mesh, {0.25f * s, 1.22f, 0}, {0.25f * s, 0.98f, 0}, 0.09f, 0.09f, 5 + side * 2, skin);
        limb(*mesh, {0.1f * s, 0.94f, 0}, {0.1f * s, 0.52f, 0}, 0.14f, 0.15f, 8 + side * 2, body);
        limb(*mesh, {0.1f * s, 0.5f, 0}, {0.1f * s, 0.04f, 0}, 0.12f, 0.13f, 9 + side * 2, body);
    }
    // Set after the last limb, so that the one submesh covers every index.
    mesh->subMeshes = {SubMesh{0, static_cast<std::uint32_t>(mesh->indices.size()), 0}};
    mesh->recalculateBounds();
    m.meshes.push_back(ModelMesh{mesh, {0}});
    auto mat = std::make_shared<Material>();
    mat->assetPath = "mannequin";
    m.materials.push_back(mat);

    ModelSkin s;
    s.name = "mannequin";
    for (int i = 0; i < kBoneCount; ++i) {
        s.joints.push_back(i + 1);
        // Bones have no rotation at rest, so undoing the joint's figure-space position is the
        // whole inverse bind.
        s.inverseBind.push_back(glm::translate(Mat4(1.0f), -kBones[i].at));
    }
    s.skeleton = 1;
    m.skins.push_back(s);

    auto track = [&](const char* bone) {
        NodeTrack t;
        // Matches by node name but stores the full path, such as "Mannequin/Hips/Spine/Chest" for
        // "Chest".
        for (const ModelNode& n : m.nodes)
            if (n.name == bone) t.target = n.path;
        return t;
    };
    auto idle = std::make_shared<NodeClip>();
    idle->name = "idle";
    idle->length = 2;
    {
        NodeTrack chest = track("Chest");
        chest.rotation = swing(2, 2, {1, 0, 0}, 0);
        NodeTrack head = track("Head");
        head.rotation = swing(2, 4, {0, 1, 0}, 1);
        idle->tracks = {chest, head};
    }
    auto walk = std::make_shared<NodeClip>();
    walk->name = "walk";
    walk->length = 1;
    {
        const Vec3 x{1, 0, 0};
        NodeTrack legL = track("LegL"), legR = track("LegR"), shinL = track("ShinL"), shinR = track("ShinR");
        NodeTrack armL = track("ArmL"), armR = track("ArmR"), hips = track("Hips");
        // Phases half a turn apart make the legs alternate, and each arm swings against the leg on
        // its own side. The shins are also about pi apart (1.3 and 4.44).
        legL.rotation = swing(1, 28, x, 0);
        legR.rotation = swing(1, 28, x, 3.14159f);
        shinL.rotation = swing(1, 20, x, 1.3f);
        shinR.rotation = swing(1, 20, x, 4.44f);
        armL.rotation = swing(1, 22, x, 3.14159f);
        armR.rotation = swing(1, 22, x, 0);
        for (int k = 0; k < 5; ++k) {
            hips.translation.times.push_back(0.25f * static_cast<float>(k));
            // Heights are absolute, so 1.0 must equal the Hips rest height in kBones. The body
            // rises 0.03 at 0.25 and 0.75, twice per cycle, and ends where it began.
            hips.translation.values.emplace_back(0, k % 2 ? 1.03f : 1.0f, 0);
        }
        walk->tracks = {legL, legR, shinL, shinR, armL, armR, hips};
    }
    m.clips = {idle, walk};
    return model;
}

}  // namespace longshot
