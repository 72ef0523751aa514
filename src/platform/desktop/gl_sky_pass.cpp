// The camera's clear and, for sky cameras, the sky material (drawn after the opaque meshes): a gradient from the ground colour
// through the horizon to the top (or a panorama texture), the sun's disc where the sun is, and
// the fog's colour along the horizon so that distant things fade into it.
//
// The gradient and the fog change with height only, so a perspective view draws them as a dome
// of directions coloured at its corners, with rings close together near the horizon where the
// gradient bends. Only the sun's disc and glow need the sky worked out per pixel, and only
// inside the square that the glow covers on screen. A panorama, or an orthographic view (whose
// rays are all one direction), takes the per-pixel sky over the whole view.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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

// The dome's rings, by elevation in degrees: every 6°, closer near the horizon where the
// gradient's curve is steep, and one where the ground colour is reached (a height of -1/3). The
// faces between rings are flat, so the rings and segments stay close enough that a pixel's
// direction strays less than a colour step from the height its corners give it.
constexpr float kExtraRings[] = {-19.47f, -3.0f, -1.0f, 0.15f, 0.4f, 0.8f, 1.5f, 2.5f, 4.0f};
constexpr int kDomeSegments = 32;
constexpr float kPi = std::numbers::pi_v<float>;
// How far from the sun its glow still shows: the glow is 0.35·cos⁶⁴ of the angle, under a
// thousandth of the sun's colour beyond 28°.
constexpr float kGlowDegrees = 30;

}  // namespace

void GlRenderer::buildSkyDome() {
    std::vector<float> elevations(std::begin(kExtraRings), std::end(kExtraRings));
    for (int e = -90; e <= 90; e += 6) elevations.push_back(static_cast<float>(e));
    std::sort(elevations.begin(), elevations.end());
    std::vector<float> dirs;
    std::vector<std::uint32_t> indices;
    const int rings = static_cast<int>(elevations.size());
    for (int r = 0; r < rings; ++r) {
        const float e = elevations[static_cast<std::size_t>(r)] * kDeg2Rad, y = std::sin(e), flat = std::cos(e);
        for (int i = 0; i <= kDomeSegments; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / kDomeSegments;
            dirs.insert(dirs.end(), {flat * std::cos(a), y, flat * std::sin(a)});
        }
    }
    const auto row = static_cast<std::uint32_t>(kDomeSegments + 1);
    for (std::uint32_t r = 0; r + 1 < static_cast<std::uint32_t>(rings); ++r)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kDomeSegments); ++i) {
            const std::uint32_t a = r * row + i, b = a + 1, c = a + row, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    skyDomeIndices_ = static_cast<int>(indices.size());
    glGenVertexArrays(1, &skyDomeVao_);
    glGenBuffers(1, &skyDomeVbo_);
    glGenBuffers(1, &skyDomeIbo_);
    glBindVertexArray(skyDomeVao_);
    glBindBuffer(GL_ARRAY_BUFFER, skyDomeVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dirs.size() * sizeof(float)), dirs.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(gl::kPosition);
    glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyDomeIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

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
            viewCleared_ = true;
            break;
        }
        case CameraClear::Depth:
            clearViewOnce();
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            return false;
        case CameraClear::Nothing:
            clearViewOnce();
            return false;
    }
    return camera.clearFlags == CameraClear::Sky && rs.skybox;
}

void GlRenderer::drawSky(RenderWorld& world, const View& v) {
    const RenderSettings& rs = world.settings();
    const Material& sky = *rs.skybox;
    const Color top = firstColor(sky, {"_TopColor", "_SkyTint", "_Color"}, Color{0.45f, 0.62f, 0.85f, 1});
    const Color bottom = firstColor(sky, {"_BottomColor", "_GroundColor"}, top);
    const Color horizon = firstColor(sky, {"_HorizonColor"}, Color::lerp(top, bottom, 0.5f));
    const Color tint = firstColor(sky, {"_Tint", "_Color"}, Color{});
    const Vec4 fog = rs.fog ? Vec4(Vec3(gl::linear(rs.fogColor)), sky.hasFloat("_FogHeight") ? sky.getFloat("_FogHeight") : 0.12f) : Vec4(0);
    // The gradient's and the fog's uniforms, which both programs have.
    auto colours = [&](unsigned program) {
        glUseProgram(program);
        for (auto [name, c] : {std::pair{"uTop", top}, std::pair{"uHorizon", horizon}, std::pair{"uBottom", bottom}}) {
            const Vec4 l = gl::linear(c);
            glUniform3f(glGetUniformLocation(program, name), l.x, l.y, l.z);
        }
        glUniform4f(glGetUniformLocation(program, "uFog"), fog.x, fog.y, fog.z, fog.w);
    };

    colours(skyProgram_);
    auto loc = [&](const char* n) { return glGetUniformLocation(skyProgram_, n); };
    const Mat4 inv = glm::inverse(v.viewProj);
    glUniformMatrix4fv(loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(loc("uCamPos"), v.position.x, v.position.y, v.position.z);
    const Vec4 t = gl::linear(tint);
    glUniform3f(loc("uTint"), t.x, t.y, t.z);
    const unsigned tex = textures_.get(sky.mainTexture.shared());
    glUniform1i(loc("uUseTex"), tex ? 1 : 0);
    glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTex_);
    // The sun's disc, `_SunSize` degrees across (1 unless the material says; 0 hides it).
    const float sunSize = sky.hasFloat("_SunSize") ? sky.getFloat("_SunSize") : 1.0f;
    const bool sun = sun_ && sunSize > 0;
    const Vec3 towards = sun ? -glm::normalize(sun_->object().transform().forward()) : Vec3(0, 1, 0);
    if (sun) {
        glUniform4f(loc("uSun"), towards.x, towards.y, towards.z, std::cos(sunSize * 0.5f * kDeg2Rad));
        const Vec3 c = Vec3(gl::linear(sun_->color)) * std::min(sun_->intensity, 2.0f) * 4.0f;
        glUniform3f(loc("uSunColor"), c.x, c.y, c.z);
    } else {
        glUniform4f(loc("uSun"), 0, 1, 0, 0);
    }

    // At the far plane, behind whatever was drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    useCulling(true);
    const bool perspective = v.proj[3][3] == 0.0f;
    const bool dome = perspective && !tex;
    std::array<int, 4> scissor{0, 0, viewWidth_, viewHeight_};
    if (dome) {
        colours(skyDomeProgram_);
        Mat4 rotation = v.view;
        rotation[3] = Vec4(0, 0, 0, 1);
        const Mat4 rotViewProj = v.proj * rotation;
        glUniformMatrix4fv(glGetUniformLocation(skyDomeProgram_, "uRotViewProj"), 1, GL_FALSE, glm::value_ptr(rotViewProj));
        glBindVertexArray(skyDomeVao_);
        glDrawElements(GL_TRIANGLES, skyDomeIndices_, GL_UNSIGNED_INT, nullptr);
        ++counts_.drawCalls;
        scissor = sun ? sunSquare(rotViewProj, towards) : std::array<int, 4>{};
    }
    if (scissor[2] > 0 && scissor[3] > 0) {
        const bool clipped = dome && (scissor[2] < viewWidth_ || scissor[3] < viewHeight_ || scissor[0] > 0 || scissor[1] > 0);
        if (clipped) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        }
        glUseProgram(skyProgram_);
        glBindVertexArray(skyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        if (clipped) glDisable(GL_SCISSOR_TEST);
        ++counts_.drawCalls;
    }
    glDepthMask(GL_TRUE);
    if (capture_) {
        capture_->skyDome = dome;
        capture_->sunScissor = scissor;
    }
}

std::array<int, 4> GlRenderer::sunSquare(const Mat4& rotViewProj, Vec3 towards) const {
    // The glow's edge, a little outside so that the polygon holds the circle, projected; a cone
    // that reaches behind the eye takes the whole view, one wholly behind it none.
    const Vec3 side = glm::normalize(glm::cross(towards, std::abs(towards.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
    const Vec3 other = glm::cross(towards, side);
    const float reach = std::tan(kGlowDegrees * kDeg2Rad) / std::cos(kPi / 16);
    Vec2 lo(1e9f), hi(-1e9f);
    int behind = 0;
    constexpr int kSteps = 16;
    for (int i = 0; i < kSteps; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kSteps;
        const Vec4 c = rotViewProj * Vec4(towards + (side * std::cos(a) + other * std::sin(a)) * reach, 0.0f);
        if (c.w <= 1e-4f) {
            ++behind;
            continue;
        }
        const Vec2 ndc = Vec2(c) / c.w;
        lo = glm::min(lo, ndc);
        hi = glm::max(hi, ndc);
    }
    if (behind == kSteps) return {};
    if (behind > 0) return {0, 0, viewWidth_, viewHeight_};
    const float w = static_cast<float>(viewWidth_), h = static_cast<float>(viewHeight_);
    const int x0 = std::clamp(static_cast<int>(std::floor((lo.x * 0.5f + 0.5f) * w)) - 1, 0, viewWidth_);
    const int y0 = std::clamp(static_cast<int>(std::floor((lo.y * 0.5f + 0.5f) * h)) - 1, 0, viewHeight_);
    const int x1 = std::clamp(static_cast<int>(std::ceil((hi.x * 0.5f + 0.5f) * w)) + 1, 0, viewWidth_);
    const int y1 = std::clamp(static_cast<int>(std::ceil((hi.y * 0.5f + 0.5f) * h)) + 1, 0, viewHeight_);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace longshot
