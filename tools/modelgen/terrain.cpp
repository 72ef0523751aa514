// Terrain tiles: height fields with colours painted by height and slope, and a water sheet.
// A tile is 48 m square centred on its origin; its middle is flat enough to play on and its
// edges rise into low hills.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "catalogue.h"

namespace modelgen {

namespace {

// Hashes a lattice corner to a repeatable value from 0 to 1, both included. Nothing is stored:
// neighbouring cells agree because they ask for the same corner. Negative coordinates wrap to
// unsigned, which is well defined.
float lattice(int x, int z, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(z) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

float smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise on a lattice of `cell` metres.
float noise(float x, float z, float cell, std::uint32_t seed) {
    const float fx = x / cell, fz = z / cell;
    // Floor, not a plain cast, keeps the fraction within 0 to 1 left of the origin: -0.25 gives
    // cell -1 and fraction 0.75, where truncation would give cell 0 and -0.25.
    const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
    const float tx = smooth(fx - static_cast<float>(ix)), tz = smooth(fz - static_cast<float>(iz));
    const float a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed), c = lattice(ix, iz + 1, seed), d = lattice(ix + 1, iz + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

struct Palette {
    vec4 low, mid, high, steep;
};

Model heightField(const std::string& name, std::uint32_t seed, float hills, const Palette& pal) {
    constexpr int kCells = 24;
    constexpr float kSize = 48.0f, kStep = kSize / kCells;
    Model m;
    m.name = name;
    m.addNode(name, -1);
    m.nodes[0].mesh = 0;
    m.meshes.emplace_back();
    MeshBuilder b(m.meshes.back());
    auto height = [&](int i, int j) {
        const float x = -kSize * 0.5f + static_cast<float>(i) * kStep, z = -kSize * 0.5f + static_cast<float>(j) * kStep;
        // The larger of the two axes makes the flat area a square. The rim starts at 0.45 of 24 m,
        // so within 10.8 m of the centre only the noise of up to 0.25 m remains.
        const float edge = std::max(std::abs(x), std::abs(z)) / (kSize * 0.5f);  // 0 centre .. 1 edge
        const float rim = smooth(std::clamp((edge - 0.45f) / 0.55f, 0.0f, 1.0f));
        const float n = noise(x + 100, z + 100, 9.0f, seed) * 0.7f + noise(x, z, 3.5f, seed + 1) * 0.3f;
        return vec3(x, snap(0.25f * n + rim * hills * (0.5f + n), 1.0f / 256.0f), z);
    };
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            // Corners are recomputed for each cell, but height() depends only on the indices, so
            // neighbouring cells meet without cracks.
            const vec3 p00 = height(i, j), p10 = height(i + 1, j), p01 = height(i, j + 1), p11 = height(i + 1, j + 1);
            // Alternate the diagonal so the facets do not line up in stripes.
            const bool flip = ((i + j) & 1) != 0;
            // Both splits list their corners so that the cross product below points up; the slope
            // test on n.y relies on that.
            const vec3 tris[2][3] = {{p00, p01, flip ? p11 : p10}, {flip ? p00 : p01, p11, p10}};
            for (const auto& t : tris) {
                const vec3 n = glm::normalize(glm::cross(t[1] - t[0], t[2] - t[0]));
                // Height relative to the hills, so one palette scale fits any tile. With hills at
                // 5, a mean height of 0.75 m gives 0.15, pure mid, and 3.75 m reaches pure high.
                const float h = (t[0].y + t[1].y + t[2].y) / 3.0f / std::max(hills, 0.01f);
                vec4 c = h < 0.15f ? glm::mix(pal.low, pal.mid, h / 0.15f) : glm::mix(pal.mid, pal.high, std::min(1.0f, (h - 0.15f) / 0.6f));
                // Steep colour starts at about 37 degrees of slope and has fully taken over at n.y
                // 0.55, about 57 degrees.
                if (n.y < 0.8f) c = glm::mix(c, pal.steep, std::min(1.0f, (0.8f - n.y) * 4));
                const float jitter = 0.94f + 0.1f * lattice(i * 2 + (t[0] == p00 ? 0 : 1), j, seed + 7);
                b.color = vec4(glm::min(vec3(c) * jitter, vec3(1)), 1);
                b.polygon({t[0], t[1], t[2]});
            }
        }
    return m;
}

Model water() {
    constexpr int kCells = 8;
    constexpr float kSize = 48.0f, kStep = kSize / kCells;
    Model m;
    m.name = "water";
    m.addNode("water", -1);
    m.nodes[0].mesh = 0;
    m.meshes.emplace_back();
    m.meshes.back().blend = true;
    MeshBuilder b(m.meshes.back());
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const float x = -kSize * 0.5f + static_cast<float>(i) * kStep, z = -kSize * 0.5f + static_cast<float>(j) * kStep;
            const float t = lattice(i, j, 99);
            b.color = vec4(0.12f + 0.05f * t, 0.34f + 0.06f * t, 0.46f + 0.06f * t, 0.72f);
            b.polygon({{x, 0, z}, {x, 0, z + kStep}, {x + kStep, 0, z + kStep}, {x + kStep, 0, z}});
        }
    return m;
}

}  // namespace

// heightField also draws on seed + 1 and seed + 7, so 3 and 5 share no noise layer, while adjacent
// seeds would.
std::vector<Model> terrains() {
    std::vector<Model> t;
    t.push_back(heightField("terrain_desert", 3, 5.0f, {rgb(0xd8bf8a), rgb(0xcfae74), rgb(0xb98f5c), rgb(0x9a7650)}));
    t.push_back(heightField("terrain_forest", 5, 6.0f, {rgb(0x5a7a3a), rgb(0x4f6e34), rgb(0x6a7040), rgb(0x6e6452)}));
    t.push_back(water());
    return t;
}

}  // namespace modelgen
