// The glTF 2.0 reader. The only file that includes the glTF library: its header is large, so it
// stays out of every other translation unit.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/render/model.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

// Raised with the element's place ("meshes[2].primitives[0]: ...") and caught at the top, so
// that nothing of a broken file is kept.
struct ImportError {
    // Already holds the element's place; loadMemory puts the file's name in front of it.
    std::string message;
};

// Being noreturn, it can end a switch branch in a function that returns a value, as the readers
// below do.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ImportError{where + ": " + what}; }

// Names an element the way error messages show it: el("meshes", 2) gives "meshes[2]".
std::string el(const char* list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// Limits on what one file may make us allocate: vertices are counted per mesh over all its
// primitives, keys per animation sampler.
constexpr std::size_t kMaxVertices = 1u << 22;
constexpr std::size_t kMaxNodes = 1u << 16;
constexpr std::size_t kMaxKeys = 1u << 20;

// glTF's right-handed space to ours: mirror X.
Vec3 mirror(Vec3 v) { return {-v.x, v.y, v.z}; }
// Mirroring X keeps the turn about X and reverses those about Y and Z. The constructor takes w
// first, so a quarter turn about Y, (0.707, 0, 0.707, 0), becomes (0.707, 0, -0.707, 0).
Quat mirror(Quat q) { return {q.w, q.x, -q.y, -q.z}; }
Mat4 mirror(const Mat4& m) {
    // f is its own inverse, so this is a change of basis and products survive it: mirror(a * b)
    // equals mirror(a) * mirror(b). Nodes and inverse bind matrices can therefore be converted
    // separately and still fit together.
    const Mat4 f = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
    return f * m * f;
}

float toSrgb(float linear) {
    // Clamping first keeps a negative base out of the power and caps factors above 1. A linear 0.5
    // comes out at about 0.735.
    linear = std::clamp(linear, 0.0f, 1.0f);
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

// Reads accessor elements as floats (normalised integers scaled to 0..1, others as they are),
// checking every offset against its buffer.
class AccessorReader {
public:
    // Follows accessor, buffer view and buffer, and proves once that all elements lie inside the
    // view and the view inside the buffer. The read methods below do not check their arguments
    // again, so callers must keep i below count() and c below components().
    AccessorReader(const tinygltf::Model& m, int index, const std::string& where) : where_(where) {
        if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) fail(where, "no accessor " + std::to_string(index));
        const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
        // From here on messages name the accessor as well as the place that refers to it.
        where_ = where + " (accessor " + std::to_string(index) + ")";
        if (a.sparse.isSparse) fail(where_, "sparse accessors are not supported");
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
            fail(where_, "has no buffer view");
        const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size()) fail(where_, "its buffer view has no buffer");
        const auto& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
        components_ = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
        size_ = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
        if (components_ <= 0 || size_ <= 0) fail(where_, "unknown element type");
        type_ = a.componentType;
        normalized_ = a.normalized;
        count_ = a.count;
        const std::size_t element = static_cast<std::size_t>(components_ * size_);
        // A stride of 0 means tightly packed, so elements follow each other directly.
        stride_ = v.byteStride ? v.byteStride : element;
        if (stride_ < element) fail(where_, "its stride is smaller than an element");
        // Comparing against the remaining size avoids adding offset and length, a sum that could
        // wrap around and pass.
        if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset) fail(where_, "its view runs past the buffer");
        // This bound comes before the size computation below and keeps its multiplication from
        // growing without limit.
        if (count_ > kMaxVertices * 4) fail(where_, "too many elements");
        // The last element needs only its own bytes, not a full stride: ten VEC3 floats at stride
        // 32 need 32 * 9 + 12 = 300 bytes. An empty accessor needs none.
        const std::size_t need = count_ == 0 ? 0 : a.byteOffset + stride_ * (count_ - 1) + element;
        if (a.byteOffset > v.byteLength || need > v.byteLength) fail(where_, "runs past its buffer view");
        // Points into the model's buffer without copying, so the tinygltf model must outlive the
        // reader.
        base_ = data.data() + v.byteOffset + a.byteOffset;
    }

    std::size_t count() const { return count_; }
    int components() const { return components_; }
    const std::string& where() const { return where_; }
    void need(int components, const char* what) const {
        if (components_ != components) fail(where_, std::string("expected ") + what);
    }
    void needFloat(const char* what) const {
        if (type_ != TINYGLTF_COMPONENT_TYPE_FLOAT) fail(where_, std::string("expected ") + what + " as floats");
    }

    // A double holds each 32-bit integer and float exactly, so nothing is lost before the caller
    // narrows the value.
    double at(std::size_t i, int c) const {
        const unsigned char* p = base_ + stride_ * i + static_cast<std::size_t>(c * size_);
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: return read<float>(p);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return scaled(read<std::uint8_t>(p), 255.0);
            case TINYGLTF_COMPONENT_TYPE_BYTE: return scaled(read<std::int8_t>(p), 127.0);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return scaled(read<std::uint16_t>(p), 65535.0);
            case TINYGLTF_COMPONENT_TYPE_SHORT: return scaled(read<std::int16_t>(p), 32767.0);
            // Not scaled even when marked normalised, unlike the smaller integer types.
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<double>(read<std::uint32_t>(p));
            default: fail(where_, "unsupported component type " + std::to_string(type_));
        }
    }
    // Reads the first component only; importMesh checks beforehand that the accessor is scalar.
    // Signed and float types are refused, so an index is never negative or fractional.
    std::uint32_t index(std::size_t i) const {
        const unsigned char* p = base_ + stride_ * i;
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return read<std::uint8_t>(p);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return read<std::uint16_t>(p);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return read<std::uint32_t>(p);
            default: fail(where_, "indices must be unsigned integers");
        }
    }
    // Joint numbers stay raw integers here even if the accessor is marked normalised, where at()
    // would scale them down to fractions.
    std::uint32_t integer(std::size_t i, int c) const {
        const unsigned char* p = base_ + stride_ * i + static_cast<std::size_t>(c * size_);
        switch (type_) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return read<std::uint8_t>(p);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return read<std::uint16_t>(p);
            default: fail(where_, "joints must be unsigned bytes or shorts");
        }
    }
    Vec3 vec3(std::size_t i) const { return {static_cast<float>(at(i, 0)), static_cast<float>(at(i, 1)), static_cast<float>(at(i, 2))}; }

private:
    template <class T>
    static T read(const unsigned char* p) {
        T v;
        // Strides and offsets come from the file and may leave a value unaligned, so its bytes are
        // copied rather than read through a cast pointer.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <class T>
    double scaled(T v, double max) const {
        // Signed types have one more negative step than positive ones: -128 / 127 is about -1.008
        // and is held at -1.
        return normalized_ ? std::max(-1.0, static_cast<double>(v) / max) : static_cast<double>(v);
    }

    std::string where_;
    const unsigned char* base_ = nullptr;
    std::size_t count_ = 0, stride_ = 0;
    int components_ = 0, size_ = 0, type_ = 0;
    bool normalized_ = false;
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Returns null for a negative index, which means that no texture was named. Results are kept by
// texture index rather than image index, since two textures may share one image and differ in
// their samplers.
std::shared_ptr<Texture> importImage(const tinygltf::Model& m, int textureIndex, const std::string& where,
                                     std::map<int, std::shared_ptr<Texture>>& done) {
    if (textureIndex < 0) return nullptr;
    if (auto it = done.find(textureIndex); it != done.end()) return it->second;
    if (static_cast<std::size_t>(textureIndex) >= m.textures.size()) fail(where, "no texture " + std::to_string(textureIndex));
    const tinygltf::Texture& t = m.textures[static_cast<std::size_t>(textureIndex)];
    if (t.source < 0 || static_cast<std::size_t>(t.source) >= m.images.size()) fail(where, "the texture has no image");
    const tinygltf::Image& img = m.images[static_cast<std::size_t>(t.source)];
    // The decoded pixels must fill width * height * components bytes. The factors are widened
    // before multiplying so that a large image cannot overflow int.
    if (img.width <= 0 || img.height <= 0 || img.bits != 8 || img.component < 1 || img.component > 4 ||
        img.image.size() < static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * static_cast<std::size_t>(img.component))
        fail(where, "image " + std::to_string(t.source) + " could not be read as 8-bit pixels");
    auto tex = std::make_shared<Texture>(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) *
                                  static_cast<std::size_t>(img.component);
            auto ch = [&](int c) { return img.image[i + static_cast<std::size_t>(c)] / 255.0f; };
            Color c;
            // One or two channels mean grey, or grey with alpha; the grey value is spread over
            // red, green and blue. A missing alpha reads as opaque.
            if (img.component <= 2) c = {ch(0), ch(0), ch(0), img.component == 2 ? ch(1) : 1.0f};
            else c = {ch(0), ch(1), ch(2), img.component == 4 ? ch(3) : 1.0f};
            tex->setPixel(x, y, c);
        }
    // Only nearest magnification and edge clamping along S are taken over; other sampler settings
    // leave the texture's defaults in place.
    if (t.sampler >= 0 && static_cast<std::size_t>(t.sampler) < m.samplers.size()) {
        const tinygltf::Sampler& s = m.samplers[static_cast<std::size_t>(t.sampler)];
        if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) tex->filter = TextureFilter::Point;
        if (s.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) tex->wrap = TextureWrap::Clamp;
    }
    tex->assetPath = img.name.empty() ? "image " + std::to_string(t.source) : img.name;
    done.emplace(textureIndex, tex);
    return tex;
}

// The texture map is shared by all materials of one import, so a texture used by several of them
// is decoded into a single Texture.
std::shared_ptr<Material> importMaterial(const tinygltf::Model& m, std::size_t i, std::map<int, std::shared_ptr<Texture>>& textures) {
    const tinygltf::Material& g = m.materials[i];
    const std::string where = el("materials", i);
    auto mat = std::make_shared<Material>();
    mat->assetPath = g.name.empty() ? where : g.name;
    const auto& f = g.pbrMetallicRoughness.baseColorFactor;
    if (f.size() != 4) fail(where, "baseColorFactor needs four numbers");
    // Our material colours are as a designer picks them (sRGB); glTF's factors are linear.
    mat->setMainColor({toSrgb(static_cast<float>(f[0])), toSrgb(static_cast<float>(f[1])), toSrgb(static_cast<float>(f[2])),
                       std::clamp(static_cast<float>(f[3]), 0.0f, 1.0f)});
    const auto& e = g.emissiveFactor;
    // An all-zero factor sets no emission colour, and the texture step below relies on that to
    // tell whether a factor was given.
    if (e.size() == 3 && (e[0] > 0 || e[1] > 0 || e[2] > 0))
        mat->setColor("_EmissionColor", {toSrgb(static_cast<float>(e[0])), toSrgb(static_cast<float>(e[1])), toSrgb(static_cast<float>(e[2])), 1});
    mat->mainTexture.reset(importImage(m, g.pbrMetallicRoughness.baseColorTexture.index, where + ".baseColorTexture", textures));
    if (auto t = importImage(m, g.emissiveTexture.index, where + ".emissiveTexture", textures)) {
        // Emissive textures light up what their pixels say; a white factor keeps them as drawn.
        if (!mat->hasColor("_EmissionColor")) mat->setColor("_EmissionColor", {1, 1, 1, 1});
        mat->setFloat("_EmissionMap", 1);
    }
    const bool unlit = g.extensions.count("KHR_materials_unlit") != 0;
    if (g.alphaMode == "BLEND") {
        mat->shader = unlit ? "Unlit/Transparent" : "Transparent";
    } else if (g.alphaMode == "MASK") {
        mat->shader = unlit ? "Unlit/Cutout" : "Cutout";
        mat->setFloat("_Cutoff", static_cast<float>(g.alphaCutoff));
    } else if (g.alphaMode == "OPAQUE" || g.alphaMode.empty()) {
        mat->shader = unlit ? "Unlit" : "Standard";
        // An opaque material ignores its alpha, as glTF says.
        Color c = mat->color();
        c.a = 1;
        mat->setMainColor(c);
    } else {
        fail(where, "alphaMode \"" + g.alphaMode + "\" is not OPAQUE, MASK or BLEND");
    }
    if (g.doubleSided) mat->setFloat("_DoubleSided", 1);
    return mat;
}

// Joins all primitives of a glTF mesh into one Mesh, with a submesh for each. The vertex arrays
// run in parallel, so a stream that one primitive has must be padded for those without it.
ModelMesh importMesh(const tinygltf::Model& m, std::size_t mi) {
    const tinygltf::Mesh& g = m.meshes[mi];
    ModelMesh out;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = g.name.empty() ? el("meshes", mi) : g.name;
    mesh->assetPath = mesh->name;
    bool anyColours = false, anySkin = false, anyUv = false;
    // This has to be known before the first primitive is read. If the first has 4 vertices without
    // UVs and the second has 3 with them, the first pads uvs to 4 and the second brings it to 7,
    // level with positions.
    for (const auto& p : g.primitives) {
        anyColours |= p.attributes.count("COLOR_0") != 0;
        anySkin |= p.attributes.count("JOINTS_0") != 0;
        anyUv |= p.attributes.count("TEXCOORD_0") != 0;
    }
    for (std::size_t pi = 0; pi < g.primitives.size(); ++pi) {
        const tinygltf::Primitive& p = g.primitives[pi];
        const std::string where = el("meshes", mi) + "." + el("primitives", pi);
        // tinygltf leaves the mode at -1 when the file gives none, and glTF's default is
        // triangles.
        if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) fail(where, "only triangle lists are supported (mode " + std::to_string(p.mode) + ")");
        auto attr = [&](const char* name) { auto it = p.attributes.find(name); return it == p.attributes.end() ? -1 : it->second; };
        if (attr("POSITION") < 0) fail(where, "has no POSITION");
        AccessorReader pos(m, attr("POSITION"), where + ".attributes.POSITION");
        pos.need(3, "VEC3 positions");
        pos.needFloat("positions");
        // base is where this primitive's vertices start in the shared arrays, n how many it adds.
        const std::size_t base = mesh->positions.size(), n = pos.count();
        if (base + n > kMaxVertices) fail(where, "too many vertices");
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 v = pos.vec3(i);
            if (!finite(v)) fail(pos.where(), "vertex " + std::to_string(i) + " is not a finite number");
            mesh->positions.push_back(mirror(v));
        }
        if (int a = attr("NORMAL"); a >= 0) {
            AccessorReader r(m, a, where + ".attributes.NORMAL");
            r.need(3, "VEC3 normals");
            if (r.count() != n) fail(r.where(), "has " + std::to_string(r.count()) + " normals for " + std::to_string(n) + " vertices");
            for (std::size_t i = 0; i < n; ++i) {
                Vec3 v = r.vec3(i);
                const float l = glm::length(v);
                // A zero, infinite or NaN normal becomes straight up. So no normal that was given
                // is stored as zero, which is the mark for a missing one.
                mesh->normals.push_back(std::isfinite(l) && l > 1e-12f ? mirror(v / l) : Vec3(0, 1, 0));
            }
        } else if (!mesh->normals.empty() || base == 0) {
            // Filled after the loop from the faces.
            mesh->normals.resize(base + n, Vec3(0));
        }
        if (anyUv) {
            if (int a = attr("TEXCOORD_0"); a >= 0) {
                AccessorReader r(m, a, where + ".attributes.TEXCOORD_0");
                r.need(2, "VEC2 texture coordinates");
                if (r.count() != n) fail(r.where(), "count differs from POSITION");
                for (std::size_t i = 0; i < n; ++i) mesh->uvs.emplace_back(static_cast<float>(r.at(i, 0)), static_cast<float>(r.at(i, 1)));
            } else {
                mesh->uvs.resize(base + n, Vec2(0));
            }
        }
        if (anyColours) {
            if (int a = attr("COLOR_0"); a >= 0) {
                AccessorReader r(m, a, where + ".attributes.COLOR_0");
                if (r.components() != 3 && r.components() != 4) fail(r.where(), "expected VEC3 or VEC4 colours");
                if (r.count() != n) fail(r.where(), "count differs from POSITION");
                for (std::size_t i = 0; i < n; ++i)
                    mesh->colors.push_back({static_cast<float>(r.at(i, 0)), static_cast<float>(r.at(i, 1)), static_cast<float>(r.at(i, 2)),
                                            r.components() == 4 ? static_cast<float>(r.at(i, 3)) : 1.0f});
            } else {
                mesh->colors.resize(base + n, Color{});
            }
        }
        if (anySkin) {
            const int ja = attr("JOINTS_0"), wa = attr("WEIGHTS_0");
            if ((ja < 0) != (wa < 0)) fail(where, "JOINTS_0 and WEIGHTS_0 come together");
            if (ja >= 0) {
                AccessorReader j(m, ja, where + ".attributes.JOINTS_0"), w(m, wa, where + ".attributes.WEIGHTS_0");
                j.need(4, "VEC4 joints");
                w.need(4, "VEC4 weights");
                if (j.count() != n || w.count() != n) fail(where, "JOINTS_0 / WEIGHTS_0 counts differ from POSITION");
                for (std::size_t i = 0; i < n; ++i) {
                    std::array<std::uint16_t, 4> js{};
                    Vec4 ws(0);
                    for (int c = 0; c < 4; ++c) {
                        js[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(j.integer(i, c));
                        const double x = w.at(i, c);
                        // Negative and NaN weights count as 0, so one bad value does not spoil the
                        // sum.
                        ws[c] = std::isfinite(x) && x > 0 ? static_cast<float>(x) : 0.0f;
                    }
                    const float sum = ws.x + ws.y + ws.z + ws.w;
                    mesh->joints.push_back(js);
                    // Weights are made to add up to 1: 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0. If
                    // nothing is left to divide, the first listed joint takes the whole vertex.
                    mesh->weights.push_back(sum > 1e-6f ? ws / sum : Vec4(1, 0, 0, 0));
                }
            } else {
                // Vertices without skin data in a mesh that has some elsewhere follow joint 0 with
                // full weight.
                mesh->joints.resize(base + n, {0, 0, 0, 0});
                mesh->weights.resize(base + n, Vec4(1, 0, 0, 0));
            }
        }
        SubMesh sub;
        sub.firstIndex = static_cast<std::uint32_t>(mesh->indices.size());
        if (p.indices >= 0) {
            AccessorReader r(m, p.indices, where + ".indices");
            r.need(1, "SCALAR indices");
            if (r.count() % 3 != 0) fail(r.where(), "is not a whole number of triangles");
            for (std::size_t i = 0; i < r.count(); ++i) {
                const std::uint32_t k = r.index(i);
                if (k >= n) fail(r.where(), "index " + std::to_string(k) + " is past the last of " + std::to_string(n) + " vertices");
                // File indices count from the primitive's own first vertex: with base 4, index 1
                // refers to vertex 5 of the joined mesh.
                mesh->indices.push_back(static_cast<std::uint32_t>(base) + k);
            }
        } else {
            if (n % 3 != 0) fail(where, "is not a whole number of triangles");
            // Without an index list each three vertices in a row form a triangle, so consecutive
            // indices are written out.
            for (std::size_t i = 0; i < n; ++i) mesh->indices.push_back(static_cast<std::uint32_t>(base + i));
        }
        sub.indexCount = static_cast<std::uint32_t>(mesh->indices.size()) - sub.firstIndex;
        // The submesh refers to a slot in out.materials, not to the file's material number. The
        // slot holds that number, or a negative one when the primitive names no material.
        sub.material = static_cast<int>(pi);
        if (p.material >= 0 && static_cast<std::size_t>(p.material) >= m.materials.size()) fail(where, "no material " + std::to_string(p.material));
        out.materials.push_back(p.material);
        mesh->subMeshes.push_back(sub);
    }
    // Normals the file left out: from the faces (low-poly models are flat-shaded anyway).
    bool missing = false;
    for (const Vec3& v : mesh->normals) missing |= v == Vec3(0);
    if (missing) {
        // recalculateNormals works on the whole mesh, so the given normals are saved first and put
        // back over the result. Only the vertices marked with zero keep a face normal.
        const auto given = mesh->normals;
        mesh->recalculateNormals();
        for (std::size_t i = 0; i < given.size(); ++i)
            if (given[i] != Vec3(0)) mesh->normals[i] = given[i];
    }
    std::string error;
    // Validation precedes bounds and LODs, so these are derived only from a mesh that passed.
    if (!mesh->validate(error)) fail(el("meshes", mi), error);
    mesh->recalculateBounds();
    mesh->buildLods();
    out.mesh = mesh;
    (void)anySkin;
    return out;
}

// Fills a node's local pose from either a matrix or separate translation, rotation and scale. A
// full matrix takes precedence, and parts that are absent keep the identity pose.
void readNodePose(const tinygltf::Node& n, ModelNode& out, const std::string& where) {
    auto need = [&](const std::vector<double>& v, std::size_t size, const char* what) {
        // An empty list means the file left the field out and is accepted; any other length must
        // match exactly.
        if (!v.empty() && v.size() != size) fail(where, std::string(what) + " needs " + std::to_string(size) + " numbers");
        for (double d : v)
            if (!std::isfinite(d)) fail(where, std::string(what) + " is not finite");
    };
    need(n.translation, 3, "translation");
    need(n.rotation, 4, "rotation");
    need(n.scale, 3, "scale");
    need(n.matrix, 16, "matrix");
    Vec3 t(0), s(1);
    Quat q(1, 0, 0, 0);
    if (n.matrix.size() == 16) {
        Mat4 m;
        // glTF and glm both store matrices column by column, so the numbers copy straight across.
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
        Vec3 skew;
        Vec4 persp;
        // Skew and perspective are split off and dropped, as a node pose has no place for them.
        if (!glm::decompose(m, s, q, t, skew, persp)) fail(where, "matrix is not a transform");
    } else {
        if (n.translation.size() == 3) t = {static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]), static_cast<float>(n.translation[2])};
        if (n.rotation.size() == 4)
            q = glm::normalize(Quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
                                    static_cast<float>(n.rotation[2])));
        if (n.scale.size() == 3) s = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
    }
    out.position = mirror(t);
    out.rotation = mirror(q);
    // Scale needs no mirroring: it acts along the axes, and negating X before and after it cancels
    // out.
    out.scale = s;
}

// Turns one glTF animation into a clip whose tracks name nodes by path. The model's nodes must
// already have their final paths, which is why build calls this last.
std::shared_ptr<const NodeClip> importClip(const tinygltf::Model& g, std::size_t ai, const Model& model) {
    const tinygltf::Animation& a = g.animations[ai];
    const std::string where = el("animations", ai);
    auto clip = std::make_shared<NodeClip>();
    clip->name = a.name.empty() ? "clip" + std::to_string(ai) : a.name;
    // Maps a node to its index in clip->tracks, so separate translation, rotation and scale
    // channels of one node end up in a single track.
    std::map<int, std::size_t> trackOf;
    for (std::size_t ci = 0; ci < a.channels.size(); ++ci) {
        const tinygltf::AnimationChannel& ch = a.channels[ci];
        const std::string cw = where + "." + el("channels", ci);
        if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= model.nodes.size()) fail(cw, "targets no node");
        if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= a.samplers.size()) fail(cw, "has no sampler");
        if (ch.target_path == "weights") continue;  // morph targets are not imported
        const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
        const bool cubic = s.interpolation == "CUBICSPLINE";
        // Cubic splines are played as linear between their key values, since their tangents are
        // dropped.
        const KeyInterpolation interp = s.interpolation == "STEP" ? KeyInterpolation::Step : KeyInterpolation::Linear;
        if (!cubic && s.interpolation != "STEP" && s.interpolation != "LINEAR") fail(cw, "unknown interpolation \"" + s.interpolation + "\"");
        AccessorReader in(g, s.input, cw + ".input"), out(g, s.output, cw + ".output");
        in.need(1, "SCALAR key times");
        if (in.count() == 0 || in.count() > kMaxKeys) fail(in.where(), "needs between 1 and " + std::to_string(kMaxKeys) + " keys");
        // Cubic splines store in-tangent, value, out-tangent per key; the value alone is kept.
        const std::size_t per = cubic ? 3 : 1, offset = cubic ? 1 : 0;
        // Five cubic keys need 15 values, and the value of key 2 is element 2 * 3 + 1 = 7. For the
        // other modes values and keys match one to one.
        if (out.count() != in.count() * per) fail(out.where(), "has " + std::to_string(out.count()) + " values for " + std::to_string(in.count()) + " keys");
        std::vector<float> times(in.count());
        for (std::size_t i = 0; i < times.size(); ++i) {
            times[i] = static_cast<float>(in.at(i, 0));
            // Equal neighbouring times are accepted; only a step backwards, a negative or a
            // non-finite time fails.
            if (!std::isfinite(times[i]) || times[i] < 0 || (i > 0 && times[i] < times[i - 1])) fail(in.where(), "key times must rise from 0");
        }
        // The clip lasts until the latest key of any imported channel.
        clip->length = std::max(clip->length, times.back());
        // tracks.size() is the index the new track will get, because the push below follows at
        // once when the node is new.
        auto [it, added] = trackOf.try_emplace(ch.target_node, clip->tracks.size());
        if (added) clip->tracks.push_back(NodeTrack{model.nodes[static_cast<std::size_t>(ch.target_node)].path, {}, {}, {}});
        NodeTrack& track = clip->tracks[it->second];
        if (ch.target_path == "translation" || ch.target_path == "scale") {
            out.need(3, "VEC3 values");
            KeyTrack<Vec3>& k = ch.target_path == "translation" ? track.translation : track.scale;
            k.interpolation = interp;
            k.times = times;
            for (std::size_t i = 0; i < times.size(); ++i) {
                Vec3 v = out.vec3(i * per + offset);
                if (!finite(v)) fail(out.where(), "value " + std::to_string(i) + " is not finite");
                k.values.push_back(ch.target_path == "translation" ? mirror(v) : v);
            }
        } else if (ch.target_path == "rotation") {
            out.need(4, "VEC4 rotations");
            track.rotation.interpolation = interp;
            track.rotation.times = times;
            for (std::size_t i = 0; i < times.size(); ++i) {
                const std::size_t e = i * per + offset;
                Quat q(static_cast<float>(out.at(e, 3)), static_cast<float>(out.at(e, 0)), static_cast<float>(out.at(e, 1)), static_cast<float>(out.at(e, 2)));
                const float l = glm::length(q);
                // A quaternion near zero length has no direction to normalise, so it is refused
                // before the division.
                if (!std::isfinite(l) || l < 1e-6f) fail(out.where(), "rotation " + std::to_string(i) + " is not a rotation");
                track.rotation.values.push_back(mirror(q / l));
            }
        } else {
            fail(cw, "unknown target path \"" + ch.target_path + "\"");
        }
    }
    return clip;
}

// Converts in order of dependence: meshes before the nodes that name them, nodes before skins and
// clips. Nodes, meshes, skins and materials keep their positions from the file, so the file's
// index numbers stay valid in the model. Any failure throws, and the half-built model is released
// on the way out.
std::shared_ptr<Model> build(const tinygltf::Model& g) {
    auto model = std::make_shared<Model>();
    Model& m = *model;
    if (g.nodes.size() > kMaxNodes) fail("nodes", "too many nodes");
    std::map<int, std::shared_ptr<Texture>> textures;
    for (std::size_t i = 0; i < g.materials.size(); ++i) m.materials.push_back(importMaterial(g, i, textures));
    for (std::size_t i = 0; i < g.meshes.size(); ++i) m.meshes.push_back(importMesh(g, i));

    // Nodes: each has at most one parent and the tree has no cycles.
    m.nodes.resize(g.nodes.size());
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const tinygltf::Node& n = g.nodes[i];
        ModelNode& out = m.nodes[i];
        const std::string where = el("nodes", i);
        out.name = n.name.empty() ? "node" + std::to_string(i) : n.name;
        // Paths use '/' between names.
        std::replace(out.name.begin(), out.name.end(), '/', '_');
        readNodePose(n, out, where);
        if (n.mesh >= 0 && static_cast<std::size_t>(n.mesh) >= m.meshes.size()) fail(where, "no mesh " + std::to_string(n.mesh));
        out.mesh = n.mesh;
        for (int c : n.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= g.nodes.size()) fail(where, "no child node " + std::to_string(c));
            ModelNode& child = m.nodes[static_cast<std::size_t>(c)];
            // Catches a second parent, a child listed twice and a node that names itself. A longer
            // ring, where each node has just one parent, passes here and is found after the walk
            // below.
            if (child.parent >= 0 || static_cast<std::size_t>(c) == i) fail(where, "node " + std::to_string(c) + " has two parents");
            child.parent = static_cast<int>(i);
            out.children.push_back(c);
        }
    }
    std::vector<int> order;
    // The default scene's parentless nodes come first, in the scene's order and without repeats.
    // Parentless nodes it does not list follow in file order, so they are imported too.
    auto roots = [&]() {
        std::vector<int> r;
        std::set<int> seen;
        if (g.defaultScene >= 0 && static_cast<std::size_t>(g.defaultScene) < g.scenes.size())
            for (int n : g.scenes[static_cast<std::size_t>(g.defaultScene)].nodes)
                if (n >= 0 && static_cast<std::size_t>(n) < m.nodes.size() && m.nodes[static_cast<std::size_t>(n)].parent < 0 && seen.insert(n).second) r.push_back(n);
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].parent < 0 && !seen.count(static_cast<int>(i))) r.push_back(static_cast<int>(i));
        return r;
    };
    m.roots = roots();
    // Paths from the roots down, names made unique among siblings; a node left unvisited sits
    // on a cycle.
    std::vector<bool> visited(m.nodes.size());
    std::vector<std::pair<int, int>> stack;  // node, depth
    auto uniqueNames = [&](const std::vector<int>& siblings) {
        std::set<std::string> used;
        for (int s : siblings) {
            ModelNode& n = m.nodes[static_cast<std::size_t>(s)];
            std::string name = n.name;
            // Three siblings called "arm" become "arm", "arm (2)" and "arm (3)"; a suffix already
            // taken is skipped. With distinct siblings and no '/' inside names, each path belongs
            // to one node.
            for (int k = 2; !used.insert(name).second; ++k) name = n.name + " (" + std::to_string(k) + ")";
            n.name = name;
        }
    };
    // Names must be final before any path is built from them, so each group of siblings is settled
    // before its members are visited.
    uniqueNames(m.roots);
    // Pushed in reverse so that the stack hands the nodes out in their listed order.
    for (auto it = m.roots.rbegin(); it != m.roots.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [ni, depth] = stack.back();
        stack.pop_back();
        ModelNode& n = m.nodes[static_cast<std::size_t>(ni)];
        visited[static_cast<std::size_t>(ni)] = true;
        // A parent is popped before its children are pushed, so its path is already complete here.
        n.path = n.parent < 0 ? n.name : m.nodes[static_cast<std::size_t>(n.parent)].path + "/" + n.name;
        // Roots have depth 0, so depth 256 is still accepted and 257 fails.
        if (depth > 256) fail(el("nodes", static_cast<std::size_t>(ni)), "the node tree is deeper than 256");
        uniqueNames(n.children);
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.emplace_back(*c, depth + 1);
    }
    for (std::size_t i = 0; i < visited.size(); ++i)
        if (!visited[i]) fail(el("nodes", i), "lies on a cycle of children");

    for (std::size_t si = 0; si < g.skins.size(); ++si) {
        const tinygltf::Skin& s = g.skins[si];
        const std::string where = el("skins", si);
        ModelSkin skin;
        skin.name = s.name;
        if (s.joints.empty()) fail(where, "has no joints");
        // Joints are counted per skin, not over the whole model.
        if (s.joints.size() > 64) fail(where, "has " + std::to_string(s.joints.size()) + " joints; at most 64 are supported");
        for (int j : s.joints) {
            if (j < 0 || static_cast<std::size_t>(j) >= m.nodes.size()) fail(where, "no joint node " + std::to_string(j));
            skin.joints.push_back(j);
        }
        if (s.skeleton >= 0 && static_cast<std::size_t>(s.skeleton) >= m.nodes.size()) fail(where, "no skeleton node");
        skin.skeleton = s.skeleton;
        if (s.inverseBindMatrices >= 0) {
            AccessorReader r(g, s.inverseBindMatrices, where + ".inverseBindMatrices");
            r.need(16, "MAT4 matrices");
            // Matrices pair with joints by position, so the counts must be equal.
            if (r.count() != s.joints.size()) fail(r.where(), "needs one matrix per joint");
            for (std::size_t k = 0; k < r.count(); ++k) {
                Mat4 mat;
                for (int c = 0; c < 16; ++c) {
                    const double v = r.at(k, c);
                    if (!std::isfinite(v)) fail(r.where(), "matrix " + std::to_string(k) + " is not finite");
                    glm::value_ptr(mat)[c] = static_cast<float>(v);
                }
                // The same mirroring as for node poses, so that joint transforms and bind matrices
                // meet in one space.
                skin.inverseBind.push_back(mirror(mat));
            }
        } else {
            // glTF treats missing inverse bind matrices as identity; filling them in keeps one
            // matrix per joint.
            skin.inverseBind.assign(s.joints.size(), Mat4(1.0f));
        }
        m.skins.push_back(std::move(skin));
    }
    // A second pass over the nodes, because skins refer to nodes and can only be built after them.
    // A skin on a node without a mesh, or with an unskinned mesh, is not taken over.
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const int s = g.nodes[i].skin;
        if (s < 0) continue;
        if (static_cast<std::size_t>(s) >= m.skins.size()) fail(el("nodes", i), "no skin " + std::to_string(s));
        if (m.nodes[i].mesh < 0) continue;
        const Mesh& mesh = *m.meshes[static_cast<std::size_t>(m.nodes[i].mesh)].mesh;
        if (!mesh.skinned()) continue;
        // Checked per node, since the same mesh may be used with different skins. With 20 joints
        // the mesh may name 0 to 19, and even a joint of zero weight must be in range.
        for (const auto& js : mesh.joints)
            for (std::uint16_t j : js)
                if (j >= m.skins[static_cast<std::size_t>(s)].joints.size())
                    fail(el("nodes", i), "its mesh names joint " + std::to_string(j) + " of a skin with " +
                                             std::to_string(m.skins[static_cast<std::size_t>(s)].joints.size()));
        m.nodes[i].skin = s;
    }
    for (std::size_t i = 0; i < g.animations.size(); ++i) m.clips.push_back(importClip(g, i, m));
    return model;
}

// External files a .gltf names are read only from inside its own folder.
struct Confined {
    // Empty when a model is loaded from memory without a folder; confinedRead then refuses all
    // external files.
    fs::path base;
};

bool confinedExists(const std::string& path, void* user) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && user;
}

// Hands the path back as it is, so variables or home-folder shorthand in a file name are not
// expanded.
std::string confinedExpand(const std::string& path, void*) { return path; }

// tinygltf calls this for buffers and images stored outside the model file. Problems are appended
// to err and reported through the return value.
bool confinedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    const Confined& c = *static_cast<Confined*>(user);
    std::error_code ec;
    // Both paths are resolved first, so that ".." steps and symbolic links are gone before they
    // are compared. A path that cannot be resolved comes back empty and is refused below.
    const fs::path full = fs::weakly_canonical(path, ec);
    const fs::path base = fs::weakly_canonical(c.base, ec);
    const auto rel = full.lexically_relative(base);
    // For the folder models/car, models/car/tex/a.png gives "tex/a.png" and is read, while
    // models/b.png gives "../b.png" and is refused.
    if (c.base.empty() || rel.empty() || rel.is_absolute() || *rel.begin() == "..") {
        if (err) *err += "\"" + path + "\" lies outside the model's folder\n";
        return false;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        if (err) *err += "cannot read \"" + rel.generic_string() + "\"\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The library's callback set includes writing; importing has no use for it, so each attempt fails.
bool refuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Keeps the whole text, on one line: trailing line breaks go and inner ones become ';', so
// "a\nb\n" turns into "a;b".
std::string firstLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    std::replace(s.begin(), s.end(), '\n', ';');
    return s;
}

}  // namespace

// The first clip of that name wins; null when there is none.
std::shared_ptr<const NodeClip> Model::findClip(std::string_view name) const {
    for (const auto& c : clips)
        if (c->name == name) return c;
    return nullptr;
}

// Names are unique only among siblings, so with the same name in two branches the node that comes
// first in the file is returned. The result is an index into nodes, or -1.
int Model::findNode(std::string_view name) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// Counts each mesh once, however many nodes show it.
int Model::triangleCount() const {
    int n = 0;
    for (const ModelMesh& m : meshes) n += m.mesh->triangleCount();
    return n;
}

// Parses with tinygltf, then converts with build. Failures of either stage return null with a
// message in error that begins with name; on success error is left untouched.
std::shared_ptr<Model> Model::loadMemory(const unsigned char* data, std::size_t size, const std::string& name,
                                         const fs::path& baseDir, std::string& error) {
    // This bound also keeps the casts to unsigned below from losing bits.
    if (size > 0x7fffffffu) {
        error = name + ": the file is too large";
        return nullptr;
    }
    tinygltf::TinyGLTF loader;
    Confined confined{baseDir};
    // The loader keeps a pointer to confined, so it has to stay alive for as long as the loader
    // parses.
    loader.SetFsCallbacks({&confinedExists, &confinedExpand, &confinedRead, &refuseWrite, &confined});
    tinygltf::Model g;
    std::string err, warn;
    // Binary glTF files begin with these four bytes; anything else is tried as JSON text. The size
    // test comes first so that short input is not read past its end.
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::string base = baseDir.empty() ? std::string() : baseDir.string();
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, data, static_cast<unsigned>(size), base)
                    : loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(data), static_cast<unsigned>(size), base);
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    // Warnings do not stop an import and are not passed on.
    if (!ok) {
        error = name + ": " + (err.empty() ? "not a glTF 2.0 file" : firstLine(err));
        return nullptr;
    }
    try {
        auto model = build(g);
        model->assetPath = name;
        return model;
    } catch (const ImportError& e) {
        error = name + ": " + e.message;
    } catch (const std::exception& e) {
        error = name + ": " + e.what();
    }
    return nullptr;
}

std::shared_ptr<Model> Model::loadFile(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.generic_string();
        return nullptr;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file's folder becomes the one external files may be read from, and only its bare name
    // appears in messages and as assetPath.
    return loadMemory(bytes.data(), bytes.size(), file.filename().generic_string(), file.parent_path(), error);
}

LONGSHOT_REGISTER(ModelLoader) {
    AssetCache::instance().addLoader(typeid(Model), [](const fs::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(Model::loadFile(f, e));
    });
    // A mesh named by a model file is that model's first mesh.
    AssetCache::instance().addLoader(typeid(Mesh), [](const fs::path& f, std::string& e) -> std::shared_ptr<Asset> {
        // The whole model is imported even though one mesh is wanted. The rest is released on
        // return, while the shared pointer keeps the mesh alive.
        auto m = Model::loadFile(f, e);
        if (!m) return nullptr;
        if (m->meshes.empty()) {
            e = f.filename().generic_string() + ": the model has no mesh";
            return nullptr;
        }
        return m->meshes[0].mesh;
    });
}

}  // namespace longshot
