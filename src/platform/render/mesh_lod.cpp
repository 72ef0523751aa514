// Levels of detail by vertex clustering: a grid is laid over the mesh and every vertex of a
// cell moves to one point of it, the one that best keeps the planes of the faces around it
// (their quadric error). Triangles whose corners fall in fewer than three cells vanish. Vertices
// of a cell stay apart where their normals or colours differ, so hard edges and colour borders
// survive, but they share the cell's point and joint weights, so nothing tears apart when the
// mesh bends.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/render/mesh.h"

namespace longshot {

namespace {

constexpr int kMinTriangles = 48;

struct Quadric {
    // The symmetric 4×4 matrix of the planes' squared distances: a (3×3), b (3), c.
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0;
    void addPlane(glm::dvec3 n, double d, double weight) {
        a00 += weight * n.x * n.x, a01 += weight * n.x * n.y, a02 += weight * n.x * n.z;
        a11 += weight * n.y * n.y, a12 += weight * n.y * n.z, a22 += weight * n.z * n.z;
        b0 += weight * n.x * d, b1 += weight * n.y * d, b2 += weight * n.z * d;
    }
    // The point of least error nearest to `guess`: along the directions the planes do not pin
    // down (a flat side, the line of an edge) the point stays at the guess.
    glm::dvec3 solve(glm::dvec3 guess) const {
        double a[3][3] = {{a00, a01, a02}, {a01, a11, a12}, {a02, a12, a22}};
        double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Jacobi rotations: a becomes diagonal (its eigenvalues), v holds the eigenvectors.
        for (int sweep = 0; sweep < 16; ++sweep) {
            const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
            if (off < 1e-24) break;
            for (int p = 0; p < 2; ++p)
                for (int q = p + 1; q < 3; ++q) {
                    if (std::abs(a[p][q]) < 1e-30) continue;
                    const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                    const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                    const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                    for (int k = 0; k < 3; ++k) {
                        const double akp = a[k][p], akq = a[k][q];
                        a[k][p] = c * akp - s * akq, a[k][q] = s * akp + c * akq;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const double apk = a[p][k], aqk = a[q][k];
                        a[p][k] = c * apk - s * aqk, a[q][k] = s * apk + c * aqk;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const double vkp = v[k][p], vkq = v[k][q];
                        v[k][p] = c * vkp - s * vkq, v[k][q] = s * vkp + c * vkq;
                    }
                }
        }
        const double largest = std::max({std::abs(a[0][0]), std::abs(a[1][1]), std::abs(a[2][2])});
        if (largest <= 0) return guess;
        // The residual at the guess, A·guess + b, undone along the pinned directions only.
        const glm::dvec3 r(a00 * guess.x + a01 * guess.y + a02 * guess.z + b0, a01 * guess.x + a11 * guess.y + a12 * guess.z + b1,
                           a02 * guess.x + a12 * guess.y + a22 * guess.z + b2);
        glm::dvec3 out = guess;
        for (int k = 0; k < 3; ++k) {
            const double lambda = a[k][k];
            if (std::abs(lambda) < 1e-3 * largest) continue;
            const glm::dvec3 e(v[0][k], v[1][k], v[2][k]);
            out -= e * (glm::dot(e, r) / lambda);
        }
        return out;
    }
};

struct Cell {
    Quadric q;
    glm::dvec3 sum{0};
    int members = 0;
    Vec3 low{0}, high{0};
    Vec3 point{0};
    std::vector<std::pair<std::uint16_t, float>> joints;  // summed weights per joint
};

struct OutVertex {
    Vec3 normal{0};
    Color color{0, 0, 0, 0};
    int members = 0;
    Vec2 uv{0};
    int cell = 0;
};

// 125 directions about 30° apart, and 512 colours.
std::uint32_t normalBucket(Vec3 n) {
    const float len = glm::length(n);
    if (len < 1e-6f) return 0;
    n /= len;
    auto q = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 2.0f) + 2); };
    return q(n.x) * 25 + q(n.y) * 5 + q(n.z);
}

std::uint32_t colourBucket(const Color& c) {
    auto q = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v * 7.0f), 0l, 7l)); };
    return q(c.r) << 6 | q(c.g) << 3 | q(c.b);
}

struct TriangleKey {
    std::uint32_t a, b, c;
    bool operator==(const TriangleKey& o) const { return a == o.a && b == o.b && c == o.c; }
};
struct TriangleHash {
    std::size_t operator()(const TriangleKey& k) const { return (std::size_t{k.a} * 73856093u) ^ (std::size_t{k.b} * 19349663u) ^ (std::size_t{k.c} * 83492791u); }
};

// The mesh clustered on a grid of `resolution` cells along its longest side; `error` gets the
// farthest a corner moved off the plane of a face it belonged to.
std::shared_ptr<Mesh> cluster(const Mesh& m, const Bounds& box, int resolution, float& error) {
    const Vec3 size = box.max - box.min;
    const float longest = std::max({size.x, size.y, size.z});
    if (!(longest > 0)) return nullptr;
    const float cell = longest / static_cast<float>(resolution);
    const glm::ivec3 dims = glm::max(glm::ivec3(glm::ceil(size / cell)), glm::ivec3(1));
    const std::size_t n = m.positions.size();

    std::vector<int> cellOf(n);
    std::vector<Cell> cells;
    std::unordered_map<std::uint64_t, int> cellIndex;
    cellIndex.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::ivec3 c = glm::clamp(glm::ivec3(glm::floor((m.positions[i] - box.min) / cell)), glm::ivec3(0), dims - 1);
        const std::uint64_t key = (static_cast<std::uint64_t>(c.z) * static_cast<std::uint64_t>(dims.y) + static_cast<std::uint64_t>(c.y)) *
                                      static_cast<std::uint64_t>(dims.x) +
                                  static_cast<std::uint64_t>(c.x);
        auto [it, fresh] = cellIndex.try_emplace(key, static_cast<int>(cells.size()));
        if (fresh) {
            Cell& added = cells.emplace_back();
            added.low = box.min + Vec3(c) * cell;
            added.high = added.low + Vec3(cell);
        }
        cellOf[i] = it->second;
        Cell& into = cells[static_cast<std::size_t>(it->second)];
        into.sum += glm::dvec3(m.positions[i]);
        ++into.members;
        if (m.skinned())
            for (int k = 0; k < 4; ++k) {
                const float w = m.weights[i][k];
                if (w <= 0) continue;
                const std::uint16_t j = m.joints[i][static_cast<std::size_t>(k)];
                auto found = std::find_if(into.joints.begin(), into.joints.end(), [&](auto& p) { return p.first == j; });
                if (found == into.joints.end()) into.joints.emplace_back(j, w);
                else found->second += w;
            }
    }
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::dvec3 a(m.positions[m.indices[t]]), b(m.positions[m.indices[t + 1]]), c(m.positions[m.indices[t + 2]]);
        const glm::dvec3 cross = glm::cross(b - a, c - a);
        const double area2 = glm::length(cross);
        if (area2 <= 0) continue;
        const glm::dvec3 normal = cross / area2;
        for (int k = 0; k < 3; ++k) cells[static_cast<std::size_t>(cellOf[m.indices[t + static_cast<std::size_t>(k)]])].q.addPlane(normal, -glm::dot(normal, a), area2);
    }
    for (Cell& c : cells) c.point = glm::clamp(Vec3(c.q.solve(c.sum / static_cast<double>(c.members))), c.low, c.high);
    // The error: how far a moved corner lies off the plane of a face it belonged to. Vertices
    // that slide along a flat side cost nothing; a thin part squashed flat costs its thickness.
    double worst = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::dvec3 a(m.positions[m.indices[t]]), b(m.positions[m.indices[t + 1]]), c(m.positions[m.indices[t + 2]]);
        const glm::dvec3 cross = glm::cross(b - a, c - a);
        const double area2 = glm::length(cross);
        if (area2 <= 0) continue;
        const glm::dvec3 normal = cross / area2;
        for (int k = 0; k < 3; ++k) {
            const Vec3 moved = cells[static_cast<std::size_t>(cellOf[m.indices[t + static_cast<std::size_t>(k)]])].point;
            worst = std::max(worst, std::abs(glm::dot(normal, glm::dvec3(moved) - a)));
        }
    }
    error = static_cast<float>(worst);

    // Output vertices: one per cell, normal direction and colour.
    std::unordered_map<std::uint64_t, std::uint32_t> vertexIndex;
    std::vector<OutVertex> verts;
    std::vector<std::uint32_t> vertexOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 normal = m.normals.empty() ? Vec3(0) : m.normals[i];
        const Color colour = m.colors.empty() ? Color{1, 1, 1, 1} : m.colors[i];
        const std::uint64_t key = static_cast<std::uint64_t>(cellOf[i]) << 20 | static_cast<std::uint64_t>(normalBucket(normal)) << 9 | colourBucket(colour);
        auto [it, fresh] = vertexIndex.try_emplace(key, static_cast<std::uint32_t>(verts.size()));
        if (fresh) {
            OutVertex& v = verts.emplace_back();
            v.cell = cellOf[i];
            v.uv = m.uvs.empty() ? Vec2(0) : m.uvs[i];
        }
        OutVertex& v = verts[it->second];
        v.normal += normal;
        v.color = {v.color.r + colour.r, v.color.g + colour.g, v.color.b + colour.b, v.color.a + colour.a};
        ++v.members;
        vertexOf[i] = it->second;
    }

    auto out = std::make_shared<Mesh>();
    std::vector<SubMesh> subs = m.subMeshes;
    if (subs.empty()) subs.push_back({0, static_cast<std::uint32_t>(m.indices.size()), 0});
    std::vector<std::int64_t> remap(verts.size(), -1);
    auto use = [&](std::uint32_t v) {
        if (remap[v] < 0) {
            remap[v] = static_cast<std::int64_t>(out->positions.size());
            const OutVertex& o = verts[v];
            const Cell& c = cells[static_cast<std::size_t>(o.cell)];
            out->positions.push_back(c.point);
            const float len = glm::length(o.normal);
            out->normals.push_back(len > 1e-6f ? o.normal / len : Vec3(0, 1, 0));
            if (!m.uvs.empty()) out->uvs.push_back(o.uv);
            if (!m.colors.empty()) {
                const float k = 1.0f / static_cast<float>(o.members);
                out->colors.push_back({o.color.r * k, o.color.g * k, o.color.b * k, o.color.a * k});
            }
            if (m.skinned()) {
                auto joints = c.joints;
                std::sort(joints.begin(), joints.end(), [](auto& a, auto& b) { return a.second > b.second; });
                std::array<std::uint16_t, 4> j{0, 0, 0, 0};
                Vec4 w(0);
                float total = 0;
                for (std::size_t k = 0; k < std::min<std::size_t>(4, joints.size()); ++k) total += joints[k].second;
                for (std::size_t k = 0; k < std::min<std::size_t>(4, joints.size()); ++k) {
                    j[k] = joints[k].first;
                    w[static_cast<int>(k)] = total > 0 ? joints[k].second / total : 0.0f;
                }
                if (total <= 0) w = Vec4(1, 0, 0, 0);
                out->joints.push_back(j);
                out->weights.push_back(w);
            }
        }
        return static_cast<std::uint32_t>(remap[v]);
    };
    std::unordered_set<TriangleKey, TriangleHash> seen;
    for (const SubMesh& s : subs) {
        SubMesh o{static_cast<std::uint32_t>(out->indices.size()), 0, s.material};
        seen.clear();
        for (std::uint32_t t = s.firstIndex; t + 2 < s.firstIndex + s.indexCount; t += 3) {
            const std::uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
            if (cellOf[i0] == cellOf[i1] || cellOf[i1] == cellOf[i2] || cellOf[i0] == cellOf[i2]) continue;
            const Vec3 pa = cells[static_cast<std::size_t>(cellOf[i0])].point, pb = cells[static_cast<std::size_t>(cellOf[i1])].point,
                       pc = cells[static_cast<std::size_t>(cellOf[i2])].point;
            const Vec3 moved = glm::cross(pb - pa, pc - pa);
            const Vec3 was = glm::cross(m.positions[i1] - m.positions[i0], m.positions[i2] - m.positions[i0]);
            // Slivers and faces that turned over would only draw wrong.
            if (glm::length(moved) < 1e-6f * cell * cell || glm::dot(moved, was) <= 0) continue;
            std::uint32_t v[3] = {vertexOf[i0], vertexOf[i1], vertexOf[i2]};
            std::rotate(v, std::min_element(v, v + 3), v + 3);
            if (!seen.insert({v[0], v[1], v[2]}).second) continue;
            out->indices.insert(out->indices.end(), {use(vertexOf[i0]), use(vertexOf[i1]), use(vertexOf[i2])});
        }
        o.indexCount = static_cast<std::uint32_t>(out->indices.size()) - o.firstIndex;
        if (o.indexCount > 0) out->subMeshes.push_back(o);
    }
    if (out->indices.empty()) return nullptr;
    out->name = m.name;
    out->doubleSided = m.doubleSided;
    out->bounds = m.bounds;
    return out;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::simplified(const Mesh& source, float ratio, float& error) {
    if (source.positions.empty() || source.indices.size() < 3) return nullptr;
    Bounds box{source.positions[0], source.positions[0]};
    for (const Vec3& p : source.positions) box.min = glm::min(box.min, p), box.max = glm::max(box.max, p);
    const auto target = static_cast<std::size_t>(std::max(1.0f, ratio * static_cast<float>(source.triangleCount())));
    // From fine to coarse: the first grid that gets down to the target.
    for (int resolution : {128, 96, 64, 48, 40, 32, 24, 20, 16, 12, 10, 8, 6, 4}) {
        float worst = 0;
        auto m = cluster(source, box, resolution, worst);
        if (!m) return nullptr;  // nothing left: coarser grids keep even less
        if (static_cast<std::size_t>(m->triangleCount()) <= target) {
            error = worst;
            m->name = source.name + " (" + std::to_string(m->triangleCount()) + " triangles)";
            m->assetPath = source.assetPath;
            return m;
        }
    }
    return nullptr;
}

void Mesh::buildLods(int levels) {
    lods.clear();
    lodRevision = revision;
    if (triangleCount() < kMinTriangles) return;
    float ratio = 0.5f;
    for (int level = 0; level < levels; ++level, ratio *= 0.5f) {
        float error = 0;
        auto m = simplified(*this, ratio, error);
        // A stand-in that saves little is not worth the switch.
        if (!m || (!lods.empty() && m->triangleCount() * 4 > lods.back().mesh->triangleCount() * 3)) break;
        lods.push_back({std::move(m), error});
    }
}

const std::shared_ptr<Mesh>* Mesh::levelOfDetail(float pixelsPerMetre, float maxPixels) const {
    if (lodRevision != revision) return nullptr;
    for (auto it = lods.rbegin(); it != lods.rend(); ++it)
        if (it->error * pixelsPerMetre <= maxPixels) return &it->mesh;
    return nullptr;
}

}  // namespace longshot
