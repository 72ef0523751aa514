#pragma once
// Turns SDL events into the input service's feed: keys by physical key through the player's
// bindings, the mouse (relative motion while the mouse drives the look), touches as the
// primary pointer, and game controllers (left stick moves, right stick looks, right trigger
// fires, left trigger aims and zooms).
#include <SDL2/SDL.h>

#include <map>
#include <string>
#include <vector>

#include "platform/desktop/player_settings.h"
#include "platform/input/input.h"

namespace longshot {

class SdlInput {
public:
    explicit SdlInput(const PlayerSettings& settings) { setSettings(settings); }
    ~SdlInput();
    void setSettings(const PlayerSettings& settings);

    // Feeds one event; false when it isn't an input event. `window` is the window size in
    // points and `pixels` the drawable size (positions are fed in pixels, y up).
    bool handle(const SDL_Event& e, Input& input, Vec2 window, Vec2 pixels);
    // Applies the controllers' stick and trigger positions for this frame.
    void applyControllers(Input& input);
    // Relative mouse motion for the look; the pointer is hidden and stays put meanwhile.
    void setMouseLook(bool on, Input& input);
    bool mouseLook() const { return mouseLook_; }

    // The key names that a scancode feeds (tests, the inspector).
    std::vector<std::string> keysFor(SDL_Scancode code) const;

    // How far a full stick deflection turns the look per frame, in "Mouse X" units.
    static constexpr float kStickLook = 0.5f;
    static constexpr float kDeadZone = 0.2f;

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        float axes[SDL_CONTROLLER_AXIS_MAX] = {};
    };
    void feedMouseButton(int button, bool down, Input& input);
    void releaseAll(Input& input);

    PlayerSettings settings_;
    std::map<int, std::vector<std::string>> keys_;        // scancode -> game key names
    std::map<int, std::vector<std::string>> mouseKeys_;   // mouse button -> game key names
    std::map<SDL_JoystickID, Pad> pads_;
    std::map<std::string, bool> padHeld_;                 // axes and buttons handed to Input
    bool mouseLook_ = false;
    bool pointerKnown_ = false;  // an absolute position has come since the pointer was elsewhere
    Vec2 lookPointer_{0, 0};
};

}  // namespace longshot
