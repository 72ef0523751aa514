#pragma once
// Weak references to scene objects and components. A `Ref` never dangles: once its target is
// destroyed it reads as empty, so designer references, delayed calls and event-list entries can
// hold one safely across destruction and scene changes.
#include <cstdint>
#include <type_traits>

namespace longshot {

class Component;
class SceneObject;

// Everything a Ref can point at: scene objects and components.
class Tracked {
public:
    Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked();

    std::uint32_t slot() const { return slot_; }
    std::uint32_t generation() const { return generation_; }
    // Marks the object as gone for every Ref before its memory is freed.
    void retire();
    bool retired() const { return retired_; }

private:
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
    bool retired_ = false;
};

namespace handles {
// True while the tracked object behind (slot, generation) has not been retired.
bool alive(std::uint32_t slot, std::uint32_t generation);
// Throws MissingReference (guard.h): a Ref followed with -> or * had no target.
[[noreturn]] void throwMissing(bool dangling);
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        reset(o.get());
    }

    void reset(T* p = nullptr) {
        ptr_ = p;
        if (p) {
            slot_ = static_cast<const Tracked*>(p)->slot();
            gen_ = static_cast<const Tracked*>(p)->generation();
        } else {
            slot_ = gen_ = 0;
        }
    }
    T* get() const { return ptr_ && handles::alive(slot_, gen_) ? ptr_ : nullptr; }
    // Following a reference whose target is gone (or was never set) throws, as need() does, so
    // the guard around the running call logs it and ends that call instead of the program.
    T* operator->() const { return &follow(); }
    T& operator*() const { return follow(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    // True when the reference was set and its target has since gone.
    bool dangling() const { return ptr_ && !handles::alive(slot_, gen_); }
    // The pointer without the liveness check, for identity comparisons only.
    T* raw() const { return ptr_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    T& follow() const {
        T* p = get();
        if (!p) handles::throwMissing(ptr_ != nullptr);
        return *p;
    }

    T* ptr_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t gen_ = 0;
};

}  // namespace longshot
