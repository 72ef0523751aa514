/*
 * Builds a complete model file as one string, with its binary data inside. makeGltf() hands each
 * array to Fixture::add(), which appends the bytes to a common blob, writes the matching buffer
 * view and accessor JSON, and returns the accessor's index for use in the template. The caller's
 * `edit` then runs on the JSON while the buffer's uri is still a short placeholder. Only after
 * that is the blob encoded and put in its place, so edits work on short, readable text and the
 * result needs no second file.
 */
#pragma once
// A small glTF 2.0 file written in code: a two-joint skinned strip ("Hips" → "Spine", with a
// "Muzzle" under the spine), an unskinned "Prop" quad, two materials, and clips "bend" (the
// spine turns 90° about Z, linear) and "hop" (the hips jump in steps). Tests break it on
// purpose through `edit`.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace longshot::testgltf {

// Turns three bytes into four 6-bit digits and pads a shorter tail with `=`. A single byte 255
// gives the digits 63 and 48, so "/w==". Empty input gives an empty string.
inline std::string base64(const std::vector<std::uint8_t>& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = in[i] << 16;
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// Each add() makes one view and one accessor, so both counters move together and an accessor's
// index is also that of its view.
struct Fixture {
    std::vector<std::uint8_t> bytes;
    std::string views, accessors;
    int viewCount = 0, accessorCount = 0;

    // `count` is in elements, not in numbers: 18 floats as VEC3 are 6. Neither it nor
    // `componentType` is checked against T or the data, so the caller must keep them in step.
    template <class T>
    int add(const std::vector<T>& data, const char* type, int componentType, int count, bool normalized = false) {
        while (bytes.size() % 4) bytes.push_back(0);
        // Read after the padding, so each view starts on a multiple of 4, as float data in glTF
        // needs.
        const std::size_t offset = bytes.size();
        bytes.resize(offset + data.size() * sizeof(T));
        std::memcpy(bytes.data() + offset, data.data(), data.size() * sizeof(T));
        if (viewCount) views += ",";
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(data.size() * sizeof(T)) + "}";
        if (accessorCount) accessors += ",";
        accessors += "{\"bufferView\":" + std::to_string(viewCount++) + ",\"componentType\":" + std::to_string(componentType) +
                     ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + (normalized ? ",\"normalized\":true" : "") + "}";
        return accessorCount++;
    }
};

// The file's JSON; `edit` may change any part before the buffers are attached.
inline std::string makeGltf(const std::function<void(std::string&)>& edit = {}) {
    Fixture f;
    // Strip: x -0.1..0.1 (right-handed file, +X is the model's left), y 0, 1, 2.
    const std::vector<float> pos = {-0.1f, 0, 0, 0.1f, 0, 0, -0.1f, 1, 0, 0.1f, 1, 0, -0.1f, 2, 0, 0.1f, 2, 0};
    const std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // The triangles run counter-clockwise seen from +Z, which agrees with the normals.
    const std::vector<std::uint16_t> idx = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
    // These index the skin's `joints` list, not the nodes: 0 is Hips and 1 is Spine. With the
    // weights below, the bottom row follows Hips, the top row Spine, and the middle row takes half
    // of each.
    const std::vector<std::uint8_t> joints = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // One colour per row: red, green, blue. The accessor is marked normalized, so 255 reads as 1.
    const std::vector<std::uint8_t> colors = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // Inverse binds: hips at the origin, spine at y = 1.
    const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    const std::vector<float> times = {0, 1};
    // Quaternions in x, y, z, w order: first no rotation, then 90° about Z, where z and w are sin
    // 45° and cos 45°.
    const std::vector<float> rot = {0, 0, 0, 1, 0, 0, 0.70710678f, 0.70710678f};
    const std::vector<float> hopTimes = {0, 0.5f, 1};
    // With STEP a key holds until the next one, so at 0.75 s the hips are still at 0.3; linear
    // blending would give 0.15.
    const std::vector<float> hop = {0, 0, 0, 0, 0.3f, 0, 0, 0, 0};
    const std::vector<float> quad = {-0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 1, 0, -0.5f, 1, 0};
    const std::vector<std::uint16_t> quadIdx = {0, 1, 2, 0, 2, 3};
    const int aPos = f.add(pos, "VEC3", 5126, 6), aNrm = f.add(nrm, "VEC3", 5126, 6), aIdx = f.add(idx, "SCALAR", 5123, 12);
    const int aJ = f.add(joints, "VEC4", 5121, 6), aW = f.add(weights, "VEC4", 5126, 6), aC = f.add(colors, "VEC4", 5121, 6, true);
    const int aIbm = f.add(ibm, "MAT4", 5126, 2), aT = f.add(times, "SCALAR", 5126, 2), aR = f.add(rot, "VEC4", 5126, 2);
    const int aHt = f.add(hopTimes, "SCALAR", 5126, 3), aH = f.add(hop, "VEC3", 5126, 3);
    const int aQ = f.add(quad, "VEC3", 5126, 4), aQi = f.add(quadIdx, "SCALAR", 5123, 6);
    auto n = [](int i) { return std::to_string(i); };
    // Children, skin joints and animation targets refer to nodes by their position in this array,
    // so a node inserted in the middle shifts them all. Append new ones at the end.
    std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[
 {"name":"Figure","children":[1,3,5]},
 {"name":"Hips","children":[2],"translation":[0,0,0]},
 {"name":"Spine","translation":[0,1,0],"children":[4]},
 {"name":"Body","mesh":0,"skin":0},
 {"name":"Muzzle","translation":[0.25,0.5,0]},
 {"name":"Prop","mesh":1,"translation":[2,0,0]}],
"meshes":[{"name":"Strip","primitives":[{"attributes":{"POSITION":)" + n(aPos) + R"(,"NORMAL":)" + n(aNrm) +
                       R"(,"JOINTS_0":)" + n(aJ) + R"(,"WEIGHTS_0":)" + n(aW) + R"(,"COLOR_0":)" + n(aC) + R"(},"indices":)" + n(aIdx) +
                       R"(,"material":0}]},
 {"name":"Card","primitives":[{"attributes":{"POSITION":)" + n(aQ) + R"(},"indices":)" + n(aQi) + R"(,"material":1}]}],
"materials":[{"name":"Cloth","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.5,0.5,1]},"emissiveFactor":[0,0,0]},
 {"name":"Leaf","alphaMode":"MASK","alphaCutoff":0.4,"doubleSided":true,"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]}}],
"skins":[{"name":"Rig","joints":[1,2],"skeleton":1,"inverseBindMatrices":)" + n(aIbm) + R"(}],
"animations":[
 {"name":"bend","samplers":[{"input":)" + n(aT) + R"(,"output":)" + n(aR) + R"(,"interpolation":"LINEAR"}],
  "channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}]},
 {"name":"hop","samplers":[{"input":)" + n(aHt) + R"(,"output":)" + n(aH) + R"(,"interpolation":"STEP"}],
  "channels":[{"sampler":0,"target":{"node":1,"path":"translation"}}]}],
"accessors":[)" + f.accessors + R"(],
"bufferViews":[)" + f.views + R"(],
"buffers":[{"byteLength":)" + std::to_string(f.bytes.size()) + R"(,"uri":"BUFFER"}]})";
    // An empty function tests false, so the default argument leaves the JSON as it is. The
    // byteLength is already written here, which lets an edit make it disagree with the data.
    if (edit) edit(json);
    const std::size_t at = json.find("\"BUFFER\"");
    // 8 is the length of the placeholder with its two quotes. If an edit has replaced the uri, the
    // search finds nothing and the edited uri stays.
    if (at != std::string::npos) json.replace(at, 8, "\"data:application/octet-stream;base64," + base64(f.bytes) + "\"");
    return json;
}

}  // namespace longshot::testgltf
