#pragma once
// The player's control options as an in-game panel shows and changes them: look sensitivities,
// invert-Y, muting in the background and the key bindings. Each platform keeps them its own way
// (the desktop player in its settings file) and installs a factory; where none is installed, or
// the factory declines (headless runs), `of` gives null and the options cannot be changed here.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace longshot {

class Engine;

struct PlayerOptionValues {
    float mouseSensitivity = 1.0f;
    float stickSensitivity = 1.0f;
    bool invertY = false;
    bool muteWhenUnfocused = true;
    std::vector<std::pair<std::string, std::string>> bindings;  // action, the key that does it
};

class PlayerOptions {
public:
    virtual ~PlayerOptions() = default;

    virtual PlayerOptionValues read() const = 0;
    // Stores one option, keeping every other as it is: "mouse_sensitivity", "stick_sensitivity"
    // (numbers), "invert_y", "mute_when_unfocused" ("true" / "false"). False when it could not
    // be stored or the key is not one of these.
    virtual bool write(std::string_view key, std::string_view value) = 0;
    // Where the options live, for the player ("~/.config/longshot/settings").
    virtual std::string location() const = 0;
    // Whether a change shows at once or at the next start.
    virtual bool appliesAtOnce() const = 0;

    using Factory = std::function<std::unique_ptr<PlayerOptions>(Engine&)>;
    static void setFactory(Factory factory);
    // The options of the platform the engine runs on, made on first use per engine.
    static PlayerOptions* of(Engine& engine);
};

}  // namespace longshot
