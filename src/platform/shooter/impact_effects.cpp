/*
 * Turns hits and shots into short-lived scene objects drawn from rings of reusable slots. A spawn
 * call looks up the surface for a tag, takes a slot, places its object and switches it on. Effects
 * and tracers carry an end time on the engine clock, and the per-frame update hides those whose
 * time has come, leaving the object in its slot for the next spawn. Marks share one ring across
 * surfaces and are left out of that update, so they stay until their slot is reused or they are
 * destroyed with the object they stick to.
 */
#include "platform/shooter/impact_effects.h"

#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/audio/audio_source.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/render/camera.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

namespace {

// What a surface without an entry of its own looks like.
const ImpactSurface& builtInSurface(std::string_view tag) {
    // Keeps the empty tag, so its hits share an effect ring with a designer's default entry. The
    // three surfaces are statics, which lets callers hold the returned reference.
    static const ImpactSurface dust = [] {
        ImpactSurface s;
        return s;
    }();
    static const ImpactSurface blood = [] {
        ImpactSurface s;
        s.tag = "Flesh";
        s.color = Color{0.55f, 0.02f, 0.02f, 1};
        s.burst = 16;
        s.marks = false;
        return s;
    }();
    static const ImpactSurface blast = [] {
        ImpactSurface s;
        s.tag = "Explosion";
        s.color = Color{1, 0.55f, 0.1f, 1};
        s.burst = 60;
        s.marks = false;
        return s;
    }();
    if (tag == "Flesh") return blood;
    if (tag == "Explosion") return blast;
    return dust;
}

// No finite clock reading reaches this end time.
constexpr double kForever = std::numeric_limits<double>::infinity();

// One handle for the whole process, not one per engine, so whoever reads it must check which
// engine the instance belongs to.
Ref<ImpactEffects>& cached() {
    static Ref<ImpactEffects> instance;
    return instance;
}

}  // namespace

// The cached instance is used only while it is alive, belongs to this engine and is active in its
// hierarchy; otherwise the engine is searched and the result cached. The null test must stay
// first, since the other tests call through the pointer.
ImpactEffects& ImpactEffects::of(Engine& engine) {
    ImpactEffects* found = cached().get();
    if (!found || found->destroyed() || &found->engine() != &engine || !found->object().activeInHierarchy()) {
        found = engine.findFirst<ImpactEffects>();
        if (!found) {
            Scene* scene = engine.activeScene() ? engine.activeScene() : engine.newScene();
            found = scene->createObject("ImpactEffects")->addComponent<ImpactEffects>();
        }
        cached() = found;
    }
    return *found;
}

// An entry with the exact tag wins over everything else. With a default entry and no others,
// "Wood" gets that default while "Flesh" still gets the built-in blood. The result may point into
// `surfaces`, so it must not be kept across a change to that list.
const ImpactSurface& ImpactEffects::surfaceFor(std::string_view tag) const {
    const ImpactSurface* fallback = nullptr;
    for (auto& s : surfaces) {
        if (s.tag == tag) return s;
        if (s.tag.empty()) fallback = &s;
    }
    // The built-in blood and blast beat a designer's default: a default meant for walls would
    // otherwise turn every hit on a person grey.
    if (tag == "Flesh" || tag == "Explosion") return builtInSurface(tag);
    return fallback ? *fallback : builtInSurface(tag);
}

// Picks a slot in three steps: refill an empty one, grow up to `capacity`, then reuse in turn.
// With a capacity of 6 the first six calls create objects, the seventh returns slot 0 and the
// eighth slot 1. The reference holds only until the ring grows again, and the caller must set
// `until` itself, as a reused slot still has its old value.
ImpactEffects::Slot& ImpactEffects::take(Ring& ring, std::size_t capacity, const std::function<SceneObject*()>& make) {
    if (capacity == 0) capacity = 1;
    // A copy destroyed along with what it stuck to is made again in its slot.
    for (auto& s : ring.slots)
        if (!s.object) {
            s.object = make();
            return s;
        }
    if (ring.slots.size() < capacity) {
        ring.slots.push_back({make(), 0});
        return ring.slots.back();
    }
    // The ring has at least one slot here because a capacity of 0 was raised to 1, so the
    // remainder is defined.
    Slot& s = ring.slots[ring.next % ring.slots.size()];
    ring.next = (ring.next + 1) % ring.slots.size();
    return s;
}

// Builds one copy for a ring slot, from the surface's template or as a plain emitter. It is
// returned inactive; spawnEffect switches it on once it has been placed.
SceneObject* ImpactEffects::makeEffect(const ImpactSurface& s) {
    SceneObject* o;
    if (s.effect) {
        o = instantiate(*s.effect, &object());
    } else {
        o = object().scene()->createObject("Impact " + (s.tag.empty() ? std::string("Default") : s.tag), &object());
        auto* p = o->addComponent<ParticleEmitter>();
        // With autoplay, looping and the steady rate all off, particles come only from the
        // explicit Emit in spawnEffect.
        p->playOnAwake = false;
        p->looping = false;
        p->emissionRate = 0;
        p->startColor = s.color;
        p->startSize = 0.05f;
        p->startLifetime = 0.6f;
        p->startSpeed = 2.5f;
        p->spreadAngle = 40;
        p->gravityModifier = 1;
        // Leaves room for the largest built-in burst, the 60 particles of a blast.
        p->maxParticles = 64;
    }
    // spawnEffect plays its clip through a source on the root object, so a template without one
    // gets a positional source here. A template's own source keeps its settings.
    if (!o->getComponent<AudioSource>()) {
        auto* a = o->addComponent<AudioSource>();
        a->playOnAwake = false;
        a->spatialBlend = 1;
    }
    o->setActive(false);
    return o;
}

// The surface's own template comes first, then the service's default, then a bare quad. The scale
// set here is provisional, since spawnBulletMark sets it again for the actual parent.
SceneObject* ImpactEffects::makeMark(const ImpactSurface& s) {
    SceneObject* tmpl = s.mark ? s.mark.get() : defaultMark.get();
    SceneObject* o;
    if (tmpl) {
        o = instantiate(*tmpl, &object());
    } else {
        o = object().scene()->createObject("Bullet Mark", &object());
        o->addComponent<MeshRenderer>()->mesh = PrimitiveMesh::Quad;
        o->transform().setLocalScale(Vec3(markSize));
    }
    o->setActive(false);
    return o;
}

SceneObject* ImpactEffects::makeTracer() {
    SceneObject* o;
    if (tracer) {
        o = instantiate(*tracer, &object());
    } else {
        o = object().scene()->createObject("Tracer", &object());
        o->addComponent<LineRenderer>();
    }
    // The points handed over by spawnTracer are world positions, so world space is forced on
    // templates too. Width and colour are set only on the plain line, leaving a template's look
    // alone.
    if (auto* line = o->getComponent<LineRenderer>()) {
        line->useWorldSpace = true;
        line->setPositionCount(2);
        if (!tracer) {
            line->startWidth = line->endWidth = tracerWidth;
            line->startColor = line->endColor = tracerColor;
        }
    }
    o->setActive(false);
    return o;
}

// A null volume gives the empty tag and so the default surface.
void ImpactEffects::spawnImpact(const Volume* volume, const Vec3& point, const Vec3& normal, bool melee, bool npcShot) {
    spawnEffect(volume ? std::string_view(volume->object().tag) : std::string_view(), point, normal, melee);
}

void ImpactEffects::spawnEffect(std::string_view tag, const Vec3& point, const Vec3& normal, bool melee) {
    const ImpactSurface& s = surfaceFor(tag);
    Ring* ring = nullptr;
    // Rings are keyed by the tag of the surface found, not the tag asked for. "Wood" and "Brick"
    // without entries both land in the default's ring and share its copies.
    for (auto& r : effectRings_)
        if (r.tag == s.tag) ring = &r;
    if (!ring) {
        effectRings_.push_back({s.tag, {}, 0});
        ring = &effectRings_.back();
    }
    Slot& slot = take(*ring, static_cast<std::size_t>(effectsPerSurface), [&] { return makeEffect(s); });
    SceneObject* o = slot.object.get();
    o->setActive(false);  // a reused copy starts its burst afresh
    o->transform().setPosition(point);
    // A missing or near-zero normal cannot be normalised, so the effect then points straight up.
    Vec3 n = glm::length(normal) > 1e-4f ? glm::normalize(normal) : Vec3(0, 1, 0);
    // The up hint must not be parallel to the facing direction. On floors and ceilings, where the
    // normal is nearly vertical, the Z axis stands in for Y.
    o->transform().setRotation(lookRotation(n, std::abs(n.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0)));
    o->setActive(true);
    slot.until = engine().clock().time() + effectLifetime;
    // Clear drops particles left from the copy's previous use. Each emitter in the copy emits the
    // full burst, so a template with three emitters and a burst of 12 gives 36 particles.
    for (auto* p : o->getComponentsInChildren<ParticleEmitter>()) {
        p->Clear();
        p->Emit(s.burst);
    }
    const AssetRef<AudioClip>& clip = melee && s.meleeSound ? s.meleeSound : s.sound;
    if (clip)
        if (auto* a = o->getComponent<AudioSource>()) a->PlayOneShot(clip);
}

void ImpactEffects::spawnBulletMark(const RaycastHit& hit, bool melee) {
    const ImpactSurface& s = surfaceFor(hit.tag);
    // Leaving before a slot is taken keeps hits on such surfaces from using up the marks already
    // on the walls.
    if (!s.marks) return;
    Slot& slot = take(marks_, static_cast<std::size_t>(maxMarks), [&] { return makeMark(s); });
    SceneObject* o = slot.object.get();
    SceneObject* surface = hit.object.get();
    // Marks on moving things ride along with them.
    SceneObject* parent = surface && hit.body ? surface : &object();
    // A reused mark may still hang on the object it last hit, so its parent is settled before the
    // pose and scale that depend on it.
    if (o->parent() != parent) o->setParent(parent, true);
    Vec3 n = glm::length(hit.normal) > 1e-4f ? glm::normalize(hit.normal) : Vec3(0, 1, 0);
    // Lifted slightly off the surface, since two faces in the same plane flicker against each
    // other.
    o->transform().setPosition(hit.point + n * 0.005f);
    // The quad faces out of the surface, turned at random so that marks do not repeat.
    float spin = engine().random().range(0.0f, 360.0f);
    Quat face = lookRotation(-n, std::abs(n.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0));
    // Multiplying on the right turns the quad about its own Z axis, which lies along the normal,
    // so the spin does not tilt it off the surface.
    o->transform().setRotation(face * glm::angleAxis(spin * kDeg2Rad, Vec3(0, 0, 1)));
    float size = melee ? markSize * 1.5f : markSize;
    Vec3 ps = parent->transform().lossyScale();
    // Local scale is multiplied by the parent's, so it is divided out here. A 0.08 mark on a
    // parent scaled by 2 on every axis gets 0.04 and still measures 0.08. The floor avoids
    // dividing by zero on a flattened parent.
    o->transform().setLocalScale(Vec3(size / std::max(ps.x, 1e-4f), size / std::max(ps.y, 1e-4f), size / std::max(ps.z, 1e-4f)));
    o->setActive(true);
    slot.until = kForever;
}

// How far a tracer fired at the player stops short of the eye, when it passes this close.
constexpr float kTracerEyeClearance = 1.5f;

// Works out the visible stretch of the shot first and takes a slot only if something is left to
// draw, so a suppressed tracer does not displace a visible one.
void ImpactEffects::spawnTracer(const Vec3& direction, const Vec3& origin, float distance, float swimDistance,
                                bool playerShot) {
    if (glm::length(direction) < 1e-6f) return;
    Vec3 dir = glm::normalize(direction);
    bool underwater = false;
    for (Volume* v : PhysicsWorld::of(engine()).overlapSphere(origin, 0.01f))
        if (v->object().tag == "Water") underwater = true;
    float length = underwater ? swimDistance : distance;
    if (length <= 0) return;
    // A short shot gives up half its length instead of a full metre: at 0.8 long it is drawn from
    // 0.4 to 0.8.
    float skip = playerShot ? std::min(1.0f, length * 0.5f) : 0.0f;
    // A shot at the player ends short of the eye: drawn through it, the ribbon would fill the view.
    if (!playerShot)
        if (Camera* eye = Camera::main()) {
            const Vec3 toEye = eye->object().transform().position() - origin;
            // Distance along the shot to the point nearest the eye. For an eye 10 ahead and 0.5 to
            // the side, a shot of length 50 is cut to 8.5. One of length 5 ends before that and is
            // unchanged, and an eye only 1.2 ahead cuts the length to 0, so nothing is drawn.
            const float along = glm::dot(toEye, dir);
            if (along > 0 && along - kTracerEyeClearance < length &&
                glm::length(toEye - dir * along) < kTracerEyeClearance)
                length = std::max(0.0f, along - kTracerEyeClearance);
            if (length <= skip) return;
        }
    Slot& slot = take(tracers_, static_cast<std::size_t>(maxTracers), [&] { return makeTracer(); });
    SceneObject* o = slot.object.get();
    if (auto* line = o->getComponent<LineRenderer>()) {
        line->setPositionCount(2);
        line->setPosition(0, origin + dir * skip);
        line->setPosition(1, origin + dir * length);
    }
    o->transform().setPosition(origin);
    o->setActive(true);
    slot.until = engine().clock().time() + tracerLifetime;
}

// Hides expired objects without destroying them, which is what lets take hand them out again.
// Slots whose object is gone are passed over.
void ImpactEffects::expire(std::vector<Slot>& slots, double now) {
    for (auto& s : slots)
        if (SceneObject* o = s.object.get(); o && o->activeSelf() && now >= s.until) o->setActive(false);
}

void ImpactEffects::update() {
    double now = engine().clock().time();
    for (auto& r : effectRings_) expire(r.slots, now);
    expire(tracers_.slots, now);
}

std::vector<SceneObject*> ImpactEffects::activeEffects() const {
    std::vector<SceneObject*> out;
    for (auto& r : effectRings_)
        for (auto& s : r.slots)
            if (s.object && s.object->activeSelf()) out.push_back(s.object.get());
    return out;
}

// Looks at the mark's own active flag, so a mark riding on a hidden object is still listed.
std::vector<SceneObject*> ImpactEffects::marks() const {
    std::vector<SceneObject*> out;
    for (auto& s : marks_.slots)
        if (s.object && s.object->activeSelf()) out.push_back(s.object.get());
    return out;
}

std::vector<SceneObject*> ImpactEffects::activeTracers() const {
    std::vector<SceneObject*> out;
    for (auto& s : tracers_.slots)
        if (s.object && s.object->activeSelf()) out.push_back(s.object.get());
    return out;
}

// Fields are listed by hand: one added to the struct is not registered until it gets a line here.
LONGSHOT_REGISTER(ImpactSurface) {
    registerRecord<ImpactSurface>("ImpactSurface")
        .field("tag", &ImpactSurface::tag)
        .field("effect", &ImpactSurface::effect)
        .field("color", &ImpactSurface::color)
        .field("burst", &ImpactSurface::burst)
        .field("sound", &ImpactSurface::sound)
        .field("meleeSound", &ImpactSurface::meleeSound)
        .field("mark", &ImpactSurface::mark)
        .field("marks", &ImpactSurface::marks);
}

// Only the settings are registered; the rings are run-time state and are left out.
LONGSHOT_REGISTER(ImpactEffects) {
    registerComponent<ImpactEffects, Behaviour>("ImpactEffects")
        .field("surfaces", &ImpactEffects::surfaces)
        .field("effectLifetime", &ImpactEffects::effectLifetime)
        .field("effectsPerSurface", &ImpactEffects::effectsPerSurface)
        .field("defaultMark", &ImpactEffects::defaultMark)
        .field("markSize", &ImpactEffects::markSize)
        .field("maxMarks", &ImpactEffects::maxMarks)
        .field("tracer", &ImpactEffects::tracer)
        .field("tracerLifetime", &ImpactEffects::tracerLifetime)
        .field("maxTracers", &ImpactEffects::maxTracers)
        .field("tracerWidth", &ImpactEffects::tracerWidth)
        .field("tracerColor", &ImpactEffects::tracerColor);
}

}  // namespace longshot
