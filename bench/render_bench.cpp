// Frame time of the desktop player at 1280×720 on a level-like scene (about 600 props, 40
// skinned walking characters, terrain, sky, fog, a sun with shadows from quality 1, three point
// lights, 200 particles, optionally the full HUD canvas), drawn through SDL's offscreen EGL
// driver (or the X server of DISPLAY). Beside it, in the same process and context, a bare GL
// program replays the very triangles our renderer drew in its first camera — same shaders, one
// instanced draw per mesh and material (skinned figures too, each instance with its palette),
// every buffer uploaded once — as the floor that the driver sets. The label names the GL renderer.
//
//   taskset -c 0-3 env LP_NUM_THREADS=4 build/rel/bench/render_bench
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "../tests/platform/desktop/level_scene.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/runtime/log.h"

using namespace longshot;

namespace {

// The player is declared after the engine it is built on, so it is destroyed first. gl is not
// owned: open() takes it from the render world's back end, and it must not be used once the player
// is gone.
struct Session {
    Engine engine;
    std::unique_ptr<DesktopPlayer> player;
    GlRenderer* gl = nullptr;
    levelscene::Built built;
    bool models = false;  // the art's models, not the primitives

    // The scene and its quality level are in place before the player opens. On false, error holds
    // the reason and gl is still null, so a caller must stop there.
    bool open(int quality, bool hud, std::string& error, bool keepFrames = false) {
        log::setQuiet(true);
        engine.newScene("Bench");
        levelscene::Options o;
        o.hud = hud;
        // The art's models when the checkout has them; primitives and the mannequin otherwise.
        o.modelsDir = std::filesystem::path(LONGSHOT_SOURCE_DIR) / "content" / "models";
        // Being set is enough, whatever the value: an empty directory makes the scene fall back to
        // primitives, and models below turns false with it.
        if (std::getenv("LONGSHOT_BENCH_PRIMITIVES")) o.modelsDir.clear();
        built = levelscene::build(engine, o);
        models = !o.modelsDir.empty() && std::filesystem::exists(o.modelsDir / "rifleman.glb");
        RenderWorld::of(engine).setQualityLevel(quality);
        DesktopOptions d;
        d.showWindow = false;
        // With vsync on, a step could wait for the display's refresh and the time would show the
        // wait, not the work.
        d.vsync = false;
        d.frameCap = 0;
        d.keepLastFrame = keepFrames;
        d.settingsPath = "/dev/null";
        d.dataDir = "/tmp";
        // The offscreen driver is forced only when no X display is named.
        if (!std::getenv("DISPLAY")) d.videoDriver = "offscreen";
        player = std::make_unique<DesktopPlayer>(engine, d);
        if (!player->open(error)) return false;
        gl = dynamic_cast<GlRenderer*>(RenderWorld::of(engine).backEnd());
        for (int i = 0; i < 10; ++i) player->step(1 / 60.0f);  // warm up shaders, meshes, textures
        // Waits for the warm-up frames to finish, so their queued drawing is not charged to the
        // first timed frame.
        glFinish();
        return true;
    }
    std::string label(int quality) const {
        return player->glRenderer() + " via " + player->videoDriver() + ", quality " + std::to_string(quality) +
               (models ? ", art's models" : ", primitives");
    }
};

// CPU time of every thread of the process per frame, in ms: the rasteriser's threads as well
// as the main one, so the whole work of a frame, which the wall time hides behind its threads.
class AllThreadsCpu {
public:
    // The clock starts at construction, so the object is made after the session has opened and
    // warmed up, right before the loop.
    AllThreadsCpu() : start_(std::clock()) {}
    void report(benchmark::State& state) const {
        // Ticks become milliseconds per iteration: 960 000 ticks at 1 000 000 per second over 30
        // iterations give 32 ms, which four busy threads could spend in 8 ms of wall time. The max
        // keeps a run without iterations from dividing by zero.
        state.counters["cpuAllMs"] = 1000.0 * static_cast<double>(std::clock() - start_) / CLOCKS_PER_SEC /
                                     static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    }

private:
    std::clock_t start_;
};

void counters(benchmark::State& state, const GlRenderer::Counts& c) {
    state.counters["draws"] = c.drawCalls;
    state.counters["triangles"] = c.triangles;
    state.counters["shadowDraws"] = c.shadowDrawCalls;
    state.counters["casters"] = c.shadowCasters;
    state.counters["culled"] = c.culled;
    state.counters["simplified"] = c.simplified;
    state.counters["particles"] = c.particles;
}

void BM_LevelScene(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(0));
    const bool hud = state.range(1) != 0;
    Session s;
    std::string error;
    if (!s.open(quality, hud, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const AllThreadsCpu cpu;
    for (auto _ : state) {
        s.player->step(1 / 60.0f);
        glFinish();  // the frame is drawn, not only queued
    }
    cpu.report(state);
    // Read once after the loop: these are the renderer's counts as they then stand, not averages.
    // They and the label must be taken before the player is reset below, which would leave s.gl
    // dangling.
    counters(state, s.gl->counts());
    state.SetLabel(s.label(quality) + (hud ? ", HUD" : ""));
    // LONGSHOT_BENCH_SHOTS=dir: the picture of each case, to see what was measured.
    if (const char* dir = std::getenv("LONGSHOT_BENCH_SHOTS")) {
        // The timed player is closed before a second session opens with the same settings. Only
        // that one keeps its frames, so the measured run does not pay for it.
        s.player.reset();
        Session shot;
        // If the second session fails to open, only the picture is lost and the figures stand; a
        // failed save, by contrast, marks the case as skipped.
        if (!shot.open(quality, hud, error, true)) return;
        const auto file = std::filesystem::path(dir) / ("level_q" + std::to_string(quality) + (hud ? "_hud" : "") + ".png");
        if (!shot.player->saveScreenshot(file, error)) state.SkipWithError(error.c_str());
    }
}

// The bare program: the captured frame's triangles from buffers made once.
class Bare {
public:
    // Joins the per-group data of the capture into a few large buffers and notes where each group
    // starts, so draw() uploads nothing. It needs the renderer's GL context to be current, and the
    // renderer must outlive this object because its meshes and programs are used directly.
    Bare(GlRenderer& r, GlFrameCapture cap) : r_(r), cap_(std::move(cap)) {
        // 256 is the fallback if the query leaves the variable untouched.
        GLint align = 256;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
        // Rounds the block size up to a multiple of the alignment, as glBindBufferRange demands
        // for uniform offsets. With an alignment of 256, a block of 300 bytes would take (300 +
        // 255) / 256 * 256 = 512.
        const std::size_t matStride = (sizeof(gl::MaterialBlock) + static_cast<std::size_t>(align) - 1) / static_cast<std::size_t>(align) *
                                      static_cast<std::size_t>(align);
        std::vector<Mat4> inst, shadowInst, bones;
        std::vector<std::uint8_t> mats;
        for (auto& g : cap_.groups) {
            // Taken before the group's data is appended, so the current sizes are its starting
            // offsets. If the first group has three instances, the second starts at 3 *
            // sizeof(Mat4) bytes.
            offsets_.push_back({inst.size() * sizeof(Mat4), mats.size(), bones.size() * sizeof(Mat4)});
            inst.insert(inst.end(), g.instances.begin(), g.instances.end());
            mats.resize(mats.size() + matStride);
            // The block is copied to the start of the slot just added; the rest of the slot stays
            // zero as padding.
            std::memcpy(mats.data() + mats.size() - matStride, &g.material, sizeof g.material);
            bones.insert(bones.end(), g.bones.begin(), g.bones.end());
        }
        for (auto& g : cap_.shadowGroups) {
            // Shadow draws use no material, hence the 0. Their bones follow those of the visible
            // groups in the same array, so one buffer serves both passes.
            shadowOffsets_.push_back({shadowInst.size() * sizeof(Mat4), 0, bones.size() * sizeof(Mat4)});
            shadowInst.insert(shadowInst.end(), g.instances.begin(), g.instances.end());
            bones.insert(bones.end(), g.bones.begin(), g.bones.end());
        }
        auto buffer = [](GLenum target, std::size_t bytes, const void* data) {
            GLuint b = 0;
            glGenBuffers(1, &b);
            glBindBuffer(target, b);
            // The minimum of 16 bytes gives the buffer some storage even when the list is empty,
            // as with a frame that has no particles.
            glBufferData(target, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes, 16)), data, GL_STATIC_DRAW);
            return b;
        };
        inst_ = buffer(GL_ARRAY_BUFFER, inst.size() * sizeof(Mat4), inst.data());
        shadowInst_ = buffer(GL_ARRAY_BUFFER, shadowInst.size() * sizeof(Mat4), shadowInst.data());
        mats_ = buffer(GL_UNIFORM_BUFFER, mats.size(), mats.data());
        bones_ = buffer(GL_UNIFORM_BUFFER, bones.size() * sizeof(Mat4), bones.data());
        frame_ = buffer(GL_UNIFORM_BUFFER, sizeof(gl::FrameBlock), &cap_.frame);
        particles_ = buffer(GL_ARRAY_BUFFER, cap_.particleVertices.size() * sizeof(float), cap_.particleVertices.data());
        // The sun and sky triangle has no vertex attributes, but a core profile still needs a
        // vertex array bound to draw.
        glGenVertexArrays(1, &skyVao_);
        glGenVertexArrays(1, &particleVao_);
        glBindVertexArray(particleVao_);
        glBindBuffer(GL_ARRAY_BUFFER, particles_);
        glEnableVertexAttribArray(gl::kPosition);
        // A particle vertex is nine floats: position 3, texture coordinates 2, colour 4. In bytes
        // the stride is 36 and the parts start at 0, 12 and 20; draw() divides by the same nine to
        // get the vertex count.
        glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), nullptr);
        glEnableVertexAttribArray(gl::kUv);
        glVertexAttribPointer(gl::kUv, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(gl::kColor);
        glVertexAttribPointer(gl::kColor, 4, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(5 * sizeof(float)));
        glBindVertexArray(0);
        if (cap_.width != 1280 || cap_.height != 720) {
            // The renderer drew the 3D view smaller and stretched it over the window: so do we.
            view_.resize(cap_.width, cap_.height);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (cap_.shadows) {
            glGenTextures(1, &shadowTex_);
            glBindTexture(GL_TEXTURE_2D, shadowTex_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, cap_.shadowMapSize, cap_.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, cap_.shadowFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, cap_.shadowFilter);
            // With comparison on, a shadow sampler returns the result of the depth test and not
            // the depth: a point passes when its depth is at most the stored one.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glGenFramebuffers(1, &shadowFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
            // This framebuffer has depth and no colour, so drawing and reading colour are both
            // switched off for it.
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }
    // The GL context must still be current here. BM_BareReference declares its Session first, so
    // this object goes before the player does.
    ~Bare() {
        for (GLuint b : {inst_, shadowInst_, mats_, bones_, frame_, particles_}) glDeleteBuffers(1, &b);
        glDeleteVertexArrays(1, &particleVao_);
        glDeleteVertexArrays(1, &skyVao_);
        if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
        if (shadowTex_) glDeleteTextures(1, &shadowTex_);
        view_.release();
    }

    // Counts the visible groups only, without shadows, sky or particles. A group of 36 indices
    // with 10 instances adds 36 / 3 * 10 = 120.
    int triangles() const {
        int n = 0;
        for (auto& g : cap_.groups) n += g.indexCount / 3 * static_cast<int>(g.instances.size());
        return n;
    }
    // A group is one draw however many instances it has. 40 visible groups, 25 shadow groups,
    // particles, a sky dome and a sun rectangle make 40 + 25 + 1 + 2 = 68.
    int draws() const {
        return static_cast<int>(cap_.groups.size() + cap_.shadowGroups.size()) + (cap_.particleVertices.empty() ? 0 : 1) + (cap_.sky ? (cap_.skyDome ? 1 : 0) + (cap_.sunScissor[2] > 0 ? 1 : 0) : 0);
    }

    // The order matters: the shadow map first because the view samples it, then opaque groups,
    // sky, blended groups and particles, and last the stretch to the window.
    void draw(int width, int height) {
        glBindBufferBase(GL_UNIFORM_BUFFER, gl::kFrameBlock, frame_);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // glClear obeys the depth mask, so writes must be on before either depth buffer is
        // cleared.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        if (cap_.shadows) {
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glViewport(0, 0, cap_.shadowMapSize, cap_.shadowMapSize);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depths slightly away from the light, more on steep faces, to keep
            // lit surfaces from shadowing themselves. It is turned off after the pass so the
            // visible meshes are not shifted.
            glPolygonOffset(2.0f, 4.0f);
            for (std::size_t i = 0; i < cap_.shadowGroups.size(); ++i) {
                const auto& g = cap_.shadowGroups[i];
                const GlMesh& m = r_.meshes().get(g.mesh);
                glUseProgram(r_.depthProgram(g.skinning));
                if (g.doubleSided) glDisable(GL_CULL_FACE);
                else glEnable(GL_CULL_FACE);
                if (g.skinning != gl::Skinning::None) glBindBufferRange(GL_UNIFORM_BUFFER, gl::kBonesBlock, bones_, static_cast<GLintptr>(shadowOffsets_[i].bones), gl::kBoneSlots * sizeof(Mat4));
                GlMeshCache::bindInstances(m.depthVao, shadowInst_, shadowOffsets_[i].instances);
                // Shadows draw the mesh's whole index list in one go, whereas the visible pass
                // below draws the index range of one material.
                glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(g.instances.size()));
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, view_.fbo);
        glViewport(0, 0, cap_.width, cap_.height);
        glClearColor(0.7f, 0.78f, 0.86f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The shadow map stays on its own unit for the whole pass. Switching back to the main unit
        // afterwards matters, because the loop's texture binds go to whichever unit is active.
        glActiveTexture(GL_TEXTURE0 + gl::kShadowUnit);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glActiveTexture(GL_TEXTURE0 + gl::kMainUnit);
        // After the opaque meshes, behind them, as the renderer does: the same program with the
        // uniforms it set for the captured frame.
        bool skyDrawn = !cap_.sky;
        auto drawSky = [&] {
            glDisable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            const auto& sq = cap_.sunScissor;
            if (cap_.skyDome) {
                glUseProgram(r_.skyDomeProgram());
                glBindVertexArray(r_.skyDomeVao());
                glDrawElements(GL_TRIANGLES, r_.skyDomeIndexCount(), GL_UNSIGNED_INT, nullptr);
                glEnable(GL_SCISSOR_TEST);
                glScissor(sq[0], sq[1], sq[2], sq[3]);
            }
            // With a dome, the scissor set above limits this triangle to the rectangle around the
            // sun; without one, no scissor is on and it can fill the view. An empty rectangle
            // skips it in both cases.
            if (sq[2] > 0 && sq[3] > 0) {
                glUseProgram(r_.skyProgram());
                glBindVertexArray(skyVao_);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
            glDisable(GL_SCISSOR_TEST);
            skyDrawn = true;
        };
        for (std::size_t i = 0; i < cap_.groups.size(); ++i) {
            const auto& g = cap_.groups[i];
            // Blended surfaces mix with what is already in the picture, so the sky has to be there
            // before the first of them.
            if (g.blended && !skyDrawn) drawSky();
            const GlMesh& m = r_.meshes().get(g.mesh);
            glUseProgram(g.program);
            glBindBufferRange(GL_UNIFORM_BUFFER, gl::kMaterialBlock, mats_, static_cast<GLintptr>(offsets_[i].material), sizeof(gl::MaterialBlock));
            if (g.skinning != gl::Skinning::None) glBindBufferRange(GL_UNIFORM_BUFFER, gl::kBonesBlock, bones_, static_cast<GLintptr>(offsets_[i].bones), gl::kBoneSlots * sizeof(Mat4));
            glBindTexture(GL_TEXTURE_2D, g.texture);
            if (g.doubleSided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            // Nothing in the loop turns blending off or depth writes back on, so this relies on
            // the capture listing its opaque groups before the blended ones.
            if (g.blended) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            }
            GlMeshCache::bindInstances(m.vao, inst_, offsets_[i].instances);
            // The last pointer argument is a byte offset into the index buffer. Indices are
            // 32-bit, so a firstIndex of 300 starts at byte 1200.
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, reinterpret_cast<void*>(static_cast<std::size_t>(g.firstIndex) * 4),
                                    static_cast<GLsizei>(g.instances.size()));
        }
        // Covers a frame without blended groups, where the loop never reached the sky.
        if (!skyDrawn) drawSky();
        if (!cap_.particleVertices.empty()) {
            glUseProgram(r_.effectProgram());
            glUniform1i(glGetUniformLocation(r_.effectProgram(), "uRound"), 1);
            glBindTexture(GL_TEXTURE_2D, r_.whiteTexture());
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glBindVertexArray(particleVao_);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(cap_.particleVertices.size() / 9));
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        // A zero fbo means the view went straight to the window at full size and there is nothing
        // to stretch.
        if (view_.fbo) {  // stretched as the renderer does
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            r_.drawStretched(view_.color, width, height);
            glBindVertexArray(0);
        }
        // Waits for the drawing itself, as BM_LevelScene does, so the two times cover the same
        // thing.
        glFinish();
    }

private:
    // Byte offsets into inst_ or shadowInst_, mats_ and bones_. Entry i belongs to group i of the
    // matching capture list, so the lists must not be reordered after construction.
    struct Offsets {
        std::size_t instances, material, bones;
    };
    GlRenderer& r_;
    GlFrameCapture cap_;
    std::vector<Offsets> offsets_, shadowOffsets_;
    GlViewTarget view_;
    GLuint skyVao_ = 0, inst_ = 0, shadowInst_ = 0, mats_ = 0, bones_ = 0, frame_ = 0, particles_ = 0, particleVao_ = 0, shadowFbo_ = 0, shadowTex_ = 0;
};

// Opened without the HUD, so the fair comparison is the BM_LevelScene case of the same quality
// whose second argument is 0.
void BM_BareReference(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(0));
    Session s;
    std::string error;
    if (!s.open(quality, false, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GlFrameCapture cap;
    // This only registers where the capture goes; the step that follows fills it. cap must
    // therefore stay in place until that step is done, and is moved into the bare program after
    // it.
    s.gl->captureNextFrame(&cap);
    s.player->step(1 / 60.0f);
    glFinish();
    Bare bare(*s.gl, std::move(cap));
    const AllThreadsCpu cpu;
    for (auto _ : state) bare.draw(1280, 720);
    cpu.report(state);
    state.counters["draws"] = bare.draws();
    state.counters["triangles"] = bare.triangles();
    state.SetLabel(s.label(quality) + ", bare");
}

}  // namespace

// Arguments: quality level (0 no shadows, 1 sun shadows), HUD canvas (0 or 1).
BENCHMARK(BM_LevelScene)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
// Real time is used because drawing may run on the driver's own threads, which the main thread's
// CPU time would miss.
BENCHMARK(BM_BareReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
