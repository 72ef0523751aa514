#pragma once
// Keys, the pointer, touches, named axes and virtual buttons, as the game reads them each frame.
// Events from the window (or injections from tests and the scenario runner) are queued and take
// effect together when input is polled at the start of the next frame, so a frame sees one
// consistent state.
//
// Screen positions are pixels from the bottom-left corner of the window (y up).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/math.h"

namespace longshot {

class Input;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};
};

// The window's event source. pumpEvents runs at the start of each frame and feeds what happened
// since the last frame through Input's feed calls.
class InputBackEnd {
public:
    virtual ~InputBackEnd() = default;
    virtual void pumpEvents(Input& input) = 0;
    // The game asks for the pointer to stay inside the window.
    virtual void setPointerConfined(bool) {}
};

class Input : public EngineService {
public:
    // The engine's input service, added on first use.
    static Input& of(Engine& engine);
    // The running engine's input service; null without an engine.
    static Input* current();

    // Canonical spelling of a key or button name: "left shift", "LeftShift" and "Left Shift" are
    // one key; "mouse 0" is "Mouse0". Unknown names come back as written.
    static std::string canonicalKey(std::string_view name);
    static bool isKnownKey(std::string_view name);

    // ---- reading (the state of the current frame) ----
    bool getKey(std::string_view name) const;      // held
    bool getKeyDown(std::string_view name) const;  // went down this frame
    bool getKeyUp(std::string_view name) const;    // went up this frame
    bool anyKey() const;
    bool anyKeyDown() const;

    // Named virtual buttons ("Fire1", "Fire2", "Fire3", "Jump", "Submit", "Cancel"): any bound
    // key, or the button itself held by the touch controls or an injection.
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;

    // Named axes: "Horizontal", "Vertical" (keys, -1..1), "Mouse X", "Mouse Y" (pointer motion
    // this frame × 0.1), "Mouse Scroll Wheel" (wheel steps this frame × 0.1). An injected value
    // wins, then a held one, then a set one, then the device's.
    float getAxis(std::string_view name) const;
    static bool isKnownAxis(std::string_view name);

    // The primary pointer: the left mouse button or the first touch.
    bool pointerHeld() const { return pointerHeld_; }
    bool pointerDown() const { return pointerDownFrame_ == frame_; }
    bool pointerUp() const { return pointerUpFrame_ == frame_; }
    Vec2 pointerPosition() const { return pointerPos_; }
    Vec2 pointerDelta() const { return pointerDelta_; }
    float scrollDelta() const { return scroll_; }

    // The id of the touch that is the primary pointer, -1 when none is (the mouse or nothing).
    // In the frame it ends it still is: its last motion is in this frame's pointerDelta.
    int primaryTouchId() const { return pointerTouch_; }

    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch* touch(int index) const;

    void setPointerConfined(bool confined);
    bool pointerConfined() const { return confined_; }

    // Frames polled so far (the first poll is frame 1).
    std::uint64_t frame() const { return frame_; }

    // ---- feeding (the window's back end, between frames) ----
    void setBackEnd(std::unique_ptr<InputBackEnd> backEnd) { backEnd_ = std::move(backEnd); }
    InputBackEnd* backEnd() const { return backEnd_.get(); }
    void feedKey(std::string_view name, bool down);
    // `jump`: the pointer is now there without having moved (the first position a window learns,
    // a return into the window): no pointer delta, so nothing reads it as a swipe or a look.
    void feedPointerMove(Vec2 position, bool jump = false);
    // Button 0 left, 1 right, 2 middle ("Mouse0".."Mouse2").
    void feedPointerButton(int button, bool down);
    void feedScroll(float steps);
    void feedTouch(int id, TouchPhase phase, Vec2 position);

    // ---- the touch-controls layer ----
    // Holds an axis value until set again (0 gives the axis back to the device).
    void setAxis(std::string_view name, float value);
    // Holds an axis at `value`, 0 included, above any set value and the device, until released;
    // so a layer can keep the pointer's motion from reading as "Mouse X" / "Mouse Y". Both take
    // effect at once, for readers in the same frame.
    void holdAxis(std::string_view name, float value);
    void releaseAxis(std::string_view name);
    void setVirtualButton(std::string_view name, bool held);

    // ---- injection (tests, the scenario runner) ----
    // The key (or virtual button) goes down at the next poll, stays held for `frames` frames and
    // goes up after. False, with nothing injected, for a name that is neither.
    bool injectKey(std::string_view name, int frames = 1);
    // The axis reads `value` for the next `frames` frames. False for an unknown axis.
    bool injectAxis(std::string_view name, float value, int frames = 1);
    // The primary pointer moves to `position`, goes down at the next poll, is held for `frames`
    // frames and is released there.
    void injectPointerPress(Vec2 position, int frames = 1);
    // Whether an injection is still holding something.
    bool injecting() const;

    void pollInput(Engine& e) override;

private:
    struct KeyState {
        bool held = false;
        std::uint64_t downFrame = 0, upFrame = 0;
    };
    struct Event {
        enum class Kind { Key, Move, Scroll, Touch } kind;
        std::string key;
        bool down = false;
        Vec2 position{0, 0};
        float amount = 0;
        int id = 0;
        TouchPhase phase = TouchPhase::Began;
    };
    struct HeldKey {
        std::string key;
        int framesLeft;
        bool pressed = false;
        bool warp = false;  // move the pointer here first
        Vec2 warpTo{0, 0};
    };
    struct HeldAxis {
        std::string axis;
        float value;
        int framesLeft;
        bool active = false;  // polled at least once
    };

    void applyKey(const std::string& key, bool down);
    void applyTouch(int id, TouchPhase phase, Vec2 position);
    void runInjections();
    const KeyState* key(std::string_view canonical) const;
    float deviceAxis(const std::string& name) const;
    static void warnUnknown(std::string_view what, std::string_view name);

    std::uint64_t frame_ = 0;
    std::map<std::string, KeyState, std::less<>> keys_;
    std::vector<Event> queue_;
    std::vector<HeldKey> heldKeys_;
    std::vector<HeldAxis> heldAxes_;
    std::map<std::string, float, std::less<>> setAxes_;
    std::map<std::string, float, std::less<>> holdAxes_;
    std::vector<Touch> touches_;
    std::vector<int> endedTouches_;
    Vec2 pointerPos_{0, 0};
    Vec2 lastPointerPos_{0, 0};
    Vec2 pointerDelta_{0, 0};
    float scroll_ = 0, pendingScroll_ = 0;
    bool pointerHeld_ = false;
    int primaryTouch_ = -1;
    int pointerTouch_ = -1;  // primaryTouch_, kept through the frame in which it ended
    std::uint64_t pointerDownFrame_ = 0, pointerUpFrame_ = 0;
    bool confined_ = false;
    std::unique_ptr<InputBackEnd> backEnd_;
};

}  // namespace longshot
