/*
 * Turns queued events and injected presses into one input state per frame. The feed calls only
 * append to the queue; pollInput advances the frame counter, pumps the back end, appends due
 * injections and then applies the queue in order. Key changes are stamped with the current frame
 * number, and the down and up readers compare those stamps with it, so an edge expires by itself
 * at the next poll. Buttons are worked out from key states when read. Axis values set or held by a
 * layer bypass the queue.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/runtime/log.h"

namespace longshot {

namespace {

// Drops spaces, underscores and hyphens and lowers the case, so "Left_Shift" and "left shift" both
// become "leftshift". The cast to unsigned char matters because tolower is undefined for negative
// char values.
std::string squash(std::string_view name) {
    std::string s;
    for (char c : name)
        if (c != ' ' && c != '_' && c != '-') s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return s;
}

// Squashed spelling to the canonical name.
const std::unordered_map<std::string, std::string>& keyTable() {
    // Built once, on the first call; later calls only look names up. An alias maps to the
    // canonical spelling, so "Esc" and "Escape" share one key state.
    static const auto table = [] {
        std::unordered_map<std::string, std::string> t;
        auto add = [&](std::string canonical, std::initializer_list<const char*> aliases = {}) {
            t[squash(canonical)] = canonical;
            for (const char* a : aliases) t[squash(a)] = canonical;
        };
        add("Escape", {"Esc"});
        add("Space");
        add("Return", {"Enter"});
        add("Tab");
        add("Backspace");
        add("Delete");
        add("Insert");
        add("Home");
        add("End");
        add("Page Up");
        add("Page Down");
        add("Up", {"Up Arrow"});
        add("Down", {"Down Arrow"});
        add("Left", {"Left Arrow"});
        add("Right", {"Right Arrow"});
        add("Left Shift");
        add("Right Shift");
        add("Left Ctrl", {"Left Control"});
        add("Right Ctrl", {"Right Control"});
        add("Left Alt");
        add("Right Alt");
        for (char c = 'A'; c <= 'Z'; ++c) add(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) add(std::string(1, c), {});
        // Built with append: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string here.
        for (int i = 1; i <= 12; ++i) add(std::string("F").append(std::to_string(i)));
        for (int i = 0; i <= 6; ++i) add(std::string("Mouse").append(std::to_string(i)));
        return t;
    }();
    return table;
}

struct ButtonBinding {
    const char* name;
    std::vector<std::string> keys;
};

const std::vector<ButtonBinding>& buttonTable() {
    static const std::vector<ButtonBinding> table = {
        {"Fire1", {"Left Ctrl", "Mouse0"}},
        {"Fire2", {"Left Alt", "Mouse1"}},
        {"Fire3", {"Left Shift", "Mouse2"}},
        {"Jump", {"Space"}},
        {"Submit", {"Return"}},
        {"Cancel", {"Escape"}},
    };
    return table;
}

// Compares squashed names, so "fire 1" finds "Fire1". Returns null for an unknown button, which
// callers must check before using the bindings.
const ButtonBinding* findButton(std::string_view name) {
    const std::string s = squash(name);
    for (auto& b : buttonTable())
        if (squash(b.name) == s) return &b;
    return nullptr;
}

// The state of a virtual button held by the touch controls or an injection lives under this key.
std::string buttonKey(const ButtonBinding& b) { return std::string("#") + b.name; }

const char* axisName(std::string_view name) {
    const std::string s = squash(name);
    if (s == "horizontal") return "Horizontal";
    if (s == "vertical") return "Vertical";
    if (s == "mousex") return "Mouse X";
    if (s == "mousey") return "Mouse Y";
    if (s == "mousescrollwheel") return "Mouse Scroll Wheel";
    return nullptr;
}

// Scales pixels and wheel steps to axis units: a pointer motion of 20 pixels reads as 2.0.
constexpr float kPointerAxisScale = 0.1f;

}  // namespace

Input& Input::of(Engine& engine) {
    if (auto* s = engine.service<Input>()) return *s;
    return engine.addService(std::make_unique<Input>());
}

Input* Input::current() {
    Engine* e = Engine::current();
    return e ? &of(*e) : nullptr;
}

std::string Input::canonicalKey(std::string_view name) {
    auto& t = keyTable();
    auto it = t.find(squash(name));
    // The fallback to the name as written is needed by setVirtualButton: "#Fire1" is not in the
    // table and must pass through feedKey unchanged to match buttonKey.
    return it == t.end() ? std::string(name) : it->second;
}

bool Input::isKnownKey(std::string_view name) { return keyTable().count(squash(name)) > 0; }

bool Input::isKnownAxis(std::string_view name) { return axisName(name) != nullptr; }

void Input::warnUnknown(std::string_view what, std::string_view name) {
    // Shared by all Input objects, hence the mutex. A kind and name pair is logged once per
    // process, so a misspelt name that is read every frame does not flood the log.
    static std::mutex m;
    static std::set<std::string, std::less<>> warned;
    std::lock_guard lock(m);
    std::string k = std::string(what) + ":" + std::string(name);
    if (warned.insert(k).second) log::warn("unknown input {} \"{}\"", what, name);
}

const Input::KeyState* Input::key(std::string_view canonical) const {
    // The map's transparent comparison allows a lookup by string_view without building a string.
    // The result is null until an event for that key has been applied.
    auto it = keys_.find(canonical);
    return it == keys_.end() ? nullptr : &it->second;
}

bool Input::getKey(std::string_view name) const {
    // An unknown name only warns; the lookup still runs with the name as written, so a key that
    // was fed under that same name can be read.
    if (!isKnownKey(name)) warnUnknown("key", name);
    const KeyState* k = key(canonicalKey(name));
    return k && k->held;
}

bool Input::getKeyDown(std::string_view name) const {
    if (!isKnownKey(name)) warnUnknown("key", name);
    const KeyState* k = key(canonicalKey(name));
    // Stamps start at 0, as does frame_, so without the second test a key with no press yet could
    // read as pressed before the first poll.
    return k && k->downFrame == frame_ && frame_ > 0;
}

bool Input::getKeyUp(std::string_view name) const {
    if (!isKnownKey(name)) warnUnknown("key", name);
    const KeyState* k = key(canonicalKey(name));
    return k && k->upFrame == frame_ && frame_ > 0;
}

bool Input::anyKey() const {
    // Virtual buttons live in the same map under their "#" names, so a held one counts as a key
    // here too.
    return std::any_of(keys_.begin(), keys_.end(), [](auto& kv) { return kv.second.held; });
}

bool Input::anyKeyDown() const {
    return frame_ > 0 && std::any_of(keys_.begin(), keys_.end(), [&](auto& kv) { return kv.second.downFrame == frame_; });
}

bool Input::getButton(std::string_view name) const {
    const ButtonBinding* b = findButton(name);
    if (!b) {
        warnUnknown("button", name);
        return false;
    }
    auto held = [&](const std::string& k) { const KeyState* s = key(k); return s && s->held; };
    return held(buttonKey(*b)) || std::any_of(b->keys.begin(), b->keys.end(), held);
}

bool Input::getButtonDown(std::string_view name) const {
    const ButtonBinding* b = findButton(name);
    if (!b) {
        warnUnknown("button", name);
        return false;
    }
    if (getButton(name) && frame_ > 0) {
        // Down only when no other binding was already holding it before this frame.
        bool anyDown = false, heldBefore = false;
        // Sorts the bindings into pressed this frame and held from earlier. With Left Ctrl held
        // since frame 5 and Mouse0 pressed in frame 9, both flags are set and Fire1 gives no
        // second press.
        auto check = [&](const std::string& k) {
            const KeyState* s = key(k);
            if (!s) return;
            // A key released and pressed again within this frame carries the new stamp, so it
            // counts as a fresh press and not as held before.
            if (s->downFrame == frame_) anyDown = true;
            else if (s->held) heldBefore = true;
        };
        check(buttonKey(*b));
        for (auto& k : b->keys) check(k);
        return anyDown && !heldBefore;
    }
    // Pressed and released within one frame still counts as a press.
    auto tapped = [&](const std::string& k) { const KeyState* s = key(k); return s && s->downFrame == frame_ && frame_ > 0; };
    return tapped(buttonKey(*b)) || std::any_of(b->keys.begin(), b->keys.end(), tapped);
}

bool Input::getButtonUp(std::string_view name) const {
    const ButtonBinding* b = findButton(name);
    if (!b) {
        warnUnknown("button", name);
        return false;
    }
    // The button goes up only when its last held binding does: letting go of Mouse0 while Left
    // Ctrl is still down reports nothing.
    if (getButton(name) || frame_ == 0) return false;
    auto released = [&](const std::string& k) { const KeyState* s = key(k); return s && s->upFrame == frame_; };
    return released(buttonKey(*b)) || std::any_of(b->keys.begin(), b->keys.end(), released);
}

// Expects the canonical axis name. Opposite keys cancel out, so D and A together give 1 - 1 = 0,
// while D and Right together still give 1.
float Input::deviceAxis(const std::string& name) const {
    auto held = [&](const char* k) { const KeyState* s = key(k); return s && s->held; };
    if (name == "Horizontal") return (held("D") || held("Right") ? 1.0f : 0.0f) - (held("A") || held("Left") ? 1.0f : 0.0f);
    if (name == "Vertical") return (held("W") || held("Up") ? 1.0f : 0.0f) - (held("S") || held("Down") ? 1.0f : 0.0f);
    if (name == "Mouse X") return pointerDelta_.x * kPointerAxisScale;
    if (name == "Mouse Y") return pointerDelta_.y * kPointerAxisScale;
    if (name == "Mouse Scroll Wheel") return scroll_ * kPointerAxisScale;
    return 0.0f;
}

float Input::getAxis(std::string_view name) const {
    const char* canonical = axisName(name);
    if (!canonical) {
        warnUnknown("axis", name);
        return 0.0f;
    }
    const std::string n = canonical;
    // Walks backwards so that the newest injection on an axis wins. One that has not been through
    // a poll yet is inactive and skipped, which makes it start on a frame boundary.
    for (auto it = heldAxes_.rbegin(); it != heldAxes_.rend(); ++it)
        if (it->axis == n && it->active) return it->value;
    if (auto it = holdAxes_.find(n); it != holdAxes_.end()) return it->second;
    // A stored 0 falls through to the device here, whereas a 0 in holdAxes_ above is returned as a
    // real value.
    if (auto it = setAxes_.find(n); it != setAxes_.end() && it->second != 0.0f) return it->second;
    return deviceAxis(n);
}

const Touch* Input::touch(int index) const {
    if (index < 0 || index >= touchCount()) return nullptr;
    return &touches_[static_cast<std::size_t>(index)];
}

void Input::setPointerConfined(bool confined) {
    confined_ = confined;
    if (backEnd_) backEnd_->setPointerConfined(confined);
}

// ---- feeding ----------------------------------------------------------------------------------

void Input::feedKey(std::string_view name, bool down) {
    Event e{Event::Kind::Key};
    e.key = canonicalKey(name);
    e.down = down;
    queue_.push_back(std::move(e));
}

void Input::feedPointerMove(Vec2 position, bool jump) {
    Event e{Event::Kind::Move};
    e.position = position;
    if (jump) e.amount = 1;  // a jump, not a motion: no pointer delta
    queue_.push_back(std::move(e));
}

// Out-of-range buttons are clamped to the names the key table has: -1 becomes Mouse0 and 9 becomes
// Mouse6.
void Input::feedPointerButton(int button, bool down) { feedKey("Mouse" + std::to_string(std::clamp(button, 0, 6)), down); }

void Input::feedScroll(float steps) {
    Event e{Event::Kind::Scroll};
    e.amount = steps;
    queue_.push_back(std::move(e));
}

void Input::feedTouch(int id, TouchPhase phase, Vec2 position) {
    Event e{Event::Kind::Touch};
    e.id = id;
    e.phase = phase;
    e.position = position;
    queue_.push_back(std::move(e));
}

void Input::setAxis(std::string_view name, float value) {
    const char* canonical = axisName(name);
    if (!canonical) {
        warnUnknown("axis", name);
        return;
    }
    setAxes_[canonical] = value;
}

void Input::holdAxis(std::string_view name, float value) {
    const char* canonical = axisName(name);
    if (!canonical) {
        warnUnknown("axis", name);
        return;
    }
    holdAxes_[canonical] = value;
}

void Input::releaseAxis(std::string_view name) {
    const char* canonical = axisName(name);
    if (!canonical) {
        warnUnknown("axis", name);
        return;
    }
    holdAxes_.erase(canonical);
}

void Input::setVirtualButton(std::string_view name, bool held) {
    const ButtonBinding* b = findButton(name);
    if (!b) {
        warnUnknown("button", name);
        return;
    }
    // Goes through the queue like a real key, so the button changes at the next poll, unlike
    // setAxis and holdAxis, which act at once.
    feedKey(buttonKey(*b), held);
}

// ---- injection --------------------------------------------------------------------------------

bool Input::injectKey(std::string_view name, int frames) {
    std::string k;
    // Key names are tried before button names; a button is held under its own "#" key and not
    // through one of its bound keys.
    if (isKnownKey(name)) {
        k = canonicalKey(name);
    } else if (const ButtonBinding* b = findButton(name)) {
        k = buttonKey(*b);
    } else {
        warnUnknown("key", name);
        return false;
    }
    heldKeys_.push_back({std::move(k), std::max(1, frames)});
    return true;
}

bool Input::injectAxis(std::string_view name, float value, int frames) {
    const char* canonical = axisName(name);
    if (!canonical) {
        warnUnknown("axis", name);
        return false;
    }
    heldAxes_.push_back({canonical, value, std::max(1, frames)});
    return true;
}

void Input::injectPointerPress(Vec2 position, int frames) {
    HeldKey h{"Mouse0", std::max(1, frames)};
    h.warpTo = position;
    h.warp = true;
    heldKeys_.push_back(std::move(h));
}

bool Input::injecting() const { return !heldKeys_.empty() || !heldAxes_.empty(); }

void Input::runInjections() {
    // With 2 frames, the first poll queues the press, the second lowers the count to 1, and the
    // third reaches 0 and queues the release, so the key is held for exactly two frames. The
    // iterator advances by hand because erase returns the next entry.
    for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
        if (!it->pressed) {
            if (it->warp) {
                Event m{Event::Kind::Move};
                m.position = it->warpTo;
                m.amount = 1;  // a jump, not a motion: no pointer delta
                queue_.push_back(std::move(m));
            }
            Event e{Event::Kind::Key};
            e.key = it->key;
            e.down = true;
            queue_.push_back(std::move(e));
            it->pressed = true;
            ++it;
        } else if (--it->framesLeft <= 0) {
            Event e{Event::Kind::Key};
            e.key = it->key;
            e.down = false;
            queue_.push_back(std::move(e));
            it = heldKeys_.erase(it);
        } else {
            ++it;
        }
    }
    // Axes need no events. The first poll only marks the entry active, without counting down, so
    // an injection of 1 frame is readable after that poll and gone at the next.
    for (auto it = heldAxes_.begin(); it != heldAxes_.end();) {
        if (it->active && --it->framesLeft <= 0) {
            it = heldAxes_.erase(it);
            continue;
        }
        it->active = true;
        ++it;
    }
}

// ---- polling ----------------------------------------------------------------------------------

void Input::applyKey(const std::string& k, bool down) {
    KeyState& s = keys_[k];
    // Only real changes are stamped. A repeated down for a held key, such as keyboard auto-repeat,
    // leaves downFrame alone, and an up for a key that is not held does nothing.
    if (down && !s.held) {
        s.held = true;
        s.downFrame = frame_;
    } else if (!down && s.held) {
        s.held = false;
        s.upFrame = frame_;
    }
}

void Input::applyTouch(int id, TouchPhase phase, Vec2 position) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == id; });
    if (phase == TouchPhase::Began || it == touches_.end()) {
        // A move for an unknown id starts a touch as if it had begun, but an end or cancel for one
        // is dropped, since there is nothing to finish.
        if (phase != TouchPhase::Began && phase != TouchPhase::Moved && phase != TouchPhase::Stationary) return;
        if (it == touches_.end()) it = touches_.insert(touches_.end(), Touch{id});
        *it = Touch{id, TouchPhase::Began, position, {0, 0}};
        // The first touch becomes the pointer and later fingers do not replace it. Setting both
        // positions keeps the jump to the finger out of the pointer delta.
        if (primaryTouch_ < 0) {
            primaryTouch_ = pointerTouch_ = id;
            pointerPos_ = lastPointerPos_ = position;
        }
        return;
    }
    // Adds up over the events of one frame: moves of 3 and then 4 pixels give a delta of 7.
    it->deltaPosition += position - it->position;
    it->position = position;
    if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
        // A touch that began this frame keeps Began even if it also moved, so readers do not miss
        // its start.
        if (it->phase != TouchPhase::Began) it->phase = phase;
    } else {
        it->phase = phase;
        // The touch stays in the list with its final phase for the rest of this frame; the next
        // poll uses this id to remove it.
        endedTouches_.push_back(id);
        // Fingers already down are not promoted; the next touch to start becomes the primary one.
        if (primaryTouch_ == id) primaryTouch_ = -1;
    }
    if (id == primaryTouch_ || phase == TouchPhase::Ended || phase == TouchPhase::Canceled) pointerPos_ = position;
}

void Input::pollInput(Engine&) {
    // Must come before any event is applied, since the stamps below have to equal the frame that
    // readers will compare them with.
    ++frame_;
    if (backEnd_) backEnd_->pumpEvents(*this);

    // Touches that ended last frame go; the rest stand still until an event moves them.
    std::erase_if(touches_, [&](const Touch& t) {
        return std::find(endedTouches_.begin(), endedTouches_.end(), t.id) != endedTouches_.end();
    });
    endedTouches_.clear();
    pointerTouch_ = primaryTouch_;
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }

    // Runs after the back end has been pumped, so injected events queue behind the window's and
    // are applied later in this same poll.
    runInjections();

    std::vector<Event> events;
    events.swap(queue_);
    for (const Event& e : events) {
        // Taken anew for each event, so a press and a release in one batch are both noticed.
        // Comparing only the ends of the frame would lose a quick tap.
        const bool before = pointerHeld_;
        switch (e.kind) {
            case Event::Kind::Key: applyKey(e.key, e.down); break;
            case Event::Kind::Move:
                pointerPos_ = e.position;
                // A jump also moves the start of the delta: after a jump to x = 100 and a move to
                // 104, this frame's delta is 4.
                if (e.amount != 0) lastPointerPos_ = e.position;
                break;
            case Event::Kind::Scroll: pendingScroll_ += e.amount; break;
            case Event::Kind::Touch: applyTouch(e.id, e.phase, e.position); break;
        }
        const KeyState* m = key("Mouse0");
        // Mouse and touch share one pointer, so a touch that starts while the mouse button is held
        // causes no second pointer down.
        pointerHeld_ = (m && m->held) || primaryTouch_ >= 0;
        if (!before && pointerHeld_) pointerDownFrame_ = frame_;
        if (before && !pointerHeld_) pointerUpFrame_ = frame_;
        // Down and up within one frame: both show this frame.
        if (e.kind == Event::Kind::Key && e.key == "Mouse0" && !e.down && pointerDownFrame_ == frame_) pointerUpFrame_ = frame_;
    }

    // Measured once after the whole batch, from where the previous frame ended or the latest jump
    // landed. The two lines after it must keep this order, or the delta would be zero.
    pointerDelta_ = pointerPos_ - lastPointerPos_;
    lastPointerPos_ = pointerPos_;
    scroll_ = pendingScroll_;
    // Cleared once handed over, so wheel steps count for one frame only.
    pendingScroll_ = 0;
}

}  // namespace longshot
