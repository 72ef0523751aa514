#pragma once
// The player's own settings for the desktop player, kept in a text file of `key = value` lines
// (`#` starts a comment): sensitivities, invert-Y, key bindings by physical key, fullscreen,
// vsync, the frame cap and muting while the window is in the background.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace longshot {

enum class VsyncMode { Off, On, Adaptive };

// An action the player can rebind: pressing `physicalKey` feeds the game the key `gameKey`.
// Physical keys are named by their place on a US keyboard ("W", "Left Shift", "Space"), so the
// same place works whatever the keyboard's layout; "Mouse0".."Mouse2" are mouse buttons.
struct ActionBinding {
    std::string action;       // "move_forward", "fire", ...
    std::string gameKey;      // the key name the game reads
    std::string physicalKey;  // where the player presses it
};

struct PlayerSettings {
    float mouseSensitivity = 1.0f;
    float stickSensitivity = 1.0f;
    bool invertY = false;
    bool fullscreen = false;
    VsyncMode vsync = VsyncMode::Adaptive;
    int frameCap = 0;  // frames per second; 0: none (vsync paces the frames)
    bool muteWhenUnfocused = true;
    int quality = -1;            // -1: chosen from the GL renderer; 0..2 pins the level
    bool showFrameTime = false;  // an on-screen frame-time counter
    std::vector<ActionBinding> bindings = defaultBindings();

    static std::vector<ActionBinding> defaultBindings();
    // The physical key bound to an action; "" for an unknown action.
    std::string physicalKeyFor(std::string_view action) const;

    // Reads settings text. Each bad line keeps that setting's default and adds a
    // "file:line: what" message to `problems`.
    static PlayerSettings parse(std::string_view text, std::string_view fileName,
                                std::vector<std::string>& problems);
    // Reads the file; a missing file gives the defaults silently, a broken one logs a single
    // warning naming its first problem and keeps the defaults for what was broken.
    static PlayerSettings load(const std::filesystem::path& file);
    // The settings as file text, with a comment on each line's meaning.
    std::string toText() const;
    // Writes a commented file of the defaults when there is none yet; false if it can't.
    static bool writeDefaultsIfMissing(const std::filesystem::path& file);
    // Rewrites the one line of `key` (or appends it), keeping the rest of the file as it was.
    static bool updateValue(const std::filesystem::path& file, std::string_view key, std::string_view value);
};

// Whether a name is a physical key the settings accept: an SDL scancode name or Mouse0..Mouse2.
bool isPhysicalKeyName(std::string_view name);

}  // namespace longshot
