/*
 * Shows the platform's player options and edits them one at a time. Each change reads the stored
 * values, works out the new one and goes through write, which stores it as text and calls Refresh.
 * The panel keeps no copy of its own, so the labels show what the options hold, not what was asked
 * for.
 */
#include "frontend/controls_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/device/player_options.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_text.h"

namespace longshot {

namespace {
// Within what the settings file accepts, and where a change of 0.1 still means something.
constexpr float kMinSensitivity = 0.1f;
constexpr float kMaxSensitivity = 10.0f;

// Used for the labels and for the stored text alike, so both carry the one decimal that
// changeSensitivity rounds to.
std::string number(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}
const char* onOff(bool v) { return v ? "ON" : "OFF"; }

// "move_forward" shows as "Move forward".
std::string actionName(std::string action) {
    std::replace(action.begin(), action.end(), '_', ' ');
    // The cast matters: toupper is undefined for negative char values.
    if (!action.empty()) action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
    return action;
}

// The settings file's mouse button names, as a player knows them.
std::string keyName(const std::string& key) {
    if (key == "Mouse0") return "Left mouse button";
    if (key == "Mouse1") return "Right mouse button";
    if (key == "Mouse2") return "Middle mouse button";
    return key;
}
}  // namespace

void ControlsPanel::Refresh() {
    guarded([&] {
        PlayerOptions* options = PlayerOptions::of(engine());
        // Only the notice is written in this case; the value labels keep the text they had.
        if (!options) {
            need(Notice, "Notice").text = "Controls can be changed in the desktop game's window.";
            return;
        }
        const PlayerOptionValues v = options->read();
        need(MouseValue, "MouseValue").text = number(v.mouseSensitivity);
        need(StickValue, "StickValue").text = number(v.stickSensitivity);
        need(InvertValue, "InvertValue").text = onOff(v.invertY);
        need(MuteValue, "MuteValue").text = onOff(v.muteWhenUnfocused);
        std::string list;
        // One line per binding: "fire" bound to "Mouse0" reads "Fire", then "Left mouse button" in
        // bold.
        for (const auto& [action, key] : v.bindings) list += actionName(action) + "  <b>" + keyName(key) + "</b>\n";
        need(Bindings, "Bindings").text = list;
        need(Notice, "Notice").text = options->appliesAtOnce()
                                          ? "Key bindings are edited in " + options->location()
                                          : "Changes apply the next time the game starts. Key bindings: " + options->location();
    }, "Refresh");
}

void ControlsPanel::write(const char* key, const std::string& value) {
    PlayerOptions* options = PlayerOptions::of(engine());
    if (!options) return;
    // A failed write is only logged. Refresh follows either way, which puts the label back to the
    // stored value.
    if (!options->write(key, value)) log::warn("controls: could not store {} = {} in {}", key, value, options->location());
    Refresh();
}

void ControlsPanel::changeSensitivity(const char* key, float delta) {
    guarded([&] {
        PlayerOptions* options = PlayerOptions::of(engine());
        if (!options) return;
        const PlayerOptionValues v = options->read();
        // Compared as a string_view because == on two char pointers would compare addresses. Any
        // key other than "mouse_sensitivity" starts from the stick's value.
        const float now = std::string_view(key) == "mouse_sensitivity" ? v.mouseSensitivity : v.stickSensitivity;
        // Rounds to tenths so repeated steps do not drift, then clamps: 1.0 + 0.1 gives 1.1, and
        // 0.1 - 0.1 stays at 0.1. A Step below 0.05 would round back to the old value.
        const float next = std::clamp(std::round((now + delta) * 10.0f) / 10.0f, kMinSensitivity, kMaxSensitivity);
        write(key, number(next));
    }, "sensitivity");
}

void ControlsPanel::ToggleInvertY() {
    guarded([&] {
        // Flips the stored value, not the label, and writes it as the word "true" or "false".
        if (PlayerOptions* options = PlayerOptions::of(engine())) write("invert_y", options->read().invertY ? "false" : "true");
    }, "ToggleInvertY");
}

void ControlsPanel::ToggleMute() {
    guarded([&] {
        if (PlayerOptions* options = PlayerOptions::of(engine()))
            write("mute_when_unfocused", options->read().muteWhenUnfocused ? "false" : "true");
    }, "ToggleMute");
}

LONGSHOT_REGISTER(ControlsPanel) {
    registerComponent<ControlsPanel, Behaviour>("ControlsPanel")
        .field("MouseValue", &ControlsPanel::MouseValue)
        .field("StickValue", &ControlsPanel::StickValue)
        .field("InvertValue", &ControlsPanel::InvertValue)
        .field("MuteValue", &ControlsPanel::MuteValue)
        .field("Bindings", &ControlsPanel::Bindings)
        .field("Notice", &ControlsPanel::Notice)
        .field("Step", &ControlsPanel::Step)
        .op("MouseUp", &ControlsPanel::MouseUp)
        .op("MouseDown", &ControlsPanel::MouseDown)
        .op("StickUp", &ControlsPanel::StickUp)
        .op("StickDown", &ControlsPanel::StickDown)
        .op("ToggleInvertY", &ControlsPanel::ToggleInvertY)
        .op("ToggleMute", &ControlsPanel::ToggleMute)
        .op("Refresh", &ControlsPanel::Refresh);
}

}  // namespace longshot
