/*
 * Keeps GPU copies of meshes, keyed by mesh address, and refreshes a copy when the mesh's revision
 * changes. A lookup through get uploads on demand, packing the vertex data into buffers and
 * building two vertex arrays over them, a full one and a slim one for depth. Before an instanced
 * draw, bindInstances points the chosen vertex array at its matrices. Entries hold their mesh
 * weakly, so GL objects outlive a dead mesh until collect or clear frees them. All of this needs
 * the GL context to be current, destruction included.
 */
#include "platform/desktop/gl_mesh_cache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "platform/desktop/gl_shaders.h"

namespace longshot {

namespace {

// The attribute pointers in upload hard-code this layout: normal at byte 0, uv at 12, colour at
// 20.
struct Attributes {
    float nx, ny, nz, u, v;
    std::uint8_t r, g, b, a;
};
struct SkinVertex {
    std::uint8_t j[4];
    std::uint8_t w[4];
};

// Rounds to the nearest step after clamping: 0.5 becomes 128, and anything from 1.0 up becomes
// 255.
std::uint8_t unorm8(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

GlMeshCache::~GlMeshCache() { clear(); }

// Names that are 0 are skipped, so a mesh never uploaded can be passed. The reset prevents a
// second delete and gives upload default values to start from.
void GlMeshCache::release(GlMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.depthVao) glDeleteVertexArrays(1, &g.depthVao);
    for (unsigned* b : {&g.positions, &g.attributes, &g.skin, &g.indices})
        if (*b) glDeleteBuffers(1, b);
    g = {};
}

// The position count decides the vertex count; shorter normal, uv or colour arrays are filled up
// with defaults. A skinned mesh must bring joints and weights for every vertex, as those are read
// without such a fallback.
void GlMeshCache::upload(const Mesh& m, GlMesh& g) {
    release(g);
    const std::size_t n = m.positions.size();
    std::vector<Attributes> attr(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0);
        const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
        const Color c = i < m.colors.size() ? m.colors[i] : Color{};
        attr[i] = {nn.x, nn.y, nn.z, uv.x, uv.y, unorm8(c.r), unorm8(c.g), unorm8(c.b), unorm8(c.a)};
    }
    glGenVertexArrays(1, &g.vao);
    glGenVertexArrays(1, &g.depthVao);
    glGenBuffers(1, &g.positions);
    glGenBuffers(1, &g.attributes);
    glGenBuffers(1, &g.indices);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g.positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(Vec3)), m.positions.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, g.attributes);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(Attributes)), attr.data(), GL_STATIC_DRAW);
    g.skinned = m.skinned();
    if (g.skinned) {
        std::vector<SkinVertex> skin(n);
        g.rigid = true;
        for (std::size_t i = 0; i < n; ++i) {
            int strongest = 0;
            for (int k = 0; k < 4; ++k) {
                skin[i].j[k] = static_cast<std::uint8_t>(std::min<int>(m.joints[i][static_cast<std::size_t>(k)], gl::kMaxBones - 1));
                skin[i].w[k] = unorm8(m.weights[i][k]);
                // Compares the rounded bytes, and a tie keeps the earlier slot. Weights 0, 0, 1, 0
                // pick slot 2, and the swap moves its 255 to the front.
                if (skin[i].w[k] > skin[i].w[strongest]) strongest = k;
            }
            // One joint with all the weight goes first, so the rigid program reads it alone.
            std::swap(skin[i].j[0], skin[i].j[strongest]);
            std::swap(skin[i].w[0], skin[i].w[strongest]);
            // A single blended vertex makes the whole mesh non-rigid.
            g.rigid = g.rigid && skin[i].w[0] == 255 && skin[i].w[1] == 0 && skin[i].w[2] == 0 && skin[i].w[3] == 0;
            // Highest joint index plus one, counting slots of zero weight too: joints 0, 3, 7, 0
            // give 8.
            for (int k = 0; k < 4; ++k) g.joints = std::max(g.joints, skin[i].j[k] + 1);
        }
        glGenBuffers(1, &g.skin);
        glBindBuffer(GL_ARRAY_BUFFER, g.skin);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(SkinVertex)), skin.data(), GL_STATIC_DRAW);
    }
    // The vertex array records the index buffer bound while it is current, and each attribute
    // pointer records the array buffer bound at that moment, so the binds must come first.
    for (unsigned vao : {g.vao, g.depthVao}) {
        glBindVertexArray(vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
        glBindBuffer(GL_ARRAY_BUFFER, g.positions);
        glEnableVertexAttribArray(gl::kPosition);
        glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
        if (vao == g.vao) {
            glBindBuffer(GL_ARRAY_BUFFER, g.attributes);
            glEnableVertexAttribArray(gl::kNormal);
            glVertexAttribPointer(gl::kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Attributes), nullptr);
            glEnableVertexAttribArray(gl::kUv);
            glVertexAttribPointer(gl::kUv, 2, GL_FLOAT, GL_FALSE, sizeof(Attributes), reinterpret_cast<void*>(3 * sizeof(float)));
            glEnableVertexAttribArray(gl::kColor);
            glVertexAttribPointer(gl::kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Attributes), reinterpret_cast<void*>(5 * sizeof(float)));
        }
        if (g.skinned) {
            glBindBuffer(GL_ARRAY_BUFFER, g.skin);
            glEnableVertexAttribArray(gl::kJoints);
            // Not normalised, so joint 7 reaches the shader as 7.0, whereas a weight byte of 255
            // arrives as 1.0.
            glVertexAttribPointer(gl::kJoints, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(SkinVertex), nullptr);
            glEnableVertexAttribArray(gl::kWeights);
            glVertexAttribPointer(gl::kWeights, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SkinVertex), reinterpret_cast<void*>(4));
        }
        // A matrix attribute takes four slots, one per column, advancing once per instance. Their
        // pointers are left to bindInstances.
        for (int c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(static_cast<GLuint>(gl::kInstance + c));
            glVertexAttribDivisor(static_cast<GLuint>(gl::kInstance + c), 1);
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.indexCount = static_cast<int>(m.indices.size());
}

// The mesh must not be null. The returned reference is good at most until collect or clear drops
// the entry.
const GlMesh& GlMeshCache::get(const std::shared_ptr<Mesh>& mesh) {
    Entry& e = entries_[mesh.get()];
    // A new mesh may be allocated at a dead one's address. The expired owner then differs from it,
    // and the impossible revision forces an upload.
    if (e.owner.lock() != mesh) {
        e.owner = mesh;
        e.revision = ~0ull;
    }
    if (e.revision != mesh->revision) {
        upload(*mesh, e.gl);
        e.revision = mesh->revision;
    }
    return e.gl;
}

// Call again whenever the buffer or offset changes, since the pointers are stored in the vertex
// array. With 64-byte matrices, instance 10 starts at byte 640 and its column 2 at 672.
void GlMeshCache::bindInstances(unsigned vao, unsigned instanceBuffer, std::size_t byteOffset) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(static_cast<GLuint>(gl::kInstance + c), 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                              reinterpret_cast<void*>(byteOffset + static_cast<std::size_t>(c) * sizeof(Vec4)));
}

void GlMeshCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            release(it->second.gl);
            // erase returns the next entry, so only the other branch advances the iterator.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlMeshCache::clear() {
    for (auto& [m, e] : entries_) release(e.gl);
    entries_.clear();
}

}  // namespace longshot
