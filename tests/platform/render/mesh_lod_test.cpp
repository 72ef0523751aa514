// Levels of detail: the stand-ins keep the shape, its sharp edges, its materials and its skin,
// and the renderer's pick follows the error on screen.
#include <gtest/gtest.h>

#include <set>

#include "platform/render/mesh.h"

using namespace longshot;

namespace {

// A 1 m cube whose faces are split into n × n quads, flat-shaded; the top face uses material
// slot 1 and a colour of its own; with `skin`, vertices below the middle follow joint 0 and the
// others joint 1, blended across the middle band.
std::shared_ptr<Mesh> tessellatedCube(int n, bool skin = false) {
    auto m = std::make_shared<Mesh>();
    const Vec3 normals[6] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<std::uint32_t> top, rest;
    for (const Vec3& normal : normals) {
        const Vec3 u = std::abs(normal.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 w = glm::cross(normal, u);
        const auto base = static_cast<std::uint32_t>(m->positions.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float a = static_cast<float>(i) / static_cast<float>(n) - 0.5f, b = static_cast<float>(j) / static_cast<float>(n) - 0.5f;
                const Vec3 p = normal * 0.5f + u * a + w * b;
                m->positions.push_back(p);
                m->normals.push_back(normal);
                m->colors.push_back(normal.y > 0.5f ? Color{0.9f, 0.1f, 0.1f, 1} : Color{0.2f, 0.4f, 0.8f, 1});
                if (skin) {
                    const float t = std::clamp((p.y + 0.1f) / 0.2f, 0.0f, 1.0f);
                    m->joints.push_back({0, 1, 0, 0});
                    m->weights.emplace_back(1 - t, t, 0, 0);
                }
            }
        auto& into = normal.y > 0.5f ? top : rest;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = base + static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1, c = a + static_cast<std::uint32_t>(n + 1), d = c + 1;
                into.insert(into.end(), {a, b, d, a, d, c});
            }
    }
    // Front faces counter-clockwise from outside: flip the ones the layout made the other way.
    for (auto* list : {&top, &rest})
        for (std::size_t t = 0; t < list->size(); t += 3) {
            const Vec3 a = m->positions[(*list)[t]], b = m->positions[(*list)[t + 1]], c = m->positions[(*list)[t + 2]];
            if (glm::dot(glm::cross(b - a, c - a), m->normals[(*list)[t]]) > 0) std::swap((*list)[t + 1], (*list)[t + 2]);
        }
    m->indices = rest;
    m->indices.insert(m->indices.end(), top.begin(), top.end());
    m->subMeshes = {{0, static_cast<std::uint32_t>(rest.size()), 0}, {static_cast<std::uint32_t>(rest.size()), static_cast<std::uint32_t>(top.size()), 1}};
    m->recalculateBounds();
    return m;
}

}  // namespace

TEST(MeshLod, StandInsCutTheTrianglesAndKeepShapeEdgesColoursAndMaterials) {
    auto cube = tessellatedCube(8);  // 768 triangles
    cube->buildLods();
    ASSERT_EQ(cube->lods.size(), 3u);
    const float shares[] = {0.8f, 0.5f, 0.25f};
    int before = cube->triangleCount();
    for (std::size_t i = 0; i < cube->lods.size(); ++i) {
        const Mesh::Lod& lod = cube->lods[i];
        const Mesh& m = *lod.mesh;
        std::string error;
        ASSERT_TRUE(m.validate(error)) << error;
        EXPECT_LE(m.triangleCount(), static_cast<int>(shares[i] * 768)) << m.name;
        EXPECT_LT(m.triangleCount(), before) << m.name;
        EXPECT_GE(m.triangleCount(), 12);  // a cube is still a cube
        before = m.triangleCount();
        // Flat sides stay flat and in place: no error, nothing outside the cube.
        EXPECT_NEAR(lod.error, 0.0f, 1e-4f);
        for (const Vec3& p : m.positions) EXPECT_LE(glm::length(glm::max(glm::abs(p) - Vec3(0.5f), Vec3(0))), 1e-4f);
        // Every normal is still one of the six sides', and the red top keeps its own slot.
        std::set<std::tuple<int, int, int>> sides;
        for (const Vec3& n : m.normals) sides.insert({static_cast<int>(std::lround(n.x)), static_cast<int>(std::lround(n.y)), static_cast<int>(std::lround(n.z))});
        EXPECT_EQ(sides.size(), 6u);
        ASSERT_EQ(m.subMeshes.size(), 2u);
        EXPECT_EQ(m.subMeshes[1].material, 1);
        for (std::uint32_t i = m.subMeshes[1].firstIndex; i < m.subMeshes[1].firstIndex + m.subMeshes[1].indexCount; ++i) {
            EXPECT_NEAR(m.colors[m.indices[i]].r, 0.9f, 1e-4f);
            EXPECT_NEAR(m.normals[m.indices[i]].y, 1.0f, 1e-4f);
        }
        EXPECT_EQ(m.bounds.min, cube->bounds.min);  // culled as the whole mesh is
    }
}

TEST(MeshLod, SkinnedStandInsBlendTheWeightsOfTheirCells) {
    auto cube = tessellatedCube(8, true);
    cube->buildLods();
    ASSERT_FALSE(cube->lods.empty());
    for (const Mesh::Lod& lod : cube->lods) {
        const Mesh& m = *lod.mesh;
        ASSERT_TRUE(m.skinned());
        bool blended = false;
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            const Vec4 w = m.weights[i];
            EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-4f);
            float first = 0;  // the weight of joint 0
            for (int k = 0; k < 4; ++k) {
                if (w[k] <= 0) continue;
                EXPECT_LE(m.joints[i][static_cast<std::size_t>(k)], 1);
                if (m.joints[i][static_cast<std::size_t>(k)] == 0) first += w[k];
            }
            // The bottom follows joint 0 alone, the top joint 1 alone, the middle both.
            if (m.positions[i].y < -0.4f) {
                EXPECT_NEAR(first, 1.0f, 1e-4f);
            }
            if (m.positions[i].y > 0.4f) {
                EXPECT_NEAR(first, 0.0f, 1e-4f);
            }
            blended |= first > 0.05f && first < 0.95f;
        }
        EXPECT_TRUE(blended);
    }
}

TEST(MeshLod, ThePickFollowsTheErrorOnScreenAndAChangedMeshDrawsWhole) {
    // A sphere of latitude rings: its stand-ins cut corners, so they carry an error.
    auto sphere = std::make_shared<Mesh>(*Mesh::primitive(PrimitiveMesh::Capsule));
    sphere->lods.clear();
    sphere->buildLods();
    ASSERT_FALSE(sphere->lods.empty());
    const float error = sphere->lods.front().error;
    EXPECT_GT(error, 0.0f);
    EXPECT_LT(error, 0.5f);  // under the radius
    EXPECT_EQ(sphere->levelOfDetail(1.5f / error * 2, 1.5f), nullptr);  // near: the mesh itself
    EXPECT_EQ(sphere->levelOfDetail(1.5f / error * 0.99f, 1.5f), &sphere->lods.front().mesh);
    EXPECT_EQ(sphere->levelOfDetail(1e-4f, 1.5f), &sphere->lods.back().mesh);  // a speck: the simplest

    ++sphere->revision;  // edited after the stand-ins were made
    EXPECT_EQ(sphere->levelOfDetail(1e-4f, 1.5f), nullptr);

    auto box = std::make_shared<Mesh>(*Mesh::primitive(PrimitiveMesh::Box));
    box->buildLods();
    EXPECT_TRUE(box->lods.empty());  // twelve triangles cost less than a switch
    Mesh empty;
    float none = 0;
    EXPECT_EQ(Mesh::simplified(empty, 0.5f, none), nullptr);
}

TEST(MeshLod, APartThatVanishesCountsItsDistanceAsTheError) {
    // A capsule and, 0.3 m above its top, a small block: dropping the block is the cheapest
    // collapse left once the capsule's rings are thinned.
    auto m = std::make_shared<Mesh>(*Mesh::primitive(PrimitiveMesh::Capsule));
    m->lods.clear();
    const Mesh& block = *Mesh::primitive(PrimitiveMesh::Box);
    const auto base = static_cast<std::uint32_t>(m->positions.size());
    for (std::size_t i = 0; i < block.positions.size(); ++i) {
        m->positions.push_back(block.positions[i] * 0.05f + Vec3(0, 1.3f, 0));
        m->normals.push_back(block.normals[i]);
        if (!m->uvs.empty()) m->uvs.push_back(block.uvs[i]);
    }
    for (std::uint32_t i : block.indices) m->indices.push_back(base + i);
    m->subMeshes = {{0, static_cast<std::uint32_t>(m->indices.size()), 0}};
    m->recalculateBounds();
    m->buildLods();
    ASSERT_FALSE(m->lods.empty());
    bool dropped = false;
    for (const Mesh::Lod& lod : m->lods) {
        bool kept = false;
        for (const Vec3& p : lod.mesh->positions) kept |= p.y > 1.2f;
        if (!kept) {
            dropped = true;
            EXPECT_GE(lod.error, 0.25f) << lod.mesh->name;  // the block's distance to the capsule
        }
    }
    EXPECT_TRUE(dropped);
}
