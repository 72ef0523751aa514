#pragma once
// Tweens: values that move from where they are to a target over a duration, eased, then call a
// completion. They advance after the frame's updates, delayed calls and sequences (the
// engine's afterUpdate hook), in scaled seconds unless set to real time.
//
//   auto& tweens = Tweens::of(engine());
//   tweens.moveTo(object(), MidValue, 1).onComplete([this] { MoveToEnd(); });
//   tweens.textTo(bonus, "1000", 1, true, ScrambleMode::All)
//       .then(tweens.textTo(headShots, "7", 0.7f, true, ScrambleMode::All))
//       .onComplete([this] { showContinue(); });
//
// Rules every caller may rely on:
// - A tween reads its start value when it starts (after its delay, or when the tween it is
//   chained after completes), and it first advances in the frame after the one that started it,
//   so a 1 s tween started at time T completes in the frame whose time reaches T + 1. All
//   tweens starting in one frame read their start values before any tween writes in it.
// - Starting a tween never stops another on the same target: both run and, each frame, the one
//   started later writes last.
// - A tween takes the default easing in force when it is created; later changes of the default
//   do not touch it.
// - A tween whose target is destroyed ends silently: no completion, and the tweens chained
//   after it are dropped. Killing ends tweens the same way unless asked to complete them.
// - Completions run inside a guard: one that throws is logged and the other tweens go on.
// - The Tween& returned by a start call stays valid until the tween step after the tween ends;
//   set it up at once and do not keep it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/tween/ease.h"
#include "platform/tween/rich_text.h"

namespace longshot {

class SceneObject;
class UiGraphic;
class UiImage;
class UiText;
class Tweens;

// What the positions of a text tween that are not revealed yet show.
enum class ScrambleMode {
    None,       // nothing: the new text grows from the left
    All,        // random letters (both cases) and digits
    Uppercase,  // random capital letters
    Lowercase,  // random small letters
    Numerals,   // random digits
};

class Tween {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    Tween& setEase(Ease curve);
    // Advance by real seconds: the tween keeps moving while the time scale is 0.
    Tween& setRealTime(bool on = true);
    // Seconds (in the tween's own time base) to wait before starting.
    Tween& setDelay(float seconds);
    // Replaces the completion call.
    Tween& onComplete(std::function<void()> fn);
    // Holds `next` until this tween completes, then starts it. Returns `next`, so a chain reads
    // a.then(b).then(c) and a trailing onComplete belongs to the last tween.
    Tween& then(Tween& next);

    Ease easing() const { return ease_; }
    float duration() const { return duration_; }
    bool realTime() const { return realTime_; }
    float delay() const { return delay_; }
    // Not yet ended: waiting, delayed or moving.
    bool active() const { return state_ != State::Completed && state_ != State::Killed; }
    bool completed() const { return state_ == State::Completed; }
    // What the tween acts on (an object, a widget, the owner of a value tween); null when the
    // tween has none or it has gone.
    Tracked* target() const { return target_.get(); }

protected:
    Tween(Tweens& owner, Tracked* target, float seconds);
    // Reads the start value.
    virtual void begin() {}
    // Writes the value at eased progress `e` (exactly 1 at the end; may overshoot before).
    virtual void apply(float e) = 0;
    Tweens& owner() const { return owner_; }

private:
    friend class Tweens;
    enum class State { Waiting, Scheduled, Completed, Killed };

    bool targetGone() const { return hasTarget_ && !target_; }
    bool matches(const void* key) const;
    bool onObject(const SceneObject& o) const;

    Tweens& owner_;
    Ref<Tracked> target_;
    bool hasTarget_ = false;
    float duration_ = 0;
    float delay_ = 0;
    Ease ease_ = Ease::Linear;
    bool realTime_ = false;
    std::function<void()> complete_;

    State state_ = State::Scheduled;
    bool begun_ = false;
    double delayLeft_ = 0;
    double elapsed_ = 0;
    std::uint64_t heldUntilFrame_ = 0;  // advances only in frames after this one
    std::uint64_t begunFrame_ = 0;
    double firstStep_ = 0;  // the part of the starting frame left after the delay
    Tween* predecessor_ = nullptr;
    std::vector<Tween*> successors_;
};

class Tweens : public EngineService {
public:
    // The engine's tween service, created on first use.
    static Tweens& of(Engine& engine);
    explicit Tweens(Engine& engine) : engine_(engine) {}
    ~Tweens() override;

    // The easing that tweens created from now on take. Until first set: OutQuad.
    void setDefaultEase(Ease curve) { defaultEase_ = curve; }
    Ease defaultEase() const { return defaultEase_; }

    Tween& moveTo(SceneObject& object, Vec3 worldPosition, float seconds);
    Tween& moveLocalTo(SceneObject& object, Vec3 localPosition, float seconds);
    Tween& scaleTo(SceneObject& object, Vec3 localScale, float seconds);
    // Images and texts alike.
    Tween& colorTo(UiGraphic& graphic, Color color, float seconds);
    Tween& fillTo(UiImage& image, float fillAmount, float seconds);
    // Reveals `text` left to right; with `richText` its markup tags are copied whole instead of
    // being revealed or scrambled. Whitespace is never scrambled, so line breaks and word gaps
    // stay where they will be. At the end the widget holds exactly `text`.
    Tween& textTo(UiText& label, std::string text, float seconds, bool richText = true,
                  ScrambleMode scramble = ScrambleMode::None);
    // Calls `set` with the eased value each frame. With an owner the tween ends silently when
    // the owner goes, and kill(owner) reaches it.
    Tween& valueTo(float from, float to, float seconds, std::function<void(float)> set, Tracked* owner = nullptr);

    // Ends the tweens on `object` and on its components (not on its children); with `complete`
    // they jump to their end values and complete instead. Returns how many ended.
    int kill(SceneObject& object, bool complete = false);
    // Ends the tweens whose target is exactly `target` (an object, a widget or a value tween's
    // owner).
    int killTarget(const void* target, bool complete = false);
    void killAll();

    bool isTweening(const void* target) const;
    std::size_t activeCount() const;

    Engine& engine() const { return engine_; }
    void afterUpdate(Engine& engine) override;

private:
    friend class Tween;
    template <class T, class... A>
    T& add(A&&... args);
    void finish(Tween& t);
    void drop(Tween& t);
    void release(Tween& t);
    void report(Tween& t, std::string_view what, std::exception_ptr e);
    int endMatching(const std::function<bool(const Tween&)>& match, bool complete);

    Engine& engine_;
    Ease defaultEase_ = Ease::OutQuad;
    std::vector<std::unique_ptr<Tween>> tweens_;
    bool starting_ = false;  // some tween may be due to start: the start walk runs
};

}  // namespace longshot
