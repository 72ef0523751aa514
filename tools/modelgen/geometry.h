#pragma once
// The generator's in-memory models: flat-shaded meshes with vertex colours, node trees, one
// optional skin and keyframed clips. Everything is built in metres, glTF axes (Y up, the model
// facing +Z, its left side on +X).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace modelgen {

using glm::mat4;
using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

// sRGB-ish colour from 0xRRGGBB, alpha 1.
vec4 rgb(std::uint32_t hex, float alpha = 1.0f);
vec4 shade(vec4 c, float factor);  // darker (< 1) or lighter (> 1), alpha kept

struct MeshData {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec4> colors;
    std::vector<std::uint8_t> joints;  // one joint per vertex (rigid skinning); empty: not skinned
    std::vector<std::uint16_t> indices;
    std::vector<std::uint16_t> glowIndices;  // faces that shine at their own colour (lamps, lit windows)
    bool blend = false;  // drawn translucent (water, glass)
    std::size_t triangles() const { return (indices.size() + glowIndices.size()) / 3; }
};

struct Node {
    std::string name;
    int parent = -1;
    vec3 translation{0};
    quat rotation{1, 0, 0, 0};
    int mesh = -1;
    bool skinned = false;  // the mesh is deformed by the model's skin
};

struct Track {
    int node = -1;
    std::vector<float> times;
    std::vector<quat> rotations;     // empty: no rotation channel
    std::vector<vec3> translations;  // empty: no translation channel
};

struct Clip {
    std::string name;
    bool loop = false;
    std::vector<Track> tracks;
};

struct Model {
    std::string name;  // the file name without ".glb"
    std::vector<Node> nodes;
    std::vector<MeshData> meshes;
    std::vector<int> joints;  // node indices of the skin's joints, parents before children
    std::vector<Clip> clips;

    int addNode(const std::string& name, int parent, vec3 translation = vec3(0), quat rotation = quat(1, 0, 0, 0));
    int findNode(const std::string& name) const;
    mat4 restWorld(int node) const;
};

// Appends flat-shaded primitives to a mesh: every face has its own vertices and its normal, so
// a software rasteriser shades it with one dot product. Shapes go through the current transform
// and take the current colour and joint.
class MeshBuilder {
public:
    explicit MeshBuilder(MeshData& mesh) : mesh_(mesh) {}

    vec4 color{1};
    int joint = -1;
    bool glow = false;  // faces drawn unlit, at full colour
    mat4 transform{1};

    // A polygon in counter-clockwise order seen from its front (fan-triangulated).
    void polygon(const std::vector<vec3>& points);
    // A polygon turned so that its front faces away from `inside` (for convex solids).
    void polygonOut(std::vector<vec3> points, vec3 inside);

    void box(vec3 center, vec3 size);
    // A box whose top face is scaled: bottom `size` (x, z) at `base`, top `topSize` at height h.
    void taperedBox(vec3 base, vec2 size, vec2 topSize, float height, vec3 topShift = vec3(0));
    // An n-sided prism (or frustum) from a to b.
    void prism(vec3 a, vec3 b, float radiusA, float radiusB, int sides, float phase = 0.0f);
    void cone(vec3 base, vec3 tip, float radius, int sides);
    void sphere(vec3 center, vec3 radii, int segments = 6, int rings = 4);
    // A triangular prism along x (a ridge roof): width w along z, ridge height h, length l.
    void roof(vec3 base, float length, float width, float height);
    // A thin quad facing +normal direction, for windows, doors and decals.
    void panel(vec3 center, vec3 right, vec3 up);

private:
    MeshData& mesh_;
};

// Snaps floats to a fixed grid so that tiny differences between maths libraries never reach
// the files.
float snap(float v, float step = 1.0f / 8192.0f);
vec3 snap(vec3 v, float step = 1.0f / 8192.0f);

}  // namespace modelgen
