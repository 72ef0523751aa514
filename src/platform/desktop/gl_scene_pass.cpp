// The meshes of a view: culled to the view (and, for shadow casters, to the sun's box), sorted
// by shader, material and mesh so that repeated meshes become one instanced draw, opaque first,
// then what blends, far to near.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

std::size_t materialStride(int align) {
    const auto a = static_cast<std::size_t>(align);
    return (sizeof(gl::MaterialBlock) + a - 1) / a * a;
}

// Squared distance from a point to a box (0 inside).
float distanceSquared(const Bounds& b, Vec3 p) {
    const Vec3 d = glm::max(glm::abs(p - b.centre()) - b.extents(), Vec3(0));
    return glm::dot(d, d);
}

// The indices a draw item draws: its sub-mesh's, or the whole mesh's.
struct IndexRange {
    std::uint32_t first = 0, count = 0;
};
template <class Item>
IndexRange indexRange(const Item& d) {
    if (d.subMesh < 0) return {0, static_cast<std::uint32_t>(d.mesh->indices.size())};
    const SubMesh& s = d.mesh->subMeshes[static_cast<std::size_t>(d.subMesh)];
    return {s.firstIndex, s.indexCount};
}

}  // namespace

void GlRenderer::collectDrawables(RenderWorld& world, const View& v) {
    opaque_.clear();
    transparent_.clear();
    casters_.clear();
    matrices_.clear();
    bones_.clear();
    looks_.clear();
    lookKeys_.clear();
    const bool softShadows = world.quality().softShadows;
    for (Renderer* r : world.renderers()) {
        if (!(v.mask & (1u << (r->object().layer & 31)))) continue;
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr) continue;
        const std::shared_ptr<Mesh>* meshRefOf = &mr->drawnMeshShared();
        const Mesh* meshOf = meshRefOf->get();
        if (meshOf->indices.empty()) continue;
        auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(mr);
        const bool skin = skinned && meshOf->skinned() && !skinned->bones.empty();
        Bounds world_;
        Mat4 model(1.0f);
        if (skin) {
            world_ = skinned->worldBounds();
        } else {
            model = mr->object().transform().localToWorld();
            world_ = meshOf->bounds.transformed(model);
        }
        const bool seen = v.frustum.intersects(world_);
        const bool inShadowBox = shadowsThisCamera_ && shadowFrustum_.intersects(world_);
        const bool casts = inShadowBox && mr->castShadows;
        // Only what lies in the shadow map's box looks up its shadow; the rest would read "lit".
        const bool receives = inShadowBox && mr->receiveShadows;
        if (!seen) ++counts_.culled;
        if (!seen && !casts) continue;
        // Small on screen: a simpler stand-in whose error stays under the quality's share of a pixel.
        if (!meshOf->lods.empty()) {
            const Mat4& scaled = skin ? mr->object().transform().localToWorld() : model;
            const float scale = std::max({glm::length(Vec3(scaled[0])), glm::length(Vec3(scaled[1])), glm::length(Vec3(scaled[2]))});
            const float depth = std::max(v.nearClip, std::sqrt(distanceSquared(world_, v.position)));
            const float clipW = v.proj[2][3] * depth + v.proj[3][3];
            const float pixelsPerMetre = 0.5f * static_cast<float>(viewHeight_) * std::abs(v.proj[1][1]) / std::max(clipW, 1e-4f) * scale;
            if (const std::shared_ptr<Mesh>* lod = meshOf->levelOfDetail(pixelsPerMetre, lodPixels_)) {
                meshRefOf = lod;
                meshOf = lod->get();
                ++counts_.simplified;
            }
        }
        const std::shared_ptr<Mesh>& meshRef = *meshRefOf;
        const Mesh& mesh = *meshOf;
        const int matrix = static_cast<int>(matrices_.size());
        matrices_.push_back(model);
        int bones = -1, palette = 0;
        gl::Skinning skinning = gl::Skinning::None;
        if (skin) {
            // A palette for every joint the mesh names (missing bones stay in place), padded so
            // that each starts where a uniform block range may.
            const GlMesh& g = meshes_.get(meshRef);
            skinning = g.rigid ? gl::Skinning::Rigid : gl::Skinning::Blended;
            const int align = std::max(1, uboAlign_ / static_cast<int>(sizeof(Mat4)));
            const int used = std::clamp(std::max(g.joints, static_cast<int>(skinned->bones.size())), 1, gl::kMaxBones);
            palette = (used + align - 1) / align * align;
            bones = static_cast<int>(bones_.size());
            bones_.resize(bones_.size() + static_cast<std::size_t>(palette), Mat4(1.0f));
            skinned->boneMatrices(&bones_[static_cast<std::size_t>(bones)], palette);
            matrices_[static_cast<std::size_t>(matrix)] = Mat4(0.0f);  // its first element: the palette's offset in the draw
        }
        if (casts) {
            bool closed = !mesh.doubleSided;
            for (const auto& m : r->materials) closed = closed && !looks_[static_cast<std::size_t>(lookIndex(m.get()))].doubleSided;
            casters_.push_back({skinning, closed, &mesh, &meshRef, matrix, bones, palette});
        }
        if (!seen) continue;
        const float distance = glm::length(world_.centre() - v.position);
        const int subs = std::max<int>(1, static_cast<int>(mesh.subMeshes.size()));
        for (int s = 0; s < subs; ++s) {
            const int slot = mesh.subMeshes.empty() ? 0 : mesh.subMeshes[static_cast<std::size_t>(s)].material;
            const Material* m = r->materials.empty() ? nullptr
                                : r->materials[static_cast<std::size_t>(std::clamp(slot, 0, static_cast<int>(r->materials.size()) - 1))].get();
            const int li = lookIndex(m);
            const MaterialLook& look = looks_[static_cast<std::size_t>(li)];
            const bool lit = look.kind == gl::ShaderKind::Lit || look.kind == gl::ShaderKind::LitCutout;
            unsigned features = look.texture ? gl::kTextured : 0u;
            if (lit && receives) features |= softShadows ? gl::kShadows | gl::kSoftShadows : gl::kShadows;
            const unsigned variant = gl::meshVariant(features, lit && lightsReach(world_) ? static_cast<int>(lights_.size()) : 0);
            // Opaque runs go near to far by their far side, so the depth test spares the pixels
            // that nearer things already cover; blended ones far to near by their centre. On a
            // software rasteriser, the ground under the camera (a box that spans its position)
            // goes first when its pixels are cheap, without the shadow lookup: it fills much of
            // the view, and drawn last it would be the rasteriser's whole tail after the main
            // thread is done; the rasteriser's threads start on it instead while the rest is set
            // up. With the lookup, the things standing on it spare more than that brings.
            const bool ground = software_ && !(variant & gl::kShadows) && std::abs(v.position.x - world_.centre().x) <= world_.extents().x &&
                                std::abs(v.position.z - world_.centre().z) <= world_.extents().z;
            const float key = look.transparent ? distance : ground ? 0.0f : distance + glm::length(world_.extents());
            DrawItem item{look.kind, look.doubleSided || mesh.doubleSided, skinning, variant, m, &mesh, &meshRef,
                          mesh.subMeshes.empty() ? -1 : s, matrix, bones, palette, li, key};
            (look.transparent ? transparent_ : opaque_).push_back(item);
        }
    }
}

void GlRenderer::arrangeView() {
    // Opaque: by shader, then material, then mesh; the depth test does the rest.
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.skinning != b.skinning) return a.skinning < b.skinning;
        if (a.variant != b.variant) return a.variant < b.variant;
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.subMesh != b.subMesh) return a.subMesh < b.subMesh;
        return a.distance < b.distance;
    });
    std::sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    // Instance matrices in draw order, one upload for the view.
    instances_.clear();
    for (const DrawItem& d : opaque_) instances_.push_back(matrices_[static_cast<std::size_t>(d.matrix)]);
    for (const DrawItem& d : transparent_) instances_.push_back(matrices_[static_cast<std::size_t>(d.matrix)]);
    formRuns(opaque_, instances_, [](const DrawItem& a, const DrawItem& b) {
        return a.kind == b.kind && a.skinning == b.skinning && a.variant == b.variant && a.material == b.material && a.mesh == b.mesh &&
               a.subMesh == b.subMesh && a.doubleSided == b.doubleSided;
    }, runs_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(1, instances_.size()) * sizeof(Mat4)),
                 instances_.empty() ? nullptr : instances_.data(), GL_STREAM_DRAW);
}

bool GlRenderer::lightsReach(const Bounds& b) const {
    for (const Light* l : lights_) {
        if (l->type == LightType::Directional) return true;
        if (distanceSquared(b, l->object().transform().position()) < l->range * l->range) return true;
    }
    return false;
}

void GlRenderer::drawBatch(const DrawItem& first, int instances, std::size_t instanceByteOffset, int bonesAt) {
    const GlMesh& g = meshes_.get(*first.meshRef);
    const MaterialLook& look = looks_[static_cast<std::size_t>(first.look)];
    glUseProgram(meshProgram(first.kind, first.skinning, first.variant));
    glBindBufferRange(GL_UNIFORM_BUFFER, gl::kMaterialBlock, materialUbo_,
                      static_cast<GLintptr>(static_cast<std::size_t>(first.look) * materialStride(uboAlign_)), sizeof(gl::MaterialBlock));
    if (first.bones >= 0)
        glBindBufferRange(GL_UNIFORM_BUFFER, gl::kBonesBlock, bonesUbo_, static_cast<GLintptr>(static_cast<std::size_t>(bonesAt) * sizeof(Mat4)),
                          gl::kBoneSlots * sizeof(Mat4));
    glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
    glBindTexture(GL_TEXTURE_2D, look.texture ? look.texture : whiteTex_);
    useCulling(first.doubleSided);
    GlMeshCache::bindInstances(g.vao, instanceVbo_, instanceByteOffset);
    const IndexRange range = indexRange(first);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<std::size_t>(range.first) * 4), instances);
    ++counts_.drawCalls;
    counts_.triangles += static_cast<int>(range.count / 3) * instances;
    counts_.meshes += instances;
}

void GlRenderer::drawOpaque() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0 + gl::kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadowsThisCamera_ ? shadowTex_ : 0);
    batches_.clear();
    for (const Run& r : runs_) batches_.push_back({r, opaque_[static_cast<std::size_t>(r.first)].distance});
    std::sort(batches_.begin(), batches_.end(), [](const Batch& a, const Batch& b) { return a.key < b.key; });
    // A software rasteriser only starts on a frame's triangles when they are flushed; flushing
    // once halfway lets its threads draw the first half while this thread sets up the second.
    // (Each flush wakes all of its threads, so more than one costs more than it brings.)
    auto indices = [&](const Batch& b) {
        return std::size_t{indexRange(opaque_[static_cast<std::size_t>(b.run.first)]).count} * static_cast<std::size_t>(b.run.count);
    };
    std::size_t total = 0, done = 0;
    if (software_)
        for (const Batch& b : batches_) total += indices(b);
    bool flushed = !software_;
    for (const Batch& b : batches_) {
        const DrawItem& a = opaque_[static_cast<std::size_t>(b.run.first)];
        if (!flushed && (done += indices(b)) * 2 > total) {
            glFlush();
            flushed = true;
        }
        drawBatch(a, b.run.count, static_cast<std::size_t>(b.run.first) * sizeof(Mat4), b.run.bones);
        if (capture_) captureGroup(capture_->groups, &a, nullptr, b.run, instances_, false);
    }
}

void GlRenderer::captureGroup(std::vector<GlFrameCapture::Group>& into, const DrawItem* item, const Caster* caster, const Run& run,
                              const std::vector<Mat4>& instances, bool blended) {
    const auto first = static_cast<std::size_t>(run.first);
    const int count = run.count;
    GlFrameCapture::Group g;
    g.mesh = item ? *item->meshRef : *caster->meshRef;
    g.skinning = item ? item->skinning : caster->skinning;
    g.indexCount = static_cast<int>(g.mesh->indices.size());
    if (item) {
        const IndexRange range = indexRange(*item);
        g.firstIndex = static_cast<int>(range.first);
        g.indexCount = static_cast<int>(range.count);
        const MaterialLook& look = looks_[static_cast<std::size_t>(item->look)];
        g.kind = item->kind;
        g.program = meshProgram(item->kind, item->skinning, item->variant);
        g.doubleSided = item->doubleSided;
        g.material = look.block;
        g.texture = look.texture ? look.texture : whiteTex_;
    } else {
        g.doubleSided = !caster->closed;
    }
    g.blended = blended;
    g.instances.assign(instances.begin() + static_cast<std::ptrdiff_t>(first), instances.begin() + static_cast<std::ptrdiff_t>(first) + count);
    if (g.skinning != gl::Skinning::None && run.bones >= 0)  // the draw's whole bone block
        g.bones.assign(bones_.begin() + run.bones, bones_.begin() + run.bones + gl::kBoneSlots);
    into.push_back(std::move(g));
}

void GlRenderer::drawTransparent() {
    if (transparent_.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (std::size_t i = 0; i < transparent_.size(); ++i) {
        const Run run{static_cast<int>(opaque_.size() + i), 1, transparent_[i].bones};
        drawBatch(transparent_[i], 1, (opaque_.size() + i) * sizeof(Mat4), run.bones);
        if (capture_) captureGroup(capture_->groups, &transparent_[i], nullptr, run, instances_, true);
    }
    glDepthMask(GL_TRUE);
}

}  // namespace longshot
