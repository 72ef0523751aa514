// The sun's shadow map: depth only, positions only, for the casters inside a box that covers
// the nearby part of the view (and everything between it and the sun), repeated meshes drawn
// instanced.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/light.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

void GlRenderer::setUpShadowView(RenderWorld& world, const View& v) {
    const QualityPreset& q = world.quality();
    shadowsThisCamera_ = q.shadows && sun_ && sun_->shadows && q.shadowDistance > 0;
    if (!shadowsThisCamera_) {
        frame_.shadowViewProj = Mat4(1.0f);
        return;
    }
    // A sphere around the part of the view that receives shadows, so the box does not change
    // size as the camera turns; its centre snaps to whole texels so edges do not crawl.
    const float reach = q.shadowDistance;
    const float radius = reach * 0.55f;
    const Vec3 dir = glm::normalize(sun_->object().transform().forward());
    const Vec3 up = std::abs(dir.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    Vec3 centre = v.position + v.forward * (reach * 0.45f);
    const float behind = 150.0f;  // casters up to this far towards the sun still cast
    Mat4 view = glm::lookAt(Vec3(0), dir, up);
    const float texel = 2 * radius / static_cast<float>(std::max(1, q.shadowMapSize));
    Vec3 lc = Vec3(view * Vec4(centre, 1));
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    centre = Vec3(glm::inverse(view) * Vec4(lc, 1));
    view = glm::lookAt(centre - dir * behind, centre, up);
    const Mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.1f, behind + radius);
    frame_.shadowViewProj = proj * view;
    shadowFrustum_ = frustumOf(frame_.shadowViewProj);
}

void GlRenderer::renderShadowMap(RenderWorld& world, const View&) {
    const int size = std::clamp(world.quality().shadowMapSize, 256, 4096);
    // Hard shadows read the nearest texel; soft ones filter four taps of the shadow's edge.
    const int filter = world.quality().softShadows ? GL_LINEAR : GL_NEAREST;
    if (shadowSize_ != size) {
        if (!shadowTex_) glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        shadowSize_ = size;
        shadowFilter_ = 0;
    }
    if (shadowFilter_ != filter) {
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        shadowFilter_ = filter;
    }

    // Casters by mesh, so each mesh is one instanced draw.
    std::sort(casters_.begin(), casters_.end(), [](const Caster& a, const Caster& b) {
        if (a.skinning != b.skinning) return a.skinning < b.skinning;
        if (a.closed != b.closed) return a.closed < b.closed;
        return a.mesh < b.mesh;
    });
    shadowInstances_.clear();
    for (const Caster& c : casters_) shadowInstances_.push_back(matrices_[static_cast<std::size_t>(c.matrix)]);
    formRuns(casters_, shadowInstances_, [](const Caster& a, const Caster& b) {
        return a.skinning == b.skinning && a.closed == b.closed && a.mesh == b.mesh;
    }, shadowRuns_);
    glBindBuffer(GL_ARRAY_BUFFER, shadowInstanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(1, shadowInstances_.size()) * sizeof(Mat4)),
                 shadowInstances_.empty() ? nullptr : shadowInstances_.data(), GL_STREAM_DRAW);

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // A closed mesh casts the same shadow from one side of it, so the other side is culled; open
    // meshes and double-sided materials (a thin wall, a leaf card) cast from both.
    cullState_ = -1;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    for (const Run& run : shadowRuns_) {
        const Caster& a = casters_[static_cast<std::size_t>(run.first)];
        const GlMesh& g = meshes_.get(*a.meshRef);
        glUseProgram(depthProgram(a.skinning));
        useCulling(!a.closed);
        if (a.bones >= 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, gl::kBonesBlock, bonesUbo_,
                              static_cast<GLintptr>(static_cast<std::size_t>(run.bones) * sizeof(Mat4)), gl::kBoneSlots * sizeof(Mat4));
        GlMeshCache::bindInstances(g.depthVao, shadowInstanceVbo_, static_cast<std::size_t>(run.first) * sizeof(Mat4));
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, run.count);
        ++counts_.shadowDrawCalls;
        if (capture_) captureGroup(capture_->shadowGroups, nullptr, &a, run, shadowInstances_, false);
    }
    counts_.shadowCasters = static_cast<int>(casters_.size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    // On a software rasteriser, the first draw that reads a texture still being drawn makes the
    // driver finish everything queued, the view's clear with it, which then costs a rasteriser
    // pass of its own (0.8 ms a frame at quality 1 here). So the map is sent to the rasteriser
    // now and waited for before the view gets anything (awaitShadowMap); the view's draw list
    // is put in order meanwhile.
    if (software_) {
        shadowMapDone_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    bindViewTarget();
    counts_.shadows = true;
}

void GlRenderer::awaitShadowMap() {
    if (!shadowMapDone_) return;
    auto fence = static_cast<GLsync>(shadowMapDone_);
    glClientWaitSync(fence, 0, 1'000'000'000);  // at most a second
    glDeleteSync(fence);
    shadowMapDone_ = nullptr;
}

}  // namespace longshot
