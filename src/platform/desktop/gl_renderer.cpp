#include "platform/desktop/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

constexpr int kMaxLights = 8;
constexpr float kPi = 3.14159265358979f;

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvST;
uniform mat4 uShadowVP;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vShadow;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vUv = aUv * uUvST.xy + uUvST.zw;
    vColor = aColor;
    vShadow = uShadowVP * w;
    gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vShadow;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uTex;
uniform int uLit;
uniform int uRound;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec4 uLightPos[8];
uniform vec4 uLightDir[8];
uniform vec4 uLightColor[8];
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;
uniform vec3 uCamPos;
uniform sampler2DShadow uShadowMap;
uniform int uShadowLight;
out vec4 fragColor;
float shadowAt() {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    return texture(uShadowMap, vec3(p.xy, p.z - 0.003));
}
void main() {
    vec4 base = uColor * vColor * texture(uTex, vUv);
    if (uRound == 1) {
        vec2 d = vUv - 0.5;
        base.a *= clamp(1.0 - dot(d, d) * 4.0, 0.0, 1.0);
        if (base.a <= 0.004) discard;
    }
    vec3 rgb = base.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        vec3 light = uAmbient;
        for (int i = 0; i < uLightCount; ++i) {
            int type = int(uLightPos[i].w + 0.5);
            vec3 L;
            float att = 1.0;
            if (type == 0) {
                L = -uLightDir[i].xyz;
            } else {
                vec3 d = uLightPos[i].xyz - vWorld;
                float dist = length(d);
                L = d / max(dist, 1e-4);
                float k = clamp(1.0 - dist / max(uLightColor[i].w, 1e-4), 0.0, 1.0);
                att = k * k;
                if (type == 2) {
                    float c = dot(-L, uLightDir[i].xyz);
                    float outer = uLightDir[i].w;
                    att *= smoothstep(outer, mix(outer, 1.0, 0.25), c);
                }
            }
            if (i == uShadowLight) att *= shadowAt();
            light += uLightColor[i].rgb * max(dot(n, L), 0.0) * att;
        }
        rgb *= light;
    }
    rgb += uEmission;
    if (uFogMode != 0) {
        float dist = length(vWorld - uCamPos);
        float f;
        if (uFogMode == 1) {
            float span = uFogParams.z - uFogParams.y;
            f = span <= 0.0 ? (dist >= uFogParams.z ? 0.0 : 1.0) : (uFogParams.z - dist) / span;
        } else if (uFogMode == 2) {
            f = exp(-uFogParams.x * dist);
        } else {
            float e = uFogParams.x * dist;
            f = exp(-e * e);
        }
        rgb = mix(uFogColor, rgb, clamp(f, 0.0, 1.0));
    }
    fragColor = vec4(rgb, base.a);
}
)";

const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform vec4 uTint;
uniform int uUseTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    if (uUseTex == 1) {
        vec2 uv = vec2(atan(dir.x, dir.z) / 6.28318530718 + 0.5, acos(clamp(dir.y, -1.0, 1.0)) / 3.14159265359);
        fragColor = vec4(texture(uTex, uv).rgb * uTint.rgb, 1.0);
    } else {
        fragColor = vec4(mix(uBottom.rgb, uTop.rgb, clamp(dir.y * 0.5 + 0.5, 0.0, 1.0)), 1.0);
    }
}
)";

const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * uModel * vec4(aPos, 1.0); }
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

unsigned compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The first of these colours the material has; `fallback` when it has none.
Color firstColor(const Material& m, std::initializer_list<const char*> names, Color fallback) {
    for (const char* n : names)
        if (m.hasColor(n)) return m.getColor(n);
    return fallback;
}

}  // namespace

// ---- textures ----------------------------------------------------------------------------------

GlTextureCache::~GlTextureCache() { clear(); }

unsigned GlTextureCache::get(const std::shared_ptr<Texture>& t) {
    if (!t || t->width() <= 0 || t->height() <= 0) return 0;
    Entry& e = entries_[t.get()];
    if (e.owner.lock() != t) {
        // A new texture, or a different one now living at a freed texture's address.
        e.owner = t;
        e.revision = ~0ull;
    }
    if (!e.id) glGenTextures(1, &e.id);
    if (e.revision != t->revision()) {
        glBindTexture(GL_TEXTURE_2D, e.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
        const bool point = t->filter == TextureFilter::Point;
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
        const GLint wrap = t->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        e.revision = t->revision();
    }
    return e.id;
}

void GlTextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlTextureCache::clear() {
    for (auto& [t, e] : entries_)
        if (e.id) glDeleteTextures(1, &e.id);
    entries_.clear();
}

// ---- meshes ------------------------------------------------------------------------------------

GlRenderer::GlRenderer(GlTextureCache& textures) : textures_(textures) {}

GlRenderer::~GlRenderer() {
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    glDeleteVertexArrays(1, &dynVao_);
    glDeleteBuffers(1, &dynVbo_);
    glDeleteVertexArrays(1, &skyVao_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    if (whiteTex_) glDeleteTextures(1, &whiteTex_);
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (skyProgram_) glDeleteProgram(skyProgram_);
    if (depthProgram_) glDeleteProgram(depthProgram_);
}

int GlRenderer::uniform(unsigned program, const char* name) {
    // Names are string literals, so their addresses identify them without building strings.
    const auto key = std::make_pair(program, static_cast<const void*>(name));
    auto it = uniforms_.find(key);
    if (it != uniforms_.end()) return it->second;
    const int loc = glGetUniformLocation(program, name);
    uniforms_.emplace(key, loc);
    return loc;
}

bool GlRenderer::init(std::string& error) {
    meshProgram_ = link(kMeshVs, kMeshFs, error);
    if (!meshProgram_) return error = "mesh shader: " + error, false;
    skyProgram_ = link(kSkyVs, kSkyFs, error);
    if (!skyProgram_) return error = "sky shader: " + error, false;
    depthProgram_ = link(kDepthVs, kDepthFs, error);
    if (!depthProgram_) return error = "shadow shader: " + error, false;

    glUseProgram(meshProgram_);
    glUniform1i(uniform(meshProgram_, "uTex"), 0);
    glUniform1i(uniform(meshProgram_, "uShadowMap"), 1);
    glUseProgram(skyProgram_);
    glUniform1i(uniform(skyProgram_, "uTex"), 0);
    glUseProgram(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTex_);
    glBindTexture(GL_TEXTURE_2D, whiteTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &dynVao_);
    glGenBuffers(1, &dynVbo_);
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    for (int a = 0, off = 0, n[] = {3, 3, 2, 4}; a < 4; off += n[a], ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, n[a], GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(off * sizeof(float)));
    }
    glBindVertexArray(0);
    buildMeshes();
    return true;
}

GlRenderer::Mesh GlRenderer::upload(const std::vector<Vertex>& v, const std::vector<std::uint32_t>& idx) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    for (int a = 0, off = 0, n[] = {3, 3, 2, 4}; a < 4; off += n[a], ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, n[a], GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(off * sizeof(float)));
    }
    glBindVertexArray(0);
    m.indexCount = static_cast<int>(idx.size());
    return m;
}

void GlRenderer::buildMeshes() {
    using V = std::vector<Vertex>;
    using I = std::vector<std::uint32_t>;
    auto vert = [](Vec3 p, Vec3 n, Vec2 uv) { return Vertex{p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, 1, 1, 1, 1}; };
    auto quadIdx = [](I& idx, std::uint32_t b) { idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3}); };

    // Box: unit cube around the origin, one quad per face.
    V box;
    I boxIdx;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        const Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 w = glm::cross(n, u);
        const auto b = static_cast<std::uint32_t>(box.size());
        const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) box.push_back(vert(n * 0.5f + w * (0.5f * s[i][0]) + u * (0.5f * s[i][1]), n, uv[i]));
        quadIdx(boxIdx, b);
    }

    // Sphere (diameter 1) and capsule (radius 0.5, height 2): latitude rings, the capsule's
    // hemispheres pulled apart by its straight middle.
    auto roundMesh = [&](float halfMiddle, V& v, I& idx) {
        const int slices = 24, stacks = 16;
        for (int i = 0; i <= stacks; ++i) {
            const float phi = kPi * static_cast<float>(i) / stacks;  // 0 at the top
            const float y = std::cos(phi) * 0.5f, r = std::sin(phi) * 0.5f;
            const float shift = i <= stacks / 2 ? halfMiddle : -halfMiddle;
            for (int j = 0; j <= slices; ++j) {
                const float th = 2 * kPi * static_cast<float>(j) / slices;
                const Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
                v.push_back(vert({r * std::cos(th), y + shift, r * std::sin(th)}, n,
                                 {static_cast<float>(j) / slices, 1 - static_cast<float>(i) / stacks}));
            }
        }
        for (int i = 0; i < stacks; ++i)
            for (int j = 0; j < slices; ++j) {
                const auto a = static_cast<std::uint32_t>(i * (slices + 1) + j), b = a + slices + 1;
                idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        if (halfMiddle > 0) {
            // The straight middle between the two equator rings.
            const auto base = static_cast<std::uint32_t>(v.size());
            for (int j = 0; j <= slices; ++j) {
                const float th = 2 * kPi * static_cast<float>(j) / slices;
                const Vec3 n(std::cos(th), 0, std::sin(th));
                v.push_back(vert(n * 0.5f + Vec3(0, halfMiddle, 0), n, {static_cast<float>(j) / slices, 0.75f}));
                v.push_back(vert(n * 0.5f - Vec3(0, halfMiddle, 0), n, {static_cast<float>(j) / slices, 0.25f}));
            }
            for (int j = 0; j < slices; ++j) {
                const auto a = base + static_cast<std::uint32_t>(2 * j);
                idx.insert(idx.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
            }
        }
    };
    V sphere, capsule;
    I sphereIdx, capsuleIdx;
    roundMesh(0, sphere, sphereIdx);
    roundMesh(0.5f, capsule, capsuleIdx);

    // Cylinder: radius 0.5, height 2, with caps.
    V cyl;
    I cylIdx;
    {
        const int slices = 24;
        for (int j = 0; j <= slices; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / slices;
            const Vec3 n(std::cos(th), 0, std::sin(th));
            cyl.push_back(vert(n * 0.5f + Vec3(0, 1, 0), n, {static_cast<float>(j) / slices, 1}));
            cyl.push_back(vert(n * 0.5f - Vec3(0, 1, 0), n, {static_cast<float>(j) / slices, 0}));
        }
        for (int j = 0; j < slices; ++j) {
            const auto a = static_cast<std::uint32_t>(2 * j);
            cylIdx.insert(cylIdx.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
        }
        for (float side : {1.0f, -1.0f}) {
            const auto centre = static_cast<std::uint32_t>(cyl.size());
            cyl.push_back(vert({0, side, 0}, {0, side, 0}, {0.5f, 0.5f}));
            for (int j = 0; j <= slices; ++j) {
                const float th = 2 * kPi * static_cast<float>(j) / slices;
                cyl.push_back(vert({0.5f * std::cos(th), side, 0.5f * std::sin(th)}, {0, side, 0},
                                   {0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th)}));
            }
            for (int j = 0; j < slices; ++j)
                cylIdx.insert(cylIdx.end(), {centre, centre + 1 + static_cast<std::uint32_t>(j), centre + 2 + static_cast<std::uint32_t>(j)});
        }
    }

    // Plane: 10 × 10 on XZ facing up. Quad: 1 × 1 on XY facing -Z (towards a camera looking +Z).
    V plane{vert({-5, 0, -5}, {0, 1, 0}, {0, 0}), vert({5, 0, -5}, {0, 1, 0}, {1, 0}), vert({5, 0, 5}, {0, 1, 0}, {1, 1}),
            vert({-5, 0, 5}, {0, 1, 0}, {0, 1})};
    V quad{vert({-0.5f, -0.5f, 0}, {0, 0, -1}, {0, 0}), vert({0.5f, -0.5f, 0}, {0, 0, -1}, {1, 0}),
           vert({0.5f, 0.5f, 0}, {0, 0, -1}, {1, 1}), vert({-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 1})};
    I one;
    quadIdx(one, 0);

    meshes_.clear();
    meshes_.push_back(upload(box, boxIdx));          // Box
    meshes_.push_back(upload(sphere, sphereIdx));    // Sphere
    meshes_.push_back(upload(capsule, capsuleIdx));  // Capsule
    meshes_.push_back(upload(cyl, cylIdx));          // Cylinder
    meshes_.push_back(upload(plane, one));           // Plane
    meshes_.push_back(upload(quad, one));            // Quad
}

// ---- frames ------------------------------------------------------------------------------------

void GlRenderer::beginFrame(RenderWorld&) {
    counts_ = {};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth_, fbHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderer::endFrame(RenderWorld&) {
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    textures_.collect();
}

void GlRenderer::drawSky(RenderWorld& world, Camera& camera, const Mat4& view, const Mat4& proj) {
    const Material* sky = world.settings().skybox.get();
    glUseProgram(skyProgram_);
    const Mat4 inv = glm::inverse(proj * view);
    glUniformMatrix4fv(uniform(skyProgram_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    const Vec3 cam = camera.object().transform().position();
    glUniform3f(uniform(skyProgram_, "uCamPos"), cam.x, cam.y, cam.z);
    const Color top = firstColor(*sky, {"_TopColor", "_SkyTint", "_Color"}, Color{0.45f, 0.62f, 0.85f, 1});
    const Color bottom = firstColor(*sky, {"_BottomColor", "_GroundColor", "_HorizonColor"}, top);
    const Color tint = firstColor(*sky, {"_Tint", "_Color"}, Color{});
    glUniform4f(uniform(skyProgram_, "uTop"), top.r, top.g, top.b, 1);
    glUniform4f(uniform(skyProgram_, "uBottom"), bottom.r, bottom.g, bottom.b, 1);
    glUniform4f(uniform(skyProgram_, "uTint"), tint.r, tint.g, tint.b, 1);
    const unsigned tex = textures_.get(sky->mainTexture.shared());
    glUniform1i(uniform(skyProgram_, "uUseTex"), tex ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTex_);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

void GlRenderer::setMaterial(const Material* m, bool& lit, bool& transparent) {
    Color c{};
    Color emission{0, 0, 0, 0};
    Vec4 st{1, 1, 0, 0};
    unsigned tex = 0;
    lit = true;
    transparent = false;
    if (m) {
        c = firstColor(*m, {"_Color", "_TintColor", "_BaseColor"}, Color{});
        if (m->hasColor("_EmissionColor")) emission = m->getColor("_EmissionColor");
        st = {m->mainTextureScale.x, m->mainTextureScale.y, m->mainTextureOffset.x, m->mainTextureOffset.y};
        tex = textures_.get(m->mainTexture.shared());
        lit = !(contains(m->shader, "Unlit") || contains(m->shader, "Particle") || contains(m->shader, "Sprite"));
        transparent = c.a < 0.999f || contains(m->shader, "Transparent") || contains(m->shader, "Fade") ||
                      contains(m->shader, "Particle");
    }
    glUniform4f(uniform(meshProgram_, "uColor"), c.r, c.g, c.b, c.a);
    glUniform3f(uniform(meshProgram_, "uEmission"), emission.r, emission.g, emission.b);
    glUniform4f(uniform(meshProgram_, "uUvST"), st.x, st.y, st.z, st.w);
    glUniform1i(uniform(meshProgram_, "uLit"), lit ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTex_);
}

void GlRenderer::renderShadowMap(RenderWorld& world, Camera& camera, Mat4& lightViewProj) {
    Light* sun = nullptr;
    for (Light* l : world.lights())
        if (l->type == LightType::Directional && l->shadows) {
            sun = l;
            break;
        }
    if (!sun) return;
    const int size = 2048;
    if (shadowSize_ != size) {
        if (!shadowTex_) glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D, shadowTex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
    }
    // A box of the nearby world around the camera, seen along the sun's direction.
    const float reach = std::min(camera.farClip, 60.0f);
    const Vec3 centre = camera.object().transform().position() + camera.object().transform().forward() * (reach * 0.4f);
    const Vec3 dir = glm::normalize(sun->object().transform().forward());
    const Vec3 up = std::abs(dir.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Mat4 view = glm::lookAt(centre - dir * reach * 2.0f, centre, up);
    const Mat4 proj = glm::ortho(-reach, reach, -reach, reach, 0.1f, reach * 4.0f);
    lightViewProj = proj * view;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, size, size);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depthProgram_);
    glUniformMatrix4fv(uniform(depthProgram_, "uLightVP"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    for (Renderer* r : world.renderers()) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr || !mr->castShadows || !(camera.cullingMask & (1u << (mr->object().layer & 31)))) continue;
        const Mat4 model = mr->object().transform().localToWorld();
        glUniformMatrix4fv(uniform(depthProgram_, "uModel"), 1, GL_FALSE, glm::value_ptr(model));
        const Mesh& mesh = meshes_[static_cast<std::size_t>(mr->mesh)];
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth_, fbHeight_);
    counts_.shadows = true;
}

void GlRenderer::drawDynamic(const std::vector<Vertex>& verts) {
    if (verts.empty()) return;
    glBindVertexArray(dynVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
}

void GlRenderer::drawCamera(RenderWorld& world, Camera& camera) {
    ++counts_.cameras;
    const Vec2 screen{static_cast<float>(fbWidth_), static_cast<float>(fbHeight_)};
    const Mat4 view = camera.viewMatrix();
    const Mat4 proj = camera.projectionMatrix(screen);
    const Mat4 viewProj = proj * view;
    const Vec3 camPos = camera.object().transform().position();
    const LayerMask mask = camera.cullingMask;
    auto visible = [&](const Component& c) { return (mask & (1u << (c.object().layer & 31))) != 0; };

    Mat4 shadowVP(1.0f);
    const bool shadows = world.quality().shadows;
    if (shadows) renderShadowMap(world, camera, shadowVP);

    glViewport(0, 0, fbWidth_, fbHeight_);
    const RenderSettings& rs = world.settings();
    switch (camera.clearFlags) {
        case CameraClear::Sky:
        case CameraClear::SolidColor: {
            const Color& bg = camera.backgroundColor;
            glClearColor(bg.r, bg.g, bg.b, 1);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (camera.clearFlags == CameraClear::Sky && rs.skybox) drawSky(world, camera, view, proj);
            break;
        }
        case CameraClear::Depth:
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClear::Nothing: break;
    }

    glUseProgram(meshProgram_);
    glUniformMatrix4fv(uniform(meshProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(uniform(meshProgram_, "uShadowVP"), 1, GL_FALSE, glm::value_ptr(shadowVP));
    glUniform3f(uniform(meshProgram_, "uCamPos"), camPos.x, camPos.y, camPos.z);
    glUniform3f(uniform(meshProgram_, "uAmbient"), rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
    glUniform1i(uniform(meshProgram_, "uRound"), 0);
    const int fogMode = !rs.fog ? 0 : rs.fogMode == FogMode::Linear ? 1 : rs.fogMode == FogMode::Exponential ? 2 : 3;
    glUniform1i(uniform(meshProgram_, "uFogMode"), fogMode);
    glUniform3f(uniform(meshProgram_, "uFogColor"), rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    glUniform3f(uniform(meshProgram_, "uFogParams"), rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);

    // Lights the camera sees; the first shadowed sun goes first so that its index is known.
    std::vector<Light*> lights;
    for (Light* l : world.lights())
        if (visible(*l)) lights.push_back(l);
    std::stable_partition(lights.begin(), lights.end(),
                          [](Light* l) { return l->type == LightType::Directional && l->shadows; });
    if (lights.size() > kMaxLights) lights.resize(kMaxLights);
    float pos[kMaxLights * 4] = {}, dir[kMaxLights * 4] = {}, col[kMaxLights * 4] = {};
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const Light& l = *lights[i];
        const Vec3 p = l.object().transform().position(), f = glm::normalize(l.object().transform().forward());
        pos[i * 4 + 0] = p.x, pos[i * 4 + 1] = p.y, pos[i * 4 + 2] = p.z;
        pos[i * 4 + 3] = static_cast<float>(l.type == LightType::Directional ? 0 : l.type == LightType::Point ? 1 : 2);
        dir[i * 4 + 0] = f.x, dir[i * 4 + 1] = f.y, dir[i * 4 + 2] = f.z;
        dir[i * 4 + 3] = std::cos(l.spotAngle * 0.5f * kDeg2Rad);
        col[i * 4 + 0] = l.color.r * l.intensity, col[i * 4 + 1] = l.color.g * l.intensity;
        col[i * 4 + 2] = l.color.b * l.intensity, col[i * 4 + 3] = l.range;
    }
    const int count = static_cast<int>(lights.size());
    glUniform1i(uniform(meshProgram_, "uLightCount"), count);
    glUniform4fv(uniform(meshProgram_, "uLightPos"), kMaxLights, pos);
    glUniform4fv(uniform(meshProgram_, "uLightDir"), kMaxLights, dir);
    glUniform4fv(uniform(meshProgram_, "uLightColor"), kMaxLights, col);
    const bool sunShadow = counts_.shadows && count > 0 && lights[0]->type == LightType::Directional && lights[0]->shadows;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sunShadow ? shadowTex_ : 0);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);

    struct Deferred {
        MeshRenderer* r;
        float distance;
    };
    std::vector<Deferred> transparent;
    std::vector<LineRenderer*> lines;
    const Mat4 identity(1.0f);
    const glm::mat3 identityNormal(1.0f);

    auto drawMesh = [&](MeshRenderer& mr, bool receive) {
        const Mat4 model = mr.object().transform().localToWorld();
        const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(model)));
        glUniformMatrix4fv(uniform(meshProgram_, "uModel"), 1, GL_FALSE, glm::value_ptr(model));
        glUniformMatrix3fv(uniform(meshProgram_, "uNormalMat"), 1, GL_FALSE, glm::value_ptr(normalMat));
        glUniform1i(uniform(meshProgram_, "uShadowLight"), sunShadow && receive ? 0 : -1);
        const Mesh& mesh = meshes_[static_cast<std::size_t>(mr.mesh)];
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
        ++counts_.meshes;
    };

    // Opaque meshes first, in any order (the depth test sorts them).
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (Renderer* r : world.renderers()) {
        if (!visible(*r)) continue;
        if (auto* lr = dynamic_cast<LineRenderer*>(r)) {
            lines.push_back(lr);
            continue;
        }
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr) continue;
        bool lit = true, blend = false;
        setMaterial(mr->sharedMaterial(), lit, blend);
        if (blend) {
            transparent.push_back({mr, glm::length(mr->object().transform().position() - camPos)});
            continue;
        }
        drawMesh(*mr, mr->receiveShadows);
    }

    // Then what blends, far to near, without writing depth.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    std::sort(transparent.begin(), transparent.end(), [](const Deferred& a, const Deferred& b) { return a.distance > b.distance; });
    for (const Deferred& d : transparent) {
        bool lit = true, blend = false;
        setMaterial(d.r->sharedMaterial(), lit, blend);
        drawMesh(*d.r, d.r->receiveShadows);
    }

    // Lines (tracers) as ribbons turned towards the camera.
    glUniformMatrix4fv(uniform(meshProgram_, "uModel"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix3fv(uniform(meshProgram_, "uNormalMat"), 1, GL_FALSE, glm::value_ptr(identityNormal));
    glUniform1i(uniform(meshProgram_, "uShadowLight"), -1);
    std::vector<Vertex> verts;
    for (LineRenderer* lr : lines) {
        const int n = lr->positionCount();
        if (n < 2) continue;
        bool lit = true, blend = false;
        setMaterial(lr->sharedMaterial(), lit, blend);
        glUniform1i(uniform(meshProgram_, "uLit"), 0);
        const Mat4 toWorld = lr->useWorldSpace ? identity : lr->object().transform().localToWorld();
        verts.clear();
        for (int i = 0; i + 1 < n; ++i) {
            const float t0 = static_cast<float>(i) / static_cast<float>(n - 1), t1 = static_cast<float>(i + 1) / static_cast<float>(n - 1);
            const Vec3 a = Vec3(toWorld * Vec4(lr->positions[static_cast<std::size_t>(i)], 1));
            const Vec3 b = Vec3(toWorld * Vec4(lr->positions[static_cast<std::size_t>(i + 1)], 1));
            Vec3 side = glm::cross(b - a, camPos - (a + b) * 0.5f);
            if (glm::length(side) < 1e-6f) continue;
            side = glm::normalize(side);
            const float w0 = lerp(lr->startWidth, lr->endWidth, t0) * 0.5f, w1 = lerp(lr->startWidth, lr->endWidth, t1) * 0.5f;
            const Color c0 = Color::lerp(lr->startColor, lr->endColor, t0), c1 = Color::lerp(lr->startColor, lr->endColor, t1);
            auto v = [&](Vec3 p, float u, float vv, const Color& c) {
                return Vertex{p.x, p.y, p.z, 0, 1, 0, u, vv, c.r, c.g, c.b, c.a};
            };
            const Vertex q[4] = {v(a - side * w0, t0, 0, c0), v(a + side * w0, t0, 1, c0), v(b + side * w1, t1, 1, c1),
                                 v(b - side * w1, t1, 0, c1)};
            verts.insert(verts.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
        drawDynamic(verts);
        ++counts_.lines;
    }

    // Particles as round billboards facing the camera.
    const Vec3 right = glm::normalize(camera.object().transform().right());
    const Vec3 up = glm::normalize(camera.object().transform().up());
    glUniform4f(uniform(meshProgram_, "uColor"), 1, 1, 1, 1);
    glUniform3f(uniform(meshProgram_, "uEmission"), 0, 0, 0);
    glUniform4f(uniform(meshProgram_, "uUvST"), 1, 1, 0, 0);
    glUniform1i(uniform(meshProgram_, "uLit"), 0);
    glUniform1i(uniform(meshProgram_, "uRound"), 1);
    glBindTexture(GL_TEXTURE_2D, whiteTex_);
    verts.clear();
    for (ParticleEmitter* e : world.emitters()) {
        if (!e->object().activeInHierarchy() || !visible(*e)) continue;
        // The cap of the quality level applies to drawing as well as to simulation.
        const int cap = std::min(e->particleCount(), e->particleCap());
        for (int i = 0; i < cap; ++i) {
            const Particle& p = e->particles()[static_cast<std::size_t>(i)];
            const float h = p.size * 0.5f;
            const Vec3 c = p.position;
            auto v = [&](Vec3 q, float u, float vv) {
                return Vertex{q.x, q.y, q.z, 0, 0, -1, u, vv, p.color.r, p.color.g, p.color.b, p.color.a};
            };
            const Vertex q[4] = {v(c - right * h - up * h, 0, 0), v(c + right * h - up * h, 1, 0), v(c + right * h + up * h, 1, 1),
                                 v(c - right * h + up * h, 0, 1)};
            verts.insert(verts.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            ++counts_.particles;
        }
    }
    drawDynamic(verts);
    glUniform1i(uniform(meshProgram_, "uRound"), 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace longshot
