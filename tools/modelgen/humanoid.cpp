/*
 * Builds the skinned characters and the first-person arms in code, with geometry, node trees and
 * clips. A Look describes one character; buildCharacter turns it into joints, then parts bound to
 * one joint apiece, then clips. Clips start as poses of joint angles: stand and aimPose give the
 * base stances, other functions layer changes on copies, and makeClip converts the keys into
 * tracks. The J values index the skeleton table, the pose angles, the vertex joints and
 * model.joints alike, so joints have to be added in that order. The first-person arms have four
 * joints of their own and clips that shift them without rotation.
 */
#include "humanoid.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace modelgen {

namespace {

// Parents come before their children, so a parent's node exists by the time a child is added.
// Within a limb the values run on from joint to joint, and buildCharacter counts on it: the upper
// arm is shoulder + 1, the hand shoulder + 3. A change of order must also be made in kSkeleton and
// kJointNames.
enum J {
    Hips, Spine, Chest, Neck, Head, LShoulder, LUpperArm, LLowerArm, LHand, RShoulder, RUpperArm, RLowerArm, RHand,
    LUpperLeg, LLowerLeg, LFoot, RUpperLeg, RLowerLeg, RFoot, kJoints
};

struct JointDef {
    int parent;
    vec3 offset;  // from the parent joint, in the rest pose
};

// Rest pose: standing, arms hanging a little away from the body. Hips 0.98 m above the feet.
const std::array<JointDef, kJoints> kSkeleton{{
    {-1, {0, 0.98f, 0}},       {Hips, {0, 0.10f, 0}},      {Spine, {0, 0.20f, 0}},     {Chest, {0, 0.24f, 0}},
    {Neck, {0, 0.08f, 0}},     {Chest, {0.08f, 0.20f, 0}}, {LShoulder, {0.12f, 0, 0}}, {LUpperArm, {0, -0.28f, 0}},
    {LLowerArm, {0, -0.25f, 0}}, {Chest, {-0.08f, 0.20f, 0}}, {RShoulder, {-0.12f, 0, 0}}, {RUpperArm, {0, -0.28f, 0}},
    {RLowerArm, {0, -0.25f, 0}}, {Hips, {0.10f, -0.04f, 0}}, {LUpperLeg, {0, -0.44f, 0}}, {LLowerLeg, {0, -0.42f, 0}},
    {Hips, {-0.10f, -0.04f, 0}}, {RUpperLeg, {0, -0.44f, 0}}, {RLowerLeg, {0, -0.42f, 0}},
}};

// The rest pose has no rotations, so adding offsets up the chain is enough. For the left hand the
// heights 0.98 + 0.10 + 0.20 + 0.20 - 0.28 - 0.25 give 0.95, and 0.08 + 0.12 puts it 0.20 out to
// the left.
vec3 restPosition(int j) {
    vec3 p(0);
    for (int i = j; i >= 0; i = kSkeleton[static_cast<std::size_t>(i)].parent) p += kSkeleton[static_cast<std::size_t>(i)].offset;
    return p;
}

// Rotation by z about Z, then x about X, then y about Y (degrees).
quat eulerDeg(vec3 e) {
    const vec3 r = glm::radians(e);
    return glm::angleAxis(r.y, vec3(0, 1, 0)) * glm::angleAxis(r.x, vec3(1, 0, 0)) * glm::angleAxis(r.z, vec3(0, 0, 1));
}

// A pose: per-joint Euler angles in degrees, plus the hips' offset from their rest position.
// Positive X swings a limb backwards (a leg forwards for negative), positive X on the spine
// leans forwards; Z moves the hands sideways.
struct Pose {
    std::array<vec3, kJoints> rot{};
    vec3 hips{0};
    // set and offset replace, while add accumulates: a set that follows an add on the same joint
    // discards it. They return the pose itself, which allows chains.
    Pose& set(int j, vec3 e) { rot[static_cast<std::size_t>(j)] = e; return *this; }
    Pose& add(int j, vec3 e) { rot[static_cast<std::size_t>(j)] += e; return *this; }
    Pose& offset(vec3 o) { hips = o; return *this; }
};

// Left and right swapped, as the other half of a gait cycle.
Pose mirror(const Pose& p) {
    // A reflection across the body's middle plane keeps the turn about X and reverses those about
    // Y and Z: {0, 0, 4} on the left arm becomes {0, 0, -4} on the right. The swap reads from p
    // and writes to m, so neither side is overwritten before it is read.
    Pose m = p;
    auto swap = [&](int l, int r) {
        m.rot[static_cast<std::size_t>(l)] = p.rot[static_cast<std::size_t>(r)] * vec3(1, -1, -1);
        m.rot[static_cast<std::size_t>(r)] = p.rot[static_cast<std::size_t>(l)] * vec3(1, -1, -1);
    };
    swap(LShoulder, RShoulder), swap(LUpperArm, RUpperArm), swap(LLowerArm, RLowerArm), swap(LHand, RHand);
    swap(LUpperLeg, RUpperLeg), swap(LLowerLeg, RLowerLeg), swap(LFoot, RFoot);
    for (int j : {Hips, Spine, Chest, Neck, Head}) m.rot[static_cast<std::size_t>(j)] *= vec3(1, -1, -1);
    m.hips.x = -p.hips.x;
    return m;
}

// Upper-body angles of `upper` over the legs and hips of `lower`.
Pose combine(const Pose& lower, const Pose& upper) {
    // The spine stays with the lower pose, so the forward lean of a run survives while chest, head
    // and arms come from the other.
    Pose p = lower;
    for (int j : {Chest, Neck, Head, LShoulder, LUpperArm, LLowerArm, LHand, RShoulder, RUpperArm, RLowerArm, RHand})
        p.rot[static_cast<std::size_t>(j)] = upper.rot[static_cast<std::size_t>(j)];
    return p;
}

// A pose at a time in seconds from the clip's start. Lists must be in ascending order of time.
struct Key {
    float t;
    Pose pose;
};

// Gives a track to every joint, moving or not, and so each clip settles the whole skeleton.
// m.joints must already be filled in J order.
Clip makeClip(const Model& m, const std::string& name, bool loop, const std::vector<Key>& keys) {
    Clip c;
    c.name = name;
    c.loop = loop;
    for (int j = 0; j < kJoints; ++j) {
        Track t;
        t.node = m.joints[static_cast<std::size_t>(j)];
        for (const Key& k : keys) {
            t.times.push_back(k.t);
            t.rotations.push_back(eulerDeg(k.pose.rot[static_cast<std::size_t>(j)]));
            // An animated translation replaces the node's own, so the rest position is added back
            // in. The other joints get no translation channel and keep their bone lengths.
            if (j == Hips) t.translations.push_back(restPosition(Hips) + k.pose.hips);
        }
        c.tracks.push_back(std::move(t));
    }
    return c;
}

enum class Kind { Armed, Pistol, Civilian, Zombie };

// The stances every clip of a kind starts from.
Pose stand(Kind k) {
    Pose p;
    switch (k) {
        case Kind::Armed:  // rifle at low ready across the body
            // Negative X raises an arm to the front, and bends add up along it: 15 at the shoulder
            // and 65 at the elbow bring the right forearm to about 80 degrees from hanging. Z of
            // -22 draws the left arm over towards the right side.
            p.set(RUpperArm, {-15, 0, 8}).set(RLowerArm, {-65, 0, 0}).set(LUpperArm, {-38, 0, -22}).set(LLowerArm, {-55, 0, 0});
            break;
        case Kind::Pistol:
            p.set(RUpperArm, {-10, 0, 0}).set(RLowerArm, {-35, 0, 0}).set(LUpperArm, {0, 0, 5}).set(LLowerArm, {-10, 0, 0});
            break;
        case Kind::Civilian:
            p.set(LUpperArm, {0, 0, 4}).set(RUpperArm, {0, 0, -4}).set(LLowerArm, {-8, 0, 0}).set(RLowerArm, {-8, 0, 0});
            break;
        case Kind::Zombie:
            p.set(Spine, {14, 0, 0}).set(Chest, {8, 0, 6}).set(Head, {18, 0, 14}).set(LUpperArm, {-10, 0, 8})
                .set(RUpperArm, {-20, 0, -4}).set(LLowerArm, {-15, 0, 0}).set(RLowerArm, {-25, 0, 0});
            break;
    }
    return p;
}

Pose aimPose(Kind k) {
    Pose p;
    switch (k) {
        case Kind::Armed:
            // The chest's turn of -8 is undone at the head by +8, which keeps the face to the
            // front. The right arm pitches 80 + 10 = 90 degrees, so the barrel, along -Y at rest,
            // comes level; its inward tilt of 20 is cancelled by 12 of yaw in the arm and 8 in the
            // chest, and the barrel ends up along +Z. Change one of these and the aim drifts.
            p.set(Chest, {0, -8, 0}).set(Head, {4, 8, 0}).set(RUpperArm, {-80, -12, 20}).set(RLowerArm, {-10, 0, 0})
                .set(LUpperArm, {-76, 0, -40}).set(LLowerArm, {-4, 0, 0});
            break;
        case Kind::Pistol:
            p.set(RUpperArm, {-88, 0, 14}).set(RLowerArm, {-2, 0, 0}).set(LUpperArm, {-80, 0, -30}).set(LLowerArm, {-8, 0, 0});
            break;
        case Kind::Civilian:  // hands up
            p.set(LUpperArm, {-10, 0, 150}).set(RUpperArm, {-10, 0, -150}).set(LLowerArm, {-10, 0, 0}).set(RLowerArm, {-10, 0, 0})
                .set(Head, {8, 0, 0});
            break;
        case Kind::Zombie:  // reaching
            // Starts from the stance to keep the stoop, then replaces the arm angles.
            p = stand(k);
            p.set(LUpperArm, {-85, 0, 6}).set(RUpperArm, {-80, 0, -6}).set(LLowerArm, {-8, 0, 0}).set(RLowerArm, {-12, 0, 0});
            break;
    }
    return p;
}

// Builds half a cycle from two poses and mirrors them for the other half. In a the left leg
// reaches forward and the right trails with the hips at their lowest; in pass the left leg carries
// the body, hips high, while the bent right knee swings through. Keys fall at quarters of the
// period, and the last repeats the first so that the loop closes without a jump.
std::vector<Key> gait(Kind k, float period, float legSwing, float knee, float bob, float lean, bool armed) {
    const Pose base = stand(k);
    Pose a = base, pass = base;
    // For a walk with a swing of 24 and a knee of 40, the left thigh goes to -24 with its knee at
    // 6, and the right thigh to 19.2 with its knee at 18.
    a.set(LUpperLeg, {-legSwing, 0, 0}).set(LLowerLeg, {knee * 0.15f, 0, 0}).set(LFoot, {legSwing * 0.3f, 0, 0});
    a.set(RUpperLeg, {legSwing * 0.8f, 0, 0}).set(RLowerLeg, {knee * 0.45f, 0, 0}).set(RFoot, {-10, 0, 0});
    a.add(Spine, {lean, 0, 0}).offset({0, -bob, 0});
    pass.set(LUpperLeg, {-5, 0, 0}).set(LLowerLeg, {5, 0, 0});
    pass.set(RUpperLeg, {-legSwing * 0.6f, 0, 0}).set(RLowerLeg, {knee, 0, 0}).set(RFoot, {-15, 0, 0});
    pass.add(Spine, {lean, 0, 0}).offset({0, bob, 0});
    if (!armed) {  // arms swing against the legs
        a.add(LUpperArm, {legSwing * 0.7f, 0, 0}).add(RUpperArm, {-legSwing * 0.7f, 0, 0});
        a.add(LLowerArm, {-knee * 0.3f, 0, 0}).add(RLowerArm, {-knee * 0.6f, 0, 0});
        pass.add(LLowerArm, {-knee * 0.3f, 0, 0}).add(RLowerArm, {-knee * 0.3f, 0, 0});
    }
    // Positive Y brings the right shoulder forward while the left leg leads, 6 degrees for a swing
    // of 24.
    a.add(Chest, {0, legSwing * 0.25f, 0});
    return {{0, a}, {period * 0.25f, pass}, {period * 0.5f, mirror(a)}, {period * 0.75f, mirror(pass)}, {period, a}};
}

std::vector<Key> zombieShamble() {
    const Pose base = aimPose(Kind::Zombie);
    Pose step = base, drag = base;
    step.set(LUpperLeg, {-28, 0, 0}).set(LLowerLeg, {8, 0, 0}).set(RUpperLeg, {14, 0, 0}).set(RLowerLeg, {15, 0, 0})
        .set(RFoot, {-20, 0, 0}).add(Chest, {0, 8, -10}).add(Head, {0, 0, -10}).offset({0.03f, -0.04f, 0});
    drag.set(LUpperLeg, {8, 0, 0}).set(LLowerLeg, {20, 0, 0}).set(RUpperLeg, {-10, 0, 0}).set(RLowerLeg, {38, 0, 0})
        .set(RFoot, {-30, 0, 0}).add(Chest, {0, -6, 10}).add(Head, {0, 0, 16}).offset({-0.03f, 0.0f, 0});
    drag.add(LUpperArm, {10, 0, 0}).add(RUpperArm, {-8, 0, 0});
    // The uneven spacing gives a limp: 0.8 s into the drag, 0.3 s to the mirrored step, 0.7 s back
    // to the first pose, which closes the loop. The drag has no mirrored counterpart, so the two
    // sides move differently.
    return {{0, step}, {0.8f, drag}, {1.1f, mirror(step)}, {1.8f, step}};
}

std::vector<Key> flinch(Kind k) {
    // Pistol and rifle carriers flinch out of their aim, the others out of their standing pose.
    // The clip returns to that same pose at 0.5 s.
    const Pose base = k == Kind::Zombie ? stand(k) : k == Kind::Civilian ? stand(k) : aimPose(k);
    Pose hit = base;
    hit.add(Spine, {-12, 0, 0}).add(Chest, {-14, 12, 4}).add(Head, {-22, -10, 8}).add(LUpperArm, {10, 0, 14})
        .add(RUpperArm, {10, 0, -10}).offset({0, -0.03f, -0.06f});
    return {{0, base}, {0.09f, hit}, {0.22f, hit}, {0.5f, base}};
}

std::vector<Key> fallBackward(Kind k) {
    const Pose base = k == Kind::Civilian || k == Kind::Zombie ? stand(k) : aimPose(k);
    // buckle grows out of the starting pose, whereas mid and down start from rest, so joints they
    // don't set go straight.
    Pose buckle = base, mid, down;
    buckle.set(Hips, {-8, 0, 0}).add(Chest, {-18, 0, 0}).add(Head, {-20, 0, 0}).set(LUpperLeg, {-20, 0, 0})
        .set(LLowerLeg, {30, 0, 0}).set(RUpperLeg, {-10, 0, 0}).set(RLowerLeg, {20, 0, 0}).offset({0, -0.12f, -0.04f});
    buckle.set(LUpperArm, {-40, 0, 40}).set(RUpperArm, {-40, 0, -40});
    mid.set(Hips, {-45, 0, 0}).set(Chest, {-10, 0, 0}).set(Head, {-15, 0, 0}).set(LUpperLeg, {-45, 0, 0})
        .set(LLowerLeg, {70, 0, 0}).set(RUpperLeg, {-30, 0, 0}).set(RLowerLeg, {55, 0, 0}).set(LUpperArm, {-60, 0, 70})
        .set(RUpperArm, {-60, 0, -70}).offset({0, -0.48f, -0.30f});
    // Pitch of the hips carries the whole body, through -8, -45 and now -88 degrees, nearly flat
    // on the back. The offset lowers the hips in the root's space, not along the turned body: 0.98
    // - 0.84 leaves them 0.14 m above the ground.
    down.set(Hips, {-88, 0, 0}).set(Head, {-5, 25, 0}).set(LUpperLeg, {-12, 0, 6}).set(LLowerLeg, {12, 0, 0})
        .set(RUpperLeg, {-4, 0, -8}).set(RLowerLeg, {6, 0, 0}).set(LUpperArm, {-20, 0, 80}).set(RUpperArm, {-10, 0, -60})
        .set(LLowerArm, {-20, 0, 0}).set(LFoot, {-40, 0, 0}).set(RFoot, {-40, 0, 0}).offset({0, -0.84f, -0.62f});
    return {{0, base}, {0.25f, buckle}, {0.6f, mid}, {1.0f, down}, {1.3f, down}};
}

std::vector<Key> fallForward(Kind k) {
    const Pose base = k == Kind::Civilian || k == Kind::Zombie ? stand(k) : aimPose(k);
    Pose knees, tip, down;
    // With the hips down to 0.98 - 0.46 = 0.52 m and the thighs near upright, the knees come to
    // about 0.52 - 0.04 - 0.44 = 0.04 m, and the shins fold back by almost 90 degrees.
    knees.set(Spine, {20, 0, 0}).set(Chest, {10, 0, 0}).set(Head, {30, 0, 0}).set(LUpperLeg, {-5, 0, 0})
        .set(LLowerLeg, {88, 0, 0}).set(RUpperLeg, {5, 0, 0}).set(RLowerLeg, {85, 0, 0}).set(LFoot, {20, 0, 0})
        .set(RFoot, {20, 0, 0}).set(LUpperArm, {-20, 0, 5}).set(RUpperArm, {-15, 0, -5}).offset({0, -0.46f, 0.02f});
    // Copied so that the shins, feet and spine keep their kneeling angles while the body pitches
    // over.
    tip = knees;
    tip.set(Hips, {35, 0, 0}).set(LUpperLeg, {-30, 0, 0}).set(RUpperLeg, {-25, 0, 0}).set(LUpperArm, {-70, 0, 20})
        .set(RUpperArm, {-70, 0, -20}).offset({0, -0.55f, 0.15f});
    down.set(Hips, {86, 0, 0}).set(Spine, {4, 0, 0}).set(Head, {-10, -50, 0}).set(LUpperLeg, {-6, 0, 4})
        .set(RUpperLeg, {-2, 0, -4}).set(LLowerLeg, {15, 0, 0}).set(RLowerLeg, {25, 0, 0}).set(LFoot, {50, 0, 0})
        .set(RFoot, {45, 0, 0}).set(LUpperArm, {-176, 0, 32}).set(LLowerArm, {6, 0, 0}).set(RUpperArm, {2, 0, -28})
        .set(RLowerArm, {4, 0, 0}).set(RHand, {0, 0, -90})  // lying face down: the arms and the gun flat on the ground
        .offset({0, -0.85f, 0.42f});
    return {{0, base}, {0.3f, knees}, {0.75f, tip}, {1.1f, down}, {1.5f, down}};
}

Pose crouchLegs(Pose p) {
    // Works on a copy and replaces the hips, spine and legs, leaving arms and head to the stance
    // passed in; a spine angle set earlier is lost.
    p.set(Hips, {0, 0, 0}).set(Spine, {18, 0, 0}).set(LUpperLeg, {-95, 0, 8}).set(LLowerLeg, {120, 0, 0}).set(LFoot, {-25, 0, 0});
    p.set(RUpperLeg, {-30, 0, -6}).set(RLowerLeg, {120, 0, 0}).set(RFoot, {-10, 0, 0}).offset({0, -0.46f, -0.05f});
    return p;
}

// Makes idle, walk, run, aim, fire, hit, death, death2 and crouch for each kind, with an extra
// attack for zombies. The looping ones end on their first pose. m needs its joints by now, since
// makeClip looks them up.
std::vector<Clip> clipsFor(const Model& m, Kind k) {
    std::vector<Clip> clips;
    const Pose base = stand(k);
    Pose breathe = base;
    breathe.add(Chest, {-2.5f, 0, 0}).add(Head, {1.5f, 0, 0}).add(LUpperArm, {0, 0, 1.5f}).add(RUpperArm, {0, 0, -1.5f});
    if (k == Kind::Zombie) breathe.add(Head, {4, 0, 6}).add(Chest, {0, 0, -4}).offset({0.01f, -0.02f, 0});
    const float idleLen = k == Kind::Zombie ? 2.4f : 2.0f;
    clips.push_back(makeClip(m, "idle", true, {{0, base}, {idleLen * 0.5f, breathe}, {idleLen, base}}));

    const bool armed = k == Kind::Armed;
    if (k == Kind::Zombie) clips.push_back(makeClip(m, "walk", true, zombieShamble()));
    else clips.push_back(makeClip(m, "walk", true, gait(k, 1.0f, 24, 40, 0.025f, 2, armed)));
    {
        std::vector<Key> run = gait(k, k == Kind::Zombie ? 0.56f : 0.64f, 42, 95, 0.05f, 12, armed);
        for (Key& key : run) {
            if (armed) key.pose.add(RUpperArm, {-20, 0, 0}).add(LUpperArm, {-10, 0, 0});
            // The gait's legs and hips stay while the reaching upper body is laid over them. The
            // spine then holds 14 of stance, 12 of lean and 14 added here, 40 degrees in total.
            if (k == Kind::Zombie) key.pose = combine(key.pose, aimPose(k)), key.pose.add(Spine, {14, 0, 0});
        }
        clips.push_back(makeClip(m, "run", true, run));
    }

    const Pose aim = aimPose(k);
    Pose aimBreathe = aim;
    aimBreathe.add(Chest, {-1.5f, 0, 0});
    clips.push_back(makeClip(m, "aim", true, {{0, aim}, {0.5f, aimBreathe}, {1.0f, aim}}));

    if (k == Kind::Zombie || k == Kind::Civilian) {
        // Zombies claw; a civilian flinches with the hands over the head.
        Pose raise = k == Kind::Zombie ? stand(k) : base, swipe = raise;
        if (k == Kind::Zombie) {
            raise.set(LUpperArm, {-150, 0, 20}).set(RUpperArm, {-140, 0, -20}).set(LLowerArm, {-30, 0, 0})
                .set(RLowerArm, {-30, 0, 0}).add(Chest, {-10, 0, 0}).add(Head, {-20, 0, 0});
            swipe.set(LUpperArm, {-40, 0, -15}).set(RUpperArm, {-30, 0, 15}).set(LLowerArm, {-20, 0, 0})
                .set(RLowerArm, {-20, 0, 0}).add(Spine, {16, 0, 0}).add(Chest, {14, 0, 0}).offset({0, -0.05f, 0.1f});
            const std::vector<Key> attack{{0, base}, {0.35f, raise}, {0.5f, swipe}, {0.9f, base}};
            // One set of keys goes out under two names: fire, which the other kinds have too, and
            // attack.
            clips.push_back(makeClip(m, "fire", false, attack));
            clips.push_back(makeClip(m, "attack", false, attack));
        } else {
            Pose cover = base;
            cover.set(LUpperArm, {-150, 0, 30}).set(RUpperArm, {-150, 0, -30}).set(LLowerArm, {-110, 0, 0})
                .set(RLowerArm, {-110, 0, 0}).add(Spine, {15, 0, 0}).add(Head, {25, 0, 0});
            clips.push_back(makeClip(m, "fire", false, {{0, base}, {0.15f, cover}, {0.7f, cover}, {1.0f, base}}));
        }
    } else {
        Pose kick = aim;
        // A sharp shove of the shoulder with a small climb: a gunner firing bursts keeps the gun on
        // the target rather than waving it at the sky.
        kick.add(Chest, {-3, 0, 0}).add(Head, {-1.5f, 0, 0}).add(RUpperArm, {-5, 0, 0}).add(LUpperArm, {-5, 0, 0}).offset({0, 0, -0.03f});
        // Begins and ends in the aim pose, so a shot can follow the start of the aim clip without
        // a jump. The kick peaks at 0.05 s and settles by 0.3 s.
        clips.push_back(makeClip(m, "fire", false, {{0, aim}, {0.05f, kick}, {0.3f, aim}}));
    }

    clips.push_back(makeClip(m, "hit", false, flinch(k)));
    clips.push_back(makeClip(m, "death", false, fallBackward(k)));
    clips.push_back(makeClip(m, "death2", false, fallForward(k)));

    // The spine is set to 18 by crouchLegs, so the later adds count from there: 33 degrees for a
    // civilian, 43 for a zombie.
    Pose crouch = crouchLegs(k == Kind::Civilian ? base : aim);
    if (k == Kind::Civilian)  // cowering, hands on the head
        crouch.set(LUpperArm, {-150, 0, 25}).set(RUpperArm, {-150, 0, -25}).set(LLowerArm, {-120, 0, 0})
            .set(RLowerArm, {-120, 0, 0}).set(Head, {30, 0, 0}).add(Spine, {15, 0, 0});
    // A zombie's crouch is made afresh from its stance, which drops the reaching arms of the aim
    // pose.
    if (k == Kind::Zombie) crouch = crouchLegs(stand(k)), crouch.add(Spine, {25, 0, 0}).set(Head, {35, 0, 0});
    Pose crouchBreathe = crouch;
    // offset replaces the hips' shift, so the crouch's own has to be included: -0.46 - 0.01 =
    // -0.47. Passing the breath alone would lift the body to almost standing height.
    crouchBreathe.add(Chest, {-2, 0, 0}).offset(crouch.hips + vec3(0, -0.01f, 0));
    clips.push_back(makeClip(m, "crouch", true, {{0, crouch}, {0.6f, crouchBreathe}, {1.2f, crouch}}));
    return clips;
}

enum class Hat { None, Helmet, Boonie, Cap, Hair, Balaclava, Bald };
enum class Gun { None, Rifle, SniperRifle, MachineGun, Pistol };

// Filled by position up to gloves, and the rest by name. Eight colours in a row share one type, so
// a changed field order would compile and paint the wrong parts.
struct Look {
    std::string name;
    Kind kind;
    vec4 skin, shirt, sleeves, pants, boots, vest, hat, gloves;
    bool hasVest = false;
    Hat hatKind = Hat::None;
    Gun gun = Gun::None;
    float bulk = 1.0f;  // chest and limb thickness
    bool torn = false;  // zombie rags: darker patches
    vec4 accent{0};     // armband, tie or stripes (alpha 0: none)
};

// hand is the grip's place in model space, and the gun's parts hang rigidly on the right hand.
// Without a gun it returns early and the model gets no Muzzle node.
void buildGun(MeshBuilder& b, Gun g, vec3 hand, Model& m, int handNode) {
    // In the rest pose the gun runs down along the forearm's line: barrel towards -Y.
    const vec4 metal = rgb(0x2a2c30), wood = rgb(0x6b4a2b), dark = rgb(0x1a1b1e);
    b.joint = RHand;
    float tip = 0;
    const vec3 g0 = hand + vec3(0, -0.02f, 0.06f);
    switch (g) {
        case Gun::None: return;
        case Gun::Rifle:
            b.color = metal, b.box(g0 + vec3(0, -0.10f, 0), {0.05f, 0.38f, 0.08f});
            b.color = dark, b.box(g0 + vec3(0, -0.42f, 0.0f), {0.025f, 0.28f, 0.025f});
            b.color = wood, b.box(g0 + vec3(0, 0.16f, -0.01f), {0.045f, 0.18f, 0.1f});
            b.color = dark, b.box(g0 + vec3(0, -0.10f, 0.07f), {0.03f, 0.05f, 0.1f});
            // tip is the barrel's far end as seen from g0: centre -0.42 less half of 0.28.
            tip = -0.56f;
            break;
        case Gun::SniperRifle:
            b.color = rgb(0x4a4f3a), b.box(g0 + vec3(0, -0.12f, 0), {0.05f, 0.5f, 0.08f});
            b.color = dark, b.box(g0 + vec3(0, -0.55f, 0), {0.022f, 0.4f, 0.022f});
            b.color = rgb(0x4a4f3a), b.box(g0 + vec3(0, 0.2f, -0.01f), {0.045f, 0.22f, 0.11f});
            b.color = dark, b.prism(g0 + vec3(0, 0.02f, -0.07f), g0 + vec3(0, -0.24f, -0.07f), 0.025f, 0.03f, 6);
            tip = -0.75f;
            break;
        case Gun::MachineGun:
            b.color = metal, b.box(g0 + vec3(0, -0.12f, 0), {0.08f, 0.5f, 0.11f});
            b.color = dark, b.prism(g0 + vec3(0, -0.35f, 0), g0 + vec3(0, -0.72f, 0), 0.03f, 0.025f, 6);
            b.color = rgb(0x39402f), b.box(g0 + vec3(0.0f, -0.05f, 0.11f), {0.1f, 0.12f, 0.12f});
            b.color = metal, b.box(g0 + vec3(0, 0.2f, -0.01f), {0.06f, 0.16f, 0.12f});
            tip = -0.72f;
            break;
        case Gun::Pistol:
            b.color = dark, b.box(g0 + vec3(0, -0.08f, -0.02f), {0.035f, 0.18f, 0.05f});
            b.box(g0 + vec3(0, 0.0f, 0.02f), {0.03f, 0.05f, 0.08f});
            tip = -0.17f;
            break;
    }
    // A node's translation is relative to its parent, and at rest no joint is rotated, so a
    // subtraction does. For the rifle, -0.06 to the grip, -0.02 to g0 and -0.56 to the tip put the
    // muzzle 0.64 m below the hand joint.
    const vec3 muzzle = g0 + vec3(0, tip, 0) - restPosition(RHand);
    m.addNode("Muzzle", handNode, muzzle);
}

void buildHead(MeshBuilder& b, const Look& l) {
    const vec3 h = restPosition(Head);
    b.joint = Head;
    b.color = l.skin;
    // The two head blocks meet 0.10 above the joint, where both measure 0.2 by 0.22, so no step
    // shows.
    b.taperedBox(h + vec3(0, -0.02f, 0.005f), {0.19f, 0.21f}, {0.2f, 0.22f}, 0.12f);  // jaw to cheeks
    b.taperedBox(h + vec3(0, 0.10f, 0.005f), {0.2f, 0.22f}, {0.17f, 0.19f}, 0.11f);  // brow to crown
    b.color = shade(l.skin, 0.9f), b.box(h + vec3(0, 0.085f, 0.115f), {0.035f, 0.05f, 0.03f});  // nose
    const vec4 eye = l.kind == Kind::Zombie ? rgb(0xd8e070) : rgb(0x202020);
    b.color = eye;
    b.box(h + vec3(0.045f, 0.125f, 0.109f), {0.04f, 0.022f, 0.012f});
    b.box(h + vec3(-0.045f, 0.125f, 0.109f), {0.04f, 0.022f, 0.012f});
    if (l.kind == Kind::Zombie) b.color = rgb(0x4a1a16), b.box(h + vec3(0, 0.03f, 0.108f), {0.08f, 0.03f, 0.012f});  // gaping mouth
    b.color = l.hat;
    switch (l.hatKind) {
        case Hat::None: break;
        case Hat::Bald: break;
        case Hat::Helmet:
            b.taperedBox(h + vec3(0, 0.15f, 0), {0.25f, 0.27f}, {0.19f, 0.2f}, 0.1f);
            b.box(h + vec3(0, 0.155f, 0.01f), {0.26f, 0.02f, 0.29f});
            break;
        case Hat::Boonie:
            b.box(h + vec3(0, 0.17f, 0), {0.36f, 0.02f, 0.36f});
            b.taperedBox(h + vec3(0, 0.17f, 0), {0.21f, 0.23f}, {0.18f, 0.2f}, 0.07f);
            break;
        case Hat::Cap:  // peaked officer's cap
            b.taperedBox(h + vec3(0, 0.17f, 0), {0.21f, 0.23f}, {0.25f, 0.27f}, 0.07f);
            b.color = rgb(0x111111), b.box(h + vec3(0, 0.17f, 0.14f), {0.17f, 0.015f, 0.09f});
            b.color = rgb(0xd8b040), b.box(h + vec3(0, 0.2f, 0.125f), {0.05f, 0.03f, 0.02f});
            break;
        case Hat::Hair:
            b.taperedBox(h + vec3(0, 0.16f, -0.01f), {0.21f, 0.23f}, {0.18f, 0.2f}, 0.065f);
            b.box(h + vec3(0, 0.1f, -0.1f), {0.2f, 0.12f, 0.04f});
            break;
        case Hat::Balaclava:
            b.taperedBox(h + vec3(0, 0.15f, 0), {0.215f, 0.235f}, {0.18f, 0.2f}, 0.075f);
            b.box(h + vec3(0, 0.02f, 0.0f), {0.215f, 0.1f, 0.235f});
            break;
    }
}

Model buildCharacter(const Look& l) {
    Model m;
    m.name = l.name;
    const int root = m.addNode(l.name, -1);
    for (int j = 0; j < kJoints; ++j) {
        const JointDef& d = kSkeleton[static_cast<std::size_t>(j)];
        // The root is no joint. Parents come earlier in J, so their entries in m.joints are
        // already there.
        const int parent = d.parent < 0 ? root : m.joints[static_cast<std::size_t>(d.parent)];
        m.joints.push_back(m.addNode(kJointNames[static_cast<std::size_t>(j)], parent, d.offset));
    }
    m.meshes.emplace_back();
    // b refers to this element of m.meshes, so another mesh must not be added while b is in use:
    // the vector could move its contents. Adding nodes does not touch it.
    MeshBuilder b(m.meshes.back());
    // Bulk widens the trunk and limbs but leaves lengths alone, which lets the different builds
    // share one skeleton and one set of poses.
    const float k = l.bulk;

    // Parts are placed in model space at rest, as the inverse bind matrices expect.
    const vec3 hips = restPosition(Hips);
    b.joint = Hips;
    b.color = l.pants, b.taperedBox(hips + vec3(0, -0.1f, 0), {0.32f * k, 0.19f * k}, {0.33f * k, 0.2f * k}, 0.18f);
    b.color = rgb(0x2b2418), b.box(hips + vec3(0, 0.07f, 0), {0.34f * k, 0.05f, 0.21f * k});  // belt
    if (l.kind == Kind::Armed && l.hasVest) b.color = shade(l.vest, 0.9f), b.box(hips + vec3(0.12f * k, 0.0f, 0.1f * k), {0.08f, 0.08f, 0.05f});

    b.joint = Spine;
    const vec3 sp = restPosition(Spine);
    b.color = l.shirt, b.taperedBox(sp + vec3(0, -0.02f, 0), {0.31f * k, 0.18f * k}, {0.35f * k, 0.2f * k}, 0.22f);
    if (l.torn) b.color = shade(l.shirt, 0.6f), b.box(sp + vec3(0.06f, 0.08f, 0.095f * k), {0.12f, 0.08f, 0.02f});

    b.joint = Chest;
    const vec3 ch = restPosition(Chest);
    b.color = l.shirt, b.taperedBox(ch, {0.35f * k, 0.2f * k}, {0.42f * k, 0.22f * k}, 0.24f, {0, 0, 0.005f});
    if (l.hasVest) {
        b.color = l.vest, b.taperedBox(ch + vec3(0, -0.1f, 0), {0.37f * k, 0.24f * k}, {0.4f * k, 0.25f * k}, 0.3f);
        b.color = shade(l.vest, 0.8f);
        for (float x : {-0.1f, 0.0f, 0.1f}) b.box(ch + vec3(x * k, -0.03f, 0.13f * k), {0.08f, 0.1f, 0.04f});
    }
    if (l.accent.a > 0) {
        b.color = l.accent;
        if (l.kind == Kind::Pistol) b.box(ch + vec3(0, 0.12f, 0.112f * k), {0.04f, 0.2f, 0.01f});  // tie
        else b.box(ch + vec3(-0.11f * k, 0.16f, 0.112f * k), {0.1f, 0.04f, 0.01f});  // patch
    }
    if (l.torn) b.color = shade(l.shirt, 0.55f), b.box(ch + vec3(-0.1f, 0.1f, 0.108f * k), {0.1f, 0.12f, 0.02f});

    b.joint = Neck;
    b.color = l.hatKind == Hat::Balaclava ? l.hat : l.skin;
    b.prism(restPosition(Neck) + vec3(0, -0.04f, 0), restPosition(Head) + vec3(0, 0.01f, 0), 0.055f, 0.05f, 6);
    buildHead(b, l);

    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? 1.0f : -1.0f;
        const int sh = side == 0 ? LShoulder : RShoulder, ua = sh + 1, la = sh + 2, hd = sh + 3;
        const int ul = side == 0 ? LUpperLeg : RUpperLeg, ll = ul + 1, ft = ul + 2;
        b.joint = sh;
        b.color = l.hasVest ? l.vest : l.shirt;
        b.box(restPosition(ua) + vec3(-0.03f * s, -0.01f, 0), {0.13f * k, 0.11f, 0.15f * k});
        b.joint = ua;
        b.color = l.sleeves;
        // The upper arm ends at the elbow joint with radius 0.05, the radius at which the forearm
        // starts, so the rigid pieces meet.
        b.prism(restPosition(ua) + vec3(0, -0.02f, 0), restPosition(la), 0.058f * k, 0.05f * k, 6);
        b.joint = la;
        b.color = l.kind == Kind::Zombie && side == 0 ? l.skin : l.sleeves;
        if (l.kind == Kind::Civilian) b.color = l.skin;
        b.prism(restPosition(la), restPosition(hd) + vec3(0, 0.02f, 0), 0.05f * k, 0.04f * k, 6);
        b.joint = hd;
        b.color = l.gloves;
        b.box(restPosition(hd) + vec3(0, -0.06f, 0.005f), {0.06f, 0.11f, 0.09f});
        b.joint = ul;
        b.color = l.pants;
        b.prism(restPosition(ul) + vec3(0, 0.02f, 0), restPosition(ll), 0.085f * k, 0.065f * k, 6);
        b.joint = ll;
        b.prism(restPosition(ll), restPosition(ft) + vec3(0, 0.05f, 0), 0.062f * k, 0.05f * k, 6);
        if (l.torn && side == 1) b.color = l.skin, b.prism(restPosition(ft) + vec3(0, 0.12f, 0), restPosition(ft) + vec3(0, 0.2f, 0), 0.048f, 0.052f, 6);
        b.joint = ft;
        b.color = l.boots;
        // The ankle is 0.08 m up at rest: 0.98 - 0.04 - 0.44 - 0.42. A box 0.16 high around it,
        // and a toe 0.08 high centred 0.04 lower, both put the sole at 0.
        b.box(restPosition(ft) + vec3(0, 0.0f, 0.0f), {0.105f, 0.16f, 0.13f});
        b.box(restPosition(ft) + vec3(0, -0.04f, 0.09f), {0.1f, 0.08f, 0.13f});
    }
    buildGun(b, l.gun, restPosition(RHand) + vec3(0, -0.06f, 0), m, m.joints[RHand]);
    // The middle of the head, for head hit boxes and for aiming at it.
    m.addNode("HeadCentre", m.joints[Head], {0, 0.12f, 0.005f});

    // Pushed directly because addNode sets no mesh. skinned makes the writer attach skin 0.
    Node body;
    body.name = "Body";
    body.parent = root;
    body.mesh = 0;
    body.skinned = true;
    m.nodes.push_back(body);
    m.clips = clipsFor(m, l.kind);
    return m;
}

}  // namespace

std::vector<Model> characters() {
    const vec4 skinA = rgb(0xc89a74), skinB = rgb(0x8d5a3b), skinC = rgb(0xe0b896), zSkin = rgb(0x8fa27a), zSkin2 = rgb(0xb3ae92);
    std::vector<Look> looks;
    {
        Look l{"rifleman", Kind::Armed, skinA, rgb(0x6b7048), rgb(0x6b7048), rgb(0x5b5e3e), rgb(0x2e2a22), rgb(0x4b5233), rgb(0x505a38), rgb(0x2e2a22)};
        l.hasVest = true, l.hatKind = Hat::Helmet, l.gun = Gun::Rifle;
        looks.push_back(l);
    }
    {
        Look l{"sniper", Kind::Armed, skinB, rgb(0x7a6a48), rgb(0x7a6a48), rgb(0x6a5c40), rgb(0x3a3024), rgb(0x5e5a3a), rgb(0x8a7a50), rgb(0x3a3024)};
        l.hasVest = true, l.hatKind = Hat::Boonie, l.gun = Gun::SniperRifle, l.accent = rgb(0x4a5a2a);
        looks.push_back(l);
    }
    {
        Look l{"heavy", Kind::Armed, skinA, rgb(0x3c3f44), rgb(0x3c3f44), rgb(0x2f3136), rgb(0x1c1c1e), rgb(0x23262a), rgb(0x1c1c1e), rgb(0x1c1c1e)};
        l.hasVest = true, l.hatKind = Hat::Balaclava, l.gun = Gun::MachineGun, l.bulk = 1.22f, l.accent = rgb(0xb03020);
        looks.push_back(l);
    }
    {
        // The vest colour is a filler, as hasVest stays false; gloves in the skin's colour mean
        // bare hands.
        Look l{"officer", Kind::Pistol, skinC, rgb(0x24324a), rgb(0x24324a), rgb(0x1e2a3e), rgb(0x111111), rgb(0), rgb(0x24324a), skinC};
        l.hatKind = Hat::Cap, l.gun = Gun::Pistol, l.accent = rgb(0xa01818);
        looks.push_back(l);
    }
    {
        Look l{"zombie_walker", Kind::Zombie, zSkin, rgb(0x6a5a4a), rgb(0x6a5a4a), rgb(0x3e4450), rgb(0x3a2e26), rgb(0), rgb(0x3a3a2a), zSkin};
        l.hatKind = Hat::Hair, l.torn = true, l.hat = rgb(0x2a2a20);
        looks.push_back(l);
    }
    {
        Look l{"zombie_runner", Kind::Zombie, zSkin2, rgb(0x8a2a22), rgb(0x8a2a22), rgb(0x2a2a30), rgb(0x202020), rgb(0), rgb(0), zSkin2};
        l.hatKind = Hat::Bald, l.torn = true, l.bulk = 0.88f;
        looks.push_back(l);
    }
    {
        Look l{"civilian", Kind::Civilian, skinB, rgb(0xd8d0b8), rgb(0xd8d0b8), rgb(0x3a4f78), rgb(0x6a4a30), rgb(0), rgb(0x1e1a16), skinB};
        l.hatKind = Hat::Hair;
        looks.push_back(l);
    }
    std::vector<Model> out;
    for (const Look& l : looks) out.push_back(buildCharacter(l));
    return out;
}

Model firstPersonHands() {
    // The camera looks down +Z; the arms come in from below the view, the right hand on a grip
    // at the origin, the left hand forward under a barrel.
    Model m;
    m.name = "fp_hands";
    const int root = m.addNode("fp_hands", -1);
    const int rf = m.addNode("RightForearm", root, {-0.08f, -0.12f, -0.28f});
    // Hands are children of forearms, so their offsets are relative: the right hand lies at
    // (-0.08, -0.06, 0).
    const int rh = m.addNode("RightHand", rf, {0.0f, 0.06f, 0.28f});
    const int lf = m.addNode("LeftForearm", root, {0.12f, -0.16f, -0.1f});
    const int lh = m.addNode("LeftHand", lf, {-0.06f, 0.1f, 0.34f});
    // This order gives the joint slots 0 to 3 that arm and clip count on; the node indices are
    // other numbers, 1 to 4.
    m.joints = {rf, rh, lf, lh};
    m.meshes.emplace_back();
    MeshBuilder b(m.meshes.back());
    const vec4 sleeve = rgb(0x5b6240), glove = rgb(0x2b2620), skin = rgb(0xc89a74);
    auto arm = [&](int jf, int jh, int f, int h) {
        const vec3 pf = vec3(m.restWorld(f)[3]), ph = vec3(m.restWorld(h)[3]);
        b.joint = jf;
        b.color = sleeve, b.prism(pf + (pf - ph) * 0.4f, pf + (ph - pf) * 0.55f, 0.055f, 0.048f, 6);
        b.color = skin, b.prism(pf + (ph - pf) * 0.55f, ph, 0.042f, 0.036f, 6);
        b.joint = jh;
        b.color = glove;
        b.box(ph + vec3(0, 0.0f, 0.04f), {0.075f, 0.06f, 0.1f});
        b.box(ph + vec3(0.0f, -0.03f, 0.08f), {0.07f, 0.05f, 0.05f});
    };
    arm(0, 1, rf, rh);
    arm(2, 3, lf, lh);
    Node mesh;
    mesh.name = "Arms";
    mesh.parent = root;
    mesh.mesh = 0;
    mesh.skinned = true;
    m.nodes.push_back(mesh);

    // Keys hold an offset from rest for each of the four joints. Tracks carry translations and no
    // rotations, so the writer makes no rotation channel for them.
    auto clip = [&](const std::string& name, bool loop, const std::vector<std::pair<float, std::array<vec3, 4>>>& keys) {
        Clip c;
        c.name = name;
        c.loop = loop;
        for (int j = 0; j < 4; ++j) {
            Track t;
            t.node = m.joints[static_cast<std::size_t>(j)];
            const vec3 rest = m.nodes[static_cast<std::size_t>(t.node)].translation;
            for (const auto& [time, offsets] : keys) {
                t.times.push_back(time);
                t.translations.push_back(rest + offsets[static_cast<std::size_t>(j)]);
            }
            c.tracks.push_back(std::move(t));
        }
        m.clips.push_back(std::move(c));
    };
    const vec3 z(0);
    // Hands get zero offsets because they follow their forearms.
    clip("idle", true, {{0, {z, z, z, z}}, {1.0f, {vec3(0, 0.005f, 0), z, vec3(0, 0.006f, 0), z}}, {2.0f, {z, z, z, z}}});
    clip("fire", false, {{0, {z, z, z, z}}, {0.04f, {vec3(0, 0.01f, -0.04f), z, vec3(0, 0.01f, -0.04f), z}}, {0.2f, {z, z, z, z}}});
    // The left forearm drops 0.12 m and pulls back 0.2 m by 0.3 s, stays there until 0.8 s and is
    // home at 1.4 s, while the right arm stays still.
    clip("reload", false, {{0, {z, z, z, z}}, {0.3f, {z, z, vec3(-0.02f, -0.12f, -0.2f), z}}, {0.8f, {z, z, vec3(-0.02f, -0.12f, -0.2f), z}},
                           {1.1f, {z, z, vec3(0, -0.02f, -0.04f), z}}, {1.4f, {z, z, z, z}}});
    return m;
}

}  // namespace modelgen
