#pragma once
// The navigation service: builds the navigation mesh of the loaded scenes when a scene activates
// (and again, lazily, after walkable geometry comes or goes) and answers path and position
// queries for agents and game code.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/navigation/nav_mesh.h"
#include "platform/runtime/engine.h"

namespace longshot {

class NavigationWorld : public EngineService {
public:
    // The engine's navigation service, added on first use.
    static NavigationWorld& of(Engine& engine);

    explicit NavigationWorld(Engine& engine) : engine_(engine) {}

    // Applies at the next build; call rebuild() to apply at once.
    NavBuildSettings settings;

    // Builds from the active `NavSurface`s and `NavObstacle`s of every loaded scene. Returns
    // whether a mesh came out of it; agents plan their paths again on the new mesh.
    bool rebuild();
    // Asks for a build before the next query (geometry was added, removed, enabled...).
    void markDirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }

    // The mesh, built first when it is out of date; null when nothing is walkable.
    const NavMesh* mesh();
    bool hasMesh() { return mesh() != nullptr; }
    // Counts builds, so that agents notice that their planned corridor belongs to an old mesh.
    std::uint64_t generation() const { return generation_; }
    // Why the last build produced no mesh ("" when it did).
    const std::string& lastError() const { return lastError_; }

    NavPath findPath(const Vec3& from, const Vec3& to);
    // The nearest point of the mesh within `maxDistance`, if any.
    std::optional<Vec3> samplePosition(const Vec3& position, float maxDistance = 2.0f);

    void sceneActivated(Engine&, Scene&) override;
    void sceneUnloading(Engine&, Scene&) override;

private:
    void collect(NavGeometry& geometry) const;

    Engine& engine_;
    std::unique_ptr<NavMesh> mesh_;
    std::uint64_t generation_ = 0;
    std::string lastError_;
    bool dirty_ = true;
    bool unloading_ = false;
};

}  // namespace longshot
