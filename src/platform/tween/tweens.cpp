/*
 * A start call stores a new tween in one list and raises starting_; afterUpdate then makes up to
 * two walks a frame. The first counts down delays and lets due tweens read their start values, and
 * the second adds time and has each running tween write its eased value or finish. Finishing frees
 * the chained tweens to start in a later frame and then runs the completion, while dropping a
 * tween drops its chain. Ended tweens are erased only at the end of afterUpdate, so the raw
 * pointers held by chains and by a running kill stay valid until then.
 */
#include "platform/tween/tweens.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

// The same slack the runtime gives timed waits: float frame deltas summed over a second fall a
// hair short of it.
constexpr double kTimeEpsilon = 1e-6;

// Exact at both ends (a at 0, b at 1), unlike a + (b - a) * t.
template <class V>
V blend(const V& a, const V& b, float t) {
    return a * (1 - t) + b * t;
}
Color blend(const Color& a, const Color& b, float t) {
    return {blend(a.r, b.r, t), blend(a.g, b.g, t), blend(a.b, b.b, t), blend(a.a, b.a, t)};
}

enum class TransformPart { WorldPosition, LocalPosition, LocalScale };

// One class serves three properties: part_ selects the same property for the read in begin and the
// write in apply, so the two switches have to stay in step.
class TransformTween final : public Tween {
public:
    TransformTween(Tweens& owner, SceneObject& o, TransformPart part, Vec3 to, float seconds)
        : Tween(owner, &o, seconds), object_(&o), part_(part), to_(to) {}

protected:
    void begin() override { from_ = read(); }
    void apply(float e) override {
        Transform& t = object_->transform();
        const Vec3 v = blend(from_, to_, e);
        switch (part_) {
            case TransformPart::WorldPosition: t.setPosition(v); break;
            case TransformPart::LocalPosition: t.setLocalPosition(v); break;
            case TransformPart::LocalScale: t.setLocalScale(v); break;
        }
    }

private:
    Vec3 read() const {
        const Transform& t = object_->transform();
        switch (part_) {
            case TransformPart::WorldPosition: return t.position();
            case TransformPart::LocalPosition: return t.localPosition();
            case TransformPart::LocalScale: return t.localScale();
        }
        return {};
    }

    SceneObject* object_;  // alive whenever apply runs: the base checks the target first
    TransformPart part_;
    Vec3 from_{0}, to_;
};

class ColorTween final : public Tween {
public:
    ColorTween(Tweens& owner, UiGraphic& g, Color to, float seconds) : Tween(owner, &g, seconds), graphic_(&g), to_(to) {}

protected:
    void begin() override { from_ = graphic_->color; }
    void apply(float e) override { graphic_->color = blend(from_, to_, e); }

private:
    UiGraphic* graphic_;
    Color from_, to_;
};

class FillTween final : public Tween {
public:
    FillTween(Tweens& owner, UiImage& image, float to, float seconds)
        : Tween(owner, &image, seconds), image_(&image), to_(to) {}

protected:
    void begin() override { from_ = image_->fillAmount; }
    void apply(float e) override { image_->fillAmount = blend(from_, to_, e); }

private:
    UiImage* image_;
    float from_ = 0, to_;
};

// Has no begin, because its start value is given by the caller and not read from a target. With a
// null target it runs until it completes or is killed by killAll.
class ValueTween final : public Tween {
public:
    ValueTween(Tweens& owner, float from, float to, float seconds, std::function<void(float)> set, Tracked* target)
        : Tween(owner, target, seconds), from_(from), to_(to), set_(std::move(set)) {}

protected:
    void apply(float e) override {
        if (set_) set_(blend(from_, to_, e));
    }

private:
    float from_, to_;
    std::function<void(float)> set_;
};

// An empty result tells TextTween to leave out the characters that are not revealed yet.
std::string_view alphabet(ScrambleMode mode) {
    switch (mode) {
        case ScrambleMode::None: return {};
        case ScrambleMode::All: return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        case ScrambleMode::Uppercase: return "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        case ScrambleMode::Lowercase: return "abcdefghijklmnopqrstuvwxyz";
        case ScrambleMode::Numerals: return "0123456789";
    }
    return {};
}

bool isSpace(std::string_view piece) {
    return piece.size() == 1 && (piece[0] == ' ' || piece[0] == '\n' || piece[0] == '\t' || piece[0] == '\r');
}

class TextTween final : public Tween {
public:
    TextTween(Tweens& owner, UiText& label, std::string text, float seconds, bool richText, ScrambleMode scramble)
        : Tween(owner, &label, seconds), label_(&label), text_(std::move(text)), richText_(richText), scramble_(scramble) {}

protected:
    // Split only now: the pieces point into text_, which no longer moves.
    void begin() override {
        pieces_ = splitText(text_, richText_);
        visible_ = visibleCount(pieces_);
    }
    void apply(float e) override {
        // Assigning the stored text makes the end exact, whatever the rounding of the count below.
        // A curve that overshoots past 1 takes this path before its end too.
        if (e >= 1.0f) {
            label_->text = text_;
            return;
        }
        // The slack keeps a position whose time has come by float sums from waiting a frame.
        const int revealed = std::clamp(static_cast<int>(std::floor(e * static_cast<float>(visible_) + 1e-4f)), 0, visible_);
        const std::string_view letters = alphabet(scramble_);
        Random& random = owner().engine().random();
        std::string out;
        out.reserve(text_.size());
        int k = 0;
        for (const TextPiece& p : pieces_) {
            // Tags are copied from the first frame on, even those beyond the revealed part, so an
            // opening tag is not left without its closing one during the reveal.
            if (p.markup) {
                out += p.text;
                continue;
            }
            // k++ comes first so that whitespace uses up a position as well; this keeps k in step
            // with visible_, which counts whitespace too.
            if (k++ < revealed || isSpace(p.text)) {
                out += p.text;
            } else if (!letters.empty()) {
                out += letters[static_cast<std::size_t>(random.rangeInt(0, static_cast<int>(letters.size())))];
            }
        }
        label_->text = std::move(out);
    }

private:
    UiText* label_;
    std::string text_;
    bool richText_;
    ScrambleMode scramble_;
    std::vector<TextPiece> pieces_;
    int visible_ = 0;
};

}  // namespace

// ---- Tween ---------------------------------------------------------------------------------

Tween::Tween(Tweens& owner, Tracked* target, float seconds)
    : owner_(owner),
      target_(target),
      hasTarget_(target != nullptr),
      duration_(std::max(0.0f, seconds)),
      ease_(owner.defaultEase()),
      heldUntilFrame_(owner.engine().clock().frameCount()) {}

Tween& Tween::setEase(Ease curve) {
    ease_ = curve;
    return *this;
}

Tween& Tween::setRealTime(bool on) {
    realTime_ = on;
    return *this;
}

Tween& Tween::setDelay(float seconds) {
    delay_ = std::max(0.0f, seconds);
    // Before the start, a new delay replaces whatever was left of the old countdown. After the
    // start only the reported delay changes.
    if (!begun_) delayLeft_ = delay_;
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    complete_ = std::move(fn);
    return *this;
}

// What happens to `next` depends on this tween's state: it is dropped if this one was killed,
// scheduled if this one has completed, and otherwise waits in successors_. The link is kept on
// both sides, and each change has to update both.
Tween& Tween::then(Tween& next) {
    // Chaining a tween to itself would leave it waiting for its own completion. An ended `next`
    // cannot be revived.
    if (&next == this || !next.active()) return next;
    // A tween has one predecessor at most, so a second call moves it out of the old chain;
    // otherwise the old predecessor could still start or drop it.
    if (next.predecessor_) std::erase(next.predecessor_->successors_, &next);
    next.predecessor_ = nullptr;
    if (state_ == State::Killed) {
        owner_.drop(next);
    } else if (state_ == State::Completed) {
        // The release of successors has already happened for a completed tween, so `next` is
        // scheduled here by hand, with the same hold until the next frame.
        next.state_ = State::Scheduled;
        next.heldUntilFrame_ = owner_.engine().clock().frameCount();
        owner_.starting_ = true;
    } else {
        next.state_ = State::Waiting;
        next.predecessor_ = this;
        successors_.push_back(&next);
    }
    return next;
}

// The hasTarget_ test keeps a tween without a target from matching a null key.
bool Tween::matches(const void* key) const { return hasTarget_ && target_.raw() == key; }

// Matches both tweens aimed at the object itself and those aimed at one of its components. A
// target that has gone matches nothing.
bool Tween::onObject(const SceneObject& o) const {
    Tracked* t = target_.get();
    if (!t) return false;
    if (t == &o) return true;
    auto* c = dynamic_cast<Component*>(t);
    return c && &c->object() == &o;
}

// ---- Tweens --------------------------------------------------------------------------------

Tweens& Tweens::of(Engine& engine) {
    if (auto* s = engine.service<Tweens>()) return *s;
    return engine.addService(std::make_unique<Tweens>(engine));
}

Tweens::~Tweens() = default;

// The list holds pointers, so the returned reference survives later growth of the vector. Raising
// starting_ makes the next afterUpdate run its start walk.
template <class T, class... A>
T& Tweens::add(A&&... args) {
    auto t = std::make_unique<T>(*this, std::forward<A>(args)...);
    T& ref = *t;
    tweens_.push_back(std::move(t));
    starting_ = true;
    return ref;
}

Tween& Tweens::moveTo(SceneObject& object, Vec3 worldPosition, float seconds) {
    return add<TransformTween>(object, TransformPart::WorldPosition, worldPosition, seconds);
}

Tween& Tweens::moveLocalTo(SceneObject& object, Vec3 localPosition, float seconds) {
    return add<TransformTween>(object, TransformPart::LocalPosition, localPosition, seconds);
}

Tween& Tweens::scaleTo(SceneObject& object, Vec3 localScale, float seconds) {
    return add<TransformTween>(object, TransformPart::LocalScale, localScale, seconds);
}

Tween& Tweens::colorTo(UiGraphic& graphic, Color color, float seconds) {
    return add<ColorTween>(graphic, color, seconds);
}

Tween& Tweens::fillTo(UiImage& image, float fillAmount, float seconds) {
    return add<FillTween>(image, fillAmount, seconds);
}

Tween& Tweens::textTo(UiText& label, std::string text, float seconds, bool richText, ScrambleMode scramble) {
    return add<TextTween>(label, std::move(text), seconds, richText, scramble);
}

Tween& Tweens::valueTo(float from, float to, float seconds, std::function<void(float)> set, Tracked* owner) {
    return add<ValueTween>(from, to, seconds, std::move(set), owner);
}

void Tweens::afterUpdate(Engine& engine) {
    const Clock& clock = engine.clock();
    const std::uint64_t frame = clock.frameCount();
    // Tweens started by completions during these walks wait for the next frame.
    const std::size_t n = tweens_.size();
    auto delta = [&](const Tween& t) -> double { return t.realTime_ ? clock.realDeltaTime() : clock.deltaTime(); };
    // Keeps one failing tween from stopping the walk. The drop also ends its chained tweens, which
    // would otherwise wait for a completion that never comes.
    auto guardedStep = [&](Tween& t, auto&& fn) {
        try {
            fn();
        } catch (...) {
            report(t, "tween step", std::current_exception());
            if (t.active()) drop(t);
        }
    };

    // Starts come first, so that tweens starting in one frame on one target all read the value
    // from before any of them wrote.
    if (starting_) {
        starting_ = false;
        for (std::size_t i = 0; i < n; ++i) {
            Tween& t = *tweens_[i];
            // Chained tweens are not due: their predecessor's completion raises the flag again.
            if (t.begun_ || t.state_ != Tween::State::Scheduled) continue;
            // A tween created in frame 10 is held through frame 10 and may start in frame 11. The
            // flag goes up again so that the next frame still runs this walk.
            if (t.heldUntilFrame_ >= frame) {
                starting_ = true;
                continue;
            }
            if (t.targetGone()) {
                drop(t);
                continue;
            }
            double dt = delta(t);
            if (t.delayLeft_ > 0) {
                t.delayLeft_ -= dt;
                if (t.delayLeft_ > kTimeEpsilon) {
                    starting_ = true;
                    continue;
                }
                // Time beyond the delay counts towards the movement: with 0.010 s left and a 0.016
                // s frame, the tween starts with a first step of 0.006 s. This way delays do not
                // stretch the total time to whole frames.
                dt = std::max(0.0, -t.delayLeft_);
                t.delayLeft_ = 0;
            }
            t.firstStep_ = dt;
            t.begunFrame_ = frame;
            guardedStep(t, [&] {
                t.begun_ = true;
                t.begin();
            });
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        Tween& t = *tweens_[i];
        // Tweens begun in the walk above pass this test and already move in the same frame.
        if (!t.begun_ || t.state_ != Tween::State::Scheduled || t.heldUntilFrame_ >= frame) continue;
        if (t.targetGone()) {
            drop(t);
            continue;
        }
        guardedStep(t, [&] {
            // The starting frame adds only firstStep_, since part of that frame may have gone to
            // the delay.
            t.elapsed_ += t.begunFrame_ == frame ? t.firstStep_ : delta(t);
            // A zero duration finishes here at once, so the division below never sees 0.
            if (t.elapsed_ + kTimeEpsilon >= t.duration_)
                finish(t);
            else
                t.apply(ease(t.ease_, static_cast<float>(t.elapsed_ / t.duration_)));
        });
    }
    // A tween still chained to a predecessor stays allocated: the predecessor points at it.
    std::erase_if(tweens_, [](const std::unique_ptr<Tween>& t) { return !t->active() && !t->predecessor_; });
}

// The state change and the release come before the completion call, so a completion that chains
// onto this tween finds it completed and its `next` is scheduled properly. If begin or apply
// throws, the tween is still active, and both callers catch that and drop it.
void Tweens::finish(Tween& t) {
    // Only a tween completed early by a kill gets here unstarted. It still has to read its start
    // value, because apply(1) blends with it, and a text tween has its pieces to split.
    if (!t.begun_) {
        t.begun_ = true;
        t.begin();
    }
    t.apply(1.0f);
    t.state_ = Tween::State::Completed;
    release(t);
    if (t.complete_) {
        try {
            t.complete_();
        } catch (...) {
            report(t, "tween completion", std::current_exception());
        }
    }
}

void Tweens::release(Tween& t) {
    const std::uint64_t frame = engine_.clock().frameCount();
    for (Tween* s : t.successors_) {
        // Ended successors are unlinked as well, because the sweep in afterUpdate keeps a tween as
        // long as its predecessor_ is set.
        s->predecessor_ = nullptr;
        if (s->state_ == Tween::State::Waiting) {
            s->state_ = Tween::State::Scheduled;
            s->heldUntilFrame_ = frame;
            starting_ = true;
        }
    }
    t.successors_.clear();
}

// Ends a tween without its completion and works down through the whole chain. Its own link to a
// predecessor stays, so it remains allocated until that predecessor ends and clears the link.
void Tweens::drop(Tween& t) {
    t.state_ = Tween::State::Killed;
    std::vector<Tween*> successors;
    // The list is emptied before the recursion, so no ended tween keeps pointers to successors
    // that the sweep may free.
    successors.swap(t.successors_);
    for (Tween* s : successors) {
        s->predecessor_ = nullptr;
        if (s->active()) drop(*s);
    }
}

// A component target reports the failure itself; for other targets it goes to the log, with the
// object's path when there is one.
void Tweens::report(Tween& t, std::string_view what, std::exception_ptr e) {
    Tracked* target = t.target();
    if (auto* c = dynamic_cast<Component*>(target)) {
        c->reportFailure(what, e);
        return;
    }
    const std::string reason = exceptionReason(e);
    if (auto* o = dynamic_cast<SceneObject*>(target))
        log::error("{} on {} failed: {}", what, o->path(), reason);
    else
        log::error("{} failed: {}", what, reason);
}

int Tweens::endMatching(const std::function<bool(const Tween&)>& match, bool complete) {
    // Snapshot: completions may start or kill tweens while this runs.
    std::vector<Tween*> hit;
    for (auto& t : tweens_)
        if (t->active() && match(*t)) hit.push_back(t.get());
    int ended = 0;
    for (Tween* t : hit) {
        // An earlier entry may have ended this one, through its completion or by dropping its
        // chain. Such a tween is skipped and not counted: killing a and b after a.then(b) returns
        // 1.
        if (!t->active()) continue;
        ++ended;
        // A tween whose target has gone is dropped even when completion was asked for, since apply
        // would write through a dead pointer.
        if (!complete || t->targetGone()) {
            drop(*t);
            continue;
        }
        // Completing a waiting tween out of turn takes it out of the chain first, so its
        // predecessor no longer points at it and the sweep can free it.
        if (t->predecessor_) {
            std::erase(t->predecessor_->successors_, t);
            t->predecessor_ = nullptr;
        }
        try {
            finish(*t);
        } catch (...) {
            report(*t, "tween step", std::current_exception());
            if (t->active()) drop(*t);
        }
    }
    return ended;
}

int Tweens::kill(SceneObject& object, bool complete) {
    return endMatching([&](const Tween& t) { return t.onObject(object); }, complete);
}

int Tweens::killTarget(const void* target, bool complete) {
    return endMatching([&](const Tween& t) { return t.matches(target); }, complete);
}

void Tweens::killAll() {
    endMatching([](const Tween&) { return true; }, false);
}

// Waiting and delayed tweens count as well, not just those already moving.
bool Tweens::isTweening(const void* target) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const std::unique_ptr<Tween>& t) { return t->active() && !t->targetGone() && t->matches(target); });
}

// Tweens whose target has gone are still counted until a step or a kill drops them.
std::size_t Tweens::activeCount() const {
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                                  [](const std::unique_ptr<Tween>& t) { return t->active(); }));
}

LONGSHOT_REGISTER(ScrambleMode) {
    // The numbers repeat the enumerators' order in the header, so a mode inserted in the middle
    // has to shift them here too.
    registerEnum<ScrambleMode>("ScrambleMode", {{"None", 0}, {"All", 1}, {"Uppercase", 2}, {"Lowercase", 3}, {"Numerals", 4}});
}

}  // namespace longshot
