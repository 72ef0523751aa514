/*
 * Moves the player's capsule in two rhythms. update reads the input once per frame, settles the
 * posture, sprint and water flags and latches a jump. fixedUpdate acts on them: it eases the
 * height, slides the capsule along walls, then snaps it to the ground or lets it fall. Walls,
 * ground, ceilings and the room to stand up are all tested through sweep, with a sphere thinner
 * than the capsule. awake reads the standing height and centre from the capsule as the reference
 * for later heights, so the capsule must have its standing size by then.
 */
#include "platform/shooter/movement_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/rig_weapon.h"
#include "platform/shooter/sights_controller.h"

namespace longshot {
namespace {
constexpr float kSkin = 0.02f;         // kept between the capsule and what it touches
constexpr float kProbeShrink = 0.9f;   // sweeps use a slightly thinner sphere than the capsule

// A sweep of the capsule's probe that passes through what the capsule does not collide with (the
// ejected shells, which would otherwise lift a firing player one case at a time). A sweep that
// starts inside a volume does not report it, so each pass starts just past the last skipped hit.
std::optional<RaycastHit> sweep(PhysicsWorld& world, const CapsuleVolume& capsule, Vec3 origin, float radius,
                                const Vec3& dir, float distance, LayerMask mask) {
    float travelled = 0;
    for (int pass = 0; pass < 8; ++pass) {
        auto hit = world.sphereCast(origin, radius, dir, distance - travelled, mask, QueryTriggers::Ignore);
        if (!hit || !hit->volume || !world.collisionIgnored(capsule, *hit->volume)) {
            // The distance is given from the caller's origin: a skipped hit at 0.1 restarts the
            // cast at 0.101, and a hit 0.2 further on is returned as 0.301.
            if (hit) hit->distance += travelled;
            return hit;
        }
        const float step = hit->distance + 1e-3f;
        origin += dir * step;
        travelled += step;
        if (travelled >= distance) return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

void MovementController::awake() {
    SceneObject& o = object();
    if (!capsule) capsule = o.getComponent<CapsuleVolume>();
    if (!body) body = o.getComponent<Body>();
    if (!input) input = o.getComponentInParent<InputState>();
    if (!player) player = o.getComponentInParent<FpsPlayer>();
    if (!cameraObject)
        if (Camera* c = o.getComponentInChildren<Camera>(true)) cameraObject = &c->object();
    if (CapsuleVolume* c = capsule.get()) {
        standingHeight = c->height;
        capsuleCenter_ = c->center;
    }
    if (Body* b = body.get()) {
        // The controller moves the capsule itself; the simulation only sees where it went.
        b->isKinematic = true;
        b->useGravity = false;
    }
    cameraHeight = standingCameraHeight;
    peakY_ = o.transform().position().y;
}

// Getting up is refused without notice when there is no room, so a caller has to read crouched
// afterwards. Crouching clears prone, as setProne clears crouched, so the two setters never switch
// both on together.
void MovementController::setCrouched(bool value) {
    if (!value && !roomToStand(prone ? crouchHeightFactor : 1.0f)) return;
    crouched = value;
    if (value) prone = false;
}

void MovementController::setProne(bool value) {
    if (!value && !roomToStand(1.0f)) return;
    // Set only on a real change from prone; fixedUpdate clears it once heightFactor is back at 1.
    if (prone && !value) risenFromProne = true;
    prone = value;
    if (value) crouched = false;
}

// Only latches the request: the next fixed step uses it if the player is grounded and out of the
// water, and drops it otherwise. The rule that the button stands the player up first lives in
// update, not here.
void MovementController::jump() { jumpRequested_ = true; }

void MovementController::teleport(const Vec3& position) {
    object().transform().setPosition(position);
    velocity = Vec3(0);
    peakY_ = position.y;
    fallingDistance = 0;
    jumping = false;
}

float MovementController::targetHeightFactor() const {
    return prone ? proneHeightFactor : (crouched ? crouchHeightFactor : 1.0f);
}

// Sweeps up from the capsule's centre as far as its top still has to rise. At heightFactor 0.6 and
// a standing height of 2, full height needs 0.8 more; a radius of 0.5 gives a probe of 0.45, a
// toTop of 0.15 and a sweep of 0.95. Having no capsule, or nothing to rise, counts as room.
bool MovementController::roomToStand(float factor) const {
    const CapsuleVolume* c = capsule.get();
    if (!c || !c->inWorld()) return true;
    const float rise = standingHeight * (factor - heightFactor);
    if (rise <= 0) return true;
    const float probe = c->radius * kProbeShrink;
    const float toTop = c->height * 0.5f - probe;
    auto hit = sweep(PhysicsWorld::of(engine()), *c, c->worldCenter(), probe, object().transform().up(), toTop + rise,
                     groundMask);
    return !hit;
}

void MovementController::update() {
    if (engine().clock().timeScale <= 0) return;
    InputState* in = input.get();
    FpsPlayer* p = player.get();
    SightsController* sights = p ? p->sights.get() : nullptr;

    inputX = in ? in->moveX : 0.0f;
    inputY = in ? in->moveY : 0.0f;
    moving = std::fabs(inputX) > 0.1f || std::fabs(inputY) > 0.1f;

    if (in) {
        if (in->crouchPress) setCrouched(!crouched);
        if (in->pronePress) setProne(!prone);
        if (in->jumpPress) {
            // From a low posture the jump button stands the player up first.
            if (prone) setProne(false);
            else if (crouched) setCrouched(false);
            else jumpRequested_ = true;
        }
    }

    const bool zoomed = p && p->zoomed;
    const bool reloading = sights && sights->reloading;
    const bool sprintHeld = in && in->sprintHold;
    const bool wantsToRun = forwardOnlySprint ? inputY > 0.1f : moving;
    const bool heldBack = zoomed || (in && in->fireHold) || (reloading && !reloadWhileSprinting);
    sprintCancelled = sprintHeld && wantsToRun && heldBack;
    // Uses grounded from the last fixed step and inWater from the previous frame, since checkWater
    // runs below. Crouch, prone, water and air stop the sprint without setting sprintCancelled.
    sprinting = sprintHeld && wantsToRun && !heldBack && !crouched && !prone && !inWater && grounded;

    checkWater();
    lowerGunForSwim = underwater;

    // The weapon drops what it was pulling when it goes away, and reloads when it comes back.
    if (hideWeapon != wasHidden_) {
        if (RigWeapon* w = p ? p->currentWeapon() : nullptr) {
            if (hideWeapon) w->CancelWeaponPull(false);
            else w->CheckForReload();
        }
        // Recorded even when there is no weapon, so a change acts once and is not replayed on a
        // later weapon.
        wasHidden_ = hideWeapon;
    }

    // The camera sinks by as much as the standing height shrinks: at a factor of 0.6, 0.8 - 2 *
    // 0.4 gives 0.
    cameraHeight = standingCameraHeight - standingHeight * (1.0f - heightFactor);
}

void MovementController::checkWater() {
    auto inWaterAt = [&](const Vec3& point) {
        for (Volume* v : PhysicsWorld::of(engine()).overlapSphere(point, 0.01f, kAllLayers, QueryTriggers::Hit))
            if (v->isTrigger && v->object().compareTag(waterTag)) return true;
        return false;
    };
    const Vec3 centre = capsule ? capsule->worldCenter() : object().transform().position();
    inWater = inWaterAt(centre);
    const SceneObject* cam = cameraObject.get();
    // The camera's point is tested only when the centre is in water; without a camera both flags
    // agree.
    underwater = inWater && inWaterAt(cam ? cam->transform().position() : centre);
}

void MovementController::applyHeight() {
    CapsuleVolume* c = capsule.get();
    if (!c) return;
    // A capsule cannot be lower than two radii. With a standing height of 2 and a factor of 0.6 it
    // becomes 1.2 high and its centre drops by 0.4, so the bottom stays 1 below the standing
    // centre.
    const float h = std::max(standingHeight * heightFactor, 2 * c->radius);
    if (std::fabs(h - c->height) < 1e-4f) return;
    c->height = h;
    // The feet stay where they are: the capsule shrinks from the top.
    c->center = capsuleCenter_ - Vec3(0, (standingHeight - h) * 0.5f, 0);
}

void MovementController::fixedUpdate() {
    const float dt = engine().clock().fixedDeltaTime;
    CapsuleVolume* c = capsule.get();
    if (!c || dt <= 0) return;
    PhysicsWorld& world = PhysicsWorld::of(engine());
    Transform& t = object().transform();

    // Posture.
    const float target = targetHeightFactor();
    // Comes before the sweeps, so that they use this step's height. At a speed of 4, going from 1
    // to 0.6 takes 0.1 s.
    heightFactor = moveTowards(heightFactor, target, postureSpeed * dt);
    if (risenFromProne && heightFactor >= 1.0f) risenFromProne = false;
    applyHeight();

    // Horizontal motion along the body's heading.
    float speed = walkSpeed;
    if (inWater) speed = swimSpeed;
    else if (prone) speed = proneSpeed;
    else if (crouched) speed = crouchSpeed;
    else if (sprinting) speed = sprintSpeed;
    Vec3 fwd = t.forward(), right = t.right();
    fwd.y = right.y = 0;
    if (glm::length(fwd) > 1e-4f) fwd = glm::normalize(fwd);
    if (glm::length(right) > 1e-4f) right = glm::normalize(right);
    Vec3 wish = fwd * inputY + right * inputX;
    // Shortens a diagonal of (1, 1) from 1.41 to 1, but leaves a half-pushed stick slow.
    if (glm::length(wish) > 1) wish = glm::normalize(wish);
    Vec3 move = wish * speed * dt;

    // The probe is a sphere at the capsule's centre, so a ledge whose top lies below its underside
    // is not met by the wall sweeps; the ground sweep further down lifts the player onto it.
    const float probe = c->radius * kProbeShrink;
    Vec3 centre = c->worldCenter();
    // Up to two sweeps: into a wall, then along it.
    for (int pass = 0; pass < 2 && glm::length(move) > 1e-6f; ++pass) {
        const float len = glm::length(move);
        const Vec3 dir = move / len;
        auto hit = sweep(world, *c, centre, probe, dir, len + kSkin, groundMask);
        if (!hit) {
            centre += move;
            t.setPosition(t.position() + move);
            break;
        }
        const float allowed = std::max(0.0f, hit->distance - kSkin);
        const Vec3 done = dir * allowed;
        centre += done;
        t.setPosition(t.position() + done);
        Vec3 n = hit->normal;
        // Only the horizontal part of the normal steers the slide, so a slope adds no vertical
        // motion here. A flat floor or ceiling has no such part and ends the loop.
        n.y = 0;
        if (glm::length(n) < 1e-4f) break;
        n = glm::normalize(n);
        Vec3 rest = move - done;
        // Takes out the part that goes into the wall: a rest of (0.06, 0, 0.08) against a normal
        // of (-1, 0, 0) leaves (0, 0, 0.08).
        move = rest - n * glm::dot(rest, n);
    }
    velocity.x = wish.x * speed;
    velocity.z = wish.z * speed;

    // Vertical motion: stand on the ground, or fall.
    const Vec3 up = Vec3(0, 1, 0);
    const float toBottom = c->height * 0.5f - probe;  // sphere bottom to capsule bottom
    const bool wasGrounded = grounded;
    if (jumpRequested_ && grounded && !inWater) {
        // The take-off speed that just reaches jumpHeight, sqrt(2 * g * h): about 4.85 for a
        // gravity of 9.81 and a height of 1.2.
        velocity.y = std::sqrt(2.0f * std::fabs(world.gravity().y) * jumpHeight);
        jumping = true;
        grounded = false;
    }
    // Cleared in the air too, so an early press does not fire on landing.
    jumpRequested_ = false;

    const float fall = std::max(0.0f, -velocity.y * dt);
    // Looks as far as this step's fall and, for a player who was standing, stepDown as well.
    // Leaving a ledge of 0.2 is within 0.3 + 0.02, so the feet follow it down; from a ledge of 0.5
    // the player starts to fall.
    const float reach = toBottom + fall + (wasGrounded ? stepDown : 0.0f) + kSkin;
    auto ground = sweep(world, *c, centre, probe, -up, reach, groundMask);
    const float gap = ground ? ground->distance - toBottom : std::numeric_limits<float>::infinity();
    const float snap = (wasGrounded ? stepDown : 0.0f) + fall + kSkin;

    // The speed test keeps the first step of a jump from being pulled back to ground that is still
    // in reach. A negative gap means the ground is above the feet, as on a stair: -0.2 lifts the
    // player by 0.2.
    if (velocity.y <= 0 && gap <= snap) {
        t.setPosition(t.position() - up * gap);
        velocity.y = 0;
        grounded = true;
        jumping = false;
        fallingDistance = 0;
        peakY_ = t.position().y;
        return;
    }

    grounded = false;
    // Water leaves a tenth of gravity, and the limit below holds sinking to 1 unit per second.
    const float g = std::fabs(world.gravity().y) * (inWater ? 0.1f : 1.0f);
    velocity.y -= g * dt;
    if (inWater) velocity.y = std::max(velocity.y, -1.0f);
    float dy = velocity.y * dt;
    if (dy > 0) {
        const float toTop = c->height * 0.5f - probe;
        if (auto ceiling = sweep(world, *c, centre, probe, up, toTop + dy + kSkin, groundMask)) {
            dy = std::max(0.0f, ceiling->distance - toTop - kSkin);
            velocity.y = 0;
        }
    }
    t.setPosition(t.position() + up * dy);
    const float y = t.position().y;
    peakY_ = std::max(peakY_, y);
    // Counted from the highest point since the last ground contact or teleport: a peak of 3.2 and
    // a height of 2 give 1.2. Landing resets it within the step, so a reader has to take it before
    // that.
    fallingDistance = velocity.y < 0 ? peakY_ - y : 0.0f;
}

// crouched and prone are bound as plain members, while the check for room sits in the SetCrouched
// and SetProne ops.
LONGSHOT_REGISTER(MovementController) {
    registerComponent<MovementController, Behaviour>("MovementController")
        .field("walkSpeed", &MovementController::walkSpeed)
        .field("sprintSpeed", &MovementController::sprintSpeed)
        .field("crouchSpeed", &MovementController::crouchSpeed)
        .field("proneSpeed", &MovementController::proneSpeed)
        .field("swimSpeed", &MovementController::swimSpeed)
        .field("jumpHeight", &MovementController::jumpHeight)
        .field("standingHeight", &MovementController::standingHeight)
        .field("crouchHeightFactor", &MovementController::crouchHeightFactor)
        .field("proneHeightFactor", &MovementController::proneHeightFactor)
        .field("postureSpeed", &MovementController::postureSpeed)
        .field("standingCameraHeight", &MovementController::standingCameraHeight)
        .field("stepDown", &MovementController::stepDown)
        .field("groundMask", &MovementController::groundMask)
        .field("waterTag", &MovementController::waterTag)
        .field("forwardOnlySprint", &MovementController::forwardOnlySprint)
        .field("reloadWhileSprinting", &MovementController::reloadWhileSprinting)
        .field("capsule", &MovementController::capsule)
        .field("body", &MovementController::body)
        .field("input", &MovementController::input)
        .field("player", &MovementController::player)
        .field("cameraObject", &MovementController::cameraObject)
        .field("inputX", &MovementController::inputX).hidden()
        .field("inputY", &MovementController::inputY).hidden()
        .field("moving", &MovementController::moving).hidden()
        .field("sprinting", &MovementController::sprinting).hidden()
        .field("sprintCancelled", &MovementController::sprintCancelled).hidden()
        .field("crouched", &MovementController::crouched)
        .field("prone", &MovementController::prone)
        .field("risenFromProne", &MovementController::risenFromProne).hidden()
        .field("grounded", &MovementController::grounded).hidden()
        .field("jumping", &MovementController::jumping).hidden()
        .field("fallingDistance", &MovementController::fallingDistance).hidden()
        .field("cameraHeight", &MovementController::cameraHeight).hidden()
        .field("heightFactor", &MovementController::heightFactor).hidden()
        .field("inWater", &MovementController::inWater).hidden()
        .field("underwater", &MovementController::underwater).hidden()
        .field("hideWeapon", &MovementController::hideWeapon)
        .field("lowerGunForClimb", &MovementController::lowerGunForClimb)
        .field("lowerGunForSwim", &MovementController::lowerGunForSwim).hidden()
        .field("holdingObject", &MovementController::holdingObject)
        .op("SetCrouched", &MovementController::setCrouched)
        .op("SetProne", &MovementController::setProne)
        .op("Jump", &MovementController::jump)
        .op("Teleport", &MovementController::teleport);
}

}  // namespace longshot
