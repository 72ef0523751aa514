// The desktop player's control options: its settings file, changed one line at a time so that
// the player's comments and other settings stay. The player reads the file when it starts.
#include <filesystem>
#include <optional>

#include "platform/desktop/player_settings.h"
#include "platform/device/player_options.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/paths.h"

namespace longshot {

namespace {

class PlayerOptionsFile : public PlayerOptions {
public:
    explicit PlayerOptionsFile(std::filesystem::path file) : file_(std::move(file)) {}

    PlayerOptionValues read() const override {
        const PlayerSettings s = PlayerSettings::load(file_);
        PlayerOptionValues v;
        v.mouseSensitivity = s.mouseSensitivity;
        v.stickSensitivity = s.stickSensitivity;
        v.invertY = s.invertY;
        v.muteWhenUnfocused = s.muteWhenUnfocused;
        for (const ActionBinding& b : s.bindings) v.bindings.emplace_back(b.action, b.physicalKey);
        return v;
    }

    bool write(std::string_view key, std::string_view value) override {
        if (key != "mouse_sensitivity" && key != "stick_sensitivity" && key != "invert_y" && key != "mute_when_unfocused")
            return false;
        // Checked the way the player reads it, so the file never holds a value it would refuse.
        std::vector<std::string> problems;
        PlayerSettings::parse(std::string(key) + " = " + std::string(value) + "\n", file_.string(), problems);
        if (!problems.empty()) return false;
        PlayerSettings::writeDefaultsIfMissing(file_);
        return PlayerSettings::updateValue(file_, key, value);
    }

    std::string location() const override { return file_.string(); }
    bool appliesAtOnce() const override { return false; }

private:
    std::filesystem::path file_;
};

// Only a windowed player keeps options; headless runs (tests, scenarios, servers) leave the
// player's file alone.
[[maybe_unused]] const bool installed = [] {
    PlayerOptions::setFactory([](Engine& e) -> std::unique_ptr<PlayerOptions> {
        if (e.headless()) return nullptr;
        return std::make_unique<PlayerOptionsFile>(resolveDataPaths(std::nullopt).configDir / "settings");
    });
    return true;
}();

}  // namespace

}  // namespace longshot
