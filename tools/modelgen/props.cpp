// Props and architecture. Each model stands on the ground at its origin and faces +Z; marker
// nodes name the points scenes attach things to ("Light", "Head", "Lens").
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "catalogue.h"

namespace modelgen {

namespace {

// Builds a catalogue of props, vehicles, buildings and plants from code alone, as lists of boxes,
// prisms, panels and polygons. props() calls the builder functions one by one; a builder makes a
// Prop, draws through a MeshBuilder that writes into one of the Prop's meshes, and moves the
// finished Model out. The MeshBuilder keeps its colour, glow and transform until they are changed,
// so the order of statements decides how a shape looks. Helpers such as blob(), window() and
// wheel() draw into the caller's builder and leave their last colour set. Variation comes from
// hash01() with fixed seeds, so repeated runs give the same shapes.
constexpr float kPi = 3.14159265358979f;

// A deterministic hash in 0..1 for jittering shapes.
float hash01(std::uint32_t a, std::uint32_t b = 0) {
    // Unsigned overflow wraps by definition, so the products are well defined. The constant added
    // to b keeps b = 0 from dropping out of the mix.
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    // The right shifts carry high bits down; without them the low 24 bits used below would miss
    // much of the input.
    h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
    // 24 bits fit a float exactly, and the divisor is the largest such value, so both 0 and 1 can
    // come out.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Holds a Model under construction. Node 0 is the root, carries the model's name and owns mesh 0;
// part() adds child nodes with meshes of their own. Take m out only once the drawing is done.
struct Prop {
    Model m;
    explicit Prop(const std::string& name) {
        m.name = name;
        m.addNode(name, -1);
        // Builders hold on to their mesh, so the list never moves.
        m.meshes.reserve(kMaxParts);
        // Comes after the reserve, so a builder taken on this mesh stays valid when part() appends
        // others.
        m.meshes.emplace_back();
        m.nodes[0].mesh = 0;
    }
    // Counts the root's mesh too, so a model can have at most seven parts besides its body.
    static constexpr std::size_t kMaxParts = 8;
    // Takes a mesh index, not a node index. For a part, look the mesh up through the node that
    // part() returned.
    MeshBuilder builder(int mesh = 0) { return MeshBuilder(m.meshes[static_cast<std::size_t>(mesh)]); }
    // A child node with a mesh of its own (a part that turns or opens).
    int part(const std::string& name, int parent, vec3 at) {
        // Checked before anything is added: one mesh more than was reserved would move the list
        // and leave existing builders pointing at freed memory.
        if (m.meshes.size() == kMaxParts) throw std::runtime_error(m.name + ": too many parts");
        const int n = m.addNode(name, parent, at);
        m.meshes.emplace_back();
        m.nodes[static_cast<std::size_t>(n)].mesh = static_cast<int>(m.meshes.size()) - 1;
        // The node index is returned so that the caller can hang further nodes or markers on the
        // part.
        return n;
    }
};

// A lumpy convex-ish blob (rocks, foliage).
void blob(MeshBuilder& b, vec3 c, vec3 r, std::uint32_t seed, float jitter, int segs = 7, int rings = 4) {
    auto P = [&](int ring, int seg) {
        // Wraps the last column onto the first, so P(1, segs) is the same point as P(1, 0) and the
        // seam closes.
        seg %= segs;
        // At a pole the segment must not reach the hash, or the triangles of the fan would each
        // get a different tip.
        if (ring == 0) seg = 0;
        if (ring == rings) seg = 0;
        const float th = kPi * static_cast<float>(ring) / static_cast<float>(rings);
        const float ph = 2 * kPi * static_cast<float>(seg) / static_cast<float>(segs);
        // The factor runs from 1 - jitter to 1 + jitter, for example 0.82 to 1.18 for 0.18. It
        // depends only on seed, ring and segment, so triangles sharing a corner agree on its
        // place. The key ring * 31 + seg stays unique while segs is at most 31.
        const float k = 1.0f - jitter + 2 * jitter * hash01(seed, static_cast<std::uint32_t>(ring * 31 + seg));
        return c + vec3(std::sin(th) * std::cos(ph) * r.x, std::cos(th) * r.y, std::sin(th) * std::sin(ph) * r.z) * k;
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segs; ++j) {
            // The centre is passed as the point to face away from, so the corner order need not be
            // worked out here.
            if (i == 0) b.polygonOut({P(0, 0), P(1, j), P(1, j + 1)}, c);
            else if (i == rings - 1) b.polygonOut({P(i, j), P(i, j + 1), P(rings, 0)}, c);
            else {
                // Jitter lifts the four corners out of one plane, so the quad is drawn as two
                // triangles sharing a diagonal.
                b.polygonOut({P(i, j), P(i, j + 1), P(i + 1, j + 1)}, c);
                b.polygonOut({P(i, j), P(i + 1, j + 1), P(i + 1, j)}, c);
            }
        }
}

// Windows and a door on a facade facing `normal` (+Z or -Z, +X or -X) at distance d from the centre.
void window(MeshBuilder& b, vec3 centre, vec3 normal, float w, float h, vec4 glass, vec4 frame) {
    // The facade's sideways axis: +X for a normal of +Z, but -Z for a normal of +X. It can be
    // negative, hence the glm::abs wherever it forms a box size.
    const vec3 right = glm::cross(vec3(0, 1, 0), normal);
    // The sill. Box sizes are full extents; adding the parts along right, up and normal gives a
    // box that fits whichever of the four sides is asked for. Its top ends 0.01 below the glass.
    b.color = frame, b.box(centre + normal * 0.03f - vec3(0, h * 0.5f + 0.04f, 0), glm::abs(right) * (w + 0.16f) + vec3(0, 0.06f, 0) + glm::abs(normal) * 0.1f);
    // Panels take half extents, unlike boxes. The 0.012 offset keeps the glass in front of the
    // wall, so the two do not flicker; centre must therefore lie exactly on the wall's face.
    b.color = glass, b.panel(centre + normal * 0.012f, right * (w * 0.5f), vec3(0, h * 0.5f, 0));
}

// Takes the middle of the threshold, not of the leaf, so a door on a raised floor passes that
// floor's height, as cabin() does with 0.3.
void door(MeshBuilder& b, vec3 bottomCentre, vec3 normal, float w, float h, vec4 colour, vec4 frame) {
    const vec3 right = glm::cross(vec3(0, 1, 0), normal);
    // The lintel rests on the leaf: it covers h to h + 0.12 and overhangs by 0.1 at either end.
    b.color = frame, b.box(bottomCentre + vec3(0, h + 0.06f, 0) + normal * 0.02f, glm::abs(right) * (w + 0.2f) + vec3(0, 0.12f, 0) + glm::abs(normal) * 0.06f);
    b.color = colour, b.panel(bottomCentre + vec3(0, h * 0.5f, 0) + normal * 0.012f, right * (w * 0.5f), vec3(0, h * 0.5f, 0));
}

Model wall(const std::string& name, vec4 c, vec3 size, bool cap, bool bricks) {
    Prop p(name);
    MeshBuilder b = p.builder();
    b.color = c, b.box({0, size.y * 0.5f, 0}, size);
    // The cap sits on top of the given height, so a wall of 2.5 ends at 2.6, with an overhang of
    // 0.04 all round.
    if (cap) b.color = shade(c, 0.85f), b.box({0, size.y + 0.05f, 0}, {size.x + 0.08f, 0.1f, size.z + 0.08f});
    if (bricks)  // a few proud bricks break the flat face
        for (int i = 0; i < 6; ++i) {
            // First hash arguments 7, 8 and 9 give separate sequences for place, height and shade.
            // For a wall 4 wide, x stays within 1.8 of the middle, so a brick 0.3 wide ends at
            // 1.95 at most and does not pass the edge.
            const float x = (hash01(7, static_cast<std::uint32_t>(i)) - 0.5f) * (size.x - 0.4f);
            const float y = 0.2f + hash01(8, static_cast<std::uint32_t>(i)) * (size.y - 0.5f);
            b.color = shade(c, 0.8f + 0.3f * hash01(9, static_cast<std::uint32_t>(i)));
            // Centred on the front face, so half of the 0.03 depth shows. Only the +Z side gets
            // these bricks.
            b.box({x, y, size.z * 0.5f}, {0.3f, 0.1f, 0.03f});
        }
    // p.m is a member, not a local variable of its own, so a plain return would copy the whole
    // model.
    return std::move(p.m);
}

Model houseAdobe() {
    Prop p("house_adobe");
    MeshBuilder b = p.builder();
    const vec4 mud = rgb(0xcfa878), trim = rgb(0xa88356), glass = rgb(0x1c2430), wood = rgb(0x6a4424);
    b.color = mud, b.box({0, 1.5f, 0}, {6, 3, 5});
    b.color = shade(mud, 0.92f), b.box({0, 3.1f, 0}, {6.2f, 0.2f, 5.2f});     // parapet
    // The room starts at 3.1, inside the parapet slab that ends at 3.2, so no gap can show at its
    // foot.
    b.color = mud, b.box({1.4f, 3.6f, -1.0f}, {2.4f, 1.0f, 2.4f});             // roof room
    b.color = trim;
    for (float x : {-2.4f, -0.8f, 0.8f, 2.4f}) b.prism({x, 2.8f, 2.5f}, {x, 2.8f, 2.9f}, 0.07f, 0.07f, 4, 0.785f);  // beams
    // Openings are placed by hand on the faces of the 6 by 5 body, at x = ±3 and z = ±2.5. If the
    // body's size changes, these must follow.
    door(b, {-1.2f, 0, 2.5f}, {0, 0, 1}, 1.1f, 2.1f, wood, trim);
    window(b, {1.5f, 1.7f, 2.5f}, {0, 0, 1}, 1.0f, 0.8f, glass, trim);
    window(b, {3.0f, 1.7f, 0}, {1, 0, 0}, 1.0f, 0.8f, glass, trim);
    window(b, {-3.0f, 1.7f, 0.5f}, {-1, 0, 0}, 1.0f, 0.8f, glass, trim);
    window(b, {0, 1.7f, -2.5f}, {0, 0, -1}, 1.0f, 0.8f, glass, trim);
    return std::move(p.m);
}

// `lit`: the night version, some windows lit from inside.
Model houseCity(bool lit) {
    Prop p(lit ? "house_city_night" : "house_city");
    MeshBuilder b = p.builder();
    const vec4 brick = rgb(0x9a5a44), stone = rgb(0xc8c0b0), glass = rgb(0x24344a), wood = rgb(0x3a2a20);
    b.color = brick, b.box({0, 3.2f, 0}, {8, 6.4f, 6});
    b.color = stone, b.box({0, 0.4f, 0}, {8.1f, 0.8f, 6.1f});        // plinth
    b.color = stone, b.box({0, 3.25f, 0}, {8.1f, 0.15f, 6.1f});      // floor band
    b.color = stone, b.box({0, 6.5f, 0}, {8.3f, 0.25f, 6.3f});       // cornice
    b.color = rgb(0x5a5a5e), b.box({2.5f, 6.9f, -1.5f}, {1.2f, 0.8f, 1.2f});  // roof hut
    door(b, {0, 0, 3}, {0, 0, 1}, 1.2f, 2.3f, wood, stone);
    const vec4 warm = rgb(0xffd27a);
    std::uint32_t n = 0;
    auto win = [&](vec3 c, vec3 normal, float h) {
        // The short circuit means n advances only in the lit version. A window's number is its
        // place in the calls below, so adding one in the middle changes which of the later ones
        // are lit.
        const bool on = lit && hash01(77, n++) < 0.45f;
        b.glow = false;
        window(b, c, normal, 0.8f, h, on ? warm : glass, stone);
        if (on) {  // the pane again, shining
            b.glow = true;
            // Lies 0.002 in front of the pane that window() drew. The 0.4 is half the width of 0.8
            // passed above, and the two must be changed together.
            b.color = warm, b.panel(c + normal * 0.014f, glm::cross(vec3(0, 1, 0), normal) * 0.4f, vec3(0, h * 0.5f, 0));
            b.glow = false;
        }
    };
    // No window at x = 0 on the ground floor, where the door stands; the upper row has one there.
    for (float x : {-2.8f, -1.5f, 1.5f, 2.8f}) win({x, 1.9f, 3}, {0, 0, 1}, 1.2f);
    for (float x : {-2.8f, -1.4f, 0.0f, 1.4f, 2.8f}) win({x, 4.9f, 3}, {0, 0, 1}, 1.3f);
    for (float x : {-2.0f, 0.0f, 2.0f}) win({x, 4.9f, -3}, {0, 0, -1}, 1.3f);
    for (float z : {-1.5f, 1.5f}) win({4, 4.9f, z}, {1, 0, 0}, 1.3f), win({-4, 4.9f, z}, {-1, 0, 0}, 1.3f);
    return std::move(p.m);
}

Model cabin() {
    Prop p("house_cabin");
    MeshBuilder b = p.builder();
    const vec4 log = rgb(0x7a5434), roofC = rgb(0x4a3a30), glass = rgb(0x283848), trim = rgb(0x5a3c22);
    b.color = rgb(0x6a6a66), b.box({0, 0.15f, 0}, {5.2f, 0.3f, 4.2f});
    // Five courses of 0.48 in alternating shades read as stacked logs. The last is centred at 2.47
    // and so ends at 2.71, which is where the gables below start.
    for (int i = 0; i < 5; ++i) {
        b.color = shade(log, i % 2 ? 0.9f : 1.0f);
        b.box({0, 0.55f + static_cast<float>(i) * 0.48f, 0}, {5, 0.48f, 4});
    }
    b.color = log;
    // The gables close the triangle between the top course and the ridge. Their reference point
    // lies inside the cabin, so both turn outwards.
    b.polygonOut({{-2.5f, 2.71f, -2}, {-2.5f, 2.71f, 2}, {-2.5f, 4.0f, 0}}, {0, 3, 0});
    b.polygonOut({{2.5f, 2.71f, -2}, {2.5f, 2.71f, 2}, {2.5f, 4.0f, 0}}, {0, 3, 0});
    b.color = roofC, b.transform = mat4(1);
    // Upper skin of the roof: seen from the origin below, these slopes face up and out.
    b.polygonOut({{-2.9f, 2.55f, 2.4f}, {2.9f, 2.55f, 2.4f}, {2.9f, 4.1f, 0}, {-2.9f, 4.1f, 0}}, {0, 0, 0});
    b.polygonOut({{-2.9f, 2.55f, -2.4f}, {2.9f, 2.55f, -2.4f}, {2.9f, 4.1f, 0}, {-2.9f, 4.1f, 0}}, {0, 0, 0});
    b.color = shade(roofC, 0.7f);
    // The underside, 0.1 lower. Its reference point is high above the ridge, so the same corner
    // order now yields faces that look down, and the eaves are not see-through from below.
    b.polygonOut({{-2.9f, 2.45f, 2.4f}, {2.9f, 2.45f, 2.4f}, {2.9f, 4.0f, 0}, {-2.9f, 4.0f, 0}}, {0, 9, 0});
    b.polygonOut({{-2.9f, 2.45f, -2.4f}, {2.9f, 2.45f, -2.4f}, {2.9f, 4.0f, 0}, {-2.9f, 4.0f, 0}}, {0, 9, 0});
    door(b, {-0.8f, 0.3f, 2}, {0, 0, 1}, 0.9f, 1.9f, trim, shade(trim, 0.7f));
    window(b, {1.2f, 1.6f, 2}, {0, 0, 1}, 0.8f, 0.7f, glass, trim);
    window(b, {2.5f, 1.6f, 0}, {1, 0, 0}, 0.8f, 0.7f, glass, trim);
    // Spans 3.0 to 4.2: it starts under the slope, which is at about 3.58 here, and ends just
    // above the ridge at 4.1.
    b.color = rgb(0x8a8a86), b.box({-1.6f, 3.6f, -0.8f}, {0.4f, 1.2f, 0.4f});  // chimney
    return std::move(p.m);
}

Model warehouse() {
    Prop p("warehouse");
    MeshBuilder b = p.builder();
    const vec4 sheet = rgb(0x7a8a94), roofC = rgb(0x5a646c), door = rgb(0x9a6a30);
    b.color = sheet, b.box({0, 2.5f, 0}, {12, 5, 8});
    b.color = roofC;
    // The roof overhangs the 12 by 8 body by 0.2 on each side. The reference point at the origin
    // turns both slopes upwards.
    b.polygonOut({{-6.2f, 5, 4.2f}, {6.2f, 5, 4.2f}, {6.2f, 6.2f, 0}, {-6.2f, 6.2f, 0}}, {0, 0, 0});
    b.polygonOut({{-6.2f, 5, -4.2f}, {6.2f, 5, -4.2f}, {6.2f, 6.2f, 0}, {-6.2f, 6.2f, 0}}, {0, 0, 0});
    b.color = sheet;
    b.polygonOut({{-6, 5, -4}, {-6, 5, 4}, {-6, 6.15f, 0}}, {0, 5, 0});
    b.polygonOut({{6, 5, -4}, {6, 5, 4}, {6, 6.15f, 0}}, {0, 5, 0});
    // The ribs reach z = 4.05, which is why the doors below sit at 4.06: the rib at -2.5 passes
    // behind the big door.
    for (float x : {-5.0f, -2.5f, 0.0f, 2.5f, 5.0f}) b.color = shade(sheet, 0.8f), b.box({x, 2.5f, 4.02f}, {0.15f, 5, 0.06f});
    b.color = door, b.panel({-2.0f, 1.8f, 4.06f}, {1.8f, 0, 0}, {0, 1.8f, 0});
    b.color = rgb(0x3a3a3a), b.panel({3.5f, 1.05f, 4.06f}, {0.5f, 0, 0}, {0, 1.05f, 0});
    b.color = rgb(0xe8c020), b.box({-2.0f, 3.75f, 4.06f}, {3.8f, 0.1f, 0.06f});
    return std::move(p.m);
}

Model watchTower() {
    Prop p("watch_tower");
    MeshBuilder b = p.builder();
    const vec4 wood = rgb(0x7a5a3a), dark = rgb(0x5a4028), roofC = rgb(0x6a6a5a);
    for (float x : {-1.1f, 1.1f})
        for (float z : {-1.1f, 1.1f}) b.color = wood, b.prism({x * 1.15f, 0, z * 1.15f}, {x, 4.5f, z}, 0.1f, 0.09f, 4, 0.785f);
    b.color = dark;
    b.prism({-1.2f, 0.6f, 1.2f}, {1.1f, 3.4f, 1.1f}, 0.05f, 0.05f, 4), b.prism({1.2f, 0.6f, -1.2f}, {-1.1f, 3.4f, -1.1f}, 0.05f, 0.05f, 4);
    b.color = wood, b.box({0, 4.55f, 0}, {2.8f, 0.15f, 2.8f});
    b.color = dark;
    for (int s = 0; s < 4; ++s) {
        const float a = static_cast<float>(s) * kPi * 0.5f;
        // n points out of the side and r along it: s = 0 gives +Z, s = 1 gives +X. The absolute
        // values below make sizes of them, so one formula draws the parapet on the four sides.
        const vec3 n(std::sin(a), 0, std::cos(a)), r(std::cos(a), 0, -std::sin(a));
        b.box(vec3(0, 5.05f, 0) + n * 1.35f, glm::abs(r) * 2.8f + vec3(0, 0.9f, 0) + glm::abs(n) * 0.08f);
    }
    for (float x : {-1.3f, 1.3f})
        for (float z : {-1.3f, 1.3f}) b.color = wood, b.box({x, 6.0f, z}, {0.1f, 1.9f, 0.1f});
    // A tapered box is placed by the centre of its base, not its middle. The posts end at 6.95,
    // slightly inside the roof.
    b.color = roofC, b.taperedBox({0, 6.9f, 0}, {3.3f, 3.3f}, {0.3f, 0.3f}, 0.8f);
    b.color = dark;  // ladder
    for (float x : {-0.25f, 0.25f}) b.box({x, 2.3f, 1.5f}, {0.06f, 4.6f, 0.06f});
    // Rungs run from 0.4 to 4.25, between rails that end at 4.6, just under the top of the
    // platform.
    for (int i = 0; i < 8; ++i) b.box({0, 0.4f + static_cast<float>(i) * 0.55f, 1.5f}, {0.5f, 0.05f, 0.05f});
    return std::move(p.m);
}

Model crate(const std::string& name, float s, vec4 c) {
    Prop p(name);
    MeshBuilder b = p.builder();
    b.color = c, b.box({0, s * 0.5f, 0}, vec3(s));
    b.color = shade(c, 0.75f);
    // The frame's strips are 9 percent of the edge, so crates of different sizes keep the same
    // proportions.
    const float e = s * 0.09f;
    // Centring the strips half a width in from the edges keeps them flush with top and bottom:
    // 0.045 and 0.955 for an edge of 1.
    for (float y : {e * 0.5f, s - e * 0.5f})
        for (float z : {-1.0f, 1.0f}) b.box({0, y, z * (s * 0.5f)}, {s + 0.01f, e, 0.03f});
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) b.box({x * (s * 0.5f - e * 0.5f), s * 0.5f, z * (s * 0.5f)}, {e, s, 0.03f});
    // Moves the origin to the middle of the front face and turns it by 45 degrees about Z, so the
    // brace can be drawn as a plain box. The translation must be outermost, or the offset would be
    // turned as well.
    b.transform = glm::rotate(glm::translate(mat4(1), vec3(0, s * 0.5f, s * 0.5f)), 0.785f, vec3(0, 0, 1));
    b.box({0, 0, 0}, {s * 1.2f, e, 0.02f});
    // The transform stays in force for later shapes, so it is cleared before anything else is
    // added.
    b.transform = mat4(1);
    return std::move(p.m);
}

Model barrel(const std::string& name, vec4 c, bool hazard) {
    Prop p(name);
    MeshBuilder b = p.builder();
    b.color = c, b.prism({0, 0, 0}, {0, 0.9f, 0}, 0.29f, 0.29f, 10);
    b.color = shade(c, 0.7f);
    // The hoops are 0.01 wider in radius than the body. The hazard band uses 0.302 at heights
    // between them, and its dark mark sits at 0.303, so each layer lies over the one before.
    for (float y : {0.3f, 0.6f}) b.prism({0, y - 0.03f, 0}, {0, y + 0.03f, 0}, 0.3f, 0.3f, 10);
    b.color = shade(c, 0.6f), b.prism({0.15f, 0.9f, 0}, {0.15f, 0.93f, 0}, 0.04f, 0.04f, 6);
    if (hazard) {
        b.color = rgb(0xf0d020), b.prism({0, 0.4f, 0}, {0, 0.5f, 0}, 0.302f, 0.302f, 10);
        b.color = rgb(0x101010), b.panel({0, 0.45f, 0.303f}, {0.06f, 0, 0}, {0, 0.035f, 0});
    }
    return std::move(p.m);
}

Model sandbags() {
    Prop p("sandbags");
    MeshBuilder b = p.builder();
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 5 - (row == 2 ? 1 : 0); ++i) {
            const float x = -1.2f + static_cast<float>(i) * 0.6f + (row % 2 ? 0.3f : 0.0f);
            // The bend depends on x alone, so the rows follow one curve and stay stacked.
            const float z = 0.12f * std::sin(x * 1.1f);
            b.color = shade(rgb(0xb8a57a), 0.9f + 0.2f * hash01(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(i)));
            b.taperedBox({x, static_cast<float>(row) * 0.22f, z}, {0.58f, 0.36f}, {0.5f, 0.3f}, 0.22f);
        }
    return std::move(p.m);
}

Model fenceWood() {
    Prop p("fence_wood");
    MeshBuilder b = p.builder();
    const vec4 w = rgb(0x8a6a44);
    for (float x : {-1.9f, 0.0f, 1.9f}) b.color = shade(w, 0.8f), b.box({x, 0.6f, 0}, {0.12f, 1.2f, 0.12f});
    // The rails are exactly 4 long and pass the outer posts at ±1.9, so sections set 4 apart meet
    // end to end. At z = 0.08 they rest against the posts' front faces.
    for (float y : {0.35f, 0.85f}) b.color = w, b.box({0, y, 0.08f}, {4.0f, 0.14f, 0.04f});
    return std::move(p.m);
}

Model fenceChainlink() {
    Prop p("fence_chainlink");
    MeshBuilder b = p.builder();
    const vec4 post = rgb(0x8a9096);
    for (float x : {-2.0f, 2.0f}) b.color = post, b.prism({x, 0, 0}, {x, 2.2f, 0}, 0.04f, 0.04f, 6);
    b.color = post, b.prism({-2, 2.15f, 0}, {2, 2.15f, 0}, 0.025f, 0.025f, 4);
    // The mesh itself: a translucent panel, both faces.
    const int n = p.part("Mesh", 0, {0, 0, 0});
    MeshBuilder g = p.builder(p.m.nodes[static_cast<std::size_t>(n)].mesh);
    // Blending is set for a whole mesh, which is why the netting needs its own part: in the body's
    // mesh the posts would blend too. back() is that part's mesh only because no other was added
    // since.
    p.m.meshes.back().blend = true;
    g.color = rgb(0x9aa4aa, 0.45f);
    g.panel({0, 1.1f, 0.005f}, {2, 0, 0}, {0, 1.05f, 0});
    // The negative half width reverses the panel's facing, so this one looks towards -Z.
    g.panel({0, 1.1f, -0.005f}, {-2, 0, 0}, {0, 1.05f, 0});
    // The first builder is used again after part() has appended a mesh; this relies on the storage
    // reserved in Prop.
    b.color = rgb(0xa0a8b0);  // barbed wire on top
    b.prism({-2, 2.35f, 0}, {2, 2.35f, 0}, 0.015f, 0.015f, 3);
    return std::move(p.m);
}

// The axle runs along X, and the side is read from the sign of c.x. Callers set c.y to the radius
// so that the tyre touches the ground.
void wheel(MeshBuilder& b, vec3 c, float r, float w) {
    b.color = rgb(0x1a1a1a), b.prism(c - vec3(w * 0.5f, 0, 0), c + vec3(w * 0.5f, 0, 0), r, r, 8);
    // Both the offset and the width direction flip with the side, so the hub lies on the outer
    // face and also looks outwards. Flipping only one would show its back.
    b.color = rgb(0x8a8a8a), b.panel(c + vec3(w * 0.5f + 0.005f, 0, 0) * (c.x > 0 ? 1.0f : -1.0f), vec3(0, 0, r * 0.45f) * (c.x > 0 ? -1.0f : 1.0f), vec3(0, r * 0.45f, 0));
}

Model car() {
    Prop p("car");
    MeshBuilder b = p.builder();
    const vec4 paint = rgb(0x2a5a8a), glass = rgb(0x1a2632);
    b.color = paint, b.box({0, 0.6f, 0}, {1.8f, 0.6f, 4.3f});
    // The last argument shifts the top back by 0.15, to z = -0.35, which is where the roof plate
    // on the next line is centred.
    b.color = glass, b.taperedBox({0, 0.9f, -0.2f}, {1.7f, 2.4f}, {1.5f, 1.5f}, 0.55f, {0, 0, -0.15f});
    b.color = paint, b.box({0, 1.47f, -0.35f}, {1.52f, 0.06f, 1.5f});
    b.color = rgb(0x202020), b.box({0, 0.38f, 2.16f}, {1.84f, 0.2f, 0.1f}), b.box({0, 0.38f, -2.16f}, {1.84f, 0.2f, 0.1f});
    b.glow = true;
    // The lamps lie 0.001 in front of the body, which ends at 2.15. The tail lamps use a negative
    // half width to face -Z.
    b.color = rgb(0xf0f0d0), b.panel({0.65f, 0.7f, 2.151f}, {0.18f, 0, 0}, {0, 0.07f, 0}), b.panel({-0.65f, 0.7f, 2.151f}, {0.18f, 0, 0}, {0, 0.07f, 0});
    b.color = rgb(0xd02020), b.panel({0.65f, 0.7f, -2.151f}, {-0.18f, 0, 0}, {0, 0.07f, 0}), b.panel({-0.65f, 0.7f, -2.151f}, {-0.18f, 0, 0}, {0, 0.07f, 0});
    // Glow must go off again here, or the wheels would shine.
    b.glow = false;
    for (float x : {-0.82f, 0.82f})
        for (float z : {-1.35f, 1.35f}) wheel(b, {x, 0.34f, z}, 0.34f, 0.24f);
    return std::move(p.m);
}

Model truck() {
    Prop p("truck");
    MeshBuilder b = p.builder();
    const vec4 paint = rgb(0x5a6a3a), glass = rgb(0x1a2632), canvas = rgb(0x6f6a4a);
    b.color = rgb(0x2a2a2a), b.box({0, 0.75f, 0}, {1.9f, 0.3f, 6.4f});  // chassis
    b.color = paint, b.box({0, 1.5f, 2.3f}, {2.3f, 1.5f, 1.8f});         // cab
    b.color = glass, b.panel({0, 1.85f, 3.201f}, {0.95f, 0, 0}, {0, 0.35f, 0});
    b.color = glass, b.panel({1.151f, 1.85f, 2.5f}, {0, 0, -0.45f}, {0, 0.3f, 0}), b.panel({-1.151f, 1.85f, 2.5f}, {0, 0, 0.45f}, {0, 0.3f, 0});
    b.color = paint, b.box({0, 1.25f, -1.0f}, {2.4f, 0.7f, 4.4f});      // bed
    b.color = canvas, b.box({0, 2.2f, -1.0f}, {2.35f, 1.2f, 4.3f});     // canvas cover
    b.color = shade(canvas, 0.8f);
    // Bands slightly larger than the cover, 2.38 against 2.35 wide, so they show as hoops under
    // the canvas.
    for (float z : {-2.6f, -1.0f, 0.6f}) b.box({0, 2.2f, z}, {2.38f, 1.22f, 0.08f});
    b.glow = true;
    b.color = rgb(0xf0f0d0), b.panel({0.8f, 1.0f, 3.201f}, {0.12f, 0, 0}, {0, 0.1f, 0}), b.panel({-0.8f, 1.0f, 3.201f}, {0.12f, 0, 0}, {0, 0.1f, 0});
    b.glow = false;
    for (float x : {-1.0f, 1.0f})
        for (float z : {-2.2f, -0.9f, 2.2f}) wheel(b, {x, 0.48f, z}, 0.48f, 0.32f);
    return std::move(p.m);
}

Model container() {
    Prop p("container");
    MeshBuilder b = p.builder();
    const vec4 c = rgb(0xb0442a);
    b.color = c, b.box({0, 1.3f, 0}, {2.44f, 2.6f, 6.06f});
    b.color = shade(c, 0.78f);
    for (int i = 0; i < 6; ++i) {
        // Six ribs at a pitch of 1, from -2.5 to 2.5, evenly placed about the middle of the body.
        const float z = -2.5f + static_cast<float>(i) * 1.0f;
        b.box({1.225f, 1.3f, z}, {0.04f, 2.4f, 0.22f}), b.box({-1.225f, 1.3f, z}, {0.04f, 2.4f, 0.22f});
    }
    b.color = rgb(0x3a3a3a);
    for (float x : {-1.2f, 1.2f})
        for (float y : {0.06f, 2.54f}) b.box({x, y, 0}, {0.12f, 0.12f, 6.1f});
    b.color = shade(c, 0.7f), b.box({0, 1.3f, 3.04f}, {2.3f, 2.4f, 0.04f});
    b.color = rgb(0x8a8a8a);
    for (float x : {-0.3f, 0.3f}) b.box({x, 1.3f, 3.07f}, {0.05f, 2.3f, 0.05f});
    return std::move(p.m);
}

Model pine(std::uint32_t seed) {
    Prop p("tree_pine");
    MeshBuilder b = p.builder();
    b.color = rgb(0x5a3e28), b.prism({0, 0, 0}, {0, 2.0f, 0}, 0.22f, 0.16f, 6);
    const vec4 green = rgb(0x2e5a34);
    float y = 1.2f, r = 1.9f;
    for (int i = 0; i < 4; ++i) {
        b.color = shade(green, 0.85f + 0.12f * static_cast<float>(i));
        // Tiers start 1.3 apart but are 2.4 down to 1.8 high, so each reaches into the next: the
        // first spans 1.2 to 3.6, the second 2.5 to 4.7. The trunk ends at 2.0, hidden in the
        // lowest.
        b.cone({0, y, 0}, {0, y + 2.4f - static_cast<float>(i) * 0.2f, 0}, r, 7);
        y += 1.3f, r *= 0.75f;
        (void)seed;
    }
    return std::move(p.m);
}

Model oak() {
    Prop p("tree_oak");
    MeshBuilder b = p.builder();
    const vec4 bark = rgb(0x5a4030);
    b.color = bark, b.prism({0, 0, 0}, {0, 2.6f, 0}, 0.3f, 0.22f, 6);
    // The branches end inside the main crown, so their cut ends do not show.
    b.prism({0, 2.2f, 0}, {0.9f, 3.4f, 0.2f}, 0.14f, 0.1f, 5), b.prism({0, 2.3f, 0}, {-0.8f, 3.3f, -0.3f}, 0.14f, 0.1f, 5);
    const vec4 leaf = rgb(0x4a7a34);
    // Three overlapping blobs with different seeds and shades; with a shared seed their lumps
    // would follow the same pattern.
    b.color = leaf, blob(b, {0, 4.0f, 0}, {2.1f, 1.6f, 2.1f}, 11, 0.18f);
    b.color = shade(leaf, 1.12f), blob(b, {0.9f, 4.6f, 0.4f}, {1.3f, 1.1f, 1.3f}, 12, 0.2f, 6, 3);
    b.color = shade(leaf, 0.88f), blob(b, {-1.0f, 3.6f, -0.5f}, {1.2f, 1.0f, 1.2f}, 13, 0.2f, 6, 3);
    return std::move(p.m);
}

Model palm() {
    Prop p("tree_palm");
    MeshBuilder b = p.builder();
    vec3 at(0);
    for (int i = 0; i < 6; ++i) {
        // The sideways step grows by 0.036 per segment, so the trunk curves instead of leaning
        // straight. After six segments the top is at x = 0.54, y = 5.4.
        const vec3 next = at + vec3(0.12f * static_cast<float>(i) * 0.3f, 0.9f, 0.0f);
        b.color = shade(rgb(0x8a6a48), i % 2 ? 0.88f : 1.0f);
        b.prism(at, next, 0.2f - 0.015f * static_cast<float>(i), 0.19f - 0.015f * static_cast<float>(i), 6);
        // Starting from the previous end keeps the trunk joined; after the loop, at is the crown
        // from which the fronds grow.
        at = next;
    }
    const vec4 leaf = rgb(0x4a8a3a);
    for (int i = 0; i < 7; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / 7.0f;
        const vec3 d(std::cos(a), 0, std::sin(a)), side = glm::cross(vec3(0, 1, 0), d);
        // A frond rises to its widest point and then droops below the crown, which takes two
        // triangles.
        const vec3 mid = at + d * 1.2f + vec3(0, 0.35f, 0), tip = at + d * 2.4f + vec3(0, -0.5f, 0);
        b.color = shade(leaf, 0.85f + 0.1f * static_cast<float>(i % 3));
        // polygon() keeps the corner order it is given, so each triangle is drawn twice in
        // opposite orders to be visible from above and below.
        b.polygon({at, mid + side * 0.35f, mid - side * 0.35f});
        b.polygon({at, mid - side * 0.35f, mid + side * 0.35f});
        b.polygon({mid - side * 0.35f, mid + side * 0.35f, tip});
        b.polygon({mid + side * 0.35f, mid - side * 0.35f, tip});
    }
    b.color = rgb(0x5a4a2a), blob(b, at + vec3(0, -0.05f, 0), {0.3f, 0.25f, 0.3f}, 5, 0.1f, 5, 3);
    return std::move(p.m);
}

// The size is a set of radii, not full widths. The centre is at only 0.35 of the height, so much
// of the rock lies below the ground: before jitter, a height of 1.2 reaches from -0.78 up to 1.62.
Model rock(const std::string& name, vec3 size, std::uint32_t seed, vec4 c) {
    Prop p(name);
    MeshBuilder b = p.builder();
    b.color = c, blob(b, {0, size.y * 0.35f, 0}, size, seed, 0.22f, 7, 4);
    // The smaller lump uses the next seed, so rocks with neighbouring seeds would share a jitter
    // pattern.
    b.color = shade(c, 0.85f), blob(b, {size.x * 0.6f, size.y * 0.15f, size.z * 0.3f}, size * 0.45f, seed + 1, 0.25f, 5, 3);
    return std::move(p.m);
}

Model lampPost() {
    Prop p("lamp_post");
    MeshBuilder b = p.builder();
    const vec4 iron = rgb(0x2a2e32);
    b.color = iron, b.prism({0, 0, 0}, {0, 0.5f, 0}, 0.16f, 0.12f, 6);
    b.prism({0, 0.5f, 0}, {0, 5.0f, 0}, 0.07f, 0.05f, 6);
    b.prism({0, 4.9f, 0}, {0, 5.1f, 0.9f}, 0.04f, 0.04f, 5);
    b.taperedBox({0, 4.95f, 1.0f}, {0.5f, 0.35f}, {0.2f, 0.15f}, 0.2f);
    b.glow = true;
    // The lit pane is 0.01 under the hood; its reference point above makes it face the ground.
    b.color = rgb(0xfff0b0), b.polygonOut({{-0.22f, 4.94f, 0.85f}, {0.22f, 4.94f, 0.85f}, {0.22f, 4.94f, 1.15f}, {-0.22f, 4.94f, 1.15f}}, {0, 5.5f, 1});
    b.glow = false;
    // The marker hangs 0.09 below the shining pane, clear of the lamp's own geometry.
    p.m.addNode("Light", 0, {0, 4.85f, 1.0f});
    return std::move(p.m);
}

Model securityCamera() {
    // Mounted on a wall facing +Z; the "Head" node pans (about Y) and carries the lens.
    Prop p("security_camera");
    MeshBuilder b = p.builder();
    const vec4 grey = rgb(0xd0d4d8), dark = rgb(0x303438);
    b.color = grey, b.box({0, 0, 0.02f}, {0.16f, 0.22f, 0.04f});
    b.color = dark, b.prism({0, 0, 0.04f}, {0, -0.05f, 0.22f}, 0.025f, 0.02f, 5);
    const int head = p.part("Head", 0, {0, -0.06f, 0.24f});
    // Shapes drawn with h are relative to the Head node, so its origin is the pivot and the
    // housing turns about the end of the bracket.
    MeshBuilder h = p.builder(p.m.nodes[static_cast<std::size_t>(head)].mesh);
    h.color = grey, h.box({0, -0.04f, 0.08f}, {0.13f, 0.12f, 0.3f});
    h.color = grey, h.box({0, 0.03f, 0.1f}, {0.16f, 0.02f, 0.36f});  // hood
    h.color = dark, h.prism({0, -0.04f, 0.23f}, {0, -0.04f, 0.25f}, 0.045f, 0.045f, 8);
    h.color = rgb(0x1a3a6a), h.panel({0, -0.04f, 0.2501f}, {0.03f, 0, 0}, {0, 0.03f, 0});
    h.glow = true;
    h.color = rgb(0xff2020), h.box({0.05f, 0.0f, 0.235f}, {0.015f, 0.015f, 0.01f});
    h.glow = false;
    // A child of the head, so it pans along. It sits just ahead of the lens glass at 0.2501.
    p.m.addNode("Lens", head, {0, -0.04f, 0.26f});
    return std::move(p.m);
}

Model doorModel() {
    // Hinged at the origin on its left edge; it opens by turning about Y.
    Prop p("door");
    MeshBuilder b = p.builder();
    const vec4 wood = rgb(0x6a4424);
    // The leaf spans x from 0 to 1, which puts the hinge edge on the Y axis; centring it would
    // make it spin about its middle.
    b.color = wood, b.box({0.5f, 1.05f, 0}, {1.0f, 2.1f, 0.06f});
    b.color = shade(wood, 0.8f);
    // Panels and handles are mirrored in z, so the door looks the same from both sides.
    for (float y : {0.55f, 1.55f}) b.box({0.5f, y, 0.032f}, {0.7f, 0.7f, 0.01f}), b.box({0.5f, y, -0.032f}, {0.7f, 0.7f, 0.01f});
    b.color = rgb(0xc8a040), b.box({0.88f, 1.0f, 0.05f}, {0.1f, 0.03f, 0.05f}), b.box({0.88f, 1.0f, -0.05f}, {0.1f, 0.03f, 0.05f});
    return std::move(p.m);
}

Model tent() {
    Prop p("tent");
    MeshBuilder b = p.builder();
    const vec4 c = rgb(0x5a6a3e);
    b.color = c, b.roof({0, 0, 0}, 3.2f, 2.6f, 1.7f);
    b.color = rgb(0x2a2a20), b.polygon({{-0.5f, 0.0f, 1.601f}, {0.5f, 0.0f, 1.601f}, {0.0f, 1.2f, 1.601f}});
    b.transform = mat4(1);
    // The roof shape runs along x; turn it so the opening faces +Z.
    MeshData& md = p.m.meshes[0];
    // A quarter turn about Y: x becomes z and z becomes -x. It is a rotation and not a mirror
    // image, so the faces keep their winding.
    for (vec3& v : md.positions) v = snap(vec3(-v.z, v.y, v.x));
    // The normals need the same turn as the positions, or the shading would stay in the old
    // direction.
    for (vec3& n : md.normals) n = vec3(-n.z, n.y, n.x);
    b.color = rgb(0x6a5030);
    // The poles are added after the loop and so are given in final coordinates, under the two ends
    // of the ridge. Moved above it, they would be turned too.
    b.prism({0, 0, 1.7f}, {0, 1.8f, 1.7f}, 0.03f, 0.03f, 4), b.prism({0, 0, -1.7f}, {0, 1.8f, -1.7f}, 0.03f, 0.03f, 4);
    return std::move(p.m);
}

Model campfire() {
    Prop p("campfire");
    MeshBuilder b = p.builder();
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * kPi / 4;
        b.color = shade(rgb(0x7a7a74), 0.85f + 0.2f * hash01(3, static_cast<std::uint32_t>(i)));
        // Eight stones at 45 degree steps, with seeds 40 to 47 so that no two are alike. Two rings
        // are the least blob() can close, giving 10 triangles per stone.
        blob(b, {std::cos(a) * 0.55f, 0.08f, std::sin(a) * 0.55f}, {0.16f, 0.12f, 0.14f}, 40 + static_cast<std::uint32_t>(i), 0.2f, 5, 2);
    }
    b.color = rgb(0x4a3220);
    for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / 3;
        // The three logs lean from a circle of 0.4 to one shared tip above the centre.
        b.prism({std::cos(a) * 0.4f, 0.05f, std::sin(a) * 0.4f}, {0, 0.45f, 0}, 0.06f, 0.05f, 5);
    }
    b.glow = true;
    b.color = rgb(0xf08020), b.cone({0, 0.05f, 0}, {0, 0.6f, 0}, 0.22f, 5);
    b.color = rgb(0xffd040), b.cone({0, 0.05f, 0}, {0, 0.4f, 0}, 0.12f, 4);
    b.glow = false;
    p.m.addNode("Fire", 0, {0, 0.3f, 0});
    return std::move(p.m);
}

Model pier() {
    // An 8 m wooden jetty, 3 m wide, its deck 1 m above the water (y 0) on posts that reach down
    // to -1.5 m; it runs from the origin along +Z.
    Prop p("pier");
    MeshBuilder b = p.builder();
    const vec4 plank = rgb(0x8a6a48), post = rgb(0x5a4430);
    for (int i = 0; i < 8; ++i) {
        b.color = shade(plank, 0.88f + 0.18f * hash01(61, static_cast<std::uint32_t>(i)));
        // Planks are 0.96 long at a pitch of 1, leaving gaps of 0.04. Their tops are at 1.05, and
        // the posts rise to 1.4.
        b.box({0, 1.0f, 0.5f + static_cast<float>(i)}, {3.0f, 0.1f, 0.96f});
    }
    b.color = post;
    for (float z : {0.3f, 4.0f, 7.7f})
        for (float x : {-1.35f, 1.35f}) b.prism({x, -1.5f, z}, {x, 1.4f, z}, 0.13f, 0.12f, 6);
    b.color = shade(post, 0.9f), b.box({1.35f, 1.3f, 4.0f}, {0.1f, 0.1f, 7.6f}), b.box({-1.35f, 1.3f, 4.0f}, {0.1f, 0.1f, 7.6f});
    b.color = rgb(0xe8e0c8), b.prism({1.35f, 1.35f, 7.7f}, {1.35f, 1.5f, 7.7f}, 0.09f, 0.06f, 6);  // mooring post cap
    return std::move(p.m);
}

Model boat() {
    // A small fishing boat afloat: the waterline at y 0, the bow towards +Z.
    Prop p("boat");
    MeshBuilder b = p.builder();
    const vec4 hull = rgb(0xe8e4dc), stripe = rgb(0x2a5a8a), deck = rgb(0x9a7a54), cabin = rgb(0xd8d4cc), glass = rgb(0x1a2632);
    const float L = 3.0f;  // half length
    // The hull: a keel line, a chine and a gunwale, pointed at the bow.
    const vec3 keelA(0, -0.5f, -L), keelB(0, -0.5f, L - 0.6f);
    const vec3 inside(0, 0.2f, 0);
    // Draws one half of the hull; s is 1 or -1 and scales only x. Keel and bow points have x = 0,
    // so the two halves meet on the centre line.
    auto side = [&](float s) {
        const vec3 g0(s * 1.2f, 0.7f, -L), g1(s * 1.25f, 0.7f, 0.8f), bow(0, 0.9f, L + 0.3f);
        const vec3 c0(s * 1.0f, -0.1f, -L), c1(s * 1.05f, -0.1f, 0.8f), cb(0, 0.0f, L);
        b.color = hull;
        // Mirroring reverses the corner order, so the faces are turned by the point inside the
        // hull instead of by their winding.
        b.polygonOut({c0, c1, g1, g0}, inside);
        b.polygonOut({c1, cb, bow, g1}, inside);
        b.color = shade(hull, 0.8f);
        b.polygonOut({keelA, keelB, c1, c0}, inside);
        b.polygonOut({keelB, cb, c1}, inside);
        b.color = stripe;
        // Pushed out by 0.01 to the side so that it lies over the hull. It follows only the
        // straight part, from the stern to z = 0.8.
        b.polygonOut({g0 + vec3(s * 0.01f, -0.12f, 0), g1 + vec3(s * 0.01f, -0.12f, 0), g1 + vec3(s * 0.01f, 0, 0), g0 + vec3(s * 0.01f, 0, 0)}, inside);
    };
    side(1), side(-1);
    b.color = shade(hull, 0.9f);
    // The stern is closed in two pieces, down to the chine and then to the keel, from the same
    // corner points that side() uses; change them together or gaps open.
    b.polygonOut({{-1.2f, 0.7f, -L}, {1.2f, 0.7f, -L}, {1.0f, -0.1f, -L}, {-1.0f, -0.1f, -L}}, inside);  // transom
    b.polygonOut({{-1.0f, -0.1f, -L}, {1.0f, -0.1f, -L}, {0, -0.5f, -L}}, inside);
    // The deck lies 0.08 below the gunwale, which leaves a low rim. The reference point below it
    // makes it face up.
    b.color = deck, b.polygonOut({{-1.2f, 0.62f, -L}, {1.2f, 0.62f, -L}, {1.25f, 0.62f, 0.8f}, {0, 0.8f, L + 0.2f}, {-1.25f, 0.62f, 0.8f}}, {0, -1, 0});
    b.color = cabin, b.box({0, 1.2f, -0.6f}, {1.5f, 1.1f, 1.6f});
    b.color = shade(stripe, 0.9f), b.box({0, 1.8f, -0.6f}, {1.7f, 0.1f, 1.8f});
    b.color = glass, b.panel({0, 1.35f, 0.201f}, {0.6f, 0, 0}, {0, 0.25f, 0});
    b.color = glass, b.panel({0.751f, 1.35f, -0.6f}, {0, 0, -0.5f}, {0, 0.25f, 0}), b.panel({-0.751f, 1.35f, -0.6f}, {0, 0, 0.5f}, {0, 0.25f, 0});
    // Starts at 1.85, the top of the cabin roof.
    b.color = rgb(0x3a3a3a), b.prism({0, 1.85f, -1.0f}, {0, 2.9f, -1.0f}, 0.04f, 0.03f, 5);  // mast
    return std::move(p.m);
}

}  // namespace

// Returns the models in this fixed order. Walls, crates, barrels and rocks get their names here;
// the other builders set their own, so a new variant of one of those needs a name parameter or a
// switch like houseCity(). An exception from Prop::part() passes through to the caller.
std::vector<Model> props() {
    std::vector<Model> p;
    p.push_back(wall("wall_adobe", rgb(0xcfa878), {4, 2.5f, 0.4f}, true, false));
    p.push_back(wall("wall_brick", rgb(0x9a5a44), {4, 3.0f, 0.3f}, true, true));
    p.push_back(wall("wall_concrete", rgb(0x9a9a96), {4, 3.0f, 0.3f}, false, false));
    p.push_back(houseAdobe());
    p.push_back(houseCity(false));
    p.push_back(houseCity(true));
    p.push_back(cabin());
    p.push_back(warehouse());
    p.push_back(watchTower());
    p.push_back(doorModel());
    p.push_back(crate("crate", 1.0f, rgb(0x9a7442)));
    p.push_back(crate("crate_small", 0.6f, rgb(0x7e8a4a)));
    p.push_back(barrel("barrel", rgb(0x3a5a7a), false));
    p.push_back(barrel("barrel_explosive", rgb(0xc02418), true));
    p.push_back(sandbags());
    p.push_back(fenceWood());
    p.push_back(fenceChainlink());
    p.push_back(car());
    p.push_back(truck());
    p.push_back(container());
    p.push_back(pine(1));
    p.push_back(oak());
    p.push_back(palm());
    // Sizes here are radii, so this rock is roughly 3.2 wide before jitter.
    p.push_back(rock("rock_large", {1.6f, 1.2f, 1.3f}, 21, rgb(0x8a8478)));
    p.push_back(rock("rock_small", {0.6f, 0.45f, 0.5f}, 31, rgb(0x9a9080)));
    p.push_back(lampPost());
    p.push_back(securityCamera());
    p.push_back(tent());
    p.push_back(campfire());
    p.push_back(pier());
    p.push_back(boat());
    return p;
}

}  // namespace modelgen
