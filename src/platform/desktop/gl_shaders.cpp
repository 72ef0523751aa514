/*
 * Assembles the GLSL sources for meshes, shadow depth, sky, effects and presenting as strings, and
 * turns a vertex and fragment pair into a linked program. Shared text blocks are concatenated in a
 * fixed order: the version line first, then defines, then the uniform blocks and helpers, then the
 * stage's own inputs and main. Mesh shaders are specialised by kind, skinning and variant number,
 * so both stages of one program must be given the same variant. Lighting, fog and blending of
 * colours happen in linear light, and gammaEncode comes last. buildProgram fixes block bindings
 * and texture units once, so drawing code only has to bind buffers and textures there.
 */
#include "platform/desktop/gl_shaders.h"

#include <epoxy/gl.h>

#include <cmath>

namespace longshot::gl {

namespace {

// Linear light to the 2.2 gamma of the output. A software rasteriser spends dozens of
// instructions on each pow(); this fit from two square roots stays within 0.1 / 255 of it.
const char* kGammaGlsl = R"(
vec3 gammaEncode(vec3 linearRgb) {
    vec3 x = clamp(linearRgb, 0.0, 1.0);
    vec3 s1 = sqrt(x), s2 = sqrt(s1);
    return 1.2219999 * s1 + 0.0370061 * s2 - 0.3847302 * s1 * s2 + 0.1260497 * x;
}
)";

// The block's order and std140 layout are a contract with whatever fills the buffer; a changed
// member shifts those after it. In fog mode 1, with uFogParams.y at 10 and z at 50, a point 20
// away gets f = 30 / 40 = 0.75 and keeps three quarters of its own colour. A span of zero or less
// becomes a hard step at z rather than a division by zero. This text calls gammaEncode, so
// kGammaGlsl has to stand before it.
const char* kFrameBlockText = R"(
layout(std140) uniform Frame {
    mat4 uViewProj;
    mat4 uShadowVP;
    vec4 uCamPos;
    vec4 uAmbientSky;
    vec4 uAmbientGround;
    vec4 uFogColor;
    vec4 uFogParams;
    vec4 uSunDir;
    vec4 uSunColor;
    vec4 uShadowParams;
    vec4 uLightPos[8];
    vec4 uLightDir[8];
    vec4 uLightColor[8];
    vec4 uCounts;
};
vec3 applyFog(vec3 rgb, vec3 world) {
    int mode = int(uFogColor.w + 0.5);
    if (mode == 0) return rgb;
    float dist = length(world - uCamPos.xyz);
    float f;
    if (mode == 1) {
        float span = uFogParams.z - uFogParams.y;
        f = span <= 0.0 ? (dist >= uFogParams.z ? 0.0 : 1.0) : (uFogParams.z - dist) / span;
    } else if (mode == 2) {
        f = exp(-uFogParams.x * dist);
    } else {
        float e = uFogParams.x * dist;
        f = exp(-e * e);
    }
    return mix(uFogColor.rgb, rgb, clamp(f, 0.0, 1.0));
}
vec4 encodeOutput(vec3 linearRgb, float a) { return vec4(gammaEncode(linearRgb), a); }
)";

// The frame's uniform block with the fog and output helpers that read it.
std::string frameBlockGlsl() { return std::string(kGammaGlsl) + kFrameBlockText; }

// In uUvST, xy scales and zw offsets the texture coordinates. In uParams, x is the alpha cutoff, y
// above 0.5 turns the texture on, and z above 0.5 lets the surface look up the sun's shadow.
// uEmission.w above 0.5 tints the emission by the texture.
const char* kMaterialBlockGlsl = R"(
layout(std140) uniform Material {
    vec4 uColor;
    vec4 uEmission;
    vec4 uUvST;
    vec4 uParams;
};
)";

// The 256 matrices take 16 KiB, the smallest uniform block limit that OpenGL guarantees, and base
// plus joint index must stay below 256. The rigid form reads one joint and ignores the weights.
// The blended form does not normalise them, so they must already sum to one or the vertex is
// scaled.
const char* kSkinGlsl = R"(
layout(std140) uniform Bones { mat4 uBones[256]; };
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
mat4 skinMatrix(int base) {
#if RIGID
    return uBones[base + int(aJoints.x)];
#else
    return uBones[base + int(aJoints.x)] * aWeights.x + uBones[base + int(aJoints.y)] * aWeights.y +
           uBones[base + int(aJoints.z)] * aWeights.z + uBones[base + int(aJoints.w)] * aWeights.w;
#endif
}
)";

// RIGID has to be defined before the text that tests it. Without skinning no Bones block is
// declared at all, and buildProgram then finds none to bind.
std::string skinGlsl(Skinning skinning) {
    if (skinning == Skinning::None) return "";
    return std::string(skinning == Skinning::Rigid ? "#define RIGID 1\n" : "#define RIGID 0\n") + kSkinGlsl;
}

}  // namespace

namespace {

// Must come first in a shader, because #version may be preceded only by blanks and comments. From
// kGeneralVariant up, one program serves different cases: the light count and the soft shadow
// choice are read from uniforms while drawing, and adding 0.5 rounds the float count before int()
// truncates it.
std::string header(unsigned variant) {
    std::string s = "#version 330 core\n";
    // SOFT_SHADOWS: 1 four taps, 0 one, -1 as the frame says.
    if (variant >= kGeneralVariant)
        return s + "#define SHADOWS 1\n#define SOFT_SHADOWS -1\n#define TEXTURED 1\n#define LIGHT_COUNT int(uCounts.x + 0.5)\n";
    s += (variant & kShadows) ? "#define SHADOWS 1\n" : "#define SHADOWS 0\n";
    s += (variant & kSoftShadows) ? "#define SOFT_SHADOWS 1\n" : "#define SOFT_SHADOWS 0\n";
    s += (variant & kTextured) ? "#define TEXTURED 1\n" : "#define TEXTURED 0\n";
    // The feature flags sit below kFeatureBits and the light count above, so 3 * kFeatureBits +
    // kTextured yields three lights and a texture without shadows. The count must not exceed 8,
    // the length of the light arrays; at 0 the loop never runs.
    s += "#define LIGHT_COUNT " + std::to_string(variant / kFeatureBits) + "\n";
    return s;
}

}  // namespace

// SHADOWS decides whether vShadow exists, so a fragment shader of another variant could read an
// input that this stage never writes, and linking would fail. The mat4 aModel at location 8
// occupies locations 8 to 11, one per column.
std::string meshVertexShader(ShaderKind kind, Skinning skinning, unsigned variant) {
    const bool skinned = skinning != Skinning::None;
    std::string s = header(variant);
    s += frameBlockGlsl();
    s += kMaterialBlockGlsl;
    s += skinGlsl(skinning);
    s += R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 8) in mat4 aModel;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
#if SHADOWS
out vec4 vShadow;
#endif
void main() {
)";
    // A skinned instance carries no model matrix: only the first element of aModel is read, as an
    // index into uBones. A value of 64.0 makes joint 0 use uBones[64], which lets several
    // instances share one bone block.
    if (skinned) {
        // Bone matrices already place the vertex in the world.
        s += "    mat4 m = skinMatrix(int(aModel[0][0] + 0.5));  // the instance's palette\n";
    } else {
        s += "    mat4 m = aModel;\n";
    }
    // With a scale of 2 along x, that column has squared length 4, so a normal's x part comes out
    // as 2 / 4 = 0.5, the inverse scale. The floor of 1e-8 avoids dividing by zero when an axis is
    // flattened. The normal's length is left arbitrary here; the lit fragment shader normalises
    // it.
    s += R"(
    vec4 w = m * vec4(aPos, 1.0);
    // The inverse transpose of a rotation-and-scale matrix: the same columns over their squared
    // lengths, so non-uniform scale keeps normals upright without a matrix inverse per vertex.
    mat3 r = mat3(m);
    vec3 s2 = vec3(dot(r[0], r[0]), dot(r[1], r[1]), dot(r[2], r[2]));
    vNormal = r * (aNormal / max(s2, vec3(1e-8)));
    vWorld = w.xyz;
    vUv = aUv * uUvST.xy + uUvST.zw;
    vColor = aColor;
#if SHADOWS
    vShadow = uShadowVP * w;  // per vertex: the light's projection is affine
#endif
    gl_Position = uViewProj * w;
}
)";
    (void)kind;
    return s;
}

// Points outside the shadow map count as lit, so nothing darkens beyond its edge. TEXTURED only
// compiles the lookup in; uParams.y still decides per material, which the general variant relies
// on.
std::string meshFragmentShader(ShaderKind kind, unsigned variant) {
    const bool lit = kind == ShaderKind::Lit || kind == ShaderKind::LitCutout;
    const bool cutout = kind == ShaderKind::LitCutout || kind == ShaderKind::UnlitCutout;
    std::string s = header(variant);
    s += frameBlockGlsl();
    s += kMaterialBlockGlsl;
    s += R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
#if SHADOWS
in vec4 vShadow;
uniform sampler2DShadow uShadowMap;
float sunShadow() {
    vec3 p = vShadow.xyz * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - uShadowParams.z;
#if SOFT_SHADOWS == 0
    return texture(uShadowMap, vec3(p.xy, z));
#else
#if SOFT_SHADOWS < 0
    if (uShadowParams.y < 0.5) return texture(uShadowMap, vec3(p.xy, z));
#endif
    float t = uShadowParams.x * 1.5;
    return 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-t, -t), z)) + texture(uShadowMap, vec3(p.xy + vec2(t, -t), z)) +
                   texture(uShadowMap, vec3(p.xy + vec2(-t, t), z)) + texture(uShadowMap, vec3(p.xy + vec2(t, t), z)));
#endif
}
#endif
void main() {
    vec4 base = uColor * vColor;
    vec4 tex = vec4(1.0);
#if TEXTURED
    if (uParams.y > 0.5) {
        tex = texture(uTex, vUv);
        tex.rgb = pow(tex.rgb, vec3(2.2));
        base *= tex;
    }
#endif
)";
    // Tested after the texture is multiplied in, so the alpha is material times vertex times
    // texel: 1 * 1 * 0.4 against a cutoff of 0.5 is discarded, before any lighting is spent on it.
    if (cutout) s += "    if (base.a < uParams.x) discard;\n";
    // Back faces flip the normal so that both sides of a thin surface are lit from their own side.
    // For the fall-off, a uLightColor.w of 0.1 at distance 5 gives k = 0.5 and a strength of 0.25,
    // reaching zero at 10. A cone whose outer cosine is 0.8 reaches full strength at 0.85, a
    // quarter of the way to 1.
    if (lit) {
        s += R"(
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = mix(uAmbientGround.rgb, uAmbientSky.rgb, n.y * 0.5 + 0.5);
    if (uSunDir.w > 0.5) {
        float d = max(dot(n, uSunDir.xyz), 0.0);
#if SHADOWS
        if (d > 0.0 && uSunColor.w > 0.5 && uParams.z > 0.5) d *= sunShadow();
#endif
        light += uSunColor.rgb * d;
    }
    // One formula for every kind, without branches: a directional light sits at its direction
    // (w 0) with no fall-off; the cone's edges of a light that is no spot are below any cosine.
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 dv = uLightPos[i].xyz - vWorld * uLightPos[i].w;
        float dist = length(dv);
        vec3 L = dv / max(dist, 1e-4);
        float k = clamp(1.0 - dist * uLightColor[i].w, 0.0, 1.0);
        float outer = uLightDir[i].w;
        float att = k * k * smoothstep(outer, mix(outer, 1.0, 0.25), dot(-L, uLightDir[i].xyz));
        light += uLightColor[i].rgb * max(dot(n, L), 0.0) * att;
    }
    vec3 rgb = base.rgb * light;
)";
    } else {
        s += "    vec3 rgb = base.rgb;\n";
    }
    // Emission is added after the lighting, so shadows never dim it, and unlit kinds get it too.
    // Fog is mixed before encoding because the blend is meant for linear values; alpha passes
    // through unencoded.
    s += R"(
    rgb += uEmission.rgb * (uEmission.w > 0.5 ? tex.rgb : vec3(1.0));
    fragColor = encodeOutput(applyFog(rgb, vWorld), base.a);
}
)";
    return s;
}

// Places vertices by the same matrix as meshVertexShader but projects them with uShadowVP. The two
// must stay in step, or shadows would part from their objects.
std::string depthVertexShader(Skinning skinning) {
    const bool skinned = skinning != Skinning::None;
    std::string s = "#version 330 core\n";
    s += frameBlockGlsl();
    s += skinGlsl(skinning);
    s += R"(
layout(location = 0) in vec3 aPos;
layout(location = 8) in mat4 aModel;
void main() {
)";
    s += skinned ? "    mat4 m = skinMatrix(int(aModel[0][0] + 0.5));\n" : "    mat4 m = aModel;\n";
    s += "    gl_Position = uShadowVP * (m * vec4(aPos, 1.0));\n}\n";
    return s;
}

// No colour output is needed, since the depth is written by the fixed pipeline.
const char* depthFragmentShader() { return "#version 330 core\nvoid main() {}\n"; }

// Needs no vertex buffer: indices 0 to 3 give (-1,-1), (1,-1), (-1,1) and (1,1), the order of a
// triangle strip covering the screen.
const char* presentVertexShader() {
    return R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
}

// Copies texels without a gamma step, so the texture must already hold encoded colours.
const char* presentFragmentShader() {
    return R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv); }
)";
}

namespace {

// The sky's colour by direction, shared by the per-pixel program and the dome's vertices: the
// gradient from the ground colour through the horizon to the top, then the fog along the horizon.
const char* kSkyColourGlsl = R"(
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform vec4 uFog;        // rgb, a: how far the fog climbs the sky (0: none)
vec3 skyGradient(float h) {
    return h >= 0.0 ? mix(uHorizon, uTop, pow(clamp(h, 0.0, 1.0), 0.6)) : mix(uHorizon, uBottom, clamp(-h * 3.0, 0.0, 1.0));
}
// The fog's colour at the horizon, so that far objects melt into the sky.
vec3 skyFog(vec3 rgb, float h) {
    return uFog.a > 0.0 ? mix(uFog.rgb, rgb, clamp(abs(h) / uFog.a, 0.0, 1.0)) : rgb;
}
)";

}  // namespace

// Vertices 0 to 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole screen. Its
// depth is 1, so against a depth buffer cleared to 1 it passes GL_LEQUAL but not GL_LESS.
const char* skyVertexShader() {
    // The view ray to a point of the far plane is affine across the screen, so it is found at
    // the corners and interpolated rather than unprojected for every pixel.
    return R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
out vec3 vRay;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vRay = far.xyz / far.w - uCamPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
}

// A texture is read as a latitude-longitude map: direction +z lands at u = 0.5 and straight up at
// v = 0. The fog is applied after the sun, so the disc and its glow fade near the horizon as well.
std::string skyFragmentShader() {
    return std::string("#version 330 core\n") + kGammaGlsl + kSkyColourGlsl + R"(
in vec3 vRay;
uniform vec3 uTint;
uniform int uUseTex;
uniform sampler2D uTex;
uniform vec4 uSun;        // xyz towards the sun, w: cosine of the disc's radius (0: none)
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(vRay);
    vec3 rgb;
    if (uUseTex == 1) {
        vec2 uv = vec2(atan(dir.x, dir.z) / 6.28318530718 + 0.5, acos(clamp(dir.y, -1.0, 1.0)) / 3.14159265359);
        rgb = pow(texture(uTex, uv).rgb, vec3(2.2)) * uTint;
    } else {
        rgb = skyGradient(dir.y);
    }
    if (uSun.w > 0.0) {
        float c = dot(dir, uSun.xyz);
        float disc = smoothstep(uSun.w - 0.0004, uSun.w + 0.0002, c);
        float g = max(c, 0.0);  // to the 64th power by squaring: a pow costs a log and an exp per pixel
        g *= g; g *= g; g *= g; g *= g; g *= g; g *= g;
        float glow = g * 0.35;
        rgb += uSunColor * (disc + glow);
    }
    fragColor = vec4(gammaEncode(skyFog(rgb, dir.y)), 1.0);
}
)";
}

// The gradient is worked out per vertex, so its smoothness depends on how finely the dome is
// divided. This path has neither sky texture nor sun. Writing w as z gives depth 1 after the
// perspective divide.
std::string skyDomeVertexShader() {
    return std::string("#version 330 core\n") + kSkyColourGlsl + R"(
layout(location = 0) in vec3 aPos;  // a direction
uniform mat4 uRotViewProj;         // the view's rotation and projection, no translation
out vec3 vColor;
void main() {
    vColor = skyFog(skyGradient(aPos.y), aPos.y);  // in linear light, encoded per pixel
    gl_Position = (uRotViewProj * vec4(aPos, 1.0)).xyww;  // on the far plane
}
)";
}

std::string skyDomeFragmentShader() {
    return std::string("#version 330 core\n") + kGammaGlsl + R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(gammaEncode(vColor), 1.0); }
)";
}

// Positions arrive in world space already, so no model matrix is applied.
std::string effectVertexShader() {
    return std::string("#version 330 core\n") + frameBlockGlsl() + R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";
}

std::string effectFragmentShader() {
    return std::string("#version 330 core\n") + frameBlockGlsl() + R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uRound;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTex, vUv);
    if (uRound == 1) {
        vec2 d = vUv - 0.5;
        c.a *= clamp(1.0 - dot(d, d) * 4.0, 0.0, 1.0);
    }
    fragColor = encodeOutput(applyFog(c.rgb, vWorld), c.a);
}
)";
}

namespace {

// Returns 0 on failure, which is never a valid shader name, and leaves the log in error, cut to
// the buffer's size. On success error is left untouched.
unsigned compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Needs a current GL context. Returns 0 with error filled if either stage or the link fails,
// having deleted what it made; otherwise the caller owns the program.
unsigned buildProgram(const std::string& vs, const std::string& fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs.c_str(), error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs.c_str(), error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go away with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(p);
        return 0;
    }
    // GLSL 3.30 has no binding qualifier for blocks, so the bindings are set after linking. A
    // block the program lacks, such as Bones without skinning, is skipped.
    for (auto [name, binding] : {std::pair{"Frame", kFrameBlock}, std::pair{"Material", kMaterialBlock}, std::pair{"Bones", kBonesBlock}}) {
        const GLuint i = glGetUniformBlockIndex(p, name);
        if (i != GL_INVALID_INDEX) glUniformBlockBinding(p, i, static_cast<GLuint>(binding));
    }
    // glUniform1i acts on the current program, hence the bind. Afterwards no program is current,
    // so callers must bind their own again.
    glUseProgram(p);
    if (GLint t = glGetUniformLocation(p, "uTex"); t >= 0) glUniform1i(t, kMainUnit);
    if (GLint t = glGetUniformLocation(p, "uShadowMap"); t >= 0) glUniform1i(t, kShadowUnit);
    glUseProgram(0);
    return p;
}

// The same curve the shaders use to decode textures and encode their output.
float srgbToLinear(float c) { return c <= 0 ? 0.0f : std::pow(c, 2.2f); }

// Alpha is a coverage, not a light level, and stays as it is; a channel of 0.5 becomes about
// 0.218.
Vec4 linear(const Color& c) { return {srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b), c.a}; }

}  // namespace longshot::gl
