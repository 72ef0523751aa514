#pragma once
// The impact effects service: what a hit looks and sounds like on each kind of surface (by the
// hit object's tag), bullet marks left on surfaces, and tracer lines. Effects, marks and tracers
// are kept in small rings and reused oldest first, so a long fight creates nothing after its
// first few seconds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

class Engine;
class Volume;
struct RaycastHit;

// How hits look on one surface tag ("" is the default for tags that have no entry).
struct ImpactSurface {
    std::string tag;
    Ref<SceneObject> effect;  // template copied per effect; null: a plain particle burst
    Color color{0.6f, 0.6f, 0.55f, 1};  // of the plain burst
    int burst = 12;           // particles emitted per hit
    AssetRef<AudioClip> sound;
    AssetRef<AudioClip> meleeSound;  // null: `sound`
    Ref<SceneObject> mark;    // bullet-mark template; null: the service's default mark
    bool marks = true;        // whether hits leave marks on this surface
};

class ImpactEffects : public Behaviour {
public:
    std::vector<ImpactSurface> surfaces;
    float effectLifetime = 1.5f;   // scaled seconds an effect copy stays active
    int effectsPerSurface = 6;     // copies kept per surface
    Ref<SceneObject> defaultMark;  // null: a small dark quad
    float markSize = 0.08f;
    int maxMarks = 40;
    Ref<SceneObject> tracer;       // template with a line renderer; null: a plain line
    float tracerLifetime = 0.06f;
    int maxTracers = 16;
    float tracerWidth = 0.02f;
    Color tracerColor{1, 0.9f, 0.6f, 0.8f};

    // The scene's service, created on an object of its own when the scene has none.
    static ImpactEffects& of(Engine& engine);

    // The effect of the hit object's surface at `point`, facing `normal`. `npcShot` hits come
    // from enemies; they look the same.
    void spawnImpact(const Volume* volume, const Vec3& point, const Vec3& normal, bool melee = false,
                     bool npcShot = false);
    // By surface tag directly ("Explosion" for blasts).
    void spawnEffect(std::string_view tag, const Vec3& point, const Vec3& normal, bool melee = false);
    // A mark on the hit surface; none on surfaces that take none ("Flesh" by default).
    void spawnBulletMark(const RaycastHit& hit, bool melee = false);
    // A line from `origin` along `direction`: `distance` long, or `swimDistance` when the origin
    // is under water (inside a volume tagged "Water"). Player tracers leave out their first metre
    // so that they do not cover the crosshair.
    void spawnTracer(const Vec3& direction, const Vec3& origin, float distance, float swimDistance, bool playerShot);

    // Inspection (tests, the inspector).
    std::vector<SceneObject*> activeEffects() const;
    std::vector<SceneObject*> marks() const;
    std::vector<SceneObject*> activeTracers() const;

protected:
    void update() override;

private:
    struct Slot {
        Ref<SceneObject> object;
        double until = 0;
    };
    struct Ring {
        std::string tag;
        std::vector<Slot> slots;
        std::size_t next = 0;
    };
    const ImpactSurface& surfaceFor(std::string_view tag) const;
    SceneObject* makeEffect(const ImpactSurface& s);
    SceneObject* makeMark(const ImpactSurface& s);
    SceneObject* makeTracer();
    Slot& take(Ring& ring, std::size_t capacity, const std::function<SceneObject*()>& make);
    void expire(std::vector<Slot>& slots, double now);

    std::vector<Ring> effectRings_;
    Ring marks_;
    Ring tracers_;
};

}  // namespace longshot
