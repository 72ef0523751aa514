/*
 * Poses models and draws them side by side into a PNG with a small software rasteriser. A clip is
 * sampled into local translations and rotations per node, these are chained into world matrices,
 * and the matrices turn the meshes into one flat list of world-space triangles. The picture code
 * then places a camera to suit the row, adds a ground and fills triangles against a depth buffer.
 * The node position listing goes through the same posing step, so its numbers agree with what a
 * preview shows for the same clip and time.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <stb_image_write.h>

namespace modelgen {

namespace {

// The rotation applies first, about the node's own origin, and the translation then moves it into
// the parent's space. There is no scale, which lets normals be turned by the same matrices as
// positions.
mat4 localOf(vec3 t, quat r) { return glm::translate(mat4(1), t) * glm::mat4_cast(r); }

// The node's pose at `time` of the clip (clamped to its keys).
void sample(const Model& m, const std::string& clipName, float time, std::vector<vec3>& t, std::vector<quat>& r) {
    t.clear(), r.clear();
    // Starting from the rest pose means nodes without a track, and all nodes when no clip matches,
    // still have a valid transform.
    for (const Node& n : m.nodes) t.push_back(n.translation), r.push_back(n.rotation);
    const Clip* clip = nullptr;
    for (const Clip& c : m.clips)
        if (c.name == clipName) clip = &c;
    if (!clip) return;
    for (const Track& tr : clip->tracks) {
        // Finds the keys i and j around the time. With keys at 0, 0.5 and 1 and time 0.6, i is 1,
        // j is 2 and f is 0.2. Past the last key i and j are equal, so that key holds. A track
        // needs at least one key.
        std::size_t i = 0;
        while (i + 1 < tr.times.size() && tr.times[i + 1] < time) ++i;
        std::size_t j = std::min(i + 1, tr.times.size() - 1);
        float f = 0;
        // The second test avoids dividing by zero when two keys share a time.
        if (j != i && tr.times[j] > tr.times[i]) f = std::clamp((time - tr.times[i]) / (tr.times[j] - tr.times[i]), 0.0f, 1.0f);
        if (time <= tr.times.front()) j = i = 0, f = 0;
        const auto node = static_cast<std::size_t>(tr.node);
        // A track may carry rotations, translations or both; an empty list leaves that part at
        // rest.
        if (!tr.rotations.empty()) r[node] = glm::slerp(tr.rotations[i], tr.rotations[j], f);
        if (!tr.translations.empty()) t[node] = glm::mix(tr.translations[i], tr.translations[j], f);
    }
}

// One pass is enough only because parents come before children in the node list: world[parent]
// must already be filled. The offset goes to root nodes alone, and their descendants inherit it.
std::vector<mat4> posedWorld(const Model& m, const std::string& clip, float time, vec3 offset) {
    std::vector<vec3> t;
    std::vector<quat> r;
    sample(m, clip, time, t, r);
    std::vector<mat4> world(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const mat4 local = localOf(t[i], r[i]);
        world[i] = m.nodes[i].parent < 0 ? glm::translate(mat4(1), offset) * local : world[static_cast<std::size_t>(m.nodes[i].parent)] * local;
    }
    return world;
}

// A triangle in world space with one normal and one colour for its whole face. With glow set it is
// drawn at full colour, without shading.
struct Tri {
    vec3 p[3];
    vec3 n;
    vec4 c;
    bool glow = false;
};

void collect(const Model& m, const std::string& clip, float time, vec3 offset, std::vector<Tri>& out) {
    const std::vector<mat4> world = posedWorld(m, clip, time, offset);
    std::vector<mat4> skin;
    // The inverse rest matrix takes a vertex from its rest position into the joint's space, and
    // the posed matrix brings it back out. In the rest pose with no offset the two cancel. The
    // list follows the order of m.joints, which is what the per-vertex joint numbers index, not
    // node numbers.
    for (int j : m.joints) skin.push_back(world[static_cast<std::size_t>(j)] * glm::inverse(m.restWorld(j)));
    for (std::size_t ni = 0; ni < m.nodes.size(); ++ni) {
        const Node& n = m.nodes[ni];
        if (n.mesh < 0) continue;
        const MeshData& md = m.meshes[static_cast<std::size_t>(n.mesh)];
        for (const std::vector<std::uint16_t>* list : {&md.indices, &md.glowIndices})
        for (std::size_t i = 0; i + 2 < list->size(); i += 3) {
            Tri tri;
            tri.glow = list == &md.glowIndices;
            for (int k = 0; k < 3; ++k) {
                const std::size_t v = (*list)[i + static_cast<std::size_t>(k)];
                // Skinned vertices follow a single joint, without blended weights; others move
                // with the node that holds the mesh.
                const mat4& x = n.skinned && !md.joints.empty() ? skin[md.joints[v]] : world[ni];
                tri.p[k] = vec3(x * vec4(md.positions[v], 1));
                // The first corner decides the face's normal and colour. The zero in the fourth
                // component keeps translation out of the normal.
                if (k == 0) tri.n = glm::normalize(vec3(x * vec4(md.normals[v], 0))), tri.c = md.colors[v];
            }
            out.push_back(tri);
        }
    }
}

// Measures the rest pose, whatever clip is shown, so a model's spacing does not change with its
// animation. Skinned vertices are already in model space and take no node matrix.
void bounds(const Model& m, vec3& lo, vec3& hi) {
    lo = vec3(1e9f), hi = vec3(-1e9f);
    for (std::size_t ni = 0; ni < m.nodes.size(); ++ni) {
        if (m.nodes[ni].mesh < 0) continue;
        const mat4 w = m.nodes[ni].skinned ? mat4(1) : m.restWorld(static_cast<int>(ni));
        for (vec3 p : m.meshes[static_cast<std::size_t>(m.nodes[ni].mesh)].positions) {
            const vec3 q = vec3(w * vec4(p, 1));
            lo = glm::min(lo, q), hi = glm::max(hi, q);
        }
    }
}

}  // namespace

std::vector<std::pair<std::string, vec3>> posedNodes(const Model& m, const std::string& clip, float time) {
    std::vector<std::pair<std::string, vec3>> out;
    const std::vector<mat4> world = posedWorld(m, clip, time, vec3(0));
    // Column 3 of a world matrix is the node's position.
    for (std::size_t i = 0; i < m.nodes.size(); ++i) out.emplace_back(m.nodes[i].name, vec3(world[i][3]));
    return out;
}

bool writePreview(const std::vector<PreviewItem>& items, const std::string& file, int W, int H, float yaw, std::string& error) {
    std::vector<Tri> tris;
    float x = 0;
    vec3 lo(1e9f), hi(-1e9f);
    for (const PreviewItem& it : items) {
        vec3 a, b;
        bounds(*it.model, a, b);
        const float w = std::max(b.x - a.x, 0.8f);
        // Moves the model so its left edge sits at x. A model from -0.3 to 0.3 is shifted by 0.3
        // and counts as 0.8 wide, so the next one starts at 1.2.
        const vec3 offset(x - a.x, 0, 0);
        collect(*it.model, it.clip, it.time, offset, tris);
        lo = glm::min(lo, a + offset), hi = glm::max(hi, b + offset);
        x += w + 0.4f;
    }
    // Brings the floor into the framed box even when every model stands above it.
    lo.y = std::min(lo.y, 0.0f);
    const vec3 centre = (lo + hi) * 0.5f;
    const float radius = glm::length(hi - lo) * 0.5f + 0.1f;
    const float yr = glm::radians(yaw);
    // Yaw 0 looks from +Z and positive yaw swings the camera towards +X, about 19 degrees above
    // the horizontal.
    const vec3 dir = glm::normalize(vec3(std::sin(yr), 0.35f, std::cos(yr)));
    const float fov = glm::radians(30.0f);
    const float aspect = static_cast<float>(W) / static_cast<float>(H);
    // The division by the sine is the distance at which the whole bounding sphere fits the
    // vertical field of view; a picture taller than wide moves further back. The factor 0.62 then
    // tightens the framing, to about 2.4 radii for a wide picture.
    const float dist = radius / std::sin(fov * 0.5f) / std::min(1.0f, aspect) * 0.62f;
    const mat4 view = glm::lookAt(centre + dir * dist, centre, vec3(0, 1, 0));
    const mat4 proj = glm::perspective(fov, aspect, 0.05f, dist * 4);
    const mat4 vp = proj * view;
    const vec3 light = glm::normalize(vec3(0.5f, 0.8f, 0.6f));

    std::vector<unsigned char> px(static_cast<std::size_t>(W * H * 3));
    std::vector<float> depth(static_cast<std::size_t>(W * H), std::numeric_limits<float>::max());
    for (int y = 0; y < H; ++y)
        for (int xx = 0; xx < W; ++xx) {
            const float f = static_cast<float>(y) / static_cast<float>(H);
            unsigned char* p = &px[static_cast<std::size_t>((y * W + xx) * 3)];
            p[0] = static_cast<unsigned char>(150 + 60 * f), p[1] = static_cast<unsigned char>(180 + 40 * f), p[2] = static_cast<unsigned char>(215 + 20 * f);
        }
    // A ground grid, one metre per cell.
    for (int gx = -8; gx <= 8; ++gx)
        for (int gz = -8; gz <= 8; ++gz) {
            Tri t;
            const vec3 o(centre.x + static_cast<float>(gx), 0, centre.z + static_cast<float>(gz));
            t.n = vec3(0, 1, 0);
            t.c = ((gx + gz) & 1) ? vec4(0.55f, 0.55f, 0.5f, 1) : vec4(0.6f, 0.6f, 0.55f, 1);
            // Both halves of a cell are wound to face up, or the back-face test would drop them.
            Tri u = t;
            t.p[0] = o, t.p[1] = o + vec3(0, 0, 1), t.p[2] = o + vec3(1, 0, 1);
            u.p[0] = o, u.p[1] = o + vec3(1, 0, 1), u.p[2] = o + vec3(1, 0, 0);
            tris.push_back(t), tris.push_back(u);
        }
    for (const Tri& t : tris) {
        vec3 s[3];
        bool behind = false;
        for (int k = 0; k < 3; ++k) {
            const vec4 c = vp * vec4(t.p[k], 1);
            // A triangle with any corner at or behind the camera is dropped whole, since dividing
            // by such a w would give meaningless screen positions.
            if (c.w <= 0.01f) behind = true;
            s[k] = vec3((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(W), (0.5f - c.y / c.w * 0.5f) * static_cast<float>(H), c.z / c.w);
        }
        if (behind) continue;
        const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        if (area >= 0) continue;  // back face (screen y runs down)
        // Faces turned away from the light keep 0.4 of their colour; the ground, facing straight
        // up, gets about 0.83.
        const float lit = t.glow ? 1.0f : 0.4f + 0.6f * std::max(0.0f, glm::dot(t.n, light));
        const vec3 col = glm::clamp(vec3(t.c) * lit, 0.0f, 1.0f) * 255.0f;
        // The box is cut to the picture, so the pixel indices below stay in range; a triangle
        // wholly outside gives an empty loop.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int xx = x0; xx <= x1; ++xx) {
                const float px0 = static_cast<float>(xx) + 0.5f, py0 = static_cast<float>(y) + 0.5f;
                auto edge = [&](vec3 a, vec3 b) { return (b.x - a.x) * (py0 - a.y) - (px0 - a.x) * (b.y - a.y); };
                // Each weight is 1 at its own corner and 0 along the opposite edge. Front faces
                // have a negative area, so the division makes all three positive inside.
                const float w0 = edge(s[1], s[2]) / area, w1 = edge(s[2], s[0]) / area, w2 = edge(s[0], s[1]) / area;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // Depth after the perspective divide is linear across the screen, so the plain
                // weights are exact.
                const float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
                float& d = depth[static_cast<std::size_t>(y * W + xx)];
                // On equal depth the earlier triangle stays, and models come before the ground in
                // the list.
                if (z >= d) continue;
                d = z;
                unsigned char* p = &px[static_cast<std::size_t>((y * W + xx) * 3)];
                p[0] = static_cast<unsigned char>(col.r), p[1] = static_cast<unsigned char>(col.g), p[2] = static_cast<unsigned char>(col.b);
            }
    }
    if (!stbi_write_png(file.c_str(), W, H, 3, px.data(), W * 3)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace modelgen
