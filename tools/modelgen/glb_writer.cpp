// The only file that includes tinygltf (its header is slow to compile).
#include "glb_writer.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <glm/gtc/type_ptr.hpp>
#include <tiny_gltf.h>

namespace modelgen {

namespace {

// Packs vertex, index and animation data into buffer 0 of the glTF model, one view per accessor,
// and hands back the indices by which the rest of the model refers to them. It holds a reference,
// so the model must outlive it, and the constructor adds the buffer that view relies on.
class Writer {
public:
    explicit Writer(tinygltf::Model& m) : m_(m) { m_.buffers.emplace_back(); }

    // Appends raw bytes as a buffer view (aligned to 4 bytes) and returns its index.
    int view(const void* data, std::size_t size, int target) {
        // glTF wants data to start at a multiple of its component size; 4 covers the floats, the
        // largest used here. Three 16-bit indices take 6 bytes, so two zeros follow and the next
        // view starts at 8.
        auto& bytes = m_.buffers[0].data;
        while (bytes.size() % 4) bytes.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = bytes.size();
        v.byteLength = size;
        v.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        m_.bufferViews.push_back(v);
        return static_cast<int>(m_.bufferViews.size()) - 1;
    }

    // The count is in elements, not bytes, and the caller must keep the type constants in step
    // with the sizes: 19 inverse bind matrices of 16 four-byte floats give a view of 1216 bytes.
    int accessor(const void* data, std::size_t count, int componentType, int type, std::size_t componentBytes,
                 int components, int target, bool normalized = false) {
        tinygltf::Accessor a;
        a.bufferView = view(data, count * componentBytes * static_cast<std::size_t>(components), target);
        a.componentType = componentType;
        a.type = type;
        a.count = count;
        a.normalized = normalized;
        m_.accessors.push_back(a);
        return static_cast<int>(m_.accessors.size()) - 1;
    }

    int vec3s(const std::vector<vec3>& v, bool bounds) {
        const int i = accessor(v.data(), v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 4, 3,
                               TINYGLTF_TARGET_ARRAY_BUFFER);
        // glTF requires bounds on positions, while normals and translations go without. An empty
        // list has no first element to start from.
        if (bounds && !v.empty()) {
            vec3 lo = v[0], hi = v[0];
            for (vec3 p : v) lo = glm::min(lo, p), hi = glm::max(hi, p);
            m_.accessors[static_cast<std::size_t>(i)].minValues = {lo.x, lo.y, lo.z};
            m_.accessors[static_cast<std::size_t>(i)].maxValues = {hi.x, hi.y, hi.z};
        }
        return i;
    }

    // Animation inputs and outputs live in views without a target.
    int floats(const std::vector<float>& v) {
        const int i = accessor(v.data(), v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 4, 1, 0);
        auto& a = m_.accessors[static_cast<std::size_t>(i)];
        // The times must be in ascending order and the list not empty: the first and last stand in
        // as the minimum and maximum that glTF requires for animation inputs.
        a.minValues = {v.front()};
        a.maxValues = {v.back()};
        return i;
    }

private:
    tinygltf::Model& m_;
};

std::vector<double> toDoubles(const float* p, int n) { return std::vector<double>(p, p + n); }

// The generator picks colours as they look (sRGB); glTF vertex colours are linear.
float toLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// Snapping hides small differences in std::pow between maths libraries. A channel of 0x6b, 0.42 as
// picked, comes out near 0.147; alpha is already linear and passes through.
std::vector<vec4> linearColours(const std::vector<vec4>& in) {
    std::vector<vec4> out;
    out.reserve(in.size());
    for (vec4 c : in)
        out.push_back({snap(toLinear(c.r), 1.0f / 65536.0f), snap(toLinear(c.g), 1.0f / 65536.0f), snap(toLinear(c.b), 1.0f / 65536.0f), c.a});
    return out;
}

}  // namespace

// Converts in the order materials, meshes, nodes, skin, clips, keeping mesh and node indices equal
// to the model's, so parents, joints and tracks need no remapping.
std::vector<unsigned char> toGlb(const Model& model) {
    tinygltf::Model g;
    g.asset.version = "2.0";
    g.asset.generator = "longshot modelgen";
    Writer w(g);

    tinygltf::Material opaque;
    opaque.name = "VertexColour";
    opaque.pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 1};
    opaque.pbrMetallicRoughness.metallicFactor = 0;
    opaque.pbrMetallicRoughness.roughnessFactor = 1;
    // Primitives refer to materials by position: 0 opaque, 1 blended, 2 glowing. The glowing one
    // comes last so that it can be dropped without shifting the others.
    g.materials.push_back(opaque);
    tinygltf::Material blend = opaque;
    blend.name = "VertexColourBlend";
    blend.alphaMode = "BLEND";
    g.materials.push_back(blend);
    tinygltf::Material glow = opaque;
    glow.name = "VertexColourGlow";
    // An empty object suffices: the presence of the extension is what marks the material as unlit.
    glow.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object{});
    g.materials.push_back(glow);
    bool anyGlow = false;

    for (const MeshData& md : model.meshes) {
        tinygltf::Mesh mesh;
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = md.blend ? 1 : 0;
        prim.attributes["POSITION"] = w.vec3s(md.positions, true);
        prim.attributes["NORMAL"] = w.vec3s(md.normals, false);
        const std::vector<vec4> colours = linearColours(md.colors);
        prim.attributes["COLOR_0"] = w.accessor(colours.data(), colours.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                TINYGLTF_TYPE_VEC4, 4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        // glTF stores four joints and four weights per vertex. The single joint goes into the
        // first slot with weight 1, and the other three keep weight 0. Joint numbers are positions
        // in model.joints, not node indices.
        if (!md.joints.empty()) {
            std::vector<std::uint8_t> joints(md.joints.size() * 4, 0);
            std::vector<float> weights(md.joints.size() * 4, 0.0f);
            for (std::size_t i = 0; i < md.joints.size(); ++i) {
                joints[i * 4] = md.joints[i];
                weights[i * 4] = 1.0f;
            }
            prim.attributes["JOINTS_0"] = w.accessor(joints.data(), md.joints.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                     TINYGLTF_TYPE_VEC4, 1, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
            prim.attributes["WEIGHTS_0"] = w.accessor(weights.data(), md.joints.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                      TINYGLTF_TYPE_VEC4, 4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        prim.indices = w.accessor(md.indices.data(), md.indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                  TINYGLTF_TYPE_SCALAR, 2, 1, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        if (!md.indices.empty()) mesh.primitives.push_back(prim);
        if (!md.glowIndices.empty()) {
            // The same vertices; only the faces and the material differ.
            tinygltf::Primitive lit = prim;
            lit.material = 2;
            lit.indices = w.accessor(md.glowIndices.data(), md.glowIndices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                     TINYGLTF_TYPE_SCALAR, 2, 1, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            mesh.primitives.push_back(lit);
            anyGlow = true;
        }
        g.meshes.push_back(mesh);
    }
    // An extension in use must be declared; without glowing faces both the declaration and the
    // material are left out.
    if (anyGlow) g.extensionsUsed.push_back("KHR_materials_unlit");
    else g.materials.pop_back();
    for (std::size_t i = 0; i < model.meshes.size(); ++i) g.meshes[i].name = model.name + (i ? "_" + std::to_string(i) : "");

    tinygltf::Scene scene;
    scene.name = model.name;
    // Sized up front so that a child can register with its parent by index and gn stays valid.
    g.nodes.resize(model.nodes.size());
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const Node& n = model.nodes[i];
        tinygltf::Node& gn = g.nodes[i];
        gn.name = n.name;
        if (n.translation != vec3(0)) gn.translation = toDoubles(glm::value_ptr(n.translation), 3);
        // glTF stores x, y, z, w, while the glm constructor takes w first. A missing field means
        // no rotation.
        if (n.rotation != quat(1, 0, 0, 0)) gn.rotation = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
        gn.mesh = n.mesh;
        // Skin 0 is the one made below from model.joints, so a model with a skinned node needs
        // joints.
        if (n.skinned) gn.skin = 0;
        if (n.parent < 0) scene.nodes.push_back(static_cast<int>(i));
        else g.nodes[static_cast<std::size_t>(n.parent)].children.push_back(static_cast<int>(i));
    }
    g.scenes.push_back(scene);
    g.defaultScene = 0;

    if (!model.joints.empty()) {
        tinygltf::Skin skin;
        skin.name = model.name + "_skin";
        skin.joints = model.joints;
        skin.skeleton = model.joints.front();
        std::vector<float> ibm;
        for (int j : model.joints) {
            // The mesh was built in model space in the rest pose; this inverse takes a vertex from
            // there into the joint's own space, so that joint and vertex move together. glm and
            // glTF both keep matrices by column, hence the plain copy of 16 values.
            const mat4 inv = glm::inverse(model.restWorld(j));
            for (int k = 0; k < 16; ++k) ibm.push_back(snap(glm::value_ptr(inv)[k], 1.0f / 65536.0f));
        }
        skin.inverseBindMatrices = w.accessor(ibm.data(), model.joints.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                              TINYGLTF_TYPE_MAT4, 4, 16, 0);
        g.skins.push_back(skin);
    }

    for (const Clip& c : model.clips) {
        tinygltf::Animation a;
        a.name = c.name;
        // glTF has no notion of looping, so the flag travels in the clip's extras.
        a.extras = tinygltf::Value(tinygltf::Value::Object{{"loop", tinygltf::Value(c.loop)}});
        for (const Track& t : c.tracks) {
            // One time accessor serves both channels of the track, so rotations and translations,
            // where present, must have as many entries as times.
            const int input = w.floats(t.times);
            auto channel = [&](const char* path, int output) {
                tinygltf::AnimationSampler s;
                s.input = input;
                s.output = output;
                s.interpolation = "LINEAR";
                a.samplers.push_back(s);
                tinygltf::AnimationChannel ch;
                ch.sampler = static_cast<int>(a.samplers.size()) - 1;
                ch.target_node = t.node;
                ch.target_path = path;
                a.channels.push_back(ch);
            };
            if (!t.rotations.empty()) {
                std::vector<float> v;
                for (quat q : t.rotations)
                    for (float f : {q.x, q.y, q.z, q.w}) v.push_back(snap(f, 1.0f / 32768.0f));
                channel("rotation", w.accessor(v.data(), t.rotations.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                               TINYGLTF_TYPE_VEC4, 4, 4, 0));
            }
            if (!t.translations.empty()) {
                std::vector<vec3> v;
                for (vec3 p : t.translations) v.push_back(snap(p));
                channel("translation", w.vec3s(v, false));
            }
        }
        g.animations.push_back(a);
    }

    // The padding below brings the buffer to a multiple of 4 bytes, as the chunks of a .glb must
    // be.
    g.buffers[0].name = model.name;
    while (g.buffers[0].data.size() % 4) g.buffers[0].data.push_back(0);

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The last two arguments choose compact JSON and the binary container.
    if (!writer.WriteGltfSceneToStream(&g, out, false, true)) throw std::runtime_error(model.name + ": glb writing failed");
    const std::string s = out.str();
    return {s.begin(), s.end()};
}

// An empty result means that no check failed. A file that does not load returns at once, as there
// is no model to look into; later problems are gathered so that one run reports them together.
std::string checkGlb(const std::string& file) {
    tinygltf::Model g;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    if (!loader.LoadBinaryFromFile(&g, &err, &warn, file)) return file + ": " + err + "\n";
    std::string problems;
    auto problem = [&](const std::string& what) { problems += file + ": " + what + "\n"; };
    if (g.scenes.size() != 1) problem("expected one scene");
    for (const tinygltf::Mesh& mesh : g.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES) problem(mesh.name + ": not triangles");
            for (const char* a : {"POSITION", "NORMAL", "COLOR_0"})
                if (!p.attributes.count(a)) problem(mesh.name + ": no " + a);
            // The sign is tested before the lookup, so a missing index accessor is reported and
            // not followed. A count of 0 passes, being divisible by 3.
            if (p.indices < 0 || g.accessors[static_cast<std::size_t>(p.indices)].count % 3) problem(mesh.name + ": bad indices");
        }
    for (const tinygltf::Skin& s : g.skins) {
        if (s.joints.empty()) problem("skin without joints");
        for (int j : s.joints)
            if (j < 0 || static_cast<std::size_t>(j) >= g.nodes.size() || g.nodes[static_cast<std::size_t>(j)].name.empty())
                problem("skin joint without a name");
    }
    for (const tinygltf::Animation& a : g.animations) {
        if (a.channels.empty()) problem("clip " + a.name + " is empty");
        for (const tinygltf::AnimationChannel& c : a.channels)
            if (c.target_node < 0 || static_cast<std::size_t>(c.target_node) >= g.nodes.size()) problem("clip " + a.name + " aims at no node");
    }
    return problems;
}

}  // namespace modelgen
