/*
 * Runs the life of a frame and of each camera's picture, and turns materials, lights and the
 * camera into the data the passes draw from. init must succeed first; then a frame is beginFrame,
 * drawCamera for each camera, endFrame. drawCamera fills member lists in stages (lights,
 * drawables, looks, bones), uploads them, and only then issues draws, so the stages cannot be
 * swapped freely. At a reduced render scale the cameras draw into an offscreen target that
 * endFrame stretches over the window. A fence set in endFrame and awaited in beginFrame ties one
 * frame to the next.
 */
#include "platform/desktop/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The first of these colours the material has; `fallback` when it has none.
Color firstColor(const Material& m, std::initializer_list<const char*> names, Color fallback) {
    // The order of the names is their priority: a material with both of the first two names gets
    // the colour of the first.
    for (const char* n : names)
        if (m.hasColor(n)) return m.getColor(n);
    return fallback;
}

}  // namespace

GlRenderer::GlRenderer(GlTextureCache& textures) : textures_(textures) {}

// Deletes GL objects, so the context must still be current here.
GlRenderer::~GlRenderer() {
    if (lastFrameDone_) glDeleteSync(static_cast<GLsync>(lastFrameDone_));
    meshes_.clear();
    for (auto& kind : meshPrograms_)
        for (auto& skin : kind)
            for (unsigned v = 0; v < gl::kGeneralVariant; ++v)
                if (skin[v] && skin[v] != skin[gl::kGeneralVariant]) glDeleteProgram(skin[v]);
    for (auto& kind : meshPrograms_)
        for (auto& skin : kind)
            if (skin[gl::kGeneralVariant]) glDeleteProgram(skin[gl::kGeneralVariant]);
    // Zero marks an object that was not made, so the destructor also works after an init that
    // stopped at an early error.
    for (unsigned p : {depthPrograms_[0], depthPrograms_[1], depthPrograms_[2], skyProgram_, skyDomeProgram_, effectProgram_, presentProgram_})
        if (p) glDeleteProgram(p);
    for (unsigned b : {frameUbo_, materialUbo_, bonesUbo_, instanceVbo_, shadowInstanceVbo_, dynVbo_, skyDomeVbo_, skyDomeIbo_})
        if (b) glDeleteBuffers(1, &b);
    for (unsigned a : {skyVao_, dynVao_, skyDomeVao_})
        if (a) glDeleteVertexArrays(1, &a);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    view_.release();
    if (whiteTex_) glDeleteTextures(1, &whiteTex_);
}

bool GlRenderer::init(std::string& error) {
    const char* names[] = {"lit", "cut-out", "unlit", "unlit cut-out"};
    // Every kind's general program must build on this driver; the programs drawn with are the
    // variants, built on first use. The check's programs are not kept: the driver holds most of a
    // megabyte for each linked program.
    for (int k = 0; k < static_cast<int>(gl::ShaderKind::Count); ++k)
        for (int skinned = 0; skinned < 2; ++skinned) {
            const auto kind = static_cast<gl::ShaderKind>(k);
            const unsigned p = gl::buildProgram(gl::meshVertexShader(kind, skinned ? gl::Skinning::Blended : gl::Skinning::None),
                                                gl::meshFragmentShader(kind), error);
            // The new text is built from the old error before the assignment replaces it, which
            // keeps the compiler's message at the end. The comma then makes the result false.
            if (!p) return error = std::string(names[k]) + (skinned ? " skinned" : "") + " shader: " + error, false;
            glDeleteProgram(p);
        }
    for (auto s : {gl::Skinning::None, gl::Skinning::Blended}) {
        const unsigned p = gl::buildProgram(gl::depthVertexShader(s), gl::depthFragmentShader(), error);
        if (!p) return error = "shadow shader: " + error, false;
        glDeleteProgram(p);
    }
    // Unlike the programs checked above, these four are kept and drawn with, as they have no
    // variants.
    skyProgram_ = gl::buildProgram(gl::skyVertexShader(), gl::skyFragmentShader(), error);
    if (!skyProgram_) return error = "sky shader: " + error, false;
    skyDomeProgram_ = gl::buildProgram(gl::skyDomeVertexShader(), gl::skyDomeFragmentShader(), error);
    if (!skyDomeProgram_) return error = "sky dome shader: " + error, false;
    effectProgram_ = gl::buildProgram(gl::effectVertexShader(), gl::effectFragmentShader(), error);
    if (!effectProgram_) return error = "effect shader: " + error, false;
    presentProgram_ = gl::buildProgram(gl::presentVertexShader(), gl::presentFragmentShader(), error);
    if (!presentProgram_) return error = "present shader: " + error, false;

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString may return null, and a std::string must not be built from that.
    const std::string name = renderer ? renderer : "";
    software_ = contains(name, "llvmpipe") || contains(name, "softpipe") || contains(name, "SwiftShader") || contains(name, "Software");
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Offsets given when binding part of a uniform buffer must be multiples of this value;
    // uploadPerCameraBuffers spaces the material blocks by it.
    uboAlign_ = std::max(16, align);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    // A single white texel leaves a colour unchanged when multiplied with it. The nearest filter
    // matters: the default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    glGenTextures(1, &whiteTex_);
    glBindTexture(GL_TEXTURE_2D, whiteTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    for (unsigned* b : {&frameUbo_, &materialUbo_, &bonesUbo_, &instanceVbo_, &shadowInstanceVbo_, &dynVbo_}) glGenBuffers(1, b);
    glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
    // Only reserves the storage; fillFrameBlock supplies the contents for each camera.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(gl::FrameBlock), nullptr, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, gl::kFrameBlock, frameUbo_);
    // The core profile refuses to draw without a vertex array bound, even when the vertices need
    // no attributes. drawStretched borrows this one for that reason.
    glGenVertexArrays(1, &skyVao_);
    buildSkyDome();
    glGenVertexArrays(1, &dynVao_);
    glBindVertexArray(dynVao_);
    // glVertexAttribPointer records the buffer bound at the time of the call, so dynVbo_ has to be
    // bound before the three pointers are set. They follow EffectVertex: nine floats, 36 bytes,
    // with the position at byte 0, the texture coordinates at 12 and the colour at 20.
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glEnableVertexAttribArray(gl::kPosition);
    glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), nullptr);
    glEnableVertexAttribArray(gl::kUv);
    glVertexAttribPointer(gl::kUv, 2, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(gl::kColor);
    glVertexAttribPointer(gl::kColor, 4, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);
    return true;
}

// Builds the program on first request and keeps it in its slot. Returns 0 when the build fails,
// and the slot then stays empty, so the next request tries again.
unsigned GlRenderer::depthProgram(gl::Skinning skinning) {
    unsigned& p = depthPrograms_[static_cast<int>(skinning)];
    if (!p) {
        std::string error;
        p = gl::buildProgram(gl::depthVertexShader(skinning), gl::depthFragmentShader(), error);
        if (!p) log::error("GL renderer: shadow shader could not be built: {}", error);
    }
    return p;
}

unsigned GlRenderer::meshProgram(gl::ShaderKind kind, gl::Skinning skinning, unsigned variant) {
    auto& programs = meshPrograms_[static_cast<int>(kind)][static_cast<int>(skinning)];
    // A reference into the fixed array, so it stays valid through the recursive call below, which
    // fills another slot of the same row.
    unsigned& p = programs[std::min(variant, gl::kGeneralVariant)];
    if (!p) {
        std::string error;
        p = gl::buildProgram(gl::meshVertexShader(kind, skinning, variant), gl::meshFragmentShader(kind, variant), error);
        if (!p && variant != gl::kGeneralVariant) {
            // The general program draws the same picture, only slower.
            log::error("GL renderer: mesh shader variant {} could not be built, using the general one: {}", variant, error);
            // Storing the general program in the variant's own slot makes later requests return at
            // once, without another failed build or log line. The two slots then share one
            // program, which the destructor allows for.
            p = meshProgram(kind, skinning, gl::kGeneralVariant);
        } else if (!p) {
            log::error("GL renderer: mesh shader could not be built: {}", error);
        }
    }
    return p;
}

// ---- frames ------------------------------------------------------------------------------------

void GlRenderer::beginFrame(RenderWorld& world) {
    // Reset here rather than in endFrame, so the counts of a finished frame can be read until the
    // next one begins.
    counts_ = {};
    if (lastFrameDone_) {
        auto fence = static_cast<GLsync>(lastFrameDone_);
        // The flush bit sends the fence to the driver if it is still queued; otherwise the wait
        // could last until its timeout. The result is not looked at: after a second the frame goes
        // on regardless.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);  // at most a second
        glDeleteSync(fence);
        lastFrameDone_ = nullptr;
    }
    // A software rasteriser starts at the lowest level unless someone chose one.
    if (!qualityDefaulted_) {
        // Done once, and before the quality is read below, so that the first frame already uses
        // the chosen default.
        world.setDefaultQualityLevel(software_ ? 0 : 1);
        qualityDefaulted_ = true;
    }
    // Below 0.999 the view gets its own target. With a 1280 by 720 window, a scale of 0.75 gives
    // 960 by 540, and a scale of 0.1 is raised to 0.25 and gives 320 by 180. The lower bound of
    // one pixel keeps the target valid for a tiny window.
    const float scale = std::clamp(world.quality().renderScale, 0.25f, 1.0f);
    lodPixels_ = std::max(0.0f, world.quality().lodPixels);
    scaled_ = scale < 0.999f;
    viewWidth_ = scaled_ ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fbWidth_) * scale))) : fbWidth_;
    viewHeight_ = scaled_ ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fbHeight_) * scale))) : fbHeight_;
    if (scaled_) view_.resize(viewWidth_, viewHeight_);
    counts_.viewWidth = viewWidth_;
    counts_.viewHeight = viewHeight_;
    // glClear obeys the scissor box, so one left enabled would limit the clear to a part of the
    // view.
    glDisable(GL_SCISSOR_TEST);
    // The view is cleared by the first camera that clears it whole, else to black before
    // anything else is drawn to it. (A scaled view is stretched over the whole window, so the
    // window itself needs no clear.) A clear issued here would be a pass of its own on a
    // software rasteriser, cut off by the shadow map's pass that comes between it and the view.
    viewCleared_ = false;
    bindViewTarget();
    // -1 means the culling state is unknown, which makes the first useCulling call set it whatever
    // other code left behind.
    cullState_ = -1;
}

void GlRenderer::bindViewTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, scaled_ ? view_.fbo : 0);
    glViewport(0, 0, viewWidth_, viewHeight_);
}

// Leaves the view target bound whenever it does clear, but returns without touching the binding
// when the view was already cleared.
void GlRenderer::clearViewOnce() {
    if (viewCleared_) return;
    viewCleared_ = true;
    bindViewTarget();
    // glClear leaves the depth buffer untouched while depth writes are off.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Leaves its own framebuffer bound after a change of size, but not when it returns early, so
// callers bind the target they want afterwards, as beginFrame does.
void GlViewTarget::resize(int w, int h) {
    if (fbo && w == width && h == height) return;
    if (!fbo) glGenFramebuffers(1, &fbo);
    if (!color) glGenTextures(1, &color);
    if (!depth) glGenRenderbuffers(1, &depth);
    glBindTexture(GL_TEXTURE_2D, color);
    // Giving the same texture new storage keeps its name, so a resize needs no new objects. The
    // old contents are lost.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the bilinear stretch from blending the opposite edge into the border pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    width = w;
    height = h;
}

// Resetting the struct zeroes the names and the size, so a second release does nothing and a later
// resize builds the target afresh.
void GlViewTarget::release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    *this = {};
}

// The caller binds the destination framebuffer first. Depth test, blending and culling are left
// off, with cullState_ marked unknown to match; depth writes are turned back on, since a later
// depth clear depends on them.
void GlRenderer::drawStretched(unsigned texture, int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    cullState_ = -1;
    glUseProgram(presentProgram_);
    glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDepthMask(GL_TRUE);
}

void GlRenderer::endFrame(RenderWorld&) {
    // Has to come before the window is bound below, because it binds the view target itself when
    // it clears.
    clearViewOnce();  // no camera drew
    // The interface follows in the pass that draws to the window (the stretch of a scaled view, or
    // the second half of the 3D frame): the halfway flush of the opaque meshes keeps the
    // rasteriser's threads busy, and a flush here would cost them a pass of their own (their
    // wake-up and their barrier) for the little painting the interface does.
    if (scaled_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        drawStretched(view_.color, fbWidth_, fbHeight_);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    cullState_ = -1;
    textures_.collect();
    meshes_.collect();
    // Placed after the drawing above, so the fence signals once the GPU has finished it. Commands
    // issued after endFrame are not covered by it.
    lastFrameDone_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void GlRenderer::drawCamera(RenderWorld& world, Camera& camera) {
    ++counts_.cameras;
    View v;
    setUpView(world, camera, v);
    // Needs the layer mask, frustum and position that setUpView has just stored in the view.
    chooseLights(world, v);
    setUpShadowView(world, v);
    collectDrawables(world, v);
    // Runs after the lights are chosen and the shadow view is set up, because it writes both the
    // light list and the shadow flag into the block.
    fillFrameBlock(world, v);
    // Uploads the looks and bones gathered so far; a material first looked up after this point has
    // no block in the buffer.
    uploadPerCameraBuffers();
    if (capture_) {
        *capture_ = {};
        capture_->frame = frame_;
        capture_->width = viewWidth_;
        capture_->height = viewHeight_;
        capture_->shadows = shadowsThisCamera_;
        capture_->shadowMapSize = std::clamp(world.quality().shadowMapSize, 256, 4096);
        capture_->shadowFilter = world.quality().softShadows ? GL_LINEAR : GL_NEAREST;
    }
    if (shadowsThisCamera_) renderShadowMap(world, v);
    arrangeView();
    awaitShadowMap();
    const bool sky = clear(world, camera);
    drawOpaque();
    if (sky) drawSky(world, v);
    if (capture_) capture_->sky = sky;
    drawTransparent();
    drawLines(world, v);
    drawParticles(world, v);
    // The next camera's clear needs depth writes on, and its opaque meshes must not be blended.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (capture_) {
        capture_->shadowTexture = shadowTex_;
        capture_ = nullptr;  // one camera, one frame
    }
}

void GlRenderer::setUpView(RenderWorld& world, Camera& camera, View& v) const {
    const Vec2 screen{static_cast<float>(fbWidth_), static_cast<float>(fbHeight_)};
    const Transform& t = camera.object().transform();
    v.view = camera.viewMatrix();
    v.proj = camera.projectionMatrix(screen);
    // The quality level's draw distance pulls the far plane in.
    const float share = std::clamp(world.quality().drawDistance, 0.05f, 1.0f);
    if (share < 1.0f && !camera.orthographic) {
        // The far plane stays at least twice the near distance away, so the projection cannot
        // collapse. With near 0.3, far 1000 and a share of 0.5 it lies at 500; with far 2 and a
        // share of 0.05 the product is 0.1, and 0.6 is used instead.
        const float far = std::max(camera.nearClip * 2, camera.farClip * share);
        v.proj = glm::perspectiveLH_NO(camera.fieldOfView * kDeg2Rad, camera.aspect(screen), camera.nearClip, far);
    }
    v.viewProj = v.proj * v.view;
    v.position = t.position();
    v.forward = glm::normalize(t.forward());
    v.right = glm::normalize(t.right());
    v.up = glm::normalize(t.up());
    v.mask = camera.cullingMask;
    v.nearClip = camera.nearClip;
    // Taken from the final matrix, so a shortened draw distance also culls what lies beyond it.
    v.frustum = frustumOf(v.viewProj);
}

void GlRenderer::chooseLights(RenderWorld& world, const View& v) {
    // The sun is the first directional light (one that casts shadows first); the others, up to
    // the shader's limit, nearest to the camera first.
    lights_.clear();
    sun_ = nullptr;
    for (Light* l : world.lights()) {
        // The mask with 31 keeps the shift within the 32 bits: layer 33 tests bit 1.
        if (!(v.mask & (1u << (l->object().layer & 31)))) continue;
        // A point or spot light whose reach lies outside the view lights nothing in it.
        if (l->type != LightType::Directional && !v.frustum.intersectsSphere(l->object().transform().position(), l->range)) continue;
        // A later directional light takes over only if it casts shadows and the current sun does
        // not. Given A without shadows, then B and C with them, A is the sun at first, B replaces
        // it and A moves to the ordinary lights, and C joins A there.
        if (l->type == LightType::Directional && (!sun_ || (l->shadows && !sun_->shadows))) {
            if (sun_) lights_.push_back(sun_);
            sun_ = l;
            continue;
        }
        lights_.push_back(l);
    }
    auto distance = [&](Light* l) {
        // Ranks a light by the gap between the camera and the edge of its reach, negative when the
        // camera is inside. A light 2 away with range 10 scores -8 and comes before a directional
        // light at -1; one 15 away with that range scores 5.
        return l->type == LightType::Directional ? -1.0f : glm::length(l->object().transform().position() - v.position) - l->range;
    };
    // Up to the limit the lights keep the world's order. Above it only the best kMaxLights are
    // sorted to the front and the rest are dropped, which also keeps fillFrameBlock within its
    // arrays.
    if (static_cast<int>(lights_.size()) > gl::kMaxLights) {
        std::partial_sort(lights_.begin(), lights_.begin() + gl::kMaxLights, lights_.end(),
                          [&](Light* a, Light* b) { return distance(a) < distance(b); });
        lights_.resize(gl::kMaxLights);
    }
}

void GlRenderer::fillFrameBlock(RenderWorld& world, const View& v) {
    const RenderSettings& rs = world.settings();
    gl::FrameBlock& f = frame_;
    f.viewProj = v.viewProj;
    f.cameraPosition = Vec4(v.position, 1);
    const Vec4 sky = gl::linear(rs.ambientLight);
    f.ambientSky = sky;
    f.ambientGround = rs.ambientMode == AmbientMode::Hemisphere ? gl::linear(rs.ambientGroundColor) : sky;
    // The fog mode travels as a number in the fog colour's fourth component: 0 off, 1 linear, 2
    // exponential, 3 for the remaining mode.
    const float mode = !rs.fog ? 0.0f : rs.fogMode == FogMode::Linear ? 1.0f : rs.fogMode == FogMode::Exponential ? 2.0f : 3.0f;
    f.fogColor = Vec4(Vec3(gl::linear(rs.fogColor)), mode);
    f.fogParams = {rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance, 0};
    if (sun_) {
        // Lights shine along their forward axis, so the negated vector points from the scene to
        // the sun. The fourth component tells a real sun (1) from the placeholder written below
        // (0).
        const Vec3 towards = -glm::normalize(sun_->object().transform().forward());
        f.sunDirection = Vec4(towards, 1);
        f.sunColor = Vec4(Vec3(gl::linear(sun_->color)) * sun_->intensity, shadowsThisCamera_ ? 1.0f : 0.0f);
    } else {
        f.sunDirection = Vec4(0, 1, 0, 0);
        f.sunColor = Vec4(0);
    }
    const QualityPreset& q = world.quality();
    // The first value is the size of one shadow map texel in texture coordinates, about 0.00049
    // for a map of 2048. The lower bound of 1 prevents a division by zero.
    f.shadowParams = {1.0f / static_cast<float>(std::max(1, q.shadowMapSize)), q.softShadows ? 1.0f : 0.0f, 0.0015f, 0};
    const int n = static_cast<int>(lights_.size());
    for (int i = 0; i < n; ++i) {
        const Light& l = *lights_[static_cast<std::size_t>(i)];
        const Transform& t = l.object().transform();
        const Vec3 forward = glm::normalize(t.forward());
        const bool directional = l.type == LightType::Directional;
        // The fourth component tells the two meanings apart: 0 for a direction towards the light,
        // 1 for a position.
        f.lightPosition[i] = directional ? Vec4(-forward, 0) : Vec4(t.position(), 1);
        // A spot stores the cosine of half its angle: 60 degrees gives cos 30, about 0.866. Other
        // lights store -2, which is below any cosine and so cannot be mistaken for a cone.
        f.lightDirection[i] = Vec4(forward, l.type == LightType::Spot ? std::cos(l.spotAngle * 0.5f * kDeg2Rad) : -2.0f);
        // Stores the inverse of the range, 0.1 for a range of 10, with a floor that avoids
        // dividing by zero. Directional lights store 0, as for an endless range.
        f.lightColor[i] = Vec4(Vec3(gl::linear(l.color)) * l.intensity, directional ? 0.0f : 1.0f / std::max(l.range, 1e-4f));
    }
    f.counts = Vec4(static_cast<float>(n), 0, 0, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
    // Giving the buffer new storage for each camera lets draws already queued keep the old
    // contents, without a wait for them.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(gl::FrameBlock), &f, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, gl::kFrameBlock, frameUbo_);
}

// ---- materials ---------------------------------------------------------------------------------

GlRenderer::MaterialLook GlRenderer::look(const Material* m) {
    MaterialLook out;
    gl::MaterialBlock& b = out.block;
    b.color = Vec4(1);
    b.emission = Vec4(0);
    b.uvTransform = {1, 1, 0, 0};
    b.params = {0.5f, 0, 1, 0};
    if (!m) return out;
    const Color c = firstColor(*m, {"_Color", "_TintColor", "_BaseColor"}, Color{});
    b.color = gl::linear(c);
    if (m->hasColor("_EmissionColor")) b.emission = Vec4(Vec3(gl::linear(m->getColor("_EmissionColor"))), m->getFloat("_EmissionMap") > 0 ? 1.0f : 0.0f);
    b.uvTransform = {m->mainTextureScale.x, m->mainTextureScale.y, m->mainTextureOffset.x, m->mainTextureOffset.y};
    out.texture = textures_.get(m->mainTexture.shared());
    b.params.y = out.texture ? 1.0f : 0.0f;
    const std::string& s = m->shader;
    const bool unlit = contains(s, "Unlit") || contains(s, "Particle") || contains(s, "Sprite");
    // Tests the alpha as authored; the small margin keeps a value just under 1 from sending an
    // opaque material to the blended pass.
    out.transparent = c.a < 0.999f || contains(s, "Transparent") || contains(s, "Fade") || contains(s, "Particle");
    // Transparency wins: a material with a _Cutoff and an alpha of 0.5 is blended, not cut out.
    const bool cutout = !out.transparent && (contains(s, "Cutout") || m->hasFloat("_Cutoff"));
    if (cutout) b.params.x = m->hasFloat("_Cutoff") ? m->getFloat("_Cutoff") : 0.5f;
    out.kind = unlit ? (cutout ? gl::ShaderKind::UnlitCutout : gl::ShaderKind::Unlit) : (cutout ? gl::ShaderKind::LitCutout : gl::ShaderKind::Lit);
    out.doubleSided = m->getFloat("_DoubleSided") > 0 || contains(s, "Sprite") || contains(s, "Particle");
    return out;
}

// Returns the material's position in looks_, which is also the position of its block in the
// material buffer. Both vectors grow together so that their indices match. Null is a key like any
// other and gets the default look.
int GlRenderer::lookIndex(const Material* m) {
    // Few materials per view: a linear search beats hashing here.
    for (std::size_t i = 0; i < lookKeys_.size(); ++i)
        if (lookKeys_[i] == m) return static_cast<int>(i);
    lookKeys_.push_back(m);
    looks_.push_back(look(m));
    return static_cast<int>(looks_.size() - 1);
}

void GlRenderer::uploadPerCameraBuffers() {
    // Rounds the block size up to the next multiple of the alignment: with an alignment of 256, a
    // block of 100 bytes takes 256 and one of 300 takes 512.
    const std::size_t stride = (sizeof(gl::MaterialBlock) + static_cast<std::size_t>(uboAlign_) - 1) / static_cast<std::size_t>(uboAlign_) *
                               static_cast<std::size_t>(uboAlign_);
    // At least one slot is kept, so the buffer has storage even when no material was looked up.
    materialBytes_.assign(std::max<std::size_t>(1, looks_.size()) * stride, 0);
    for (std::size_t i = 0; i < looks_.size(); ++i) std::memcpy(materialBytes_.data() + i * stride, &looks_[i].block, sizeof(gl::MaterialBlock));
    glBindBuffer(GL_UNIFORM_BUFFER, materialUbo_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(materialBytes_.size()), materialBytes_.data(), GL_STREAM_DRAW);
    if (!bones_.empty()) {
        // A draw binds a whole bone block from its first palette on: room for the last one's.
        bones_.resize(bones_.size() + gl::kBoneSlots, Mat4(1.0f));
        glBindBuffer(GL_UNIFORM_BUFFER, bonesUbo_);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bones_.size() * sizeof(Mat4)), bones_.data(), GL_STREAM_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// ---- culling -----------------------------------------------------------------------------------

GlRenderer::Frustum GlRenderer::frustumOf(const Mat4& m) {
    Frustum f;
    // glm stores matrices by column, so a row is gathered across the four columns.
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    return f;
}

bool GlRenderer::Frustum::intersectsSphere(Vec3 centre, float radius) const {
    for (const Vec4& p : planes) {
        const Vec3 n(p);
        // The plane is not normalised, so the radius is scaled by the normal's length instead.
        // With normal (2, 0, 0), offset 0, centre x = -3 and radius 2, -6 is below -4 and the
        // sphere is outside.
        if (glm::dot(n, centre) + p.w < -radius * glm::length(n)) return false;
    }
    return true;
}

bool GlRenderer::Frustum::intersects(const Bounds& b) const {
    const Vec3 c = b.centre(), e = b.extents();
    for (const Vec4& p : planes) {
        const Vec3 n(p);
        // The right side is the box's reach along the normal: normal (1, -1, 0) and extents (2, 3,
        // 1) give 5. Both sides scale with the normal, so its length does not matter. A box
        // outside near a corner may still pass, which costs a draw but loses nothing visible.
        if (glm::dot(n, c) + p.w < -glm::dot(glm::abs(n), e)) return false;
    }
    return true;
}

// Skips the GL call when the state already matches. Code that switches GL_CULL_FACE directly must
// set cullState_ to -1, as drawStretched and endFrame do, or a needed change would be skipped
// here.
void GlRenderer::useCulling(bool doubleSided) {
    const int want = doubleSided ? 0 : 1;
    if (want == cullState_) return;
    cullState_ = want;
    if (doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
}

}  // namespace longshot
