#pragma once
// An agent that walks its object along paths on the navigation mesh: it plans a straight path to
// its destination, accelerates along it each frame in scaled time, brakes before the end when
// asked to, and turns its object to face where it goes.
#include <cstdint>
#include <vector>

#include "platform/navigation/nav_mesh.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class NavigationWorld;

class NavAgent : public Behaviour {
public:
    float speed = 3.5f;             // top speed, m/s
    float angularSpeed = 120.0f;    // degrees per second of turning
    float acceleration = 8.0f;      // m/s²
    float stoppingDistance = 0.0f;  // stops this far (along the path) before the destination
    bool autoBraking = true;        // slows down to arrive instead of arriving at full speed
    bool isStopped = false;         // holds still on its path until cleared
    bool updateRotation = true;     // turns the object to face its motion

    // Plans a path to the mesh point nearest `target`. False when the target (or the agent) is
    // not near the mesh, or the agent is disabled; the agent then keeps no path and stays where
    // it is. A target it cannot reach gives a partial path to the nearest reachable point. While
    // the mesh is out of date (walkable geometry just came or went) planning waits for the
    // agent's next update: the path is pending and this returns true.
    bool setDestination(Vec3 target);
    const Vec3& destination() const { return destination_; }
    // True between a destination being set and its path being planned (when the mesh was not
    // ready yet, or has been rebuilt since).
    bool pathPending() const { return pending_; }
    bool hasPath() const { return !pending_ && path_.status != NavPathStatus::Invalid && !path_.corners.empty(); }
    NavPathStatus pathStatus() const { return pending_ ? NavPathStatus::Invalid : path_.status; }
    // Distance along the path still to go; infinite while the path is pending, 0 without a path.
    float remainingDistance() const;
    const Vec3& velocity() const { return velocity_; }
    // The corners still ahead, the next first.
    std::vector<Vec3> corners() const;
    // Moves the object to the mesh point nearest `position` at once, dropping its path.
    bool warp(const Vec3& position);
    void resetPath();

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    bool plan(NavigationWorld& world);
    void move(float dt);
    void face(const Vec3& direction, float dt);

    Vec3 destination_{0, 0, 0};
    NavPath path_;
    std::size_t next_ = 0;  // index of the corner being walked to
    Vec3 velocity_{0, 0, 0};
    std::uint64_t generation_ = 0;
    bool pending_ = false;
    bool warnedNoMesh_ = false;
};

}  // namespace longshot
