// The player's weapons. Each model has its grip at the origin and its barrel along +Z, with
// marker nodes: "Muzzle" where shots and flashes leave, "ShellEject" where spent cases fly out,
// "Scope" at the eye point of scoped rifles.
#include "catalogue.h"

namespace modelgen {

namespace {

const vec4 kMetal = rgb(0x34373c), kBlack = rgb(0x1c1d20), kWood = rgb(0x7a5230), kDarkWood = rgb(0x5a3a22),
           kTan = rgb(0xa08a62), kSteel = rgb(0x8a9096), kGlass = rgb(0x2a4a6a), kOlive = rgb(0x4e5436);

// Pairs a model with a builder that fills its only mesh. `m` must stay declared before `b`:
// members are initialised in that order, and `b` is set up from the mesh inside `m`. A weapon
// function draws through `b`, adds its markers and finishes with done().
struct Gun {
    Model m;
    MeshBuilder b;
    explicit Gun(const std::string& name) : m(make(name)), b(m.meshes.back()) {}
    // Static because it runs while the Gun is still being constructed. The mesh is added here so
    // that meshes.back() exists when the builder is set up; node 0 refers to it by index.
    static Model make(const std::string& name) {
        Model m;
        m.name = name;
        m.addNode(name, -1);
        m.meshes.emplace_back();
        m.nodes[0].mesh = 0;
        return m;
    }
    // Hangs the marker under node 0, the root, and returns the Gun so that calls can be chained.
    // Positions are typed by hand, so a marker must be moved together with the part it belongs to.
    Gun& mark(const std::string& name, vec3 at) {
        m.addNode(name, 0, at);
        return *this;
    }
    // Empties the Gun, so it has to be the last call. The move is explicit because a member is not
    // moved automatically on return, and a copy would duplicate the whole mesh.
    Model done() { return std::move(m); }
};

Model assaultRifle() {
    Gun g("assault_rifle");
    MeshBuilder& b = g.b;
    // The comma operator sets the colour before the shape is added. The colour stays in force
    // until the next assignment, so it must come first on each line.
    b.color = kMetal, b.box({0, 0.06f, 0.1f}, {0.05f, 0.08f, 0.42f});                   // receiver
    b.color = kBlack, b.box({0, 0.065f, 0.42f}, {0.055f, 0.06f, 0.24f});                // handguard
    b.color = kBlack, b.prism({0, 0.07f, 0.54f}, {0, 0.07f, 0.72f}, 0.011f, 0.011f, 6);  // barrel
    // Starts at 0.70, inside a barrel that ends at 0.72, so the parts overlap and leave no gap.
    b.color = kBlack, b.prism({0, 0.07f, 0.7f}, {0, 0.07f, 0.75f}, 0.016f, 0.016f, 6);   // flash hider
    b.color = kBlack, b.box({0, 0.115f, 0.52f}, {0.01f, 0.04f, 0.015f});                // front sight
    b.color = kBlack, b.box({0, 0.115f, 0.0f}, {0.03f, 0.025f, 0.05f});                 // rear sight
    // The negative height makes the shape grow downwards from its start, while the stock below
    // uses a positive one to grow upwards.
    b.color = kMetal, b.taperedBox({0, 0.02f, 0.2f}, {0.03f, 0.06f}, {0.028f, 0.05f}, -0.15f, {0, 0, 0.04f});  // magazine
    b.color = kBlack, b.taperedBox({0, 0.03f, -0.02f}, {0.035f, 0.05f}, {0.035f, 0.05f}, -0.1f, {0, 0, -0.03f});  // grip
    b.color = kBlack, b.taperedBox({0, 0.0f, -0.22f}, {0.04f, 0.22f}, {0.045f, 0.16f}, 0.1f, {0, 0.0f, 0.04f});  // stock
    // The muzzle marker lies on the barrel's axis, 0.01 ahead of the flash hider's end at 0.75.
    // Cases leave at negative x, the weapon's right side when looking along +Z with y up.
    return g.mark("Muzzle", {0, 0.07f, 0.76f}).mark("ShellEject", {-0.03f, 0.075f, 0.08f}).done();
}

Model burstRifle() {
    Gun g("burst_rifle");
    MeshBuilder& b = g.b;
    b.color = kTan, b.box({0, 0.06f, 0.02f}, {0.055f, 0.1f, 0.5f});                      // bullpup body
    b.color = kBlack, b.box({0, 0.13f, 0.06f}, {0.02f, 0.04f, 0.26f});                   // carry handle
    // This block and the next sit near the two ends of the handle. They are slightly wider than
    // it, 0.024 against 0.02, so their sides do not coincide.
    b.color = kBlack, b.box({0, 0.115f, -0.06f}, {0.024f, 0.015f, 0.05f});
    b.color = kBlack, b.box({0, 0.115f, 0.17f}, {0.024f, 0.015f, 0.05f});
    b.color = kBlack, b.prism({0, 0.07f, 0.27f}, {0, 0.07f, 0.5f}, 0.012f, 0.012f, 6);
    // A thicker sleeve over the barrel's last stretch, from 0.46 past its end at 0.5 to 0.52. The
    // muzzle marker at 0.53 follows the sleeve, not the barrel.
    b.color = kMetal, b.prism({0, 0.07f, 0.46f}, {0, 0.07f, 0.52f}, 0.018f, 0.016f, 6);
    b.color = kTan, b.box({0, 0.06f, 0.31f}, {0.05f, 0.05f, 0.1f});                      // fore grip guard
    b.color = kBlack, b.taperedBox({0, 0.02f, -0.14f}, {0.028f, 0.06f}, {0.026f, 0.05f}, -0.14f, {0, 0, -0.02f});  // magazine behind grip
    b.color = kBlack, b.taperedBox({0, 0.02f, 0.02f}, {0.035f, 0.05f}, {0.035f, 0.05f}, -0.1f, {0, 0, -0.025f});
    // The ejection point is far back, at z = -0.12, because the magazine sits behind the grip in
    // this layout.
    return g.mark("Muzzle", {0, 0.07f, 0.53f}).mark("ShellEject", {-0.035f, 0.08f, -0.12f}).done();
}

Model shotgun() {
    Gun g("shotgun");
    MeshBuilder& b = g.b;
    b.color = kMetal, b.box({0, 0.06f, 0.08f}, {0.05f, 0.07f, 0.24f});
    b.color = kSteel, b.prism({0, 0.085f, 0.2f}, {0, 0.085f, 0.78f}, 0.018f, 0.018f, 6);  // barrel
    // The tube runs parallel below the barrel. Their axes are 0.035 apart and the radii add up to
    // 0.032, so they do not touch; a thicker barrel would need the tube lowered.
    b.color = kMetal, b.prism({0, 0.05f, 0.2f}, {0, 0.05f, 0.68f}, 0.014f, 0.014f, 6);    // tube magazine
    b.color = kWood, b.box({0, 0.055f, 0.44f}, {0.055f, 0.05f, 0.18f});                  // fore-end
    b.color = kWood, b.taperedBox({0, 0.04f, -0.05f}, {0.04f, 0.06f}, {0.045f, 0.08f}, -0.08f, {0, 0, -0.05f});
    b.color = kWood, b.taperedBox({0, -0.02f, -0.21f}, {0.045f, 0.3f}, {0.045f, 0.2f}, 0.12f, {0, 0, 0.05f});
    b.color = kSteel, b.box({0, 0.11f, 0.76f}, {0.008f, 0.01f, 0.01f});
    // Uses the barrel's height of 0.085, not the tube's 0.05.
    return g.mark("Muzzle", {0, 0.085f, 0.79f}).mark("ShellEject", {-0.03f, 0.07f, 0.1f}).done();
}

Model pumpShotgun() {
    Gun g("pump_shotgun");
    MeshBuilder& b = g.b;
    b.color = kBlack, b.box({0, 0.06f, 0.07f}, {0.052f, 0.075f, 0.22f});
    b.color = kBlack, b.prism({0, 0.085f, 0.18f}, {0, 0.085f, 0.58f}, 0.02f, 0.02f, 6);
    b.color = kMetal, b.prism({0, 0.05f, 0.18f}, {0, 0.05f, 0.52f}, 0.015f, 0.015f, 6);
    // Shares the tube's axis at twice its radius and stays within its length, 0.3 to 0.46 of 0.18
    // to 0.52. It belongs to the gun's single mesh, so a node cannot slide it separately.
    b.color = kOlive, b.prism({0, 0.05f, 0.3f}, {0, 0.05f, 0.46f}, 0.03f, 0.03f, 8);     // pump
    b.color = kBlack, b.taperedBox({0, 0.03f, -0.02f}, {0.035f, 0.05f}, {0.035f, 0.05f}, -0.11f, {0, 0, -0.03f});  // pistol grip
    b.color = kOlive, b.taperedBox({0, 0.0f, -0.13f}, {0.04f, 0.2f}, {0.044f, 0.14f}, 0.1f, {0, 0, 0.04f});
    return g.mark("Muzzle", {0, 0.085f, 0.59f}).mark("ShellEject", {-0.03f, 0.07f, 0.09f}).done();
}

Model pistol() {
    Gun g("pistol");
    MeshBuilder& b = g.b;
    b.color = kMetal, b.box({0, 0.08f, 0.06f}, {0.032f, 0.035f, 0.2f});                  // slide
    b.color = kBlack, b.box({0, 0.055f, 0.06f}, {0.03f, 0.02f, 0.17f});                  // frame
    b.color = kBlack, b.taperedBox({0, 0.05f, -0.01f}, {0.03f, 0.05f}, {0.03f, 0.045f}, -0.12f, {0, 0, -0.03f});  // grip
    b.color = kBlack, b.box({0, 0.03f, 0.05f}, {0.008f, 0.008f, 0.05f});                 // trigger guard
    b.color = kBlack, b.box({0, 0.1f, 0.15f}, {0.006f, 0.008f, 0.008f});
    // No separate barrel is drawn, so the muzzle marker takes the height of the slide's centre,
    // 0.08.
    return g.mark("Muzzle", {0, 0.08f, 0.165f}).mark("ShellEject", {-0.02f, 0.09f, 0.05f}).done();
}

// Builds both scoped rifles. `heavy` selects the metal body, the longer and thicker barrel, and a
// brake, bipod and box magazine in place of the bolt handle. The scope and stock positions are
// shared, so a change there affects both.
Model sniperRifle(const std::string& name, bool heavy) {
    Gun g(name);
    MeshBuilder& b = g.b;
    const vec4 body = heavy ? kMetal : kDarkWood;
    b.color = kMetal, b.box({0, 0.07f, 0.1f}, {0.045f, 0.06f, 0.3f});
    b.color = body, b.box({0, 0.045f, 0.32f}, {0.055f, 0.05f, 0.34f});                   // fore-stock
    b.color = kBlack, b.prism({0, 0.075f, 0.25f}, {0, 0.075f, heavy ? 1.1f : 0.92f}, heavy ? 0.016f : 0.011f, heavy ? 0.014f : 0.01f, 6);
    if (heavy) {
        b.color = kMetal, b.box({0, 0.075f, 1.12f}, {0.06f, 0.035f, 0.07f});            // muzzle brake
        // The legs start at one point under the fore-stock and are mirrored in x, ending 0.2 below
        // the grip's origin.
        b.color = kBlack, b.prism({0.0f, 0.04f, 0.5f}, {0.1f, -0.2f, 0.6f}, 0.008f, 0.008f, 5);   // bipod
        b.color = kBlack, b.prism({0.0f, 0.04f, 0.5f}, {-0.1f, -0.2f, 0.6f}, 0.008f, 0.008f, 5);
        b.color = kMetal, b.taperedBox({0, 0.04f, 0.1f}, {0.035f, 0.07f}, {0.035f, 0.07f}, -0.11f);  // box magazine
    } else {
        // The handle and its knob point to negative x, the same side as the ShellEject marker.
        b.color = kSteel, b.prism({-0.03f, 0.08f, 0.06f}, {-0.07f, 0.06f, 0.06f}, 0.006f, 0.006f, 4);  // bolt handle
        b.color = kSteel, b.box({-0.072f, 0.06f, 0.06f}, {0.016f, 0.016f, 0.016f});
    }
    b.color = body, b.taperedBox({0, 0.04f, -0.04f}, {0.038f, 0.06f}, {0.038f, 0.05f}, -0.1f, {0, 0, -0.04f});
    b.color = body, b.taperedBox({0, -0.03f, -0.2f}, {0.05f, 0.3f}, {0.05f, 0.36f}, 0.13f, {0, 0, 0.04f});
    // The scope: rings, tube, bells.
    b.color = kBlack, b.box({0, 0.115f, 0.03f}, {0.02f, 0.03f, 0.02f}), b.box({0, 0.115f, 0.19f}, {0.02f, 0.03f, 0.02f});
    // The scope's three tubes share the axis at y = 0.145. The front bell starts at 0.24, inside
    // the tube, and widens forwards; the rear one meets the tube's end at -0.04.
    b.color = kBlack, b.prism({0, 0.145f, -0.04f}, {0, 0.145f, 0.27f}, 0.02f, 0.02f, 8);
    b.color = kBlack, b.prism({0, 0.145f, 0.24f}, {0, 0.145f, 0.34f}, 0.022f, 0.03f, 8);
    b.color = kBlack, b.prism({0, 0.145f, -0.1f}, {0, 0.145f, -0.04f}, 0.026f, 0.022f, 8);
    // Set 0.0005 ahead of the bell's end at 0.34, so that the glass and the end face do not
    // flicker in the same plane.
    b.color = kGlass, b.panel({0, 0.145f, 0.3405f}, {0.02f, 0, 0}, {0, 0.02f, 0});
    // Must follow the barrel length chosen above: the plain barrel ends at 0.92, and the heavy one
    // at 1.1 with a brake centred at 1.12.
    const float tip = heavy ? 1.16f : 0.93f;
    // The eye point lies on the scope's axis, 0.02 behind the rear bell, which ends at -0.1.
    return g.mark("Muzzle", {0, 0.075f, tip}).mark("ShellEject", {-0.03f, 0.08f, 0.1f}).mark("Scope", {0, 0.145f, -0.12f}).done();
}

Model knife() {
    Gun g("knife");
    MeshBuilder& b = g.b;
    b.color = kBlack, b.prism({0, 0, -0.06f}, {0, 0, 0.05f}, 0.016f, 0.014f, 6);           // handle
    b.color = kMetal, b.box({0, 0, 0.055f}, {0.02f, 0.06f, 0.012f});                       // guard
    b.color = kSteel;
    // The blade is built from single faces, all given the same point inside it. The two sides list
    // their corners in the same order although they face opposite ways, so the facing depends on
    // that point and it must stay inside the blade.
    b.polygonOut({{0.003f, -0.016f, 0.06f}, {0.003f, 0.02f, 0.06f}, {0.003f, 0.012f, 0.2f}, {0.003f, -0.016f, 0.23f}}, {0, 0, 0.14f});
    b.polygonOut({{-0.003f, -0.016f, 0.06f}, {-0.003f, 0.02f, 0.06f}, {-0.003f, 0.012f, 0.2f}, {-0.003f, -0.016f, 0.23f}}, {0, 0, 0.14f});
    b.polygonOut({{0.003f, 0.02f, 0.06f}, {-0.003f, 0.02f, 0.06f}, {-0.003f, 0.012f, 0.2f}, {0.003f, 0.012f, 0.2f}}, {0, 0, 0.14f});
    b.polygonOut({{0.003f, 0.012f, 0.2f}, {-0.003f, 0.012f, 0.2f}, {0, -0.016f, 0.23f}}, {0, 0, 0.14f});
    b.polygonOut({{0.003f, -0.016f, 0.06f}, {-0.003f, -0.016f, 0.06f}, {0, -0.016f, 0.23f}}, {0, 0, 0.14f});
    return g.mark("Tip", {0, -0.016f, 0.23f}).done();
}

Model bow() {
    // Held upright at the grip; arrows leave from the rest towards +Z.
    Gun g("bow");
    MeshBuilder& b = g.b;
    b.color = kDarkWood, b.box({0, 0, 0}, {0.035f, 0.14f, 0.04f});
    // Points of the upper limb from grip to tip, sweeping back as they rise. The lower limb reuses
    // them with y negated, so the bow stays symmetric.
    const vec3 limb[] = {{0, 0.07f, 0}, {0, 0.3f, -0.05f}, {0, 0.5f, -0.14f}, {0, 0.62f, -0.24f}};
    b.color = kWood;
    for (int s : {1, -1})
        for (int i = 0; i < 3; ++i) {
            const vec3 a = limb[i] * vec3(1, static_cast<float>(s), 1), c = limb[i + 1] * vec3(1, static_cast<float>(s), 1);
            // Each piece begins with the radius the last one ended with: 0.016 to 0.013, then to
            // 0.010, then to 0.007. The taper has no steps.
            b.prism(a, c, 0.016f - 0.003f * static_cast<float>(i), 0.013f - 0.003f * static_cast<float>(i), 4, 0.785f);
        }
    b.color = rgb(0xe8e0c8);
    // The string is two straight halves from the limb tips to a point at z = -0.3, where the Nock
    // marker sits. The tip coordinates repeat the last entry of `limb`, so change them together.
    b.prism({0, 0.62f, -0.24f}, {0, 0.0f, -0.3f}, 0.003f, 0.003f, 3);
    b.prism({0, 0.0f, -0.3f}, {0, -0.62f, -0.24f}, 0.003f, 0.003f, 3);
    return g.mark("Muzzle", {0, 0.03f, 0.03f}).mark("Nock", {0, 0.0f, -0.3f}).done();
}

Model grenade() {
    Gun g("grenade");
    MeshBuilder& b = g.b;
    b.color = kOlive, b.sphere({0, 0.045f, 0}, {0.032f, 0.042f, 0.032f}, 8, 5);
    // The neck starts at 0.08, below the top of the body at 0.045 + 0.042 = 0.087, so it is sunk
    // in and leaves no gap.
    b.color = kMetal, b.prism({0, 0.08f, 0}, {0, 0.1f, 0}, 0.014f, 0.014f, 6);
    b.color = kSteel, b.box({0.0f, 0.075f, -0.022f}, {0.014f, 0.006f, 0.05f});             // spoon
    b.color = kSteel, b.prism({0.012f, 0.095f, 0.0f}, {0.03f, 0.095f, 0.0f}, 0.009f, 0.009f, 5);  // pin ring
    // Marks the outer end of the pin ring. With no barrel there is no Muzzle marker, so code that
    // reads markers cannot expect one on every weapon.
    return g.mark("Pin", {0.03f, 0.095f, 0}).done();
}

}  // namespace

// Each function starts from its own Gun, so no colour or geometry carries over between weapons. A
// new weapon must be added here to be part of the result.
std::vector<Model> weapons() {
    std::vector<Model> w;
    w.push_back(assaultRifle());
    w.push_back(shotgun());
    w.push_back(pistol());
    w.push_back(burstRifle());
    w.push_back(pumpShotgun());
    w.push_back(sniperRifle("sniper_rifle", false));
    w.push_back(sniperRifle("sniper_rifle_heavy", true));
    w.push_back(knife());
    w.push_back(bow());
    w.push_back(grenade());
    return w;
}

}  // namespace modelgen
