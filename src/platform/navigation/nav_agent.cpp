#include "platform/navigation/nav_agent.h"

#include <cmath>
#include <limits>

#include "platform/navigation/navigation_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {
constexpr float kArrived = 1e-3f;

// Agents measure along the ground: the height of a path only follows the surface.
float flat(const Vec3& d) { return std::sqrt(d.x * d.x + d.z * d.z); }
}  // namespace

bool NavAgent::setDestination(Vec3 target) {
    destination_ = target;
    if (!isActiveAndEnabled()) {
        log::warn("{}: a disabled agent cannot be given a destination", describe());
        resetPath();
        return false;
    }
    NavigationWorld& world = NavigationWorld::of(engine());
    if (world.dirty()) {
        // Walkable geometry just came or went (the scene may still be activating): plan on the
        // agent's next update, on the whole of it, rather than build for half of it now.
        path_ = NavPath{};
        next_ = 0;
        pending_ = true;
        return true;
    }
    return plan(world);
}

bool NavAgent::plan(NavigationWorld& world) {
    const NavMesh* mesh = world.mesh();
    pending_ = false;
    next_ = 0;
    generation_ = world.generation();
    if (!mesh) {
        path_ = NavPath{};
        if (!warnedNoMesh_) log::warn("{}: there is no navigation mesh to walk on", describe());
        warnedNoMesh_ = true;
        return false;
    }
    const Vec3 here = transform().position();
    path_ = mesh->findPath(here, destination_);
    // The first corner is where the agent stands, unless it stands off the mesh.
    if (path_.corners.size() > 1 && flat(path_.corners[0] - here) < 0.01f) next_ = 1;
    return path_.status != NavPathStatus::Invalid;
}

float NavAgent::remainingDistance() const {
    if (pending_) return std::numeric_limits<float>::infinity();
    if (!hasPath() || next_ >= path_.corners.size()) return 0;
    float total = flat(path_.corners[next_] - transform().position());
    for (std::size_t i = next_ + 1; i < path_.corners.size(); ++i) total += flat(path_.corners[i] - path_.corners[i - 1]);
    return total;
}

std::vector<Vec3> NavAgent::corners() const {
    if (!hasPath() || next_ >= path_.corners.size()) return {};
    return {path_.corners.begin() + static_cast<std::ptrdiff_t>(next_), path_.corners.end()};
}

void NavAgent::resetPath() {
    path_ = NavPath{};
    next_ = 0;
    pending_ = false;
    velocity_ = Vec3(0);
}

bool NavAgent::warp(const Vec3& position) {
    auto onMesh = NavigationWorld::of(engine()).samplePosition(position);
    if (!onMesh) return false;
    transform().setPosition(*onMesh);
    resetPath();
    return true;
}

void NavAgent::onEnable() { NavigationWorld::of(engine()); }

// A disabled agent stops where it is and forgets its path, as after a fresh start.
void NavAgent::onDisable() { resetPath(); }

void NavAgent::update() {
    NavigationWorld& world = NavigationWorld::of(engine());
    if (pending_ || hasPath()) {
        world.mesh();  // brings the mesh up to date, which may start a new generation
        if (pending_ || generation_ != world.generation()) plan(world);
    }
    move(engine().clock().deltaTime());
}

void NavAgent::move(float dt) {
    if (!hasPath() || isStopped || dt <= 0) {
        if (isStopped || !hasPath()) velocity_ = Vec3(0);
        return;
    }
    const float toStop = remainingDistance() - std::max(stoppingDistance, 0.0f);
    if (toStop <= kArrived) {
        velocity_ = Vec3(0);
        return;
    }

    // Speed: accelerate towards the top speed, or towards the speed from which braking at the
    // same rate ends exactly at the stop.
    float desired = std::max(speed, 0.0f);
    if (autoBraking && acceleration > 0) desired = std::min(desired, std::sqrt(2 * acceleration * toStop));
    float current = glm::length(velocity_);
    current = acceleration > 0 ? moveTowards(current, desired, acceleration * dt) : desired;

    // Walk the corners, carrying what is left of the step past each turn.
    Vec3 pos = transform().position();
    float step = std::min(current * dt, toStop);
    Vec3 heading = glm::length(velocity_) > 0 ? glm::normalize(velocity_) : Vec3(0);
    while (next_ < path_.corners.size()) {
        const Vec3 d = path_.corners[next_] - pos;
        const float len = flat(d);
        if (len > 1e-6f) heading = Vec3(d.x, 0, d.z) / len;
        if (len <= step) {
            pos = path_.corners[next_];
            step -= len;
            ++next_;
            continue;
        }
        // Part of the way: the height follows the segment in proportion.
        pos += d * (step / len);
        break;
    }
    transform().setPosition(pos);
    velocity_ = heading * current;
    if (updateRotation) face(heading, dt);
}

void NavAgent::face(const Vec3& direction, float dt) {
    const Vec3 flat(direction.x, 0, direction.z);
    if (glm::length(flat) < 1e-4f) return;
    const Quat target = lookRotation(glm::normalize(flat));
    transform().setRotation(rotateTowards(transform().rotation(), target, std::max(angularSpeed, 0.0f) * dt));
}

LONGSHOT_REGISTER(NavAgent) {
    registerComponent<NavAgent, Behaviour>("NavAgent")
        .field("speed", &NavAgent::speed)
        .field("angularSpeed", &NavAgent::angularSpeed)
        .field("acceleration", &NavAgent::acceleration)
        .field("stoppingDistance", &NavAgent::stoppingDistance)
        .field("autoBraking", &NavAgent::autoBraking)
        .field("isStopped", &NavAgent::isStopped)
        .field("updateRotation", &NavAgent::updateRotation)
        .op("SetDestination", &NavAgent::setDestination)
        .op("Warp", &NavAgent::warp)
        .op("ResetPath", &NavAgent::resetPath);
}

}  // namespace longshot
