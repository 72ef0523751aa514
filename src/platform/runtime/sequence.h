#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour.
//
//   Sequence GamePlayManager::completionSequence() {
//       co_await waitRealSeconds(3.0f);
//       EnablePanel(5);
//       co_await nextFrame();
//   }
//
// The runtime resumes waiting sequences at the delayed-call phase of the frame, in the order
// they were scheduled. A wait never ends in the frame it began.
#include <coroutine>
#include <exception>
#include <utility>

namespace longshot {

enum class WaitKind { None, Scaled, Real, Frame };

class Sequence {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        float seconds = 0;
        std::exception_ptr failure;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (h_) h_.destroy();
    }

    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return bool(h_); }

private:
    Handle h_;
};

struct SequenceWait {
    WaitKind kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept {
        h.promise().wait = kind;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

inline SequenceWait waitSeconds(float s) { return {WaitKind::Scaled, s}; }
inline SequenceWait waitRealSeconds(float s) { return {WaitKind::Real, s}; }
inline SequenceWait nextFrame() { return {WaitKind::Frame, 0}; }

}  // namespace longshot
