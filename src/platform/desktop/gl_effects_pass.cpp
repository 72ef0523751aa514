// Line ribbons (tracers) turned towards the camera, and particles as round billboards, all
// particles of the view sorted far to near so that they blend in the right order.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/material.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

// Uploads the whole of effectVerts_ and draws it in one call, so program, texture and blending
// must be set beforehand. glBufferData gives the buffer fresh storage each time, which lets
// drawLines refill it line after line without disturbing draws already issued.
void GlRenderer::drawDynamic(unsigned mode) {
    if (effectVerts_.empty()) return;
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectVerts_.size() * sizeof(EffectVertex)), effectVerts_.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(effectVerts_.size()));
    ++counts_.drawCalls;
}

// Each line gets its own draw because its texture can differ. GL state is set only when the first
// line with two or more points turns up, so a view without one leaves that state untouched.
void GlRenderer::drawLines(RenderWorld& world, const View& v) {
    bool started = false;
    for (Renderer* r : world.renderers()) {
        auto* lr = dynamic_cast<LineRenderer*>(r);
        if (!lr || !(v.mask & (1u << (lr->object().layer & 31)))) continue;
        const int n = lr->positionCount();
        if (n < 2) continue;
        if (!started) {
            glUseProgram(effectProgram_);
            glUniform1i(glGetUniformLocation(effectProgram_, "uRound"), 0);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            useCulling(true);
            started = true;
        }
        const Material* m = lr->sharedMaterial();
        const MaterialLook look = this->look(m);
        glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
        glBindTexture(GL_TEXTURE_2D, look.texture ? look.texture : whiteTex_);
        // The tint is multiplied into the vertex colours below, so no colour uniform has to change
        // between lines.
        const Vec4 tint = look.block.color;
        const Mat4 toWorld = lr->useWorldSpace ? Mat4(1.0f) : lr->object().transform().localToWorld();
        effectVerts_.clear();
        for (int i = 0; i + 1 < n; ++i) {
            // t follows the point index, not the length along the line: with five points, segment
            // 1 runs from 0.25 to 0.5. The n < 2 check above keeps the divisor from being zero.
            const float t0 = static_cast<float>(i) / static_cast<float>(n - 1), t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
            const Vec3 a = Vec3(toWorld * Vec4(lr->positions[static_cast<std::size_t>(i)], 1));
            const Vec3 b = Vec3(toWorld * Vec4(lr->positions[static_cast<std::size_t>(i + 1)], 1));
            // Perpendicular to both the segment and the direction from its midpoint to the camera,
            // which turns the flat of the quad towards the viewer.
            Vec3 side = glm::cross(b - a, v.position - (a + b) * 0.5f);
            // The cross product vanishes for a segment of no length or one aimed straight at the
            // camera, and normalising it would yield NaN corners.
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side);
            // Half widths, because the corners go out to both sides: a taper from 0.2 to 0 gives
            // w0 = 0.05 at t0 = 0.5.
            const float w0 = lerp(lr->startWidth, lr->endWidth, t0) * 0.5f, w1 = lerp(lr->startWidth, lr->endWidth, t1) * 0.5f;
            const Vec4 c0 = gl::linear(Color::lerp(lr->startColor, lr->endColor, t0)) * tint;
            const Vec4 c1 = gl::linear(Color::lerp(lr->startColor, lr->endColor, t1)) * tint;
            auto vert = [](Vec3 p, float u, float vv, Vec4 c) { return EffectVertex{p.x, p.y, p.z, u, vv, c.x, c.y, c.z, c.w}; };
            const EffectVertex q[4] = {vert(a - side * w0, t0, 0, c0), vert(a + side * w0, t0, 1, c0), vert(b + side * w1, t1, 1, c1),
                                       vert(b - side * w1, t1, 0, c1)};
            effectVerts_.insert(effectVerts_.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
        drawDynamic(GL_TRIANGLES);
        ++counts_.lines;
    }
}

// All emitters share one buffer and one draw, since the sort has to run across them. The sorted
// refs only point back into the emitters' arrays, so those must not change until the vertices are
// built.
void GlRenderer::drawParticles(RenderWorld& world, const View& v) {
    particleOrder_.clear();
    for (ParticleEmitter* e : world.emitters()) {
        if (!e->object().activeInHierarchy() || !(v.mask & (1u << (e->object().layer & 31)))) continue;
        // The quality level's cap applies to drawing as well as to simulation.
        const int cap = std::min(e->particleCount(), e->particleCap());
        for (int i = 0; i < cap; ++i) {
            const Particle& p = e->particles()[static_cast<std::size_t>(i)];
            const Vec3 d = p.position - v.position;
            // The margin is one full size: at size 0.4 a centre 0.3 behind the camera plane is
            // kept, one 0.5 behind is dropped.
            if (glm::dot(d, v.forward) < -p.size) continue;  // behind the camera
            // The squared distance sorts the same as the true one and saves a square root.
            particleOrder_.push_back({glm::dot(d, d), e, i});
        }
    }
    if (particleOrder_.empty()) return;
    std::sort(particleOrder_.begin(), particleOrder_.end(), [](const ParticleRef& a, const ParticleRef& b) { return a.distance > b.distance; });
    effectVerts_.clear();
    for (const ParticleRef& ref : particleOrder_) {
        const Particle& p = static_cast<const ParticleEmitter*>(ref.emitter)->particles()[static_cast<std::size_t>(ref.index)];
        const float h = p.size * 0.5f;
        const Vec3 c = p.position;
        const Vec4 col = gl::linear(p.color);
        auto vert = [&](Vec3 q, float u, float vv) { return EffectVertex{q.x, q.y, q.z, u, vv, col.x, col.y, col.z, col.w}; };
        const EffectVertex q[4] = {vert(c - v.right * h - v.up * h, 0, 0), vert(c + v.right * h - v.up * h, 1, 0),
                                   vert(c + v.right * h + v.up * h, 1, 1), vert(c - v.right * h + v.up * h, 0, 1)};
        effectVerts_.insert(effectVerts_.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        ++counts_.particles;
    }
    glUseProgram(effectProgram_);
    // A uniform keeps its value in the program, and drawLines sets this one to 0.
    glUniform1i(glGetUniformLocation(effectProgram_, "uRound"), 1);
    glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
    glBindTexture(GL_TEXTURE_2D, whiteTex_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // Particles are still tested against the scene's depth but write none, or a near one could cut
    // out others that overlap it.
    glDepthMask(GL_FALSE);
    useCulling(true);
    drawDynamic(GL_TRIANGLES);
    glDepthMask(GL_TRUE);
    if (capture_) {
        // Relies on EffectVertex being nine packed floats (position 3, uv 2, colour 4), so one
        // particle yields 6 * 9 = 54 floats.
        const auto* f = reinterpret_cast<const float*>(effectVerts_.data());
        capture_->particleVertices.assign(f, f + effectVerts_.size() * 9);
    }
}

}  // namespace longshot
