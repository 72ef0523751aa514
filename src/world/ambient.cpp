/*
 * Small scene components that share no state with each other. Objects and messages are cycled by
 * methods that do one step and then schedule themselves again with invoke, while the picture loop
 * runs as a coroutine. The countdown, camera follow, fixed rotation and screen-edge icon work in
 * update; scrolling and facing the camera wait for lateUpdate. Links reached through need must be
 * set, whereas those tested with get() may be empty.
 */
#include "world/ambient.h"

#include <algorithm>

#include "platform/audio/audio_source.h"
#include "platform/physics/body.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "world/world_util.h"

namespace longshot {

namespace {

void setAll(const std::vector<Ref<SceneObject>>& objects, bool value) {
    for (const auto& o : objects) world::setActive(o, value);
}

// A uniformly drawn index into a list of `n` entries (n > 0).
std::size_t drawIndex(Engine& e, std::size_t n) { return static_cast<std::size_t>(e.random().rangeInt(0, static_cast<int>(n))); }

}  // namespace

// ---- cycling and random objects -------------------------------------------------------------

void Randomizer::awake() { invoke(&Randomizer::Generate, kFirstDelay); }

// Hides the whole list before showing one entry. The draw doesn't exclude the last pick, so an
// object can stay up for several periods. An empty list returns before the invoke, which ends the
// cycle.
void Randomizer::Generate() {
    if (Objects.empty()) return;
    setAll(Objects, false);
    world::setActive(Objects[drawIndex(engine(), Objects.size())], true);
    invoke(&Randomizer::Generate, kPeriod);
}

void RandomizerLight::awake() { invoke(&RandomizerLight::Generate, Randomizer::kFirstDelay); }

// Steps through the list in order; nothing here is random. Current moves on before the object is
// shown, so with three objects and Current at 0 the order is 1, 2, 0.
void RandomizerLight::Generate() {
    if (Objects.empty()) return;
    setAll(Objects, false);
    ++Current;
    if (Current < 0 || static_cast<std::size_t>(Current) >= Objects.size()) Current = 0;
    world::setActive(Objects[static_cast<std::size_t>(Current)], true);
    invoke(&RandomizerLight::Generate, Time);
}

void ShuffleText::onEnable() {
    DoShuffle();
    setAll(ObjectsToDisable, false);
}

// The timer is armed even when Msgs is empty, so messages added later are still picked up. text is
// needed only once there is a message to show.
void ShuffleText::DoShuffle() {
    if (!Msgs.empty()) need(text, "text").text = Msgs[drawIndex(engine(), Msgs.size())];
    invoke(&ShuffleText::DoShuffle, ChangeTime);
}

// ---- countdown ------------------------------------------------------------------------------

void Timer::update() {
    // The count stops at 1, not 0, and OnComplete fires on the frame after that: a TimeLeft of 10
    // completes after about nine seconds. The cast drops the fraction, so 9.98 shows as 9.
    if (TimeLeft > 1) {
        TimeLeft -= engine().clock().deltaTime();
        if (UiText* t = DisplayTime.get()) t->text = std::to_string(static_cast<int>(TimeLeft));
        return;
    }
    if (Done) return;
    // Set before the event, so a listener that clears Done and refills TimeLeft keeps its values.
    Done = true;
    OnComplete.invoke();
}

// ---- sound and pictures ---------------------------------------------------------------------

void RandomClips::awake() { world::require<AudioSource>(object()).playOnAwake = false; }

void RandomClips::onEnable() {
    // A source listed after this component on the object is enabled after it: play once it is.
    if (world::require<AudioSource>(object()).isActiveAndEnabled()) playOne();
    else invoke(&RandomClips::playOne, 0);
}

void RandomClips::playOne() {
    if (Clips.empty()) return;
    world::require<AudioSource>(object()).PlayOneShot(Clips[drawIndex(engine(), Clips.size())]);
}

void GifPlayer::onEnable() {
    if (!TargetImages.empty()) startSequence("Play", play());
}

// index is a member, so a new run goes on from the picture the last one reached, and the range
// check covers a list shortened in between. Each picture stays for Delay before index moves, so
// shownIndex() matches the screen meanwhile.
Sequence GifPlayer::play() {
    while (!TargetImages.empty()) {
        if (index < 0 || static_cast<std::size_t>(index) >= TargetImages.size()) index = 0;
        need(_TargetScreen, "_TargetScreen").sprite = TargetImages[static_cast<std::size_t>(index)];
        co_await waitSeconds(Delay);
        index = (index + 1) % static_cast<int>(TargetImages.size());
    }
}

void ScrollMat::lateUpdate() {
    UiImage& image = need(object().getComponent<UiImage>(), "UiImage");
    Material& shared = need(image.material.get(), "the image's material");
    // The first scroll takes a copy, so other images (and the next scene) keep their offset.
    if (!ownMaterial_) {
        image.material.reset(shared.clone());
        ownMaterial_ = true;
    }
    // Goes through image.material, because shared was bound before the copy. Speed counts per
    // frame, not per second: 0.01 adds up to 1 after 100 frames, however long those take.
    image.material->mainTextureOffset = {value, 0};
    value += Speed;
}

// ---- cameras and facing ---------------------------------------------------------------------

void LerpCameraOnStart::update() {
    SceneObject* target = Target.get();
    if (!Lerp || !target) return;
    // Covers a fraction of the remaining gap each frame, so the motion slows near the target:
    // Speed 1 at 0.02 s takes 2 percent of what is left. The clamp keeps a long frame from
    // overshooting.
    const float t = clamp01(Speed * engine().clock().deltaTime());
    Transform& me = transform();
    me.setPosition(glm::mix(me.position(), target->transform().position(), t));
    me.setRotation(glm::slerp(me.rotation(), target->transform().rotation(), t));
}

void LookAtCameraBehaviour::lateUpdate() {
    const Camera* cam = Camera::main();
    if (!cam) return;
    const Vec3 c = cam->object().transform().position();
    const Vec3 me = transform().position();
    // With the camera straight above or below there is no horizontal direction to face, so the old
    // rotation stays.
    if (glm::length(Vec3(c.x - me.x, 0, c.z - me.z)) < 1e-5f) return;
    transform().lookAt({c.x, me.y, c.z});
}

// The first number is w, the cosine of half the angle: acos(-0.1212189) is about 96.96 degrees,
// and twice that is the full turn.
Quat UniformRotation::rotation() { return Quat(-0.1212189f, 0.0f, 0.9926259f, 0.0f); }

void UniformRotation::update() { transform().setRotation(rotation()); }

void IgnoreListenerBehaviour::awake() { world::require<AudioSource>(object()); }

void IgnoreListenerBehaviour::onEnable() {
    // On is also the fallback value, so a setting that was never saved counts as on.
    if (engine().prefs().getString(keys::Audio, keys::On) == keys::On)
        world::require<AudioSource>(object()).ignoreListenerPause = true;
}

// ---- props ----------------------------------------------------------------------------------

void Tank_Destroyer::DestroyObject() {
    // First stage: the Part bodies come loose at once, and Normal later frees Part2 and takes the
    // drag off Part. Empty links and objects without a Body are passed over.
    for (auto& p : Part)
        if (SceneObject* o = p.get())
            if (Body* b = o->getComponent<Body>()) b->setKinematic(false);
    invoke(&Tank_Destroyer::Normal, kSecondStageDelay);
}

void Tank_Destroyer::Normal() {
    for (auto& p : Part)
        if (SceneObject* o = p.get())
            if (Body* b = o->getComponent<Body>()) b->drag = 0;
    for (auto& p : Part2)
        if (SceneObject* o = p.get())
            if (Body* b = o->getComponent<Body>()) b->setKinematic(false);
}

void CustomButtonClickInvoker::InvokeButtonClick() { need(object().getComponent<UiButton>(), "UiButton").click(); }

// ---- screen-edge icon -----------------------------------------------------------------------

SceneObject* TargetIndicator::icon() const {
    UiRect* r = m_icon.get();
    return r ? &r->object() : nullptr;
}

// Builds the icon as a child of the Canvas it finds, so the scene needs one. Until this has run,
// icon() returns null.
void TargetIndicator::start() {
    mainCamera = Camera::main();
    mainCanvas = engine().findFirst<Canvas>();
    Canvas& canvas = need(mainCanvas, "a Canvas in the scene");
    SceneObject* iconObject = canvas.object().scene()->createObject(object().name + ": OTI icon", &canvas.object());
    iconObject->transform().setLocalScale(m_targetIconScale);
    m_icon = iconObject->addComponent<UiRect>();
    m_iconImage = iconObject->addComponent<UiImage>();
    m_iconImage->sprite = m_targetIconOnScreen;
}

Vec2 TargetIndicator::iconPosition(Vec3 v, Vec2 screen, float edgeBuffer) {
    if (v.z < 0) {
        // Behind the camera: mirrored, pushed out to the screen's edge.
        Vec3 m{1 - v.x, 1 - v.y, 0};
        // z is 0, so largest is never negative. Dividing by it brings the larger of x and y to 1,
        // the edge. For v = (0.25, 0.5, -3), m is (0.75, 0.5), then (1, 0.67); on 1920 x 1080 that
        // is (1920, 720), and a buffer of 40 pulls x back to 1880.
        const float largest = std::max({m.x, m.y, m.z});
        // With no positive coordinate to divide by, the point is straight below: the bottom edge.
        m = largest > 0 ? m / largest : Vec3(0.5f, 0, 0);
        v = m;
    }
    Vec2 px{v.x * screen.x, v.y * screen.y};
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. On a screen 60 wide with a buffer of 40 both bounds are 40.
    px.x = std::clamp(px.x, edgeBuffer, std::max(edgeBuffer, screen.x - edgeBuffer));
    px.y = std::clamp(px.y, edgeBuffer, std::max(edgeBuffer, screen.y - edgeBuffer));
    return px;
}

void TargetIndicator::update() {
    // start may have run before there was a main camera, so the lookup is repeated while the link
    // is empty.
    if (!mainCamera) mainCamera = Camera::main();
    Camera& cam = need(mainCamera, "main camera");
    UiRect& rect = need(m_icon, "icon");
    const Vec2 screen = cam.screenSize();
    const Vec3 v = cam.worldToViewportPoint(transform().position(), screen);
    rect.setScreenPosition(iconPosition(v, screen, m_edgeBuffer), screen);
}

void TargetIndicator::onDestroy() {
    // The icon lives on the canvas; it goes with the object it marks.
    if (SceneObject* o = icon(); o && !o->destroyPending()) o->destroy();
}

// ---- registration ---------------------------------------------------------------------------

LONGSHOT_REGISTER(WorldAmbient) {
    registerComponent<Randomizer, Behaviour>("Randomizer")
        .field("Objects", &Randomizer::Objects)
        .op("Generate", &Randomizer::Generate);
    registerComponent<RandomizerLight, Behaviour>("RandomizerLight")
        .field("Objects", &RandomizerLight::Objects)
        .field("Current", &RandomizerLight::Current)
        .field("Time", &RandomizerLight::Time)
        .op("Generate", &RandomizerLight::Generate);
    registerComponent<ShuffleText, QX_Behaviour>("ShuffleText")
        .annotate(qxClassHeader("Shuffle Text"))
        .field("text", &ShuffleText::text)
        .field("ObjectsToDisable", &ShuffleText::ObjectsToDisable)
        .field("Msgs", &ShuffleText::Msgs)
        .field("ChangeTime", &ShuffleText::ChangeTime)
        .op("DoShuffle", &ShuffleText::DoShuffle);
    registerComponent<Timer, Behaviour>("Timer")
        .field("TimeLeft", &Timer::TimeLeft)
        .field("Done", &Timer::Done)
        .field("OnComplete", &Timer::OnComplete)
        .field("DisplayTime", &Timer::DisplayTime);
    registerComponent<RandomClips, Behaviour>("RandomClips").field("Clips", &RandomClips::Clips);
    registerComponent<GifPlayer, Behaviour>("GifPlayer")
        .field("TargetImages", &GifPlayer::TargetImages)
        .field("_TargetScreen", &GifPlayer::_TargetScreen)
        .field("Delay", &GifPlayer::Delay);
    registerComponent<ScrollMat, Behaviour>("ScrollMat")
        .field("Speed", &ScrollMat::Speed)
        .field("value", &ScrollMat::value);
    registerComponent<LerpCameraOnStart, Behaviour>("LerpCameraOnStart")
        .field("Target", &LerpCameraOnStart::Target)
        .field("Speed", &LerpCameraOnStart::Speed)
        .field("Lerp", &LerpCameraOnStart::Lerp);
    registerComponent<LookAtCameraBehaviour, Behaviour>("LookAtCameraBehaviour");
    registerComponent<UniformRotation, Behaviour>("UniformRotation");
    registerComponent<IgnoreListenerBehaviour, Behaviour>("IgnoreListenerBehaviour");
    registerComponent<Tank_Destroyer, Behaviour>("Tank_Destroyer")
        .field("Part", &Tank_Destroyer::Part)
        .field("Part2", &Tank_Destroyer::Part2)
        .op("DestroyObject", &Tank_Destroyer::DestroyObject)
        .op("Normal", &Tank_Destroyer::Normal);
    registerComponent<CustomButtonClickInvoker, Behaviour>("CustomButtonClickInvoker")
        .op("InvokeButtonClick", &CustomButtonClickInvoker::InvokeButtonClick);
    // The camera, canvas, rect and image links are left out, as start fills them at run time.
    registerComponent<TargetIndicator, Behaviour>("TargetIndicator")
        .field("m_targetIconOnScreen", &TargetIndicator::m_targetIconOnScreen)
        .field("m_targetIconOffScreen", &TargetIndicator::m_targetIconOffScreen)
        .field("m_edgeBuffer", &TargetIndicator::m_edgeBuffer)
        .field("m_targetIconScale", &TargetIndicator::m_targetIconScale)
        .field("ShowDebugLines", &TargetIndicator::ShowDebugLines);
}

}  // namespace longshot
