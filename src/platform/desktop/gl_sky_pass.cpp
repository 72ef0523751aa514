// The camera's clear and, for sky cameras, the sky material (drawn after the opaque meshes): a gradient from the ground colour
// through the horizon to the top (or a panorama texture), the sun's disc where the sun is, and
// the fog's colour along the horizon so that distant things fade into it.
#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

Color firstColor(const Material& m, std::initializer_list<const char*> names, Color fallback) {
    for (const char* n : names)
        if (m.hasColor(n)) return m.getColor(n);
    return fallback;
}

}  // namespace

bool GlRenderer::clear(RenderWorld& world, Camera& camera) {
    bindViewTarget();
    const RenderSettings& rs = world.settings();
    switch (camera.clearFlags) {
        case CameraClear::Sky:
        case CameraClear::SolidColor: {
            const Color& bg = camera.backgroundColor;
            glClearColor(bg.r, bg.g, bg.b, 1);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case CameraClear::Depth:
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            return false;
        case CameraClear::Nothing: return false;
    }
    return camera.clearFlags == CameraClear::Sky && rs.skybox;
}

void GlRenderer::drawSky(RenderWorld& world, const View& v) {
    const RenderSettings& rs = world.settings();
    const Material& sky = *rs.skybox;
    glUseProgram(skyProgram_);
    auto loc = [&](const char* n) { return glGetUniformLocation(skyProgram_, n); };
    const Mat4 inv = glm::inverse(v.viewProj);
    glUniformMatrix4fv(loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(loc("uCamPos"), v.position.x, v.position.y, v.position.z);
    const Color top = firstColor(sky, {"_TopColor", "_SkyTint", "_Color"}, Color{0.45f, 0.62f, 0.85f, 1});
    const Color bottom = firstColor(sky, {"_BottomColor", "_GroundColor"}, top);
    const Color horizon = firstColor(sky, {"_HorizonColor"}, Color::lerp(top, bottom, 0.5f));
    const Color tint = firstColor(sky, {"_Tint", "_Color"}, Color{});
    for (auto [name, c] : {std::pair{"uTop", top}, std::pair{"uHorizon", horizon}, std::pair{"uBottom", bottom}, std::pair{"uTint", tint}}) {
        const Vec4 l = gl::linear(c);
        glUniform3f(loc(name), l.x, l.y, l.z);
    }
    const unsigned tex = textures_.get(sky.mainTexture.shared());
    glUniform1i(loc("uUseTex"), tex ? 1 : 0);
    glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTex_);
    // The sun's disc, `_SunSize` degrees across (1 unless the material says; 0 hides it).
    const float sunSize = sky.hasFloat("_SunSize") ? sky.getFloat("_SunSize") : 1.0f;
    if (sun_ && sunSize > 0) {
        const Vec3 towards = -glm::normalize(sun_->object().transform().forward());
        glUniform4f(loc("uSun"), towards.x, towards.y, towards.z, std::cos(sunSize * 0.5f * kDeg2Rad));
        const Vec3 c = Vec3(gl::linear(sun_->color)) * std::min(sun_->intensity, 2.0f) * 4.0f;
        glUniform3f(loc("uSunColor"), c.x, c.y, c.z);
    } else {
        glUniform4f(loc("uSun"), 0, 1, 0, 0);
    }
    if (rs.fog) {
        const Vec4 f = gl::linear(rs.fogColor);
        glUniform4f(loc("uFog"), f.x, f.y, f.z, sky.hasFloat("_FogHeight") ? sky.getFloat("_FogHeight") : 0.12f);
    } else {
        glUniform4f(loc("uFog"), 0, 0, 0, 0);
    }
    // At the far plane, behind whatever was drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    useCulling(true);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++counts_.drawCalls;
}

}  // namespace longshot
