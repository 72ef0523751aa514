/*
 * Turns simple solids into flat-shaded triangles and does the node arithmetic that a model needs.
 * The solid shapes work out corner points and pass them to polygonOut, which turns the winding
 * outwards and hands over to polygon; a panel goes to polygon directly, since its own edges define
 * its front. Vertices are stored in polygon alone, with the transform, colour, joint and glow flag
 * set on the builder at that moment. Those settings persist between calls, so set them before
 * drawing a part.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

namespace modelgen {

namespace {
constexpr float kTau = 6.28318530717958647692f;
}

vec4 rgb(std::uint32_t hex, float alpha) {
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

vec4 shade(vec4 c, float f) { return {glm::min(vec3(c) * f, vec3(1.0f)), c.a}; }

// Adding 0.0f turns a negative zero into a positive one: -0.00001 on the default grid rounds to
// -0, whose bytes differ from those of 0.
float snap(float v, float step) { return std::round(v / step) * step + 0.0f; }
vec3 snap(vec3 v, float step) { return {snap(v.x, step), snap(v.y, step), snap(v.z, step)}; }

int Model::addNode(const std::string& n, int parent, vec3 t, quat r) {
    Node node;
    node.name = n;
    node.parent = parent;
    node.translation = t;
    node.rotation = r;
    nodes.push_back(node);
    return static_cast<int>(nodes.size()) - 1;
}

int Model::findNode(const std::string& n) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == n) return static_cast<int>(i);
    throw std::runtime_error(name + ": no node " + n);
}

// Climbs from the node to its root and multiplies each parent's matrix on the left, which leaves
// the root's transform applied last. The parent links must not form a loop; a node of -1 gives the
// identity.
mat4 Model::restWorld(int node) const {
    mat4 m(1);
    for (int i = node; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
        const Node& n = nodes[static_cast<std::size_t>(i)];
        m = glm::translate(mat4(1), n.translation) * glm::mat4_cast(n.rotation) * m;
    }
    return m;
}

void MeshBuilder::polygon(const std::vector<vec3>& points) {
    if (points.size() < 3) return;
    // Points are transformed and snapped first, so that the normal fits the positions that get
    // stored.
    std::vector<vec3> p;
    p.reserve(points.size());
    for (vec3 q : points) p.push_back(snap(vec3(transform * vec4(q, 1))));
    // Newell's normal: robust for slightly non-planar quads.
    vec3 n(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const vec3 a = p[i], b = p[(i + 1) % p.size()];
        n += vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    if (glm::length(n) < 1e-9f) return;  // degenerate face: nothing to see
    n = snap(glm::normalize(n), 1.0f / 16384.0f);
    const auto base = static_cast<std::uint16_t>(mesh_.positions.size());
    // At most 65535 vertices keeps the highest index at 65534, since glTF reserves 65535 in 16-bit
    // indices. The check runs before the first push, so a throw leaves the mesh as it was.
    if (mesh_.positions.size() + p.size() > 65535) throw std::runtime_error("mesh has too many vertices");
    for (vec3 q : p) {
        mesh_.positions.push_back(q);
        mesh_.normals.push_back(n);
        mesh_.colors.push_back(color);
        // Joints must stay parallel to the positions: a mesh either sets a joint before its first
        // face or leaves it at -1 throughout.
        if (joint >= 0) mesh_.joints.push_back(static_cast<std::uint8_t>(joint));
    }
    std::vector<std::uint16_t>& out = glow ? mesh_.glowIndices : mesh_.indices;
    // Four points give the triangles 0-1-2 and 0-2-3, which suits convex outlines.
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        out.push_back(base);
        out.push_back(static_cast<std::uint16_t>(base + i));
        out.push_back(static_cast<std::uint16_t>(base + i + 1));
    }
}

void MeshBuilder::polygonOut(std::vector<vec3> points, vec3 inside) {
    if (points.size() < 3) return;
    vec3 centre(0);
    for (vec3 q : points) centre += q;
    centre /= static_cast<float>(points.size());
    // The first three points decide the facing, so they must not lie on one line. The turn is
    // settled before the builder's transform applies; a mirroring transform would therefore flip
    // faces inwards.
    const vec3 n = glm::cross(points[1] - points[0], points[2] - points[0]);
    if (glm::dot(n, centre - inside) < 0) std::reverse(points.begin(), points.end());
    polygon(points);
}

void MeshBuilder::box(vec3 c, vec3 s) {
    const vec3 h = s * 0.5f;
    auto P = [&](float x, float y, float z) { return c + vec3(x * h.x, y * h.y, z * h.z); };
    polygonOut({P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1)}, c);
    polygonOut({P(-1, -1, -1), P(-1, 1, -1), P(-1, 1, 1), P(-1, -1, 1)}, c);
    polygonOut({P(-1, 1, -1), P(1, 1, -1), P(1, 1, 1), P(-1, 1, 1)}, c);
    polygonOut({P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1)}, c);
    polygonOut({P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1)}, c);
    polygonOut({P(-1, -1, -1), P(1, -1, -1), P(1, 1, -1), P(-1, 1, -1)}, c);
}

void MeshBuilder::taperedBox(vec3 base, vec2 size, vec2 top, float height, vec3 shift) {
    const vec3 t = base + vec3(0, height, 0) + shift;
    const vec3 inside = (base + t) * 0.5f;
    auto B = [&](float x, float z) { return base + vec3(x * size.x * 0.5f, 0, z * size.y * 0.5f); };
    auto T = [&](float x, float z) { return t + vec3(x * top.x * 0.5f, 0, z * top.y * 0.5f); };
    polygonOut({B(-1, -1), B(1, -1), B(1, 1), B(-1, 1)}, inside);
    polygonOut({T(-1, -1), T(1, -1), T(1, 1), T(-1, 1)}, inside);
    polygonOut({B(-1, -1), B(1, -1), T(1, -1), T(-1, -1)}, inside);
    polygonOut({B(1, -1), B(1, 1), T(1, 1), T(1, -1)}, inside);
    polygonOut({B(1, 1), B(-1, 1), T(-1, 1), T(1, 1)}, inside);
    polygonOut({B(-1, 1), B(-1, -1), T(-1, -1), T(-1, 1)}, inside);
}

namespace {
void basis(vec3 axis, vec3& u, vec3& v) {
    const vec3 a = glm::normalize(axis);
    // An axis close to vertical would make the cross product with Y almost vanish, so X takes over
    // from 0.9 upwards. The axis itself must not have zero length.
    const vec3 ref = std::abs(a.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    u = glm::normalize(glm::cross(ref, a));
    v = glm::cross(a, u);
}
}  // namespace

void MeshBuilder::prism(vec3 a, vec3 b, float ra, float rb, int sides, float phase) {
    vec3 u, v;
    basis(b - a, u, v);
    const vec3 inside = (a + b) * 0.5f;
    std::vector<vec3> ringA, ringB;
    for (int i = 0; i < sides; ++i) {
        const float ang = phase + kTau * static_cast<float>(i) / static_cast<float>(sides);
        const vec3 d = u * std::cos(ang) + v * std::sin(ang);
        ringA.push_back(a + d * ra);
        ringB.push_back(b + d * rb);
    }
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        polygonOut({ringA[i], ringA[j], ringB[j], ringB[i]}, inside);
    }
    polygonOut(ringA, inside);
    polygonOut(ringB, inside);
}

void MeshBuilder::cone(vec3 base, vec3 tip, float radius, int sides) {
    vec3 u, v;
    basis(tip - base, u, v);
    const vec3 inside = base + (tip - base) * 0.25f;
    std::vector<vec3> ring;
    for (int i = 0; i < sides; ++i) {
        const float ang = kTau * static_cast<float>(i) / static_cast<float>(sides);
        ring.push_back(base + (u * std::cos(ang) + v * std::sin(ang)) * radius);
    }
    for (int i = 0; i < sides; ++i) polygonOut({ring[i], ring[(i + 1) % sides], tip}, inside);
    polygonOut(ring, inside);
}

void MeshBuilder::sphere(vec3 c, vec3 r, int segments, int rings) {
    auto P = [&](int ring, int seg) {
        const float th = 3.14159265f * static_cast<float>(ring) / static_cast<float>(rings);
        const float ph = kTau * static_cast<float>(seg) / static_cast<float>(segments);
        return c + vec3(std::sin(th) * std::cos(ph) * r.x, std::cos(th) * r.y, std::sin(th) * std::sin(ph) * r.z);
    };
    // The poles use triangles because a quad there would start with two coinciding points, from
    // which polygonOut can't tell a facing. With the defaults, 6 segments and 4 rings, this makes
    // 12 triangles and 12 quads. At least 2 rings are needed to close the shape.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            if (i == 0) polygonOut({P(0, 0), P(1, j), P(1, j + 1)}, c);
            else if (i == rings - 1) polygonOut({P(i, j), P(i, j + 1), P(rings, 0)}, c);
            else polygonOut({P(i, j), P(i, j + 1), P(i + 1, j + 1), P(i + 1, j)}, c);
        }
}

void MeshBuilder::roof(vec3 base, float length, float width, float height) {
    const float hl = length * 0.5f, hw = width * 0.5f;
    const vec3 a0 = base + vec3(-hl, 0, -hw), a1 = base + vec3(-hl, 0, hw), a2 = base + vec3(-hl, height, 0);
    const vec3 b0 = base + vec3(hl, 0, -hw), b1 = base + vec3(hl, 0, hw), b2 = base + vec3(hl, height, 0);
    const vec3 inside = base + vec3(0, height * 0.3f, 0);
    polygonOut({a0, a1, a2}, inside);
    polygonOut({b0, b1, b2}, inside);
    polygonOut({a0, b0, b2, a2}, inside);
    polygonOut({a1, b1, b2, a2}, inside);
    polygonOut({a0, b0, b1, a1}, inside);
}

void MeshBuilder::panel(vec3 c, vec3 right, vec3 up) {
    // The half extents are right and up, so (1,0,0) and (0,1,0) give a 2 by 2 quad whose front
    // looks towards +Z, their cross product.
    polygon({c - right - up, c + right - up, c + right + up, c - right + up});
}

}  // namespace modelgen
