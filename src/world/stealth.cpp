/*
 * Runs the stealth behaviours from engine callbacks and delayed invoke() calls. The security
 * camera reacts to bodies entering and leaving its volume and shows its state by switching two
 * light objects and its sweep animation. LightBlink starts its blinking and its catch countdown
 * when enabled and drops both when disabled, so switching its object on and off is what controls
 * it. Cover switching is a pair of methods that schedule each other at random intervals, while the
 * patrol polls its agent each frame and moves on at arrival.
 */
#include "world/stealth.h"

#include "platform/animation/animation_player.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/enemy/enemy_agent.h"
#include "platform/navigation/nav_agent.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "world/world_util.h"

namespace longshot {

// ---- security camera ------------------------------------------------------------------------

Volume* DoneCCTVPlayerDetection::viewVolume() const { return object().getComponent<Volume>(); }

// Working and not seeing the player: green, sweeping.
void DoneCCTVPlayerDetection::sweep(bool playAgain) {
    // With playAgain false the animation player is only enabled again; with true, Play() is called
    // as well.
    PlayerDetected = false;
    if (AnimationPlayer* a = anim.get()) {
        a->setEnabled(true);
        if (playAgain) a->Play();
    }
    world::setActive(GreenLight, true);
    world::setActive(RedBlinkLight, false);
}

// Frozen on the player, the red light blinking (its catch timer runs).
void DoneCCTVPlayerDetection::seen() {
    PlayerDetected = true;
    if (AnimationPlayer* a = anim.get()) a->setEnabled(false);
    world::setActive(GreenLight, false);
    world::setActive(RedBlinkLight, true);
}

void DoneCCTVPlayerDetection::onTriggerEnter(Volume& other) {
    if (!IsCamWorking) return;
    SceneObject* p = player.get();
    // An unset player also ends up here, since no body's object equals null. Past this branch p is
    // therefore not null.
    if (&other.object() != p) {
        sweep(false);
        return;
    }
    // Detection is decided on entry: a clear line of sight now, or not at all this visit.
    const Vec3 from = transform().position();
    // The ray runs from the camera towards the player's position, and what it hits decides: the
    // player means seen, anything else means cover. Triggers are ignored, so the camera's own
    // viewing volume cannot block the line.
    auto hit = PhysicsWorld::of(engine()).raycast(from, p->transform().position() - from, PhysicsWorld::kUnlimited,
                                                  kAllLayers, QueryTriggers::Ignore);
    // A ray that hits nothing leaves lights, animation and PlayerDetected as they were.
    if (!hit) return;
    if (hit->object.get() == p) seen();
    else sweep(true);
}

void DoneCCTVPlayerDetection::onTriggerExit(Volume& other) {
    // A switched-off camera ignores exits, so its green light is not turned back on before
    // StartCam() runs.
    if (IsCamWorking && &other.object() == player.get()) sweep(false);
}

// Switches the camera off for kSwitchedOffSeconds, after which the scheduled StartCam() brings it
// back without further calls.
void DoneCCTVPlayerDetection::DeactivateCam() {
    world::setActive(GreenLight, false);
    // Cleared before the volume goes, so the pair's end is not taken for the player leaving.
    IsCamWorking = false;
    if (Volume* v = viewVolume()) v->setEnabled(false);
    if (AnimationPlayer* a = anim.get()) a->Stop();
    invoke(&DoneCCTVPlayerDetection::StartCam, kSwitchedOffSeconds);
}

void DoneCCTVPlayerDetection::StartCam() {
    world::setActive(GreenLight, true);
    // Set before the volume is enabled, so an entry reported for a body already standing inside
    // passes the check in onTriggerEnter().
    IsCamWorking = true;
    if (Volume* v = viewVolume()) v->setEnabled(true);
    if (AnimationPlayer* a = anim.get()) a->Play();
}

void DoneCCTVPlayerDetection::DisableAlarm() { need(Alarm, "Alarm").Stop(); }

// ---- blinking light -------------------------------------------------------------------------

void LightBlink::onEnable() {
    // The first switch comes one interval after enabling, so Target keeps its state until then. At
    // 0.25 seconds, On() runs at 0.25, Off() at 0.5 and On() again at 0.75.
    invoke(&LightBlink::On, BlinkSpeed);
    // The catch runs on its own timer beside the blinking; onDisable() must cancel it for an
    // escape to count.
    invoke(&LightBlink::PlayerDetected, kCatchSeconds);
    // The camera is turned once, at the moment of enabling, and does not follow the player
    // afterwards. Player is required only when Cam is set.
    if (SceneObject* cam = Cam.get())
        cam->transform().lookAt(need(Player, "Player").transform().position());
}

void LightBlink::onDisable() {
    // A player who got away within the three seconds is not caught.
    cancelInvoke(&LightBlink::PlayerDetected);
    // The blinking stops with the light, so that each showing runs one blink cycle, not another
    // one on top of the last.
    cancelInvoke(&LightBlink::On);
    cancelInvoke(&LightBlink::Off);
}

// On() and Off() each schedule the other, so exactly one of them should be pending; onDisable()
// cancels both because either may be.
void LightBlink::On() {
    world::setActive(Target, true);
    invoke(&LightBlink::Off, BlinkSpeed);
}

void LightBlink::Off() {
    world::setActive(Target, false);
    invoke(&LightBlink::On, BlinkSpeed);
}

void LightBlink::PlayerDetected() {
    world::setActive(RedLight, true);
    // If this component sits on RedBlinkLight, switching that off runs onDisable() and ends the
    // blinking. The call still continues, so onDie fires after the lights have changed.
    world::setActive(RedBlinkLight, false);
    onDie.invoke();
}

// ---- cover ----------------------------------------------------------------------------------

namespace {
float draw(Engine& e, float min, float max) { return e.random().range(min, max); }
}  // namespace

// The two switches start separate cycles and may both be on. They are read only here, so changing
// one later neither starts nor stops a cycle. The random first delay keeps several enemies from
// moving in step.
void DynamicCoverSwitch::start() {
    if (AnimationSwitch) invoke(&DynamicCoverSwitch::CoverOn, draw(engine(), 0.5f, 2.0f));
    if (LocationSwitch) invoke(&DynamicCoverSwitch::CoverLocationSwitch, draw(engine(), 0.5f, 2.0f));
}

void DynamicCoverSwitch::CoverOn() {
    InCover = true;
    need(anim, "anim").SetBool("Cover", true);
    // The drawn stay is kept in CoverTime and replaced on each entry into cover. If cover starts
    // at 1 second and 5 is drawn, CoverOff() runs at 6; a following draw of 8 brings CoverOn()
    // back at 14.
    CoverTime = draw(engine(), 4.0f, 8.0f);
    invoke(&DynamicCoverSwitch::CoverOff, CoverTime);
}

void DynamicCoverSwitch::CoverOff() {
    InCover = false;
    need(anim, "anim").SetBool("Cover", false);
    invoke(&DynamicCoverSwitch::CoverOn, draw(engine(), 6.0f, 10.0f));
}

// Alternates the agent's keyTransform between the two locations with the same ranges as the
// animation cycle, but with its own draws. InCover and CoverTime are not touched, so they describe
// the animation cycle only.
void DynamicCoverSwitch::CoverLocationSwitch() {
    need(Target, "Target").keyTransform = CoverLocation;
    invoke(&DynamicCoverSwitch::UnCoverLocationSwitch, draw(engine(), 4.0f, 8.0f));
}

void DynamicCoverSwitch::UnCoverLocationSwitch() {
    need(Target, "Target").keyTransform = UnCoverLocation;
    invoke(&DynamicCoverSwitch::CoverLocationSwitch, draw(engine(), 6.0f, 10.0f));
}

// ---- patrol ---------------------------------------------------------------------------------

void CustomPatrol::start() {
    agent = object().getComponent<NavAgent>();
    need(agent, "NavAgent").autoBraking = false;
    GotoNextPoint();
}

void CustomPatrol::GotoNextPoint() {
    // Also guards the modulo below, which would divide by zero on an empty list.
    if (points.empty()) return;
    NavAgent& a = need(agent, "NavAgent");
    a.setDestination(at(points, destPoint).transform().position());
    // destPoint now names the point after the one being walked to. With three points the
    // destinations run 0, 1, 2, 0; with a single point it stays 0.
    destPoint = (destPoint + 1) % static_cast<int>(points.size());
}

void CustomPatrol::update() {
    NavAgent* a = agent.get();
    // While a path is still being computed, the remaining distance does not yet describe the new
    // leg. Without the pending check, a point could be skipped.
    if (a && !a->pathPending() && a->remainingDistance() < kArrivalDistance) GotoNextPoint();
}

// ---- registration ---------------------------------------------------------------------------

LONGSHOT_REGISTER(WorldStealth) {
    registerComponent<DoneCCTVPlayerDetection, Behaviour>("DoneCCTVPlayerDetection")
        .field("player", &DoneCCTVPlayerDetection::player)
        .field("PlayerDetected", &DoneCCTVPlayerDetection::PlayerDetected)
        .field("anim", &DoneCCTVPlayerDetection::anim)
        .field("GreenLight", &DoneCCTVPlayerDetection::GreenLight)
        .field("RedBlinkLight", &DoneCCTVPlayerDetection::RedBlinkLight)
        .field("IsCamWorking", &DoneCCTVPlayerDetection::IsCamWorking)
        .field("Alarm", &DoneCCTVPlayerDetection::Alarm)
        .op("StartCam", &DoneCCTVPlayerDetection::StartCam)
        .op("DeactivateCam", &DoneCCTVPlayerDetection::DeactivateCam)
        .op("DisableAlarm", &DoneCCTVPlayerDetection::DisableAlarm);

    registerComponent<LightBlink, Behaviour>("LightBlink")
        .field("onDie", &LightBlink::onDie)
        .field("Cam", &LightBlink::Cam)
        .field("Player", &LightBlink::Player)
        .field("Target", &LightBlink::Target)
        .field("BlinkSpeed", &LightBlink::BlinkSpeed)
        .field("RedLight", &LightBlink::RedLight)
        .field("RedBlinkLight", &LightBlink::RedBlinkLight)
        .op("On", &LightBlink::On)
        .op("Off", &LightBlink::Off)
        .op("PlayerDetected", &LightBlink::PlayerDetected);

    registerComponent<DynamicCoverSwitch, Behaviour>("DynamicCoverSwitch")
        .field("AnimationSwitch", &DynamicCoverSwitch::AnimationSwitch)
        .field("LocationSwitch", &DynamicCoverSwitch::LocationSwitch)
        .field("CoverLocation", &DynamicCoverSwitch::CoverLocation)
        .field("UnCoverLocation", &DynamicCoverSwitch::UnCoverLocation)
        .field("InCover", &DynamicCoverSwitch::InCover)
        .field("CoverTime", &DynamicCoverSwitch::CoverTime)
        .field("anim", &DynamicCoverSwitch::anim)
        .field("Target", &DynamicCoverSwitch::Target)
        .op("CoverOn", &DynamicCoverSwitch::CoverOn)
        .op("CoverOff", &DynamicCoverSwitch::CoverOff)
        .op("CoverLocationSwitch", &DynamicCoverSwitch::CoverLocationSwitch)
        .op("UnCoverLocationSwitch", &DynamicCoverSwitch::UnCoverLocationSwitch);

    // Only the point list is exposed; the index and the agent are working state that starts afresh
    // with each component.
    registerComponent<CustomPatrol, Behaviour>("CustomPatrol")
        .field("points", &CustomPatrol::points)
        .op("GotoNextPoint", &CustomPatrol::GotoNextPoint);
}

}  // namespace longshot
