#pragma once
// The menu's controls panel: look sensitivity for the mouse and the sticks, invert-Y, muting in
// the background, and the key bindings, shown from and written to the platform's player options.
// Where the platform keeps none (headless runs) it says so and changes nothing.
#include "platform/runtime/component.h"
#include <string>

#include "platform/runtime/handle.h"

namespace longshot {

class PlayerOptions;
class UiText;

class ControlsPanel : public Behaviour {
public:
    Ref<UiText> MouseValue, StickValue, InvertValue, MuteValue, Bindings, Notice;
    float Step = 0.1f;

    void MouseUp() { changeSensitivity("mouse_sensitivity", +Step); }
    void MouseDown() { changeSensitivity("mouse_sensitivity", -Step); }
    void StickUp() { changeSensitivity("stick_sensitivity", +Step); }
    void StickDown() { changeSensitivity("stick_sensitivity", -Step); }
    void ToggleInvertY();
    void ToggleMute();
    // Shows the stored options again.
    void Refresh();

protected:
    void onEnable() override { Refresh(); }

private:
    void changeSensitivity(const char* key, float delta);
    void write(const char* key, const std::string& value);
};

}  // namespace longshot
