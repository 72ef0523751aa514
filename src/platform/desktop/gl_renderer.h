#pragma once
// The OpenGL 3.3 core back end of the render service. Each camera is drawn as a short list of
// passes, each in its own file: the sun's shadow map (gl_shadow_pass.cpp), the clear and the
// sky (gl_sky_pass.cpp), the meshes — culled to the view, sorted by shader, material and mesh,
// repeated meshes drawn instanced (gl_scene_pass.cpp) — and the effects: line ribbons and
// particles sorted back to front (gl_effects_pass.cpp). Needs a current GL context for its
// whole life. Nothing is allocated per frame once the buffers have grown to the scene's size.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/gl_mesh_cache.h"
#include "platform/desktop/gl_shaders.h"
#include "platform/desktop/gl_texture_cache.h"
#include "platform/render/render_world.h"

namespace longshot {

class Camera;
class Material;
class MeshRenderer;
class Light;

// What the first camera of a frame drew, in draw order: for a reference program that replays
// the same triangles with the same shaders and none of the renderer's own work.
struct GlFrameCapture {
    struct Group {
        std::shared_ptr<Mesh> mesh;
        int firstIndex = 0, indexCount = 0;
        gl::ShaderKind kind = gl::ShaderKind::Lit;
        gl::Skinning skinning = gl::Skinning::None;
        bool doubleSided = false, blended = false;
        unsigned program = 0;
        gl::MaterialBlock material{};
        unsigned texture = 0;
        std::vector<Mat4> instances;
        std::vector<Mat4> bones;  // kMaxBones, skinned groups only
    };
    gl::FrameBlock frame{};
    int width = 0, height = 0;  // of the 3D view (the quality's render scale of the window)
    bool shadows = false;
    int shadowMapSize = 0;
    int shadowFilter = 0;  // GL_NEAREST (hard) or GL_LINEAR (soft)
    std::vector<Group> groups;        // colour pass
    std::vector<Group> shadowGroups;  // depth pass (material fields unused)
    std::vector<float> particleVertices;  // x y z u v r g b a per vertex
    // How the sky was drawn, the uniforms staying set on its programs: the dome (its vertices give
    // the gradient) and then, inside `sunScissor` (x, y, width, height; width 0: not at all),
    // the per-pixel sky for the sun; or, without the dome, the per-pixel sky over the whole view.
    bool sky = false;
    bool skyDome = false;
    std::array<int, 4> sunScissor{};
    unsigned shadowTexture = 0;
};

// An offscreen picture to draw into: a colour texture (to be sampled when it is shown) with a
// depth buffer. Needs a current GL context.
struct GlViewTarget {
    unsigned fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    // Makes the target, or remakes its attachments at a new size (a no-op at the same size).
    void resize(int w, int h);
    void release();
};

class GlRenderer : public RenderBackEnd {
public:
    explicit GlRenderer(GlTextureCache& textures);
    ~GlRenderer() override;
    // False with the reason when the shaders could not be built.
    bool init(std::string& error);

    void beginFrame(RenderWorld& world) override;
    void drawCamera(RenderWorld& world, Camera& camera) override;
    void endFrame(RenderWorld& world) override;

    // Framebuffer size in pixels (the render service's screen size follows the window).
    void setFramebufferSize(int w, int h) { fbWidth_ = w; fbHeight_ = h; }
    // Whether the GL driver rasterises in software (llvmpipe and the like).
    bool softwareRasteriser() const { return software_; }

    // What the last frame drew, for tests, the inspector and benchmarks.
    struct Counts {
        int meshes = 0, lines = 0, particles = 0, cameras = 0;
        int drawCalls = 0, triangles = 0, culled = 0;
        int simplified = 0;  // renderers drawn with a simpler stand-in of their mesh
        int shadowCasters = 0, shadowDrawCalls = 0;
        bool shadows = false;
        int viewWidth = 0, viewHeight = 0;  // the 3D view's resolution
    };
    const Counts& counts() const { return counts_; }

    // The GL programs, for a reference program that draws with the same shaders.
    // Built on first use (gl::meshVariant).
    unsigned meshProgram(gl::ShaderKind kind, gl::Skinning skinning, unsigned variant = gl::kGeneralVariant);
    unsigned frameBuffer() const { return frameUbo_; }
    unsigned depthProgram(gl::Skinning skinning);
    unsigned effectProgram() const { return effectProgram_; }
    unsigned skyProgram() const { return skyProgram_; }
    unsigned skyDomeProgram() const { return skyDomeProgram_; }
    // The dome's vertex array, drawn as indexed triangles.
    unsigned skyDomeVao() const { return skyDomeVao_; }
    int skyDomeIndexCount() const { return skyDomeIndices_; }
    unsigned whiteTexture() const { return whiteTex_; }
    // Stretches `texture` over the bound framebuffer's `width` × `height`, bilinear: the driver's
    // blit takes a slower general path for the same filtered stretch.
    void drawStretched(unsigned texture, int width, int height);
    GlMeshCache& meshes() { return meshes_; }
    // Fills `out` while drawing the next frame's first camera.
    void captureNextFrame(GlFrameCapture* out) { capture_ = out; }

    // How a material is drawn.
    struct MaterialLook {
        gl::ShaderKind kind = gl::ShaderKind::Lit;
        bool transparent = false;
        bool doubleSided = false;
        gl::MaterialBlock block{};
        unsigned texture = 0;
    };
    MaterialLook look(const Material* m);

private:
    struct Frustum {
        Vec4 planes[6];
        bool intersects(const Bounds& b) const;
        bool intersectsSphere(Vec3 centre, float radius) const;
    };
    struct View {
        Mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
        Vec3 position{0, 0, 0}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
        LayerMask mask = kAllLayers;
        float nearClip = 0.1f;
        Frustum frustum;
    };
    // One sub-mesh of one renderer that passed culling.
    struct DrawItem {
        gl::ShaderKind kind;
        bool doubleSided;
        gl::Skinning skinning;
        unsigned variant;  // of its program (gl::meshVariant)
        const Material* material;
        const Mesh* mesh;
        const std::shared_ptr<Mesh>* meshRef;
        int subMesh;
        int matrix;     // into matrices_
        int bones;      // into bones_, -1 when not skinned
        int palette;    // bone matrices from there
        int look;       // into looks_
        float distance;
    };
    struct Caster {
        gl::Skinning skinning;
        bool closed;  // no open mesh or double-sided material: one side of it casts the same shadow
        const Mesh* mesh;
        const std::shared_ptr<Mesh>* meshRef;
        int matrix, bones, palette;  // bones: into bones_, -1 when not skinned
    };
    // Draws that share one mesh: [first, first + count) of a sorted list; skinned ones read the
    // bone block from `bones` on, each instance its palette inside it.
    struct Run {
        int first, count, bones;
    };
    // Splits a sorted list into runs of one mesh and state (`same`) and, for skinned items, no
    // more palettes than one draw's bone block holds; writes each skinned instance's palette
    // offset into its instance matrix.
    template <class Item, class Same>
    void formRuns(const std::vector<Item>& items, std::vector<Mat4>& instances, Same same, std::vector<Run>& out);

    static Frustum frustumOf(const Mat4& viewProj);
    void setUpView(RenderWorld& world, Camera& camera, View& v) const;
    void fillFrameBlock(RenderWorld& world, const View& v);

    // Passes.
    void chooseLights(RenderWorld& world, const View& v);
    void setUpShadowView(RenderWorld& world, const View& v);
    void collectDrawables(RenderWorld& world, const View& v);
    // The view's draws in order and their instance matrices uploaded (after collectDrawables).
    void arrangeView();
    // Waits until the shadow map sent to a software rasteriser is drawn (a no-op otherwise).
    void awaitShadowMap();
    void renderShadowMap(RenderWorld& world, const View& v);
    // The clear; true when the sky is to be drawn (after the opaque meshes, where they left the
    // far plane, so its pixels are only shaded where nothing covers them).
    bool clear(RenderWorld& world, Camera& camera);
    void drawSky(RenderWorld& world, const View& v);
    void buildSkyDome();
    // The part of the view (x, y, width, height; zero when none) where the sun's glow may show.
    std::array<int, 4> sunSquare(const Mat4& rotViewProj, Vec3 towards) const;
    void drawOpaque();
    void drawTransparent();
    void drawLines(RenderWorld& world, const View& v);
    void drawParticles(RenderWorld& world, const View& v);

    // Shared by the passes.
    int lookIndex(const Material* m);
    void uploadPerCameraBuffers();
    void drawBatch(const DrawItem& first, int instances, std::size_t instanceByteOffset, int bonesAt);
    void useCulling(bool doubleSided);
    // Whether one of this view's lights other than the sun reaches into the box (they all go to
    // the programs of the meshes they reach).
    bool lightsReach(const Bounds& b) const;
    void drawDynamic(unsigned mode);
    // The 3D view's target: the window, or below a render scale of 1 a smaller picture that the
    // end of the frame stretches over the window.
    void bindViewTarget();
    // Clears the view to black unless it was cleared this frame.
    void clearViewOnce();

    GlTextureCache& textures_;
    GlMeshCache meshes_;
    int fbWidth_ = 1280, fbHeight_ = 720;
    int viewWidth_ = 1280, viewHeight_ = 720;
    GlViewTarget view_;  // the 3D view below a render scale of 1
    bool scaled_ = false;
    bool viewCleared_ = false;  // this frame
    bool software_ = false;
    unsigned meshPrograms_[static_cast<int>(gl::ShaderKind::Count)][gl::kSkinnings][gl::kVariants] = {};
    unsigned depthPrograms_[gl::kSkinnings] = {};
    unsigned skyProgram_ = 0, skyDomeProgram_ = 0, effectProgram_ = 0, presentProgram_ = 0;
    unsigned skyDomeVao_ = 0, skyDomeVbo_ = 0, skyDomeIbo_ = 0;
    int skyDomeIndices_ = 0;
    unsigned frameUbo_ = 0, materialUbo_ = 0, bonesUbo_ = 0;
    unsigned instanceVbo_ = 0, shadowInstanceVbo_ = 0;
    unsigned skyVao_ = 0, dynVao_ = 0, dynVbo_ = 0;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    int shadowFilter_ = 0;  // the shadow map's GL filter
    unsigned whiteTex_ = 0;
    int uboAlign_ = 256;
    int cullState_ = -1;

    gl::FrameBlock frame_{};
    bool shadowsThisCamera_ = false;
    Light* sun_ = nullptr;
    Frustum shadowFrustum_{};
    bool qualityDefaulted_ = false;
    float lodPixels_ = 1;  // the quality's error allowance for stand-in meshes
    // The end of the last frame's drawing: the next frame waits for it, so the driver never
    // queues more than one frame (a software rasteriser would otherwise buffer dozens, with
    // their memory and their input lag).
    void* lastFrameDone_ = nullptr;
    void* shadowMapDone_ = nullptr;  // software rasteriser: the fence after the shadow map's draws
    std::vector<DrawItem> opaque_, transparent_;
    struct Batch {
        Run run;
        float key;  // far side of its nearest instance: big and far things go last
    };
    std::vector<Run> runs_, shadowRuns_;
    std::vector<Batch> batches_;
    std::vector<Caster> casters_;
    std::vector<Mat4> matrices_;        // world matrices of this camera's renderers
    std::vector<Mat4> instances_;       // matrices in draw order
    std::vector<Mat4> shadowInstances_;
    std::vector<Mat4> bones_;           // bone palettes, kMaxBones per skinned renderer slot
    std::vector<MaterialLook> looks_;
    std::vector<const Material*> lookKeys_;
    std::vector<std::uint8_t> materialBytes_;
    std::vector<Light*> lights_;
    struct EffectVertex {
        float x, y, z, u, v, r, g, b, a;
    };
    std::vector<EffectVertex> effectVerts_;
    struct ParticleRef {
        float distance;
        const void* emitter;
        int index;
    };
    std::vector<ParticleRef> particleOrder_;
    Counts counts_;
    GlFrameCapture* capture_ = nullptr;
    void captureGroup(std::vector<GlFrameCapture::Group>& into, const DrawItem* item, const Caster* caster, const Run& run,
                      const std::vector<Mat4>& instances, bool blended);
};

template <class Item, class Same>
inline void GlRenderer::formRuns(const std::vector<Item>& items, std::vector<Mat4>& instances, Same same, std::vector<Run>& out) {
    out.clear();
    for (std::size_t i = 0; i < items.size();) {
        const Item& a = items[i];
        std::size_t j = i + 1;
        int lo = a.bones, hi = a.bones + a.palette;
        while (j < items.size() && same(a, items[j])) {
            if (a.bones >= 0) {
                const int nlo = std::min(lo, items[j].bones), nhi = std::max(hi, items[j].bones + items[j].palette);
                if (nhi - nlo > gl::kBoneSlots) break;
                lo = nlo, hi = nhi;
            }
            ++j;
        }
        if (a.bones >= 0)
            for (std::size_t k = i; k < j; ++k) instances[k][0][0] = static_cast<float>(items[k].bones - lo);
        out.push_back({static_cast<int>(i), static_cast<int>(j - i), a.bones >= 0 ? lo : -1});
        i = j;
    }
}

}  // namespace longshot
