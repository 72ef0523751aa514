#pragma once
// The desktop player: an SDL window with an OpenGL 3.3 core context that drives the engine's
// frames in real time, draws the scene and the user interface, feeds keyboard, mouse, touch and
// gamepad input, plays sound through the SDL device and offers a developer inspector (F1).
//
// Nothing here exposes SDL, GL or ImGui: callers see plain options and results.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

// How the inspector presents what the game attaches to its types (editor annotations). Every
// hook is optional; without them the inspector shows type names and hides hidden fields.
struct InspectorHooks {
    // A line shown under a component's header, e.g. a class header text; "" for none.
    std::function<std::string(const TypeInfo&)> classHeader;
    // The group (toolbar tab) a field belongs to; "" keeps it in the main list.
    std::function<std::string(const TypeInfo&, const FieldInfo&)> fieldGroup;
    // Whether a field is shown at all (hidden fields are never shown).
    std::function<bool(const TypeInfo&, const FieldInfo&)> fieldShown;
};

struct DesktopOptions {
    int width = 1280;
    int height = 720;
    // Unset: the player settings decide (fullscreen, vsync, frame cap).
    std::optional<bool> fullscreen;
    std::optional<bool> vsync;
    std::optional<int> frameCap;  // frames per second, 0: no cap
    std::string title = "Longshot";

    // With a path, the player runs `screenshotFrames` frames, writes the last one as a PNG and
    // returns. Without a display it renders through SDL's offscreen EGL driver.
    std::filesystem::path screenshotPath;
    int screenshotFrames = 1;
    // Stop after this many frames (0: run until quit); keeps automated runs bounded.
    std::uint64_t maxFrames = 0;

    // The player settings file; empty: <configDir>/settings from resolveDataPaths.
    std::filesystem::path settingsPath;
    // Where F12 screenshots go; empty: the data directory from resolveDataPaths.
    std::filesystem::path dataDir;
    // SDL video driver to ask for ("offscreen", "x11", ...); empty: SDL's choice, or
    // "offscreen" when there is no display and a screenshot is asked for.
    std::string videoDriver;
    // Shows the window (false for tests and benchmarks that only read pixels back).
    bool showWindow = true;
    // Keep a copy of every drawn frame for readPixels (tests, tools); costs a read-back a frame.
    bool keepLastFrame = false;
    // Leave the inspector open from the first frame.
    bool inspector = false;
    InspectorHooks inspectorHooks;
};

// Whether a window with a GL 3.3 core context can be had with these options. False, with a
// one-line reason in `why`, when there is no display (and no offscreen request) or SDL or GL
// can't start; the caller then runs headless.
bool desktopAvailable(const DesktopOptions& options, std::string& why);
bool desktopAvailable(std::string& why);

// Opens the window, runs `engine.frame(realDelta)` each frame until the window is closed, the
// game quits or the frame limits are reached, and closes the window. Returns the process exit
// code: 0, or 1 with the reason logged when the window or the screenshot could not be made.
// The engine should be built with headless = false so that sound goes to the SDL device.
int runDesktop(Engine& engine, const DesktopOptions& options);

struct FrameStats {
    double lastFrameMs = 0;   // whole loop iteration, including the wait of the frame limiter
    double lastRenderMs = 0;  // engine frame + UI + inspector, before the swap
    std::uint64_t frames = 0;
};

// The player as an object, for tests, benchmarks and callers that drive frames themselves.
class DesktopPlayer {
public:
    DesktopPlayer(Engine& engine, DesktopOptions options);
    ~DesktopPlayer();
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;

    // Creates the window, the GL context and the back ends; false with the reason in `error`.
    bool open(std::string& error);
    bool isOpen() const;
    // One loop iteration: events, one engine frame with the measured real delta (or `delta`
    // when given), scene, UI and inspector drawing, the swap. False once the player should stop.
    bool step(std::optional<float> delta = std::nullopt);
    void close();

    // The last drawn frame (kept with keepLastFrame, or the screenshot's): RGBA8, top row first.
    bool readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
    bool saveScreenshot(const std::filesystem::path& file, std::string& error) const;
    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like; empty before open().
    std::string glRenderer() const;
    std::string videoDriver() const;

    bool focused() const;
    bool fullscreen() const;
    void setFullscreen(bool on);
    bool inspectorOpen() const;
    void setInspectorOpen(bool open);
    // Whether the mouse drives the look (relative motion, hidden pointer) this frame.
    bool mouseLook() const;
    const FrameStats& stats() const;
    // Whether the screenshot run could not write its picture.
    bool screenshotFailed() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace longshot
