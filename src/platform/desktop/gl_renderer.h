#pragma once
// The OpenGL 3.3 core back end of the render service: draws each camera with its clear mode,
// culling mask, projection, the scene's lights, fog and sky, primitive meshes, line renderers
// and particle billboards. Needs a current GL context for its whole life.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/render_world.h"
#include "platform/render/texture.h"

namespace longshot {

class Camera;
class Material;

// GPU copies of textures, uploaded again when a texture's revision changes and dropped when
// the texture goes. Shared by the scene renderer and the UI painter.
class GlTextureCache {
public:
    ~GlTextureCache();
    // The GL name of the texture's copy (0 for null).
    unsigned get(const std::shared_ptr<Texture>& texture);
    // Frees copies of textures that no longer exist.
    void collect();
    void clear();

private:
    struct Entry {
        std::weak_ptr<const Texture> owner;
        unsigned id = 0;
        std::uint64_t revision = ~0ull;
    };
    std::map<const Texture*, Entry> entries_;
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
    // What the last frame drew, for tests and the inspector.
    struct Counts {
        int meshes = 0, lines = 0, particles = 0, cameras = 0;
        bool shadows = false;
    };
    const Counts& counts() const { return counts_; }

private:
    struct Mesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;
    };
    struct Vertex {
        float px, py, pz, nx, ny, nz, u, v, r, g, b, a;
    };
    void buildMeshes();
    Mesh upload(const std::vector<Vertex>& v, const std::vector<std::uint32_t>& idx);
    void drawSky(RenderWorld& world, Camera& camera, const Mat4& view, const Mat4& proj);
    void setMaterial(const Material* m, bool& lit, bool& transparent);
    void renderShadowMap(RenderWorld& world, Camera& camera, Mat4& lightViewProj);
    void drawDynamic(const std::vector<Vertex>& verts);

    GlTextureCache& textures_;
    int fbWidth_ = 1280, fbHeight_ = 720;
    unsigned meshProgram_ = 0, skyProgram_ = 0, depthProgram_ = 0;
    unsigned skyVao_ = 0;
    unsigned dynVao_ = 0, dynVbo_ = 0;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    unsigned whiteTex_ = 0;
    std::vector<Mesh> meshes_;  // by PrimitiveMesh
    std::map<std::pair<unsigned, const void*>, int> uniforms_;
    Counts counts_;
    int uniform(unsigned program, const char* name);
};

}  // namespace longshot
