/*
 * Builds the primitive meshes and does the upkeep that any mesh needs: bounds, normals and a
 * consistency check. Each primitive starts in a shape function that adds vertices and triangles
 * through Builder, then goes through finish, which fixes the winding and fills in the remaining
 * fields. The shape functions can therefore emit triangles in either winding, as long as their
 * vertex normals point outwards. The finished primitives are made together on first use and shared
 * from then on.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace longshot {

namespace {

constexpr float kPi = 3.14159265358979f;

// Makes every triangle show its front (the side its vertex normals point to) counter-clockwise
// on screen. In our left-handed space that is when the edges' cross product points away from
// the normal.
void orientToNormals(Mesh& m) {
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        // Only the sign of the dot product matters, so the sum is left unnormalised.
        const Vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
        if (glm::dot(glm::cross(b - a, c - a), n) > 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
}

// Appends to positions, normals and uvs together, which keeps the three arrays equal in length as
// validate demands. The index that vertex returns is what tri and quad take; quad cuts along the
// a–c diagonal, so its corners must be given in order around the outline.
struct Builder {
    Mesh& m;
    std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) { tri(a, b, c), tri(a, c, d); }
};

// Each face has four vertices of its own, 24 in all, because a corner shared between faces could
// hold only one normal and the edges would shade as if rounded.
std::shared_ptr<Mesh> box() {
    auto m = std::make_shared<Mesh>();
    Builder b{*m};
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // u must not be parallel to n, or the cross product below would be zero and the face would
        // collapse; faces pointing up or down therefore take X instead of Y.
        const Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 w = glm::cross(n, u);
        const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::uint32_t i[4];
        // For n = (1, 0, 0), u is (0, 1, 0) and w is (0, 0, 1), so corner 0 lands at (0.5, -0.5,
        // -0.5).
        for (int k = 0; k < 4; ++k) i[k] = b.vertex(n * 0.5f + w * (0.5f * s[k][0]) + u * (0.5f * s[k][1]), n, uv[k]);
        b.quad(i[0], i[1], i[2], i[3]);
    }
    return m;
}

// Sphere (diameter 1) or capsule (radius 0.5, height 2): latitude rings, the capsule's
// hemispheres pulled apart by its straight middle. Few rings: these stand in for props.
std::shared_ptr<Mesh> round(float halfMiddle) {
    auto m = std::make_shared<Mesh>();
    Builder b{*m};
    const int slices = 12, stacks = 8;
    for (int i = 0; i <= stacks; ++i) {
        const float phi = kPi * static_cast<float>(i) / stacks;
        const float y = std::cos(phi) * 0.5f, r = std::sin(phi) * 0.5f;
        // Moving the rings leaves their normals unchanged. With halfMiddle 0.5 the poles go from y
        // = ±0.5 to ±1, which gives the height of 2.
        const float shift = i <= stacks / 2 ? halfMiddle : -halfMiddle;
        // The last column repeats the first one's positions with u = 1; without it the final slice
        // would run the texture backwards from 11/12 to 0.
        for (int j = 0; j <= slices; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / slices;
            const Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            b.vertex({r * std::cos(th), y + shift, r * std::sin(th)}, n,
                     {static_cast<float>(j) / slices, 1 - static_cast<float>(i) / stacks});
        }
    }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // A ring holds slices + 1 = 13 vertices, so c is the vertex straight below a: for i =
            // 1 and j = 2, a is 15 and c is 28.
            const auto a = static_cast<std::uint32_t>(i * (slices + 1) + j), c = a + slices + 1;
            if (i > 0) b.tri(a, c, a + 1);  // the poles' rings collapse to a point
            // The last stack ends in the bottom pole, where c and c + 1 coincide, so this triangle
            // would have no area.
            if (i < stacks - 1) b.tri(a + 1, c, c + 1);
        }
    if (halfMiddle > 0) {
        const auto base = static_cast<std::uint32_t>(m->positions.size());
        for (int j = 0; j <= slices; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / slices;
            const Vec3 n(std::cos(th), 0, std::sin(th));
            b.vertex(n * 0.5f + Vec3(0, halfMiddle, 0), n, {static_cast<float>(j) / slices, 0.75f});
            b.vertex(n * 0.5f - Vec3(0, halfMiddle, 0), n, {static_cast<float>(j) / slices, 0.25f});
        }
        for (int j = 0; j < slices; ++j) {
            // Vertices come in upper and lower pairs, so column j starts at base + 2j and the next
            // column two further on.
            const auto a = base + static_cast<std::uint32_t>(2 * j);
            b.quad(a, a + 1, a + 3, a + 2);
        }
    }
    return m;
}

// The side and the caps don't share rim vertices, since their normals differ by a right angle
// there.
std::shared_ptr<Mesh> cylinder() {
    auto m = std::make_shared<Mesh>();
    Builder b{*m};
    const int slices = 12;
    for (int j = 0; j <= slices; ++j) {
        const float th = 2 * kPi * static_cast<float>(j) / slices;
        const Vec3 n(std::cos(th), 0, std::sin(th));
        b.vertex(n * 0.5f + Vec3(0, 1, 0), n, {static_cast<float>(j) / slices, 1});
        b.vertex(n * 0.5f - Vec3(0, 1, 0), n, {static_cast<float>(j) / slices, 0});
    }
    for (int j = 0; j < slices; ++j) {
        const auto a = static_cast<std::uint32_t>(2 * j);
        b.quad(a, a + 1, a + 3, a + 2);
    }
    // side serves as both the cap's height and its normal's direction. Both caps are emitted in
    // the same order; orientToNormals later turns the bottom one's triangles over.
    for (float side : {1.0f, -1.0f}) {
        const std::uint32_t centre = b.vertex({0, side, 0}, {0, side, 0}, {0.5f, 0.5f});
        for (int j = 0; j <= slices; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / slices;
            b.vertex({0.5f * std::cos(th), side, 0.5f * std::sin(th)}, {0, side, 0},
                     {0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th)});
        }
        for (int j = 0; j < slices; ++j)
            b.tri(centre, centre + 1 + static_cast<std::uint32_t>(j), centre + 2 + static_cast<std::uint32_t>(j));
    }
    return m;
}

// half is half the edge length, so 5 gives a 10 m square. The same four corners are laid in XZ for
// the plane and in XY for the quad.
std::shared_ptr<Mesh> flat(float half, bool plane) {
    auto m = std::make_shared<Mesh>();
    Builder b{*m};
    const Vec3 n = plane ? Vec3(0, 1, 0) : Vec3(0, 0, -1);
    auto p = [&](float x, float y) { return plane ? Vec3(x, 0, y) : Vec3(x, y, 0); };
    const auto a = b.vertex(p(-half, -half), n, {0, 0}), c = b.vertex(p(half, -half), n, {1, 0});
    const auto d = b.vertex(p(half, half), n, {1, 1}), e = b.vertex(p(-half, half), n, {0, 1});
    b.quad(a, c, d, e);
    return m;
}

std::shared_ptr<Mesh> finish(std::shared_ptr<Mesh> m, const char* name, bool doubleSided) {
    m->name = name;
    m->assetPath = std::string("primitive:") + name;
    m->doubleSided = doubleSided;
    // Needs the normals and indices complete; it swaps indices but never changes their count, so
    // the single sub-mesh below covers them all.
    orientToNormals(*m);
    m->subMeshes = {SubMesh{0, static_cast<std::uint32_t>(m->indices.size()), 0}};
    m->recalculateBounds();
    return m;
}

}  // namespace

Bounds Bounds::transformed(const Mat4& m) const {
    const Vec3 c = Vec3(m * Vec4(centre(), 1.0f));
    const Vec3 e = extents();
    Vec3 r(0);
    // Takes each axis's reach from the absolute values of the matrix, which avoids transforming
    // eight corners. Extents (1, 2, 3) turned 90° about Z become (2, 1, 3).
    for (int i = 0; i < 3; ++i) r[i] = std::abs(m[0][i]) * e.x + std::abs(m[1][i]) * e.y + std::abs(m[2][i]) * e.z;
    return {c - r, c + r};
}

void Mesh::recalculateBounds() {
    // Without this an empty mesh would keep the inverted start values below, with min above max.
    if (positions.empty()) {
        bounds = {};
        return;
    }
    bounds.min = Vec3(std::numeric_limits<float>::max());
    bounds.max = Vec3(std::numeric_limits<float>::lowest());
    for (const Vec3& p : positions) {
        bounds.min = glm::min(bounds.min, p);
        bounds.max = glm::max(bounds.max, p);
    }
}

void Mesh::recalculateNormals() {
    normals.assign(positions.size(), Vec3(0));
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vec3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
        // The cross product's length is twice the triangle's area, so leaving it unnormalised lets
        // large faces weigh more in a shared vertex's normal.
        const Vec3 n = -glm::cross(b - a, c - a);  // front faces wind counter-clockwise on screen
        for (int k = 0; k < 3; ++k) normals[indices[t + static_cast<std::size_t>(k)]] += n;
    }
    for (Vec3& n : normals) {
        const float l = glm::length(n);
        // A vertex used by no face, or whose faces cancel out, has no direction to normalise and
        // gets straight up instead of a division by zero.
        n = l > 1e-12f ? n / l : Vec3(0, 1, 0);
    }
}

// Stops at the first problem and leaves error untouched when the mesh passes.
bool Mesh::validate(std::string& error) const {
    const std::size_t n = positions.size();
    auto sized = [&](std::size_t got, const char* what) {
        // An empty array means the attribute is absent, which is allowed.
        if (got == 0 || got == n) return true;
        error = std::string(what) + ": " + std::to_string(got) + " values for " + std::to_string(n) + " vertices";
        return false;
    };
    if (!sized(normals.size(), "normals") || !sized(uvs.size(), "texture coordinates") || !sized(colors.size(), "colours") ||
        !sized(joints.size(), "joints") || !sized(weights.size(), "weights"))
        return false;
    // The check above accepts one of the two being empty while the other is full; this one rejects
    // that.
    if (joints.size() != weights.size()) {
        error = "joints and weights differ in count";
        return false;
    }
    if (indices.size() % 3 != 0) {
        error = "the index count " + std::to_string(indices.size()) + " is not a whole number of triangles";
        return false;
    }
    for (std::uint32_t i : indices)
        if (i >= n) {
            error = "index " + std::to_string(i) + " is past the last of " + std::to_string(n) + " vertices";
            return false;
        }
    for (const SubMesh& s : subMeshes)
        if (s.firstIndex > indices.size() || s.indexCount > indices.size() - s.firstIndex || s.indexCount % 3 != 0) {
            error = "a sub-mesh runs past the indices";
            return false;
        }
    return true;
}

const std::shared_ptr<Mesh>& Mesh::primitive(PrimitiveMesh kind) {
    // The order must match PrimitiveMesh, whose value is the index. Callers get the shared mesh
    // itself, so changing it changes it for everyone.
    static const std::shared_ptr<Mesh> all[] = {
        finish(box(), "Box", false),           finish(round(0), "Sphere", false),     finish(round(0.5f), "Capsule", false),
        finish(cylinder(), "Cylinder", false), finish(flat(5, true), "Plane", true), finish(flat(0.5f, false), "Quad", true),
    };
    const auto i = static_cast<std::size_t>(kind);
    // A value outside the enum falls back to the box; a negative one becomes huge in the cast and
    // is caught too.
    return all[i < std::size(all) ? i : 0];
}

}  // namespace longshot
