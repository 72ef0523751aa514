#pragma once
// The scene's GLSL programs and the layouts they share with the C++ side: uniform blocks
// (std140) and vertex attribute locations. Kept apart from the passes so that a benchmark's
// reference program can draw with exactly the same shaders.
#include <string>

#include "platform/runtime/math.h"

namespace longshot::gl {

inline constexpr int kMaxLights = 8;
inline constexpr int kMaxBones = 64;
// Bone matrices one skinned draw reads: 16 KB, the uniform block size every GL 3.3 driver
// offers. Figures that share a mesh share a draw, each instance reading its own palette at the
// first element of its instance matrix (unused otherwise: bones place a skinned vertex).
inline constexpr int kBoneSlots = 256;

// Attribute locations.
enum Attribute { kPosition = 0, kNormal = 1, kUv = 2, kColor = 3, kJoints = 4, kWeights = 5, kInstance = 8 /* 8..11 */ };
// Uniform block binding points.
enum Block { kFrameBlock = 0, kMaterialBlock = 1, kBonesBlock = 2 };
// Texture units.
enum Unit { kMainUnit = 0, kShadowUnit = 1 };

struct alignas(16) FrameBlock {
    Mat4 viewProj;
    Mat4 shadowViewProj;
    Vec4 cameraPosition;  // xyz
    Vec4 ambientSky;      // linear rgb
    Vec4 ambientGround;   // linear rgb
    Vec4 fogColor;        // linear rgb, w: mode (0 none, 1 linear, 2 exp, 3 exp²)
    Vec4 fogParams;       // density, start, end
    Vec4 sunDirection;    // xyz: towards the sun, w: 1 when there is a sun
    Vec4 sunColor;        // linear rgb × intensity, w: 1 when it casts shadows this frame
    Vec4 shadowParams;    // x: 1 / map size, y: 1 soft, z: depth bias
    Vec4 lightPosition[kMaxLights];  // xyz: position, w 1; directional: xyz towards the light, w 0
    Vec4 lightDirection[kMaxLights]; // xyz forward, w: cosine of a spot's half angle (-2 for the others)
    Vec4 lightColor[kMaxLights];     // linear rgb × intensity, w: 1 / range (0 for directional)
    Vec4 counts;                     // x: lights
};

struct alignas(16) MaterialBlock {
    Vec4 color;     // linear rgb, alpha
    Vec4 emission;  // linear rgb, w: 1 when the main texture also scales the emission
    Vec4 uvTransform;  // scale xy, offset zw
    Vec4 params;    // x: alpha cut-off, y: 1 textured, z: 1 receives shadows
};

enum class ShaderKind { Lit, LitCutout, Unlit, UnlitCutout, Count };

// How a mesh program places its vertices: by the instance's model matrix, by up to four bones
// blended, or by one bone each — a mesh whose every vertex follows a single joint (figures built
// of rigid parts) reads a quarter of the bone matrices.
enum class Skinning { None, Blended, Rigid };
inline constexpr int kSkinnings = 3;

// What a mesh program computes beyond its kind. A software rasteriser runs both sides of every
// branch and reads a uniform array by a loop counter lane by lane, so each draw gets a program
// with only the work it can need: the shadow lookup when the sun casts shadows this frame, the
// texture fetch for textured materials, and the light loop unrolled over the view's lights (none
// for meshes that no point, spot or second directional light reaches). The shadow lookup is
// either the one tap of hard shadows or the four of soft ones (kSoftShadows, with kShadows).
// The general program keeps every part with run-time checks and gives the same picture.
enum Feature : unsigned { kShadows = 1, kTextured = 2, kSoftShadows = 4 };
inline constexpr unsigned kFeatureBits = 8;
inline constexpr unsigned kVariants = kFeatureBits * (kMaxLights + 1) + 1;
inline constexpr unsigned kGeneralVariant = kVariants - 1;
constexpr unsigned meshVariant(unsigned features, int lights) {
    return (features & (kFeatureBits - 1)) + kFeatureBits * static_cast<unsigned>(lights);
}

// The mesh program's sources for a kind, static or skinned, of a variant.
std::string meshVertexShader(ShaderKind kind, Skinning skinning, unsigned variant = kGeneralVariant);
std::string meshFragmentShader(ShaderKind kind, unsigned variant = kGeneralVariant);
// Depth only (the shadow map), static or skinned.
std::string depthVertexShader(Skinning skinning);
const char* depthFragmentShader();
// The sky behind everything: a gradient with a sun disc, or a panorama, worked out per pixel.
const char* skyVertexShader();
std::string skyFragmentShader();
// The gradient sky without the sun, worked out at the corners of a dome of directions.
std::string skyDomeVertexShader();
std::string skyDomeFragmentShader();
// A texture over the whole target, as it stands: stretches a smaller 3D view over the window.
const char* presentVertexShader();
const char* presentFragmentShader();
// Camera-facing particles and line ribbons: position, uv, colour, no lighting.
std::string effectVertexShader();
std::string effectFragmentShader();

// Compiles and links; 0 with the driver's log in `error`. Binds the blocks and samplers above.
unsigned buildProgram(const std::string& vs, const std::string& fs, std::string& error);

float srgbToLinear(float c);
Vec4 linear(const Color& c);  // alpha kept

}  // namespace longshot::gl
