/*
 * Clicks through the controls panel in the loaded menu and checks both the text it shows and the
 * option values it writes. An in-memory store is installed through a static factory before the
 * scene loads, and the fixture keeps a pointer to it so that the test can read what the clicks
 * stored. The second test installs no factory and expects a notice and harmless clicks instead.
 */
#include "frontend/controls_panel.h"
#include "frontend/menu_fixture.h"
#include "platform/device/player_options.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

// Options kept in memory, with the same checks as the settings file.
struct MemoryOptions : PlayerOptions {
    PlayerOptionValues v;
    int writes = 0;
    PlayerOptionValues read() const override { return v; }
    // An unknown key returns false and changes no option. Switches turn on only for the exact text
    // "true", and std::stof throws if a sensitivity is not a number.
    bool write(std::string_view key, std::string_view value) override {
        ++writes;
        if (key == "mouse_sensitivity") v.mouseSensitivity = std::stof(std::string(value));
        else if (key == "stick_sensitivity") v.stickSensitivity = std::stof(std::string(value));
        else if (key == "invert_y") v.invertY = value == "true";
        else if (key == "mute_when_unfocused") v.muteWhenUnfocused = value == "true";
        else return false;
        return true;
    }
    std::string location() const override { return "memory"; }
    bool appliesAtOnce() const override { return false; }
};

struct Controls : MenuFixture {
    MemoryOptions* options = nullptr;
    // The factory is static and its lambda captures this fixture, so it must be cleared before the
    // fixture is destroyed.
    void TearDown() override { PlayerOptions::setFactory(nullptr); }
    void withOptions() {
        PlayerOptions::setFactory([this](Engine&) {
            auto o = std::make_unique<MemoryOptions>();
            o->v.bindings = {{"move_forward", "W"}, {"fire", "Mouse0"}};
            // Ownership leaves with the return value; this borrowed pointer is good only while the
            // receiver keeps the store alive.
            options = o.get();
            return o;
        });
    }
    const std::string C = "/Canvas/Panels/Controls/";
};

TEST_F(Controls, ThePanelShowsAndWritesThePlayersOptions) {
    withOptions();
    engine->loadScene(scenes::Menu);
    menu().EnablePanel(8);
    click("/Canvas/Panels/Settings/Frame/Controls");
    ASSERT_TRUE(shown("Controls"));
    EXPECT_EQ(textOf(C + "Frame/MouseValue"), "1.0");
    // Keys and buttons appear under readable names, one per line in the order of the bindings:
    // "fire" on "Mouse0" becomes "Fire" and "Left mouse button".
    EXPECT_EQ(textOf(C + "Keys/List"), "Move forward  <b>W</b>\nFire  <b>Left mouse button</b>\n");
    click(C + "Frame/MouseUp");
    click(C + "Frame/MouseUp");
    // Two clicks take 1.0 to 1.2, so a click is worth 0.1.
    EXPECT_FLOAT_EQ(options->v.mouseSensitivity, 1.2f);
    EXPECT_EQ(textOf(C + "Frame/MouseValue"), "1.2");
    for (int i = 0; i < 30; ++i) click(C + "Frame/StickDown");
    EXPECT_FLOAT_EQ(options->v.stickSensitivity, 0.1f);  // never below what still turns the view
    click(C + "Frame/Invert");
    EXPECT_TRUE(options->v.invertY);
    EXPECT_EQ(textOf(C + "Frame/Invert/InvertValue"), "ON");
    click(C + "Frame/Mute");
    EXPECT_FALSE(options->v.muteWhenUnfocused);
    click(C + "Back");
    EXPECT_TRUE(shown("Settings"));
}

TEST_F(Controls, WithoutPlayerOptionsThePanelSaysWhereToChangeThem) {
    engine->loadScene(scenes::Menu);
    // Opens the panel directly by its index instead of going through Settings.
    menu().EnablePanel(14);
    EXPECT_NE(textOf(C + "Frame/Notice"), "");
    click(C + "Frame/MouseUp");  // nothing to change, nothing breaks
    EXPECT_TRUE(shown("Controls"));
}

}  // namespace
}  // namespace longshot
