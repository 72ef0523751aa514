/*
 * Turns SDL events into calls on Input. setSettings builds two tables from places to key names,
 * keys_ by scancode and mouseKeys_ by button, and handle looks presses up in them. Controller axes
 * take two steps: handle only stores them in pads_, and applyControllers then passes on the
 * combined result, so it has to run after the events it should reflect. Positions leave here in
 * pixels with y growing upwards, while SDL counts window units downwards. pointerKnown_ and
 * mouseLook_ decide whether a mouse motion places the pointer, moves it or steers the view.
 */
#include "platform/desktop/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/log.h"

namespace longshot {

namespace {

// Mouse0..Mouse2 from a binding name, or -1.
int mouseIndex(const std::string& name) {
    if (name.size() == 6 && (name.rfind("Mouse", 0) == 0 || name.rfind("mouse", 0) == 0) && name[5] >= '0' && name[5] <= '2')
        return name[5] - '0';
    return -1;
}

// SDL counts the middle button before the right one; here right is 1 and middle is 2. The results
// 0 to 4 are the indexes setSettings fills in mouseKeys_, and handle drops -1.
int sdlToOurButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Controller buttons as the keys they stand for.
const char* padButtonKey(Uint8 b) {
    // These are game keys fed straight to Input, past keys_, so rebinding jump on the keyboard
    // leaves button A as it was.
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return "Space";            // jump
        case SDL_CONTROLLER_BUTTON_B: return "C";                // crouch
        case SDL_CONTROLLER_BUTTON_X: return "R";                // reload
        case SDL_CONTROLLER_BUTTON_START: return "Escape";       // pause / back
        case SDL_CONTROLLER_BUTTON_BACK: return "Escape";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "Left Shift";  // sprint
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "Up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "Down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "Left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "Right";
        default: return nullptr;
    }
}

// The range isn't symmetric: -32768 / 32767 falls just below -1, so the clamp is needed.
float axisValue(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f); }

// Rescales what lies beyond the zone so the value starts from 0 at its edge instead of jumping:
// with a zone of 0.2, 0.6 gives (0.6 - 0.2) / 0.8 = 0.5 and 1 still gives 1. The zone has to be
// below 1.
float deadZoned(float v, float zone) {
    const float a = std::abs(v);
    if (a < zone) return 0;
    return std::copysign((a - zone) / (1 - zone), v);
}

}  // namespace

SdlInput::~SdlInput() {
    // An entry can lack a controller, because an axis event creates one for an id that isn't in
    // pads_ yet.
    for (auto& [id, pad] : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
}

void SdlInput::setSettings(const PlayerSettings& settings) {
    settings_ = settings;
    keys_.clear();
    mouseKeys_.clear();
    // Every key feeds its own name by its place on the keyboard...
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        if (name && *name && Input::isKnownKey(name)) keys_[sc].push_back(Input::canonicalKey(name));
    }
    for (int b = 0; b < 5; ++b) mouseKeys_[b].push_back("Mouse" + std::to_string(b));
    // ...except that a rebound action's key moves from its default place to the chosen one.
    const auto defaults = PlayerSettings::defaultBindings();
    // Only the action's own game key moves, so two actions can swap places in either order. With
    // reload on C and crouch on R, the C key first holds both names, then loses its own, which
    // goes to R. With just jump moved to F, the F key feeds Space besides its own name and the
    // space bar no longer does.
    for (const ActionBinding& bind : settings_.bindings) {
        auto def = std::find_if(defaults.begin(), defaults.end(), [&](const ActionBinding& d) { return d.action == bind.action; });
        if (def == defaults.end() || Input::canonicalKey(def->physicalKey) == Input::canonicalKey(bind.physicalKey)) continue;
        const std::string game = Input::canonicalKey(bind.gameKey);
        auto drop = [&](std::vector<std::string>& v) { std::erase(v, game); };
        if (int m = mouseIndex(def->physicalKey); m >= 0) drop(mouseKeys_[m]);
        else drop(keys_[SDL_GetScancodeFromName(def->physicalKey.c_str())]);
        if (int m = mouseIndex(bind.physicalKey); m >= 0) mouseKeys_[m].push_back(game);
        else if (SDL_Scancode sc = SDL_GetScancodeFromName(bind.physicalKey.c_str()); sc != SDL_SCANCODE_UNKNOWN) keys_[sc].push_back(game);
    }
}

std::vector<std::string> SdlInput::keysFor(SDL_Scancode code) const {
    auto it = keys_.find(code);
    return it == keys_.end() ? std::vector<std::string>{} : it->second;
}

void SdlInput::feedMouseButton(int button, bool down, Input& input) {
    auto it = mouseKeys_.find(button);
    if (it == mouseKeys_.end()) return;
    for (const std::string& k : it->second) input.feedKey(k, down);
}

void SdlInput::releaseAll(Input& input) {
    // Keys held while the window loses focus would otherwise stay down for ever.
    for (auto& [sc, names] : keys_)
        if (SDL_GetKeyboardState(nullptr)[sc] == 0)
            for (const std::string& k : names)
                if (input.getKey(k)) input.feedKey(k, false);
}

// True means the event was dealt with here; window events return false even when acted on, so the
// caller can handle them too.
bool SdlInput::handle(const SDL_Event& e, Input& input, Vec2 window, Vec2 pixels) {
    // Window units and pixels differ on high-density displays. In a 1280x720 window with 2560x1440
    // pixels, the event position (100, 50) becomes (200, 1440 - 100) = (200, 1340). A window size
    // of 0 falls back to a scale of 1 to avoid the division.
    const float sx = window.x > 0 ? pixels.x / window.x : 1, sy = window.y > 0 ? pixels.y / window.y : 1;
    auto toScreen = [&](float x, float y) { return Vec2(x * sx, pixels.y - y * sy); };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The system's auto-repeat is swallowed, so holding a key is one press.
            if (e.key.repeat) return true;
            auto it = keys_.find(e.key.keysym.scancode);
            if (it != keys_.end())
                for (const std::string& k : it->second) input.feedKey(k, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // touches come as touches
            if (mouseLook_) {
                const float s = settings_.mouseSensitivity;
                // Adds relative motion to a position of its own, which may run past the window's
                // edges, so turning isn't stopped there. SDL's yrel is negative for a forward
                // push: at scale 1, -10 becomes +10, or stays -10 with invertY.
                lookPointer_ += Vec2(static_cast<float>(e.motion.xrel) * sx * s,
                                     static_cast<float>(e.motion.yrel) * sy * s * (settings_.invertY ? 1.0f : -1.0f));
                input.feedPointerMove(lookPointer_);
            } else {
                // The first position after the pointer was elsewhere (before the first event,
                // outside the window, steering the view) is where it is, not a motion: fed as a
                // motion from (0, 0) it would turn the view by a screenful.
                input.feedPointerMove(toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)), !pointerKnown_);
                pointerKnown_ = true;
            }
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            // A press carries its own position, fed first so that the click lands there even if no
            // motion event came before. While the view is steered, that position would pull the
            // pointer away from lookPointer_.
            if (!mouseLook_) {
                input.feedPointerMove(toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), !pointerKnown_);
                pointerKnown_ = true;
            }
            const int b = sdlToOurButton(e.button.button);
            if (b >= 0) feedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, input);
            return true;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            input.feedScroll(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                              : TouchPhase::Moved;
            // Finger positions are fractions of the window: (0.25, 0.25) at 1920x1080 pixels is
            // (480, 1080 - 270) = (480, 810).
            const Vec2 p(e.tfinger.x * pixels.x, pixels.y - e.tfinger.y * pixels.y);
            input.feedTouch(static_cast<int>(e.tfinger.fingerId), phase, p);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) {
                log::warn("game controller {} could not be opened: {}", e.cdevice.which, SDL_GetError());
                return true;
            }
            // The added event carries a device index, while the later ones carry the instance id,
            // so pads_ is keyed by the latter. SDL counts opens, so closing a second open leaves
            // the first one valid.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (pads_.count(id) && pads_[id].controller) {
                SDL_GameControllerClose(c);  // already open
                return true;
            }
            pads_[id].controller = c;
            log::info("game controller connected: {}", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "unnamed");
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(e.cdevice.which);
            if (it != pads_.end()) {
                if (it->second.controller) SDL_GameControllerClose(it->second.controller);
                // Erasing drops the last axis values too, so applyControllers no longer sees a
                // stick that was pushed at removal.
                pads_.erase(it);
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis < SDL_CONTROLLER_AXIS_MAX) pads_[e.caxis.which].axes[e.caxis.axis] = axisValue(e.caxis.value);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* k = padButtonKey(e.cbutton.button)) input.feedKey(k, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll(input);
            if (e.window.event == SDL_WINDOWEVENT_LEAVE || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pointerKnown_ = false;
            return false;
        default: return false;
    }
}

void SdlInput::applyControllers(Input& input) {
    float lx = 0, ly = 0, rx = 0, ry = 0, lt = 0, rt = 0;
    for (auto& [id, pad] : pads_) {
        // The strongest deflection of any controller wins, so two pads don't add up.
        auto strongest = [](float& into, float v) {
            if (std::abs(v) > std::abs(into)) into = v;
        };
        strongest(lx, pad.axes[SDL_CONTROLLER_AXIS_LEFTX]);
        strongest(ly, pad.axes[SDL_CONTROLLER_AXIS_LEFTY]);
        strongest(rx, pad.axes[SDL_CONTROLLER_AXIS_RIGHTX]);
        strongest(ry, pad.axes[SDL_CONTROLLER_AXIS_RIGHTY]);
        lt = std::max(lt, pad.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
        rt = std::max(rt, pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    }
    const float look = kStickLook * settings_.stickSensitivity;
    const std::pair<const char*, float> axes[] = {
        {"Horizontal", deadZoned(lx, kDeadZone)},
        {"Vertical", -deadZoned(ly, kDeadZone)},  // SDL's y grows downwards
        {"Mouse X", deadZoned(rx, kDeadZone) * look},
        {"Mouse Y", deadZoned(ry, kDeadZone) * look * (settings_.invertY ? 1.0f : -1.0f)},
    };
    for (auto& [name, v] : axes) {
        bool& held = padHeld_[name];
        // Only a stick out of its dead zone takes the axis; at rest it goes back to the mouse,
        // the keys or the touch controls.
        if (v != 0) {
            input.setAxis(name, v);
            held = true;
        } else if (held) {
            input.setAxis(name, 0);
            held = false;
        }
    }
    const std::pair<const char*, bool> buttons[] = {{"Fire1", rt > 0.5f}, {"Fire2", lt > 0.5f}};
    for (auto& [name, on] : buttons) {
        bool& held = padHeld_[name];
        // Passes on changes only, so an idle trigger doesn't keep releasing the button.
        if (on != held) {
            input.setVirtualButton(name, on);
            held = on;
        }
    }
}

void SdlInput::setMouseLook(bool on, Input& input) {
    // A repeated call must not restart lookPointer_ or mark the pointer unknown.
    if (on == mouseLook_) return;
    mouseLook_ = on;
    pointerKnown_ = false;  // relative mode moves the system pointer as it likes
    // Relative mode may be missing (offscreen driver); the motion events still come.
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    // Steering starts from where Input has the pointer, so the first motion counts for its own
    // distance and isn't a jump.
    if (on) lookPointer_ = input.pointerPosition();
}

}  // namespace longshot
