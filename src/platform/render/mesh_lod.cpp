// Levels of detail by edge collapse: the mesh's corners are joined by position, and the edge
// whose collapse strays least from the planes of the faces around it (their quadric error) goes
// first, again and again, until the triangle count is down to the target. A collapse that would
// turn a face over is refused. Corners that meet at one point stay apart where their normals or
// colours differ, so flat shading, hard edges and colour borders survive; they share the point's
// joint weights, so nothing tears apart when the mesh bends.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "platform/render/mesh.h"

namespace longshot {

namespace {

constexpr int kMinTriangles = 48;
// Meshes this large are terrain or scenery built for one view, not props seen from afar; and a
// point with this many faces around it (a fan, a broken file) is left where it is, so the work
// stays in proportion to the mesh.
constexpr int kMaxTriangles = 65536;
constexpr std::size_t kMaxFacesAtPoint = 512;

struct Quadric {
    // The symmetric 4×4 matrix of the summed squared distances to planes.
    double a00 = 0, a01 = 0, a02 = 0, a03 = 0, a11 = 0, a12 = 0, a13 = 0, a22 = 0, a23 = 0, a33 = 0;
    void addPlane(const glm::dvec3& n, double d, double w) {
        a00 += w * n.x * n.x, a01 += w * n.x * n.y, a02 += w * n.x * n.z, a03 += w * n.x * d;
        a11 += w * n.y * n.y, a12 += w * n.y * n.z, a13 += w * n.y * d;
        a22 += w * n.z * n.z, a23 += w * n.z * d, a33 += w * d * d;
    }
    Quadric& operator+=(const Quadric& o) {
        a00 += o.a00, a01 += o.a01, a02 += o.a02, a03 += o.a03, a11 += o.a11, a12 += o.a12, a13 += o.a13;
        a22 += o.a22, a23 += o.a23, a33 += o.a33;
        return *this;
    }
    double error(const glm::dvec3& p) const {
        return a00 * p.x * p.x + 2 * a01 * p.x * p.y + 2 * a02 * p.x * p.z + 2 * a03 * p.x + a11 * p.y * p.y + 2 * a12 * p.y * p.z +
               2 * a13 * p.y + a22 * p.z * p.z + 2 * a23 * p.z + a33;
    }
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
    std::size_t operator()(const TriangleKey& k) const {
        return (std::size_t{k.a} * 73856093u) ^ (std::size_t{k.b} * 19349663u) ^ (std::size_t{k.c} * 83492791u);
    }
};

// The distance from p to the triangle abc (closest point by the triangle's regions).
float distanceToTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return glm::length(ap);
    const Vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return glm::length(bp);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return glm::length(p - (a + ab * (d1 / (d1 - d3))));
    const Vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return glm::length(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return glm::length(p - (a + ac * (d2 / (d2 - d6))));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return glm::length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    const float denom = 1.0f / (va + vb + vc);
    if (!std::isfinite(denom)) return glm::length(ap);  // a sliver: its corner will do
    return glm::length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

using Weights = std::vector<std::pair<std::uint16_t, float>>;  // summed weight per joint

// The state of one simplification: points (corners joined by position), the faces on them.
struct Collapser {
    const Mesh& m;
    std::vector<int> pointOf;               // corner → point
    std::vector<glm::dvec3> position;       // per point
    std::vector<Quadric> quadric;           // per point
    std::vector<int> parent;                // points merged away lead to the one they joined
    std::vector<int> version;               // bumped when a point moves
    std::vector<std::vector<int>> faces;    // per point: the faces on it (some may be gone)
    std::vector<std::array<int, 3>> face;   // per face: its points
    std::vector<char> alive;                // per face
    std::vector<Weights> weights;           // per point, skinned meshes only
    int liveFaces = 0;
    double scale = 1;                       // the mesh's size, for the skin penalty

    struct Candidate {
        double cost;
        int a, b, va, vb;
        glm::dvec3 to;
        bool operator>(const Candidate& o) const { return cost > o.cost; }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;

    explicit Collapser(const Mesh& mesh) : m(mesh) {
        const std::size_t n = m.positions.size();
        pointOf.resize(n);
        std::unordered_map<std::uint64_t, int> byPosition;
        byPosition.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 p = m.positions[i];
            std::uint32_t bits[3];
            std::memcpy(bits, &p, sizeof bits);
            const std::uint64_t key = (std::uint64_t{bits[0]} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{bits[1]} * 0xC2B2AE3D27D4EB4Full) ^
                                      (std::uint64_t{bits[2]} * 0x165667B19E3779F9ull);
            auto [it, fresh] = byPosition.try_emplace(key, static_cast<int>(position.size()));
            if (fresh || glm::dvec3(p) != position[static_cast<std::size_t>(it->second)]) {
                if (!fresh) it->second = static_cast<int>(position.size());  // a hash clash: a point of its own
                position.emplace_back(p);
            }
            pointOf[i] = it->second;
        }
        const std::size_t points = position.size();
        quadric.resize(points);
        parent.resize(points);
        version.assign(points, 0);
        faces.resize(points);
        for (std::size_t p = 0; p < points; ++p) parent[p] = static_cast<int>(p);
        if (m.skinned()) {
            weights.resize(points);
            for (std::size_t i = 0; i < n; ++i) {
                Weights& w = weights[static_cast<std::size_t>(pointOf[i])];
                if (!w.empty()) continue;  // corners at one point share their weights
                for (int k = 0; k < 4; ++k)
                    if (m.weights[i][k] > 0) w.emplace_back(m.joints[i][static_cast<std::size_t>(k)], m.weights[i][k]);
            }
        }
        Vec3 lo = m.positions.empty() ? Vec3(0) : m.positions[0], hi = lo;
        for (const Vec3& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
        scale = std::max(1e-6, static_cast<double>(glm::length(hi - lo)));

        // Faces and their planes; an edge with one face (an open border) gets a plane across it,
        // so borders keep their outline.
        std::unordered_map<std::uint64_t, int> edgeUse;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const std::array<int, 3> f{pointOf[m.indices[t]], pointOf[m.indices[t + 1]], pointOf[m.indices[t + 2]]};
            face.push_back(f);
            const bool degenerate = f[0] == f[1] || f[1] == f[2] || f[0] == f[2];
            alive.push_back(degenerate ? 0 : 1);
            if (degenerate) continue;
            ++liveFaces;
            const int id = static_cast<int>(face.size() - 1);
            for (int p : f) faces[static_cast<std::size_t>(p)].push_back(id);
            const glm::dvec3 cross = glm::cross(position[f[1]] - position[f[0]], position[f[2]] - position[f[0]]);
            const double area2 = glm::length(cross);
            if (area2 <= 0) continue;
            const glm::dvec3 normal = cross / area2;
            Quadric q;
            q.addPlane(normal, -glm::dot(normal, position[f[0]]), area2);
            for (int p : f) quadric[static_cast<std::size_t>(p)] += q;
            for (int k = 0; k < 3; ++k) ++edgeUse[edgeKey(f[k], f[(k + 1) % 3])];
        }
        for (std::size_t id = 0; id < face.size(); ++id) {
            if (!alive[id]) continue;
            const auto& f = face[id];
            const glm::dvec3 normal = glm::normalize(glm::cross(position[f[1]] - position[f[0]], position[f[2]] - position[f[0]]));
            if (!std::isfinite(normal.x)) continue;
            for (int k = 0; k < 3; ++k) {
                const int a = f[k], b = f[(k + 1) % 3];
                if (edgeUse[edgeKey(a, b)] != 1) continue;
                const glm::dvec3 along = position[b] - position[a];
                const glm::dvec3 across = glm::cross(along, normal);
                const double len = glm::length(across);
                if (len <= 0) continue;
                Quadric q;
                q.addPlane(across / len, -glm::dot(across / len, position[a]), 10 * glm::dot(along, along));
                quadric[static_cast<std::size_t>(a)] += q;
                quadric[static_cast<std::size_t>(b)] += q;
            }
        }
        for (std::size_t id = 0; id < face.size(); ++id) {
            if (!alive[id]) continue;
            for (int k = 0; k < 3; ++k) {
                const int a = face[id][k], b = face[id][(k + 1) % 3];
                if (a < b) push(a, b);
            }
        }
    }

    static std::uint64_t edgeKey(int a, int b) {
        if (a > b) std::swap(a, b);
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
    }
    int find(int p) {
        while (parent[static_cast<std::size_t>(p)] != p) p = parent[static_cast<std::size_t>(p)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(p)])];
        return p;
    }
    double skinPenalty(int a, int b) const {
        if (weights.empty()) return 0;
        // Joining points that follow different joints would stretch the stand-in when it bends.
        double differ = 0;
        auto weightOf = [](const Weights& w, std::uint16_t j) {
            for (auto& [joint, v] : w)
                if (joint == j) return static_cast<double>(v);
            return 0.0;
        };
        for (auto& [j, v] : weights[static_cast<std::size_t>(a)]) differ += std::abs(v - weightOf(weights[static_cast<std::size_t>(b)], j));
        for (auto& [j, v] : weights[static_cast<std::size_t>(b)])
            if (weightOf(weights[static_cast<std::size_t>(a)], j) == 0) differ += v;
        const double len = glm::length(position[static_cast<std::size_t>(a)] - position[static_cast<std::size_t>(b)]);
        return differ * len * len * scale * 0.05;
    }
    void push(int a, int b) {
        Quadric q = quadric[static_cast<std::size_t>(a)];
        q += quadric[static_cast<std::size_t>(b)];
        // The better end of the edge or its middle: the points stay on the surface's corners.
        const glm::dvec3 pa = position[static_cast<std::size_t>(a)], pb = position[static_cast<std::size_t>(b)];
        Candidate best{std::numeric_limits<double>::infinity(), a, b, version[static_cast<std::size_t>(a)], version[static_cast<std::size_t>(b)], pa};
        for (const glm::dvec3& to : {pa, pb, (pa + pb) * 0.5}) {
            const double e = std::max(0.0, q.error(to));
            if (e < best.cost) best.cost = e, best.to = to;
        }
        best.cost += skinPenalty(a, b);
        queue.push(best);
    }
    // Whether moving points a and b to `to` keeps every face around them facing its way.
    bool keepsFacing(int a, int b, const glm::dvec3& to) {
        for (int p : {a, b})
            for (int id : faces[static_cast<std::size_t>(p)]) {
                if (!alive[static_cast<std::size_t>(id)]) continue;
                std::array<int, 3> f = face[static_cast<std::size_t>(id)];
                for (int& c : f) c = find(c);
                const bool shared = (f[0] == a || f[1] == a || f[2] == a) && (f[0] == b || f[1] == b || f[2] == b);
                if (shared) continue;  // it goes away
                glm::dvec3 before[3], after[3];
                for (int k = 0; k < 3; ++k) {
                    before[k] = position[static_cast<std::size_t>(f[k])];
                    after[k] = f[k] == a || f[k] == b ? to : before[k];
                }
                const glm::dvec3 n0 = glm::cross(before[1] - before[0], before[2] - before[0]);
                const glm::dvec3 n1 = glm::cross(after[1] - after[0], after[2] - after[0]);
                if (glm::dot(n0, n1) <= 0.2 * glm::length(n0) * glm::length(n1)) return false;
            }
        return true;
    }
    void collapse(int a, int b, const glm::dvec3& to) {
        // b joins a, at `to`.
        if (!weights.empty()) {
            const glm::dvec3 pa = position[static_cast<std::size_t>(a)], pb = position[static_cast<std::size_t>(b)];
            if (to == pb) weights[static_cast<std::size_t>(a)] = weights[static_cast<std::size_t>(b)];
            else if (to != pa) {
                Weights mixed = weights[static_cast<std::size_t>(a)];
                for (auto& [j, v] : mixed) v *= 0.5f;
                for (const auto& jw : weights[static_cast<std::size_t>(b)]) {
                    auto it = std::find_if(mixed.begin(), mixed.end(), [&](auto& e) { return e.first == jw.first; });
                    if (it == mixed.end()) mixed.emplace_back(jw.first, jw.second * 0.5f);
                    else it->second += jw.second * 0.5f;
                }
                weights[static_cast<std::size_t>(a)] = std::move(mixed);
            }
        }
        parent[static_cast<std::size_t>(b)] = a;
        position[static_cast<std::size_t>(a)] = to;
        quadric[static_cast<std::size_t>(a)] += quadric[static_cast<std::size_t>(b)];
        ++version[static_cast<std::size_t>(a)];
        ++version[static_cast<std::size_t>(b)];
        auto& list = faces[static_cast<std::size_t>(a)];
        list.insert(list.end(), faces[static_cast<std::size_t>(b)].begin(), faces[static_cast<std::size_t>(b)].end());
        faces[static_cast<std::size_t>(b)].clear();
        // Faces that now have two corners at one point are gone; the rest are kept once.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        std::vector<int> kept;
        std::unordered_set<int> neighbours;
        for (int id : list) {
            if (!alive[static_cast<std::size_t>(id)]) continue;
            auto& f = face[static_cast<std::size_t>(id)];
            for (int& c : f) c = find(c);
            if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) {
                alive[static_cast<std::size_t>(id)] = 0;
                --liveFaces;
                continue;
            }
            kept.push_back(id);
            for (int c : f)
                if (c != a) neighbours.insert(c);
        }
        list = std::move(kept);
        for (int c : neighbours) push(std::min(a, c), std::max(a, c));
    }

    void run(int target) {
        while (liveFaces > target && !queue.empty()) {
            Candidate c = queue.top();
            queue.pop();
            if (find(c.a) != c.a || find(c.b) != c.b || version[static_cast<std::size_t>(c.a)] != c.va ||
                version[static_cast<std::size_t>(c.b)] != c.vb)
                continue;  // stale
            if (faces[static_cast<std::size_t>(c.a)].size() + faces[static_cast<std::size_t>(c.b)].size() > kMaxFacesAtPoint) continue;
            if (!keepsFacing(c.a, c.b, c.to)) continue;
            collapse(c.a, c.b, c.to);
        }
    }
};

}  // namespace

std::shared_ptr<Mesh> Mesh::simplified(const Mesh& m, float ratio, float& error) {
    if (m.positions.empty() || m.indices.size() < 3) return nullptr;
    Collapser c(m);
    const int target = std::max(1, static_cast<int>(ratio * static_cast<float>(m.triangleCount())));
    c.run(target);
    // Nothing left, or stuck where a fifth of the triangles is not even saved.
    if (c.liveFaces <= 0 || c.liveFaces * 5 > m.triangleCount() * 4) return nullptr;


    // Output vertices: one per point, normal direction and colour.
    struct OutVertex {
        Vec3 normal{0};
        Color color{0, 0, 0, 0};
        int members = 0;
        Vec2 uv{0};
        int point = 0;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> vertexIndex;
    std::vector<OutVertex> verts;
    const std::size_t n = m.positions.size();
    std::vector<std::uint32_t> vertexOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int point = c.find(c.pointOf[i]);
        const Vec3 normal = m.normals.empty() ? Vec3(0) : m.normals[i];
        const Color colour = m.colors.empty() ? Color{1, 1, 1, 1} : m.colors[i];
        const std::uint64_t key = static_cast<std::uint64_t>(point) << 20 | static_cast<std::uint64_t>(normalBucket(normal)) << 9 | colourBucket(colour);
        auto [it, fresh] = vertexIndex.try_emplace(key, static_cast<std::uint32_t>(verts.size()));
        if (fresh) {
            OutVertex& v = verts.emplace_back();
            v.point = point;
            v.uv = m.uvs.empty() ? Vec2(0) : m.uvs[i];
        }
        OutVertex& v = verts[it->second];
        v.normal += normal;
        v.color = {v.color.r + colour.r, v.color.g + colour.g, v.color.b + colour.b, v.color.a + colour.a};
        ++v.members;
        vertexOf[i] = it->second;
    }

    auto out = std::make_shared<Mesh>();
    std::vector<std::int64_t> remap(verts.size(), -1);
    auto use = [&](std::uint32_t v) {
        if (remap[v] < 0) {
            remap[v] = static_cast<std::int64_t>(out->positions.size());
            const OutVertex& o = verts[v];
            out->positions.emplace_back(c.position[static_cast<std::size_t>(o.point)]);
            const float len = glm::length(o.normal);
            out->normals.push_back(len > 1e-6f ? o.normal / len : Vec3(0, 1, 0));
            if (!m.uvs.empty()) out->uvs.push_back(o.uv);
            if (!m.colors.empty()) {
                const float k = 1.0f / static_cast<float>(o.members);
                out->colors.push_back({o.color.r * k, o.color.g * k, o.color.b * k, o.color.a * k});
            }
            if (m.skinned()) {
                auto joints = c.weights[static_cast<std::size_t>(o.point)];
                std::sort(joints.begin(), joints.end(), [](auto& a, auto& b) { return a.second > b.second; });
                std::array<std::uint16_t, 4> j{0, 0, 0, 0};
                Vec4 w(0);
                float total = 0;
                const std::size_t used = std::min<std::size_t>(4, joints.size());
                for (std::size_t k = 0; k < used; ++k) total += joints[k].second;
                for (std::size_t k = 0; k < used; ++k) {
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
    std::vector<SubMesh> subs = m.subMeshes;
    if (subs.empty()) subs.push_back({0, static_cast<std::uint32_t>(m.indices.size()), 0});
    std::unordered_set<TriangleKey, TriangleHash> seen;
    for (const SubMesh& s : subs) {
        SubMesh o{static_cast<std::uint32_t>(out->indices.size()), 0, s.material};
        seen.clear();
        for (std::uint32_t t = s.firstIndex; t + 2 < s.firstIndex + s.indexCount; t += 3) {
            if (!c.alive[t / 3]) continue;
            std::uint32_t v[3] = {vertexOf[m.indices[t]], vertexOf[m.indices[t + 1]], vertexOf[m.indices[t + 2]]};
            const std::uint32_t corners[3] = {v[0], v[1], v[2]};
            std::rotate(v, std::min_element(v, v + 3), v + 3);
            if (!seen.insert({v[0], v[1], v[2]}).second) continue;
            out->indices.insert(out->indices.end(), {use(corners[0]), use(corners[1]), use(corners[2])});
        }
        o.indexCount = static_cast<std::uint32_t>(out->indices.size()) - o.firstIndex;
        if (o.indexCount > 0) out->subMeshes.push_back(o);
    }
    if (out->indices.empty()) return nullptr;
    // The error, both ways: how far a moved corner lies off the plane of a face it belonged to
    // (points that slide along a flat side cost nothing, a thin part squashed flat costs its
    // thickness), and how far the mesh's own corners lie from the stand-in (a small part that
    // vanished costs its size).
    double worst = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::dvec3 a(m.positions[m.indices[t]]), b(m.positions[m.indices[t + 1]]), cc(m.positions[m.indices[t + 2]]);
        const glm::dvec3 cross = glm::cross(b - a, cc - a);
        const double area2 = glm::length(cross);
        if (area2 <= 0) continue;
        const glm::dvec3 normal = cross / area2;
        for (int k = 0; k < 3; ++k) {
            const glm::dvec3 moved = c.position[static_cast<std::size_t>(c.find(c.pointOf[m.indices[t + static_cast<std::size_t>(k)]]))];
            worst = std::max(worst, std::abs(glm::dot(normal, moved - a)));
        }
    }
    // Every corner of a small mesh; an even spread of a large one's.
    const std::size_t step = std::max<std::size_t>(1, m.positions.size() * static_cast<std::size_t>(out->triangleCount()) / 4'000'000);
    for (std::size_t i = 0; i < m.positions.size(); i += step) {
        const Vec3 p = m.positions[i];
        float nearest = std::numeric_limits<float>::infinity();
        for (std::size_t t = 0; t + 2 < out->indices.size() && nearest > 0; t += 3)
            nearest = std::min(nearest, distanceToTriangle(p, out->positions[out->indices[t]], out->positions[out->indices[t + 1]],
                                                           out->positions[out->indices[t + 2]]));
        worst = std::max(worst, static_cast<double>(nearest));
    }
    error = static_cast<float>(worst);
    out->name = m.name + " (" + std::to_string(out->triangleCount()) + " triangles)";
    out->assetPath = m.assetPath;
    out->doubleSided = m.doubleSided;
    out->bounds = m.bounds;
    return out;
}

void Mesh::buildLods() {
    lods.clear();
    lodRevision = revision;
    if (triangleCount() < kMinTriangles || triangleCount() > kMaxTriangles) return;
    // A first light step, where only the smallest details go (a figure's buttons, a crate's
    // bevels), lets the stand-ins start close; the steps after halve the count.
    for (float ratio : {0.8f, 0.5f, 0.25f}) {
        float error = 0;
        auto m = simplified(*this, ratio, error);
        if (!m) break;
        // A stand-in that saves little over the last is not worth the switch.
        if (!lods.empty() && m->triangleCount() * 4 > lods.back().mesh->triangleCount() * 3) continue;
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
