#pragma once
// The physics service: steps the simulation at each fixed step, reports triggers and contacts to
// behaviours, and answers ray, sphere and line casts against layer masks.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/body.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/scene_object.h"

class btDiscreteDynamicsWorld;

namespace longshot {

// Whether a query may hit trigger volumes. The game asks about "the hit volume is a trigger"
// afterwards, so casts hit triggers unless told otherwise.
enum class QueryTriggers { Hit, Ignore };

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    Ref<Volume> volume;
    Ref<SceneObject> object;
    std::string tag;
    int layer = 0;
    Ref<Body> body;  // null for a static volume
};

class PhysicsWorld : public EngineService {
public:
    // Lengths beyond this count as unlimited (a cast with an infinite length is cut here).
    static constexpr float kMaxCastDistance = 10000.0f;
    static constexpr float kUnlimited = std::numeric_limits<float>::infinity();

    // The engine's physics service, created on first use.
    static PhysicsWorld& of(Engine& engine);

    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    // The nearest hit along the ray within maxDistance on the mask's layers.
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                                      LayerMask mask = kAllLayers, QueryTriggers triggers = QueryTriggers::Hit);
    // Every volume the ray passes, nearest first.
    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimited,
                                       LayerMask mask = kAllLayers, QueryTriggers triggers = QueryTriggers::Hit);
    // The nearest hit of a sphere swept along the ray; volumes the sphere already overlaps at the
    // start are not reported. The hit's distance is how far the sphere's centre travelled.
    std::optional<RaycastHit> sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                         float maxDistance = kUnlimited, LayerMask mask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Hit);
    // The nearest hit between two points.
    std::optional<RaycastHit> linecast(const Vec3& from, const Vec3& to, LayerMask mask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Hit);
    // Every volume that touches or lies inside the sphere, each once.
    std::vector<Volume*> overlapSphere(const Vec3& centre, float radius, LayerMask mask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Hit);

    // Stops the two volumes from pushing each other and from reporting contacts or triggers (a
    // touching pair ends at once). Two volumes of different bodies that are ignored keep every
    // other volume of those two bodies from touching, too.
    void ignoreCollision(Volume& a, Volume& b, bool ignore = true);
    bool collisionIgnored(const Volume& a, const Volume& b) const;

    // Static volumes whose object moved are picked up at each fixed step; a cast that must see a
    // move made in the same frame calls this first.
    void syncTransforms();

    // -- for benchmarks and diagnostics --
    btDiscreteDynamicsWorld& bulletWorld();
    std::size_t volumeCount() const;
    std::size_t bodyCount() const;
    std::size_t touchingPairCount() const;

    // -- used by volumes and bodies --
    void addVolume(Volume& v);
    void removeVolume(Volume& v);
    void switchTrigger(Volume& v);
    void addBody(Body& b);
    void removeBody(Body& b);

    // -- engine hooks --
    void fixedStep(Engine& engine, float dt) override;
    void sceneUnloading(Engine& engine, Scene& scene) override;
    void componentDestroyed(Engine& engine, Component& c) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace longshot
